// Holds the shipped engine to the reference model, bit for bit: the same seeded
// random streams of blocks go through both, and every stored sample, the
// network state and the generator words must agree.
//
// GLIMMERFOLD_MODEL_LONG=1 runs ten times as many scenarios and longer streams.

#include "engine/delay_rings.h"
#include "engine/engine_state.h"
#include "engine/process_block.h"
#include "engine/vector_path.h"
#include "model_engine.h"
#include "seeded_draws.h"

#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace {

namespace gf = glimmerfold;
namespace gm = glimmerfold::model;
using gm::Draws;

bool longRun() {
    const char* value = std::getenv("GLIMMERFOLD_MODEL_LONG");
    return value != nullptr && *value != '\0' && std::string(value) != "0";
}

enum class Form { ditheredFloat, ditheredFloatExtended, plainDouble };
// The model's extended form needs the x87: elsewhere its streams are left out and the
// cross-configuration check holds that form to the x87's answers instead.
constexpr bool hasExtendedForm = GLIMMERFOLD_MODEL_HAS_X87;
enum class Aliasing { separate, inPlace, crossed };
enum class Signal { silence, tiny, noise, impulses, decaying, nonFinite, powers, loud };

const char* nameOf(Form form) {
    switch (form) {
    case Form::ditheredFloat: return "float/finishFrameFloat";
    case Form::ditheredFloatExtended: return "float/finishFrameFloatExtended";
    case Form::plainDouble: return "double";
    }
    return "?";
}

const char* nameOf(Signal signal) {
    const char* names[] = {"silence", "tiny", "noise", "impulses", "decaying", "nonFinite", "powers", "loud"};
    return names[static_cast<int>(signal)];
}

const char* nameOf(Aliasing aliasing) {
    const char* names[] = {"separate", "in place", "crossed over the inputs"};
    return names[static_cast<int>(aliasing)];
}

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// One block's arguments.
struct Block {
    std::int32_t frames;
    double sampleRate;
    std::int32_t room;
    float reso;
    float depth;
    Form form;
    Aliasing aliasing;
    Signal signalL;
    Signal signalR;
};

std::string describe(const Block& b) {
    std::ostringstream text;
    text << "frames " << b.frames << ", rate " << b.sampleRate << ", room " << b.room << ", reso " << b.reso
         << ", depth " << b.depth << ", " << nameOf(b.form) << ", outputs " << nameOf(b.aliasing)
         << ", signals " << nameOf(b.signalL) << "/" << nameOf(b.signalR);
    return text.str();
}

// Inputs of one channel for one block. Tiny values sit around the guard threshold
// on both sides; loud ones reach the top of the sample type's range.
template <class Sample>
void fillSignal(std::vector<Sample>& out, Signal signal, Draws& draws, double& tailLevel) {
    const double threshold = 1.18e-23;
    int burstLeft = 0;
    for (Sample& sample : out) {
        double value = 0.0;
        switch (signal) {
            case Signal::silence:
                value = draws.chance(0.01) ? -0.0 : 0.0;
                break;
            case Signal::tiny: {
                const double around = threshold * (1.0 + 1e-7 * draws.symmetric());
                const double spread = threshold * std::exp2(12.0 * draws.symmetric());
                const double sub = static_cast<double>(std::numeric_limits<Sample>::denorm_min()) * draws.below(1000);
                value = draws.chance(0.1) ? threshold : draws.chance(0.4) ? around : draws.chance(0.7) ? spread : sub;
                if (draws.chance(0.5)) value = -value;
                break;
            }
            case Signal::noise:
                value = draws.symmetric();
                break;
            case Signal::impulses:
                value = draws.chance(0.002) ? draws.symmetric() : 0.0;
                break;
            case Signal::decaying:
                // A noise tail falling by about 1 dB every 20 samples, down through the threshold.
                value = tailLevel * draws.symmetric();
                tailLevel *= 0.994;
                break;
            case Signal::nonFinite: {
                // Noise with bursts of a few NaN and infinite samples.
                const double specials[] = {nan, -nan, inf, -inf};
                if (burstLeft == 0 && draws.chance(0.004)) burstLeft = 1 + static_cast<int>(draws.below(40));
                value = burstLeft > 0 ? draws.pick(specials) : draws.symmetric();
                if (burstLeft > 0) --burstLeft;
                break;
            }
            case Signal::powers:
                // With Depth near 0 these mix to just below a power of two, where the
                // single-precision rounding moves the dither's exponent.
                value = std::ldexp(draws.chance(0.5) ? 1.0 : -1.0, -static_cast<int>(draws.below(20)));
                break;
            case Signal::loud:
                value = static_cast<double>(std::numeric_limits<Sample>::max()) * draws.symmetric();
                break;
        }
        sample = static_cast<Sample>(value);
    }
    // 32-bit samples exactly next to the threshold: the last one replaced and the first one kept.
    if (signal == Signal::tiny && std::is_same_v<Sample, float> && out.size() >= 2) {
        out[0] = std::bit_cast<float>(0x19643EC5u);
        out[1] = std::bit_cast<float>(0x19643EC6u);
    }
}

// Registers of the state: equal to the bit, except that any NaN equals any NaN (IEEE 754
// leaves open which operand's payload an operation passes on).
bool same(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b) || (std::isnan(a) && std::isnan(b));
}

// Stored samples: equal to the bit, NaN included, as every output form stores one NaN.
template <class Sample>
bool sameStored(Sample a, Sample b) {
    using Bits = std::conditional_t<sizeof(Sample) == 4, std::uint32_t, std::uint64_t>;
    return std::bit_cast<Bits>(a) == std::bit_cast<Bits>(b);
}

std::string show(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g (0x%016llx)", value,
                  static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(value)));
    return text;
}
std::string show(float value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.9g (0x%08x)", static_cast<double>(value), std::bit_cast<std::uint32_t>(value));
    return text;
}

// The first difference between the engine's state and the model's, if any.
std::optional<std::string> stateDifference(const gf::EngineState& e, const gm::ModelState& m, bool banks) {
    std::ostringstream text;
    auto scalar = [&](const char* name, double a, double b) {
        if (!same(a, b)) text << name << ": engine " << show(a) << ", model " << show(b) << "; ";
    };
    if (e.dither.wordL != m.dither.wordL || e.dither.wordR != m.dither.wordR)
        text << "words: engine " << e.dither.wordL << "/" << e.dither.wordR << ", model " << m.dither.wordL << "/"
             << m.dither.wordR << "; ";
    scalar("cyclePhase", e.cyclePhase, m.cyclePhase);
    scalar("inputSumL", e.inputSumL, m.inputSumL);
    scalar("inputSumR", e.inputSumR, m.inputSumR);
    scalar("histL0", e.histL0, m.histL0);
    scalar("histL1", e.histL1, m.histL1);
    scalar("histL2", e.histL2, m.histL2);
    scalar("histR0", e.histR0, m.histR0);
    scalar("histR1", e.histR1, m.histR1);
    scalar("histR2", e.histR2, m.histR2);
    for (int j = 0; j < 4; ++j) {
        scalar("feedbackL", e.feedbackL[j], m.feedbackL[j]);
        scalar("feedbackR", e.feedbackR[j], m.feedbackR[j]);
    }
    if (e.selectedRoom != m.selectedRoom) text << "selectedRoom " << e.selectedRoom << " vs " << m.selectedRoom << "; ";
    const gf::DelayRings rings = gf::delayRings(e);
    for (int k = 0; k < 16; ++k) {
        if (e.length[k] != m.length[k]) text << "length[" << k << "] " << e.length[k] << " vs " << m.length[k] << "; ";
        if (rings.posL[k] != m.posL[k]) text << "posL[" << k << "] " << rings.posL[k] << " vs " << m.posL[k] << "; ";
        if (rings.posR[k] != m.posR[k]) text << "posR[" << k << "] " << rings.posR[k] << " vs " << m.posR[k] << "; ";
        if (!banks) continue;
        const double* cellsL = gf::bufferStart(rings.delayL, k);
        const double* cellsR = gf::bufferStart(rings.delayR, k);
        for (int n = 0; n < gm::clearCount[k]; ++n) {
            if (!same(cellsL[n], m.delayL[k][n]))
                text << "delayL[" << k << "][" << n << "] " << show(cellsL[n]) << " vs " << show(m.delayL[k][n]) << "; ";
            if (!same(cellsR[n], m.delayR[k][n]))
                text << "delayR[" << k << "][" << n << "] " << show(cellsR[n]) << " vs " << show(m.delayR[k][n]) << "; ";
        }
    }
    if (text.str().empty()) return std::nullopt;
    return text.str().substr(0, 2000);
}

// The engine and the model side by side, fed the same blocks.
class Pair {
public:
    explicit Pair(unsigned seed) : engine_(std::make_unique<gf::EngineState>()) { resetBoth(seed); }

    // reset draws the words from rand(): both sides start from the same point of its sequence.
    void resetBoth(unsigned seed) {
        std::srand(seed);
        gf::reset(*engine_);
        std::srand(seed);
        gm::reset(model_);
    }
    void setWords(std::uint32_t wordL, std::uint32_t wordR) {
        engine_->dither.wordL = model_.dither.wordL = wordL;
        engine_->dither.wordR = model_.dither.wordR = wordR;
    }
    // Positions no block sequence reaches (the banks' positions apart), set alike on both
    // sides through the engine's ring view, so that its mapping is held to the model too.
    void scatterPositions(Draws& draws) {
        gf::DelayRings rings = gf::delayRings(*engine_);
        for (int k = 0; k < 16; ++k) {
            const auto cells = static_cast<std::uint32_t>(model_.length[k]) + 1u;
            rings.posL[k] = model_.posL[k] = static_cast<std::int32_t>(draws.below(cells));
            rings.posR[k] = model_.posR[k] = static_cast<std::int32_t>(draws.below(cells));
        }
        gf::setDelayRings(*engine_, rings);
    }

    // Runs the block through both; the first differing sample, if any, is described.
    template <class Sample>
    std::optional<std::string> run(const Block& b, const std::vector<Sample>& in0, const std::vector<Sample>& in1) {
        const std::size_t n = b.frames > 0 ? static_cast<std::size_t>(b.frames) : 0;
        std::vector<Sample> e0(n), e1(n), m0(n), m1(n);
        std::vector<Sample> ei0(in0), ei1(in1), mi0(in0), mi1(in1);
        // Output arrays: separate, the inputs themselves, or the inputs crossed over.
        Sample* eo0 = b.aliasing == Aliasing::separate ? e0.data() : b.aliasing == Aliasing::inPlace ? ei0.data() : ei1.data();
        Sample* eo1 = b.aliasing == Aliasing::separate ? e1.data() : b.aliasing == Aliasing::inPlace ? ei1.data() : ei0.data();
        Sample* mo0 = b.aliasing == Aliasing::separate ? m0.data() : b.aliasing == Aliasing::inPlace ? mi0.data() : mi1.data();
        Sample* mo1 = b.aliasing == Aliasing::separate ? m1.data() : b.aliasing == Aliasing::inPlace ? mi1.data() : mi0.data();
        // A block of no frames gets no arrays at all: it must not touch them.
        const auto arrayOf = [&](auto* p) { return n > 0 ? p : nullptr; };
        if constexpr (std::is_same_v<Sample, float>) {
            const bool extended = b.form == Form::ditheredFloatExtended;
            gf::processBlock(
                *engine_, arrayOf(ei0.data()), arrayOf(ei1.data()), arrayOf(eo0), arrayOf(eo1), b.frames,
                {b.sampleRate, b.room, b.reso, b.depth},
                extended ? gf::FloatOutputStage::finishFrameFloatExtended : gf::FloatOutputStage::finishFrameFloat);
            gm::processBlock(model_, arrayOf(mi0.data()), arrayOf(mi1.data()), arrayOf(mo0), arrayOf(mo1), b.frames,
                             b.sampleRate, b.room, b.reso, b.depth,
                             extended ? gm::FloatForm::finishFrameFloatExtended : gm::FloatForm::finishFrameFloat);
        } else {
            gf::processBlock(*engine_, arrayOf(ei0.data()), arrayOf(ei1.data()), arrayOf(eo0), arrayOf(eo1), b.frames,
                             {b.sampleRate, b.room, b.reso, b.depth});
            gm::processBlock(model_, arrayOf(mi0.data()), arrayOf(mi1.data()), arrayOf(mo0), arrayOf(mo1), b.frames,
                             b.sampleRate, b.room, b.reso, b.depth);
        }
        for (std::size_t i = 0; i < n; ++i) {
            for (int channel = 0; channel < 2; ++channel) {
                const Sample engineValue = channel == 0 ? eo0[i] : eo1[i];
                const Sample modelValue = channel == 0 ? mo0[i] : mo1[i];
                if (!sameStored(engineValue, modelValue)) {
                    std::ostringstream text;
                    text << "frame " << i << " of the block (stream frame " << framesDone_ + i << "), "
                         << (channel == 0 ? "left" : "right") << ": engine " << show(engineValue) << ", model "
                         << show(modelValue) << "; input " << show(in0[i]) << " / " << show(in1[i]);
                    return text.str();
                }
            }
        }
        framesDone_ += n;
        return stateDifference(*engine_, model_, false);
    }

    std::optional<std::string> finalDifference() const { return stateDifference(*engine_, model_, true); }
    std::uint64_t framesDone() const { return framesDone_; }

private:
    std::unique_ptr<gf::EngineState> engine_;
    gm::ModelState model_;
    std::uint64_t framesDone_ = 0;
};

// How a random stream is drawn.
struct StreamKind {
    const char* name;
    std::optional<Form> form;  // fixed for the stream, or drawn per block
    std::uint64_t frames;      // length of the stream
    double changeRate;         // chance per block that a setting changes
};

// Common rates, the edges of the cycle table, rates where the whole part of the
// rate scale is not the cycle count (93 x 44100), and rates no host would send.
const double sampleRates[] = {44100,  48000,  88200,  96000,   176400,     192000,       352800, 384000,
                              396900, 400000, 220500, 22050,   8000,       44101,        88199.5, 123456.789,
                              93 * 44100.0, 99 * 44100.0, 1e7, 0, -0.0, -48000, nan, inf};

double drawSampleRate(Draws& draws) {
    if (draws.chance(0.2)) return std::floor(draws.unit() * 2e6);
    return draws.pick(sampleRates);
}
const std::int32_t roomIndices[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, -1, -7, INT32_MIN, INT32_MAX};
const float parameterValues[] = {0.0f, 1.0f, 0.5f, 0.25f, 0.999f, 1e-7f, -0.25f, 1.25f};
const std::int32_t blockSizes[] = {0, 1, 2, 3, 7, 31, 127, 511, 512, 513, 4096, -1, -100};

float drawParameter(Draws& draws) {
    if (draws.chance(0.5)) return static_cast<float>(draws.unit());
    if (draws.chance(0.02)) return std::numeric_limits<float>::quiet_NaN();
    return draws.pick(parameterValues);
}

Signal drawSignal(Draws& draws) {
    // Weighted towards sound, with every edge present in a stream of some length.
    const Signal weighted[] = {Signal::noise,   Signal::noise,    Signal::noise,     Signal::silence, Signal::silence,
                               Signal::tiny,    Signal::impulses, Signal::decaying,  Signal::decaying, Signal::nonFinite,
                               Signal::powers,  Signal::loud};
    return draws.pick(weighted);
}

// Draws a stream of blocks and runs it through both sides; the first disagreement fails.
testing::AssertionResult runStream(const StreamKind& kind, std::uint64_t seed, int variant) {
    Draws draws(seed);
    Pair pair(static_cast<unsigned>(seed));
    if (variant % 10 != 9) {
        // Besides the seeded words: extremes, equal words, and pairs whose first advance
        // ends exactly at and just inside the separation window.
        struct WordPair {
            std::uint32_t wordL, wordR;
        };
        const WordPair pairs[] = {{1u, 0xFFFFFFFFu},
                                  {0x80000000u, 0x7FFFFFFFu},
                                  {10937717u, 10937717u},
                                  {gm::unstepWord(0xC0000001u), gm::unstepWord(0x80000001u)},
                                  {gm::unstepWord(0x80000001u), gm::unstepWord(0xC0000001u)},
                                  {gm::unstepWord(0x80000000u), gm::unstepWord(0x80000001u)},
                                  {gm::unstepWord(0xC0000000u), gm::unstepWord(0x80000001u)}};
        const auto randomWord = [&] { return static_cast<std::uint32_t>(draws.bits() | 1); };
        const int choice = variant % 10;
        const WordPair words = choice < 7 ? pairs[choice] : WordPair{randomWord(), randomWord()};
        pair.setWords(words.wordL, words.wordR);
    }
    Block b{512,
            drawSampleRate(draws),
            draws.pick(roomIndices),
            drawParameter(draws),
            drawParameter(draws),
            kind.form.value_or(Form::ditheredFloat),
            Aliasing::separate,
            Signal::noise,
            Signal::noise};
    double tailL = 1.0, tailR = 1.0;
    for (int blockNumber = 0; pair.framesDone() < kind.frames; ++blockNumber) {
        if (draws.chance(kind.changeRate)) b.sampleRate = drawSampleRate(draws);
        if (draws.chance(kind.changeRate)) b.room = draws.chance(0.2) ? static_cast<std::int32_t>(draws.bits()) : draws.pick(roomIndices);
        if (draws.chance(kind.changeRate)) b.reso = drawParameter(draws);
        if (draws.chance(kind.changeRate)) b.depth = drawParameter(draws);
        if (!kind.form) {
            const Form forms[] = {Form::ditheredFloat, Form::ditheredFloatExtended, Form::plainDouble};
            b.form = draws.pick(forms);
            if (!hasExtendedForm && b.form == Form::ditheredFloatExtended) b.form = Form::ditheredFloat;
        }
        b.frames = draws.chance(0.3) ? static_cast<std::int32_t>(draws.below(5000)) : draws.pick(blockSizes);
        const Aliasing aliasings[] = {Aliasing::separate, Aliasing::inPlace, Aliasing::crossed};
        b.aliasing = draws.pick(aliasings);
        if (draws.chance(0.3)) {
            b.signalL = drawSignal(draws);
            b.signalR = draws.chance(0.5) ? b.signalL : drawSignal(draws);
            if (b.signalL == Signal::decaying) tailL = 1.0;
            if (b.signalR == Signal::decaying) tailR = 1.0;
        }
        if (draws.chance(0.002)) pair.resetBoth(static_cast<unsigned>(draws.bits()));
        if (variant % 4 == 3 && draws.chance(0.02)) pair.scatterPositions(draws);

        const std::size_t n = b.frames > 0 ? static_cast<std::size_t>(b.frames) : 0;
        std::optional<std::string> difference;
        if (b.form == Form::plainDouble) {
            std::vector<double> in0(n), in1(n);
            fillSignal(in0, b.signalL, draws, tailL);
            fillSignal(in1, b.signalR, draws, tailR);
            difference = pair.run(b, in0, in1);
        } else {
            std::vector<float> in0(n), in1(n);
            fillSignal(in0, b.signalL, draws, tailL);
            fillSignal(in1, b.signalR, draws, tailR);
            difference = pair.run(b, in0, in1);
        }
        if (difference)
            return testing::AssertionFailure() << kind.name << " stream, seed " << seed << ", block " << blockNumber
                                               << " (" << describe(b) << "): " << *difference;
    }
    if (auto difference = pair.finalDifference())
        return testing::AssertionFailure() << kind.name << " stream, seed " << seed << ", at the end: " << *difference;
    return testing::AssertionSuccess();
}

const char* nameOf(gf::VectorPath path) { return path == gf::VectorPath::avx2 ? "AVX2" : "baseline"; }

// Each of the engine's instruction-set paths is held to the model in turn; a path that this
// build or this processor lacks is skipped with a message.
class ModelEqualityOnPath : public testing::TestWithParam<gf::VectorPath> {
protected:
    void SetUp() override {
        if (!gf::vectorPathAvailable(GetParam()))
            GTEST_SKIP() << "the " << nameOf(GetParam()) << " path is not in this build or not on this processor";
        gf::chooseVectorPath(GetParam());
    }
    // Back to the fastest path the processor has, which is what the engine takes by itself.
    void TearDown() override { gf::chooseVectorPath(gf::VectorPath::avx2); }
};

INSTANTIATE_TEST_SUITE_P(Paths, ModelEqualityOnPath, testing::Values(gf::VectorPath::baseline, gf::VectorPath::avx2),
                         [](const testing::TestParamInfo<gf::VectorPath>& path) { return std::string(nameOf(path.param)); });

TEST_P(ModelEqualityOnPath, RandomStreamsMatchBitForBit) {
    const int scale = longRun() ? 10 : 1;
    const StreamKind kinds[] = {
        {"float", Form::ditheredFloat, 60000, 0.1}, {"extended", Form::ditheredFloatExtended, 60000, 0.1},
        {"double", Form::plainDouble, 60000, 0.1},  {"mixed", std::nullopt, 60000, 0.1},
        {"restless", std::nullopt, 20000, 0.9},
    };
    for (const StreamKind& kind : kinds) {
        if (!hasExtendedForm && kind.form == Form::ditheredFloatExtended) continue;
        for (int variant = 0; variant < 12 * scale; ++variant)
            ASSERT_TRUE(runStream(kind, static_cast<std::uint64_t>(variant) * 7919 + static_cast<std::uint64_t>(&kind - kinds),
                                  variant));
    }
}

// Minutes of steady audio at common rates: long enough for the dither words and
// the tick rhythm to run through many blocks, rooms and parameter changes.
TEST_P(ModelEqualityOnPath, MinutesOfAudioMatchBitForBit) {
    const double minutes = longRun() ? 10.0 : 1.0;
    struct Run {
        Form form;
        double sampleRate;
        double share;  // of the minutes
    };
    // Every rhythm the sample loop has a copy for (a tick every 2, 3 and 5 frames) and one it has not (9).
    const Run runs[] = {{Form::ditheredFloat, 44100, 1.0},
                        {Form::ditheredFloatExtended, 48000, 1.0},
                        {Form::plainDouble, 96000, 1.0},
                        {Form::ditheredFloat, 192000, 0.15},
                        {Form::ditheredFloatExtended, 384000, 0.08}};
    for (const Run& r : runs) {
        if (!hasExtendedForm && r.form == Form::ditheredFloatExtended) continue;
        Draws draws(static_cast<std::uint64_t>(r.sampleRate));
        Pair pair(static_cast<unsigned>(r.sampleRate));
        const auto total = static_cast<std::uint64_t>(r.share * minutes * 60.0 * r.sampleRate);
        Block b{512, r.sampleRate, 4, 0.8f, 0.6f, r.form, Aliasing::inPlace, Signal::noise, Signal::noise};
        double tailL = 1.0, tailR = 1.0;
        for (int blockNumber = 0; pair.framesDone() < total; ++blockNumber) {
            // A change of room, Reso or Depth every few seconds; sound, silence and tails in turn.
            if (blockNumber % 500 == 499) b.room = draws.pick(roomIndices);
            if (blockNumber % 300 == 299) b.reso = static_cast<float>(draws.unit());
            if (blockNumber % 200 == 199) b.depth = static_cast<float>(draws.unit());
            if (blockNumber % 100 == 0) {
                const Signal phases[] = {Signal::noise, Signal::decaying, Signal::silence, Signal::impulses};
                b.signalL = b.signalR = phases[(blockNumber / 100) % 4];
                tailL = tailR = 1.0;
            }
            b.frames = blockNumber % 7 == 0 ? static_cast<std::int32_t>(draws.below(4097)) : 512;
            const std::size_t n = static_cast<std::size_t>(b.frames);
            std::optional<std::string> difference;
            if (r.form == Form::plainDouble) {
                std::vector<double> in0(n), in1(n);
                fillSignal(in0, b.signalL, draws, tailL);
                fillSignal(in1, b.signalR, draws, tailR);
                difference = pair.run(b, in0, in1);
            } else {
                std::vector<float> in0(n), in1(n);
                fillSignal(in0, b.signalL, draws, tailL);
                fillSignal(in1, b.signalR, draws, tailR);
                difference = pair.run(b, in0, in1);
            }
            ASSERT_FALSE(difference) << nameOf(r.form) << " at " << r.sampleRate << " Hz, block " << blockNumber << " ("
                                     << describe(b) << "): " << *difference;
        }
        const auto difference = pair.finalDifference();
        EXPECT_FALSE(difference) << nameOf(r.form) << " at the end: " << difference.value_or("");
    }
}

// One sample just inside or just outside the guard's threshold amid noise, at every place of
// a block (so in every place of a group of frames and of the frames around the groups),
// in either channel: the guard sees it wherever it falls.
TEST_P(ModelEqualityOnPath, ALoneSampleAtTheGuardThresholdIsGuardedWhereverItFalls) {
    const double largestGuardedDouble = std::nextafter(1.18e-23, 0.0);
    const struct Edge {
        Form form;
        double value;
    } edges[] = {
        {Form::ditheredFloat, std::bit_cast<float>(0x19643EC5u)},  // the largest float replaced
        {Form::ditheredFloat, -std::bit_cast<float>(0x19643EC5u)},
        {Form::ditheredFloat, std::bit_cast<float>(0x19643EC6u)},  // the smallest float kept
        {Form::plainDouble, largestGuardedDouble},
        {Form::plainDouble, -largestGuardedDouble},
        {Form::plainDouble, 1.18e-23},
    };
    constexpr std::int32_t frames = 40;
    for (const double rate : {48000.0, 96000.0}) {
        for (const Edge& edge : edges) {
            for (int channel = 0; channel < 2; ++channel) {
                Draws draws(7);
                Pair pair(11);
                const Block b{frames, rate, 3, 0.5f, 0.5f, edge.form, Aliasing::separate, Signal::noise, Signal::noise};
                for (std::int32_t at = 0; at < frames; ++at) {
                    const auto block = [&](auto sample) {
                        std::vector<decltype(sample)> in0(frames), in1(frames);
                        double unused = 1.0;
                        fillSignal(in0, Signal::noise, draws, unused);
                        fillSignal(in1, Signal::noise, draws, unused);
                        (channel == 0 ? in0 : in1)[static_cast<std::size_t>(at)] = static_cast<decltype(sample)>(edge.value);
                        return pair.run(b, in0, in1);
                    };
                    const auto difference = edge.form == Form::plainDouble ? block(0.0) : block(0.0f);
                    ASSERT_FALSE(difference) << edge.value << " at frame " << at << " of channel " << channel << ", "
                                             << rate << " Hz: " << *difference;
                }
            }
        }
    }
}

}  // namespace
