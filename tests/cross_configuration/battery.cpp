/*
 * Builds a fixed list of render cases and reduces the engine's output for each one to a 64-bit
 * hash. batteryCases lists the cases; renderHash derives a seed from a case and picks the sample
 * type; render fills two input channels from seeded draws, runs them block by block through one
 * EngineState and hashes the output. render keeps nothing of its own from one case to the next.
 * The seeds and the order and number of draws shape the input, so changing them changes the
 * hashes.
 */
#include "battery.h"

#include "engine/engine_state.h"
#include "engine/process_block.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <memory>
#include <type_traits>

namespace glimmerfold::testing {
namespace {

constexpr int roomCount = 17;
// Blocks of 512 give 8 full blocks and one of 4 frames; blocks of 7 give 585 and one of 5.
constexpr int framesPerCase = 4100;  // not a whole number of blocks: the last one is short
const float resoValues[] = {0.0f, 0.5f, 1.0f};
const float depthValues[] = {0.0f, 0.5f, 1.0f};
const double sampleRates[] = {44100.0, 48000.0, 96000.0, 192000.0};
const int blockSizes[] = {1, 7, 512};
const BatterySignal signals[] = {BatterySignal::noise, BatterySignal::impulse, BatterySignal::nearSilence,
                                 BatterySignal::fullScale, BatterySignal::nonFiniteBursts};
const BatteryForm forms[] = {BatteryForm::floatForm, BatteryForm::extendedForm, BatteryForm::doubleForm};

// A linear congruential generator: integer arithmetic only, so every platform draws the same.
class Draws {
public:
    explicit Draws(std::uint32_t seed) : state_(seed) {}
    // The state advances before it is returned, so the first value is one step past the seed. The
    // product wraps modulo 2^32, as unsigned arithmetic does everywhere.
    std::uint32_t next() {
        state_ = state_ * 1664525u + 1013904223u;
        return state_;
    }
    // A multiple of 2^-23 in [-1, 1): exact in both sample types.
    double symmetric() { return static_cast<double>(static_cast<std::int32_t>(next()) >> 8) * 0x1p-23; }
    bool chance(std::uint32_t inThousand) { return next() % 1000u < inThousand; }

private:
    std::uint32_t state_;
};

// Reinterprets the bits instead of converting a number, because a conversion between float and
// double would quiet a signalling NaN. For float only the low 32 bits count.
template <class Sample>
Sample fromBits(std::uint64_t bits) {
    if constexpr (std::is_same_v<Sample, float>)
        return std::bit_cast<float>(static_cast<std::uint32_t>(bits));
    else
        return std::bit_cast<double>(bits);
}

// NaNs of both signs, quiet and signalling, with payloads; and the infinities.
template <class Sample>
Sample nonFinite(std::uint32_t which) {
    const std::uint64_t floatPatterns[] = {0x7FC00000u, 0xFFC00000u, 0x7F800001u, 0x7FC12345u, 0x7F800000u, 0xFF800000u};
    const std::uint64_t doublePatterns[] = {0x7FF8000000000000u, 0xFFF8000000000000u, 0x7FF0000000000001u,
                                            0x7FF8000000012345u, 0x7FF0000000000000u, 0xFFF0000000000000u};
    const std::uint64_t* patterns = std::is_same_v<Sample, float> ? floatPatterns : doublePatterns;
    // Takes any draw: 8 picks entry 2, the signalling NaN 0x7F800001 in float.
    return fromBits<Sample>(patterns[which % 6]);
}

// A subnormal (or zero) of either sign, its bits drawn.
template <class Sample>
Sample subnormal(Draws& draws) {
    const std::uint64_t bits = (std::uint64_t{draws.next()} << 32) | draws.next();
    // The masks clear the exponent field and keep sign and fraction: in float 0x3F800001 becomes
    // 0x00000001, the smallest subnormal.
    if constexpr (std::is_same_v<Sample, float>)
        return fromBits<float>(bits & 0x807FFFFFu);
    else
        return fromBits<double>(bits & 0x800FFFFFFFFFFFFFu);
}

// Overwrites the samples in index order and keeps the vector's size. Signals use different numbers
// of draws per sample, and one draw more or less shifts every later one.
template <class Sample>
void fill(std::vector<Sample>& samples, BatterySignal signal, std::uint32_t seed) {
    Draws draws(seed);
    int burstLeft = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        Sample value = 0;
        switch (signal) {
            case BatterySignal::noise:
                // Half a multiple of 2^-23 is still exact in float, so both sample types get the
                // same numbers, in [-0.5, 0.5).
                value = static_cast<Sample>(0.5 * draws.symmetric());
                break;
            case BatterySignal::impulse:
                // The seed plays no part, so both channels carry the same impulse at frame 3: in
                // the fourth block when blocks hold one frame, in the first when they hold 7 or
                // 512.
                value = i == 3 ? Sample{1} : Sample{0};
                break;
            case BatterySignal::nearSilence:
                // Either side of the guard threshold (about 1.18e-23), subnormals and zeros of both signs.
                switch (draws.next() % 4u) {
                    // Magnitudes reach 2^-75, about 2.6e-23, and so straddle the threshold. Case 2
                    // goes up to 2^-40, and its smallest nonzero value, 2^-63, is already above
                    // it.
                    case 0: value = static_cast<Sample>(draws.symmetric() * 0x1p-75); break;
                    case 1: value = subnormal<Sample>(draws); break;
                    case 2: value = static_cast<Sample>(draws.symmetric() * 0x1p-40); break;
                    default: value = draws.chance(500) ? Sample{0} : -Sample{0}; break;
                }
                break;
            case BatterySignal::fullScale:
                // A square wave at +-1 with a changing period, and the largest value below 1.
                value = (i / (16 + draws.next() % 3u)) % 2 == 0 ? Sample{1} : Sample{-1};
                // The divisor above is drawn afresh for each sample, so the edges jitter: at i =
                // 16 a divisor of 16 gives -1, while 17 or 18 still gives 1.
                if (draws.chance(50)) value = static_cast<Sample>(0.99999994);
                break;
            case BatterySignal::nonFiniteBursts:
                // A burst starts on the very sample whose draw succeeds and lasts 1 to 24 samples.
                // While one runs, the chance is not drawn.
                if (burstLeft == 0 && draws.chance(8)) burstLeft = 1 + static_cast<int>(draws.next() % 24u);
                value = burstLeft > 0 ? nonFinite<Sample>(draws.next()) : static_cast<Sample>(0.5 * draws.symmetric());
                if (burstLeft > 0) --burstLeft;
                break;
        }
        samples[i] = value;
    }
}

// Hashing bits rather than values tells 0 from -0 and one NaN payload from another.
class Hash {
public:
    template <class Sample>
    void add(Sample sample) {
        using Bits = std::conditional_t<sizeof(Sample) == 4, std::uint32_t, std::uint64_t>;
        const auto bits = std::bit_cast<Bits>(sample);
        for (std::size_t byte = 0; byte < sizeof bits; ++byte) {
            // Shifting picks the bytes by significance, not by their place in memory, so the
            // processor's byte order has no effect.
            value_ ^= static_cast<std::uint8_t>(bits >> (8 * byte));
            value_ *= 0x100000001B3u;
        }
    }
    std::uint64_t value() const { return value_; }

private:
    std::uint64_t value_ = 0xCBF29CE484222325u;
};

template <class Sample>
std::uint64_t render(const BatteryCase& c, std::uint32_t seed) {
    auto state = std::make_unique<EngineState>();
    reset(*state);
    // Set after reset, so these words stand whatever reset leaves there.
    state->dither = DitherState{0x6C078965u ^ seed, 0x9E3779B9u + seed};  // not the C library's rand()
    std::vector<Sample> in0(framesPerCase), in1(framesPerCase), out0(framesPerCase), out1(framesPerCase);
    fill(in0, c.signal, seed);
    fill(in1, c.signal, seed + 1);
    for (int start = 0; start < framesPerCase; start += c.blockSize) {
        const int frames = std::min(c.blockSize, framesPerCase - start);
        // Only the float call takes an output stage; for double the sample type alone settles the
        // form.
        if constexpr (std::is_same_v<Sample, double>) {
            processBlock(*state, &in0[start], &in1[start], &out0[start], &out1[start], frames,
                         {c.sampleRate, c.room, c.reso, c.depth});
        } else {
            const FloatOutputStage stage = c.form == BatteryForm::extendedForm ? FloatOutputStage::finishFrameFloatExtended
                                                                               : FloatOutputStage::finishFrameFloat;
            processBlock(*state, &in0[start], &in1[start], &out0[start], &out1[start], frames,
                         {c.sampleRate, c.room, c.reso, c.depth}, stage);
        }
    }
    Hash hash;
    for (int i = 0; i < framesPerCase; ++i) {
        hash.add(out0[i]);
        hash.add(out1[i]);
    }
    return hash.value();
}

// The names follow the order of the enumerators, which index them; a new enumerator needs its name
// at the same place.
const char* nameOf(BatterySignal signal) {
    const char* names[] = {"noise", "impulse", "near-silence", "full scale", "NaN/inf bursts"};
    return names[static_cast<int>(signal)];
}

const char* nameOf(BatteryForm form) {
    const char* names[] = {"float (finishFrameFloat)", "extended (finishFrameFloatExtended)", "double"};
    return names[static_cast<int>(form)];
}

}  // namespace

std::vector<BatteryCase> batteryCases() {
    // Room, signal and form make each case; Reso, Depth, rate and block size walk through
    // their 108 combinations as the cases go by, so each form meets every one of them.
    std::vector<BatteryCase> cases;
    // k runs on through all three loops, from 0 to 254. Case 40 is room 6, near-silence, float
    // form, with Reso 0.5, Depth 0.5, 44100 Hz and blocks of 7.
    int k = 0;
    for (const BatteryForm form : forms)
        for (const BatterySignal signal : signals)
            for (int room = 0; room < roomCount; ++room, ++k)
                cases.push_back({room, resoValues[k % 3], depthValues[k / 3 % 3], sampleRates[k / 9 % 4],
                                 blockSizes[k / 36 % 3], signal, form});
    return cases;
}

std::string describe(const BatteryCase& c) {
    char text[160];
    std::snprintf(text, sizeof text, "room %d, Reso %g, Depth %g, %g Hz, blocks of %d, %s, %s", c.room,
                  static_cast<double>(c.reso), static_cast<double>(c.depth), c.sampleRate, c.blockSize,
                  nameOf(c.signal), nameOf(c.form));
    return text;
}

std::uint64_t renderHash(const BatteryCase& c) {
    // The form is left out, so all three forms of a room and signal start from the same seed.
    // Signals add at most 52, less than the 97 between rooms, so no two pairs share one: room 16
    // at full scale gets 1592.
    const auto seed = static_cast<std::uint32_t>(c.room * 97 + static_cast<int>(c.signal) * 13 + 1);
    return c.form == BatteryForm::doubleForm ? render<double>(c, seed) : render<float>(c, seed);
}

}  // namespace glimmerfold::testing
