// Audio through process() in 32 and 64 bit, compared bit for bit with the engine linked
// into this program and driven as the plug-in must drive it: parameter changes at their
// sample offsets split the block, the bypass passes the input through and restarts the
// engine when it ends, activation starts afresh.

#include "host_test_support.h"

#include "engine/dither.h"
#include "engine/engine_state.h"
#include "engine/process_block.h"
#include "plugin/aligned_allocation.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <type_traits>

namespace glimmerfold::vst3host {
namespace {

// A noise burst, then silence, then another burst: the blocks run in the tail and out of it.
struct Signal {
    std::vector<double> left, right;
    explicit Signal(std::size_t frames) : left(frames, 0.0), right(frames, 0.0) {
        std::uint32_t state = 777;
        const auto next = [&] {
            state = state * 1664525u + 1013904223u;
            // Shifting by 8 leaves 24 bits, so the result runs from -1 to just below 1 in steps of
            // 2^-23. Halved, it still fits a float exactly, so 32-bit and 64-bit blocks get the
            // same input.
            return static_cast<double>(state >> 8) / 8388608.0 - 1.0;
        };
        for (std::size_t i = 0; i < frames; ++i) {
            // Noise fills the first 1500 of every 20000 frames. A first block of 1500 frames
            // therefore takes the whole burst, and the blocks after it run in the tail.
            if (i % 20000 >= 1500) continue;
            left[i] = 0.5 * next();
            right[i] = 0.5 * next();
        }
    }
};

struct Point {
    ParamID id;
    int32 offset;
    double value;
};

// noInput gives an output bus but no input bus. none gives neither, so the call carries parameter
// changes only, whatever its frame count.
enum class Buffers { separate, inPlace, noInput, none };

struct Block {
    int32 frames;
    int32 sampleSize = kSample32;
    std::vector<Point> points = {};
    Buffers buffers = Buffers::separate;
    // Before the block: restart the instance (setActive off and on) with this seed, when not 0.
    unsigned reactivate = 0;
};

// What the plug-in must do with a value, worked out here from the parameter's definition.
struct Values {
    std::int32_t room = 0;
    float reso = 0.5f, depth = 0.5f;
    bool bypassed = false;
    void set(ParamID id, double normalized) {
        // NaN is replaced first, because std::clamp would pass it through and converting it to an
        // integer in case 0 is undefined.
        if (std::isnan(normalized)) normalized = id == 1 || id == 2 ? 0.5 : 0.0;
        normalized = std::clamp(normalized, 0.0, 1.0);
        switch (id) {
        // The range is cut into seventeen equal steps: 0.5 gives floor(8.5), room 8, and 1.0 gives
        // 17, which min brings back to 16.
        case 0: room = static_cast<std::int32_t>(std::min(16.0, std::floor(normalized * 17))); break;
        case 1: reso = static_cast<float>(normalized); break;
        case 2: depth = static_cast<float>(normalized); break;
        // The bypass is parameter 3, but any other ID would land here as well, so scenarios must
        // keep to IDs 0 to 3.
        default: bypassed = normalized >= 0.5; break;
        }
    }
};

// Runs one plug-in instance and one reference engine side by side through the blocks of a scenario
// and compares their output. Parameter values, engine state and dither carry over from one run()
// to the next, so the blocks have to come in order, each with the start frame that follows the
// last.
class Session {
public:
    Session(double sampleRate, unsigned seed) : rate(sampleRate) {
        instance.start(rate, kSample32);
        activate(seed);
    }

    Instance instance;
    double energy = 0.0;

    ::testing::AssertionResult run(const Block& block, const Signal& signal, std::size_t start) {
        // A restart renews the engine and its dither only; the parameter values stay as the
        // earlier blocks left them.
        if (block.reactivate) activate(block.reactivate);
        return block.sampleSize == kSample32 ? runBlock<float>(block, signal, start) : runBlock<double>(block, signal, start);
    }

private:
    void activate(unsigned seed) {
        instance.processor->setProcessing(0);
        instance.component->setActive(0);
        // rand() is seeded just before setActive(1) and again before the reference is reset, so
        // that both sides start from the same point of one sequence. Another caller of rand()
        // between a seeding and the work after it would break the match.
        std::srand(seed);
        instance.component->setActive(1);
        instance.processor->setProcessing(1);
        std::srand(seed);
        reference = plugin::makeAligned<EngineState>();
        // Whatever reset and seedDither take from rand(), they take in this order. The words from
        // seedDither are not used yet: they wait for the end of a bypass.
        reset(*reference);
        seedDither(restartWords);
        referenceBypassed = false;
    }

    template <class Sample>
    void referencePiece(std::vector<Sample>& inL, std::vector<Sample>& inR, std::vector<Sample>& outL,
                        std::vector<Sample>& outR, std::size_t from, std::size_t to) {
        // An empty piece has no effect at all. Two points at one offset do not run the engine for
        // zero frames, and a bypass switched on and off at the same offset never sets
        // referenceBypassed, so it causes no restart.
        if (to <= from) return;
        const auto frames = static_cast<std::int32_t>(to - from);
        if (values.bypassed) {
            std::copy(inL.begin() + from, inL.begin() + to, outL.begin() + from);
            std::copy(inR.begin() + from, inR.begin() + to, outR.begin() + from);
            referenceBypassed = true;
            return;
        }
        // The first piece after a bypass starts from a reset engine, not from the old tail.
        // restartWords is written after reset so that it decides the dither, and each bypass that
        // ends within one activation starts again from these same words.
        if (referenceBypassed) {
            reset(*reference);
            reference->dither = restartWords;
            referenceBypassed = false;
        }
        // The 32-bit call names an output stage and the 64-bit call leaves that argument out. Both
        // run on the same engine state, so blocks of either size continue one tail and one dither
        // sequence.
        if constexpr (std::is_same_v<Sample, float>)
            processBlock(*reference, &inL[from], &inR[from], &outL[from], &outR[from], frames,
                         {rate, values.room, values.reso, values.depth}, FloatOutputStage::finishFrameFloat);
        else
            processBlock(*reference, &inL[from], &inR[from], &outL[from], &outR[from], frames,
                         {rate, values.room, values.reso, values.depth});
    }

    template <class Sample>
    ::testing::AssertionResult runBlock(const Block& block, const Signal& signal, std::size_t start) {
        const auto n = static_cast<std::size_t>(block.frames);
        const bool silentInput = block.buffers == Buffers::noInput;
        // Outputs begin at -7, so a frame that the plug-in skips cannot pass for a quiet one.
        // Inputs begin at zero, which is what the reference hears when there is no input bus.
        std::vector<Sample> inL(n), inR(n), outL(n, Sample(-7)), outR(n, Sample(-7));
        for (std::size_t i = 0; i < n && !silentInput; ++i) {
            inL[i] = static_cast<Sample>(signal.left[start + i]);
            inR[i] = static_cast<Sample>(signal.right[start + i]);
        }

        // The reference: pieces between the offsets, each with the values current at its start.
        std::vector<Sample> refL(n), refR(n);
        std::vector<Point> points = block.points;
        // The sort is stable, so of two points for one parameter at the same offset the one given
        // later still wins.
        std::stable_sort(points.begin(), points.end(), [](const Point& a, const Point& b) { return a.offset < b.offset; });
        std::size_t done = 0;
        const bool audio = block.buffers != Buffers::none;
        for (const Point& point : points) {
            // Offsets outside the block are drawn to its edges. In a 1000-frame block, -5 acts
            // from frame 0, while 2000 becomes 1000, past the last frame, so its value is first
            // heard in the next block.
            const auto at = static_cast<std::size_t>(std::clamp<int32>(point.offset, 0, block.frames));
            // The piece up to a point is rendered before the point's value is set. Points at 700,
            // 700 and 1999 in 2048 frames give the pieces 0 to 700, an empty one, 700 to 1999 and
            // finally 1999 to 2048.
            if (audio) referencePiece(inL, inR, refL, refR, done, at);
            done = std::max(done, at);
            values.set(point.id, point.value);
        }
        if (audio) referencePiece(inL, inR, refL, refR, done, n);

        // The host's call: one queue per parameter, in the order the points came.
        ParameterChanges changes;
        for (const Point& point : block.points) {
            auto queue = std::find_if(changes.queues.begin(), changes.queues.end(),
                                      [&](const ParamValueQueue& q) { return q.parameter == point.id; });
            if (queue == changes.queues.end()) changes.queues.emplace_back(point.id, std::vector<std::pair<int32, double>>{});
            // emplace_back may move the queues and leave the iterator dangling, so the search is
            // repeated.
            queue = std::find_if(changes.queues.begin(), changes.queues.end(),
                                 [&](const ParamValueQueue& q) { return q.parameter == point.id; });
            queue->values.emplace_back(point.offset, point.value);
        }
        Sample* ins[2] = {inL.data(), inR.data()};
        Sample* outs[2] = {outL.data(), outR.data()};
        const bool inPlace = block.buffers == Buffers::inPlace;
        AudioBusBuffers inBus{}, outBus{};
        inBus.numChannels = 2;
        outBus.numChannels = 2;
        // All flags start set, so the plug-in has to clear them for the check after the call to
        // pass.
        outBus.silenceFlags = ~uint64{0};
        if constexpr (std::is_same_v<Sample, float>) {
            inBus.channelBuffers32 = ins;
            outBus.channelBuffers32 = inPlace ? ins : outs;
        } else {
            inBus.channelBuffers64 = ins;
            outBus.channelBuffers64 = inPlace ? ins : outs;
        }
        ProcessData data{};
        data.processMode = kRealtime;
        data.symbolicSampleSize = block.sampleSize;
        data.numSamples = block.frames;
        data.numInputs = block.buffers == Buffers::separate || inPlace ? 1 : 0;
        data.numOutputs = audio ? 1 : 0;
        data.inputs = data.numInputs ? &inBus : nullptr;
        data.outputs = data.numOutputs ? &outBus : nullptr;
        data.inputParameterChanges = &changes;
        // The reference has to be finished by now, because an in-place call overwrites the input
        // it was computed from.
        if (instance.processor->process(data) != kResultOk) return ::testing::AssertionFailure() << "process refused";
        if (!audio) return ::testing::AssertionSuccess();
        if (outBus.silenceFlags != 0) return ::testing::AssertionFailure() << "output flagged silent";

        const std::vector<Sample>& gotL = inPlace ? inL : outL;
        const std::vector<Sample>& gotR = inPlace ? inR : outR;
        for (std::size_t i = 0; i < n; ++i) {
            // Bytes are compared rather than values, so a zero of the wrong sign fails and
            // identical NaNs pass.
            if (std::bit_cast<std::array<unsigned char, sizeof(Sample)>>(gotL[i]) !=
                    std::bit_cast<std::array<unsigned char, sizeof(Sample)>>(refL[i]) ||
                std::bit_cast<std::array<unsigned char, sizeof(Sample)>>(gotR[i]) !=
                    std::bit_cast<std::array<unsigned char, sizeof(Sample)>>(refR[i]))
                return ::testing::AssertionFailure() << "frame " << i << ": plug-in " << gotL[i] << ", " << gotR[i]
                                                     << "; engine " << refL[i] << ", " << refR[i];
            energy += double(refL[i]) * refL[i] + double(refR[i]) * refR[i];
        }
        return ::testing::AssertionSuccess();
    }

    double rate;
    Values values;
    plugin::AlignedPtr<EngineState> reference;
    DitherState restartWords;
    bool referenceBypassed = false;
};

// A ramp of points every step frames through a block, as hosts send automation.
std::vector<Point> ramp(ParamID id, int32 frames, int32 step, double from, double to) {
    std::vector<Point> points;
    // The end value is approached but not sent: from 0.7 to 0.4 over 272 frames in steps of 32,
    // the last point is at 256 with about 0.4176. A following ramp that starts at 0.4 continues
    // the line.
    for (int32 offset = 0; offset < frames; offset += step)
        points.push_back({id, offset, from + (to - from) * offset / frames});
    return points;
}

std::vector<Point> join(std::vector<Point> a, const std::vector<Point>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Scenario {
    const char* what;
    double sampleRate;
    std::vector<Block> blocks;
};

TEST(Audio, ProcessMatchesTheEngineBitForBit) {
    constexpr int32 s32 = kSample32, s64 = kSample64;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each block gives frames, sample size, points, buffers and restart seed; what is left out
    // means 32 bit, no points, separate buffers and no restart. In the bypass scenario the first
    // pass-through begins at frame 600 of block 1 and ends at frame 1200 of block 2, so it runs
    // across a block boundary.
    const Scenario scenarios[] = {
        {"44.1 kHz, 32 bit, block sizes 4096, 1, odd and 0", 44100.0, {{4096}, {1}, {333}, {0}, {4096}, {1}, {4096}}},
        {"48 kHz, 64 bit, in place", 48000.0,
         {{4096, s64, {}, Buffers::inPlace}, {0, s64}, {777, s64, {}, Buffers::inPlace}, {4096, s64}}},
        {"96 kHz, the sample sizes taking turns on one dither sequence", 96000.0,
         {{1000, s32}, {1001, s64}, {1, s32}, {1, s64}, {4096, s32, {}, Buffers::inPlace}, {4096, s64}}},
        {"the room and the values changed at sample offsets, several in a block", 48000.0,
         {{1500},
          {2048, s32, {{0, 700, 0.5}, {1, 700, 0.9}, {2, 1999, 1.0}}},
          {4096, s64, {{0, 0, 1.0}, {0, 1, 0.25}, {1, 4095, 0.1}}},
          {2048, s32, join(ramp(1, 2048, 64, 0.2, 0.95), ramp(2, 2048, 100, 1.0, 0.3)), Buffers::inPlace},
          {4096, s64, join(ramp(0, 4096, 512, 0.0, 1.0), {{2, 17, 0.75}})}}},
        {"the export's 1024-frame blocks, the first split 752 + 272, automated", 48000.0,
         {{752, s32, {{0, 0, 0.5}, {1, 0, 0.7}, {2, 0, 0.9}}},
          {272, s32, ramp(1, 272, 32, 0.7, 0.4)},
          {1024, s32, ramp(1, 1024, 32, 0.4, 0.8)},
          {1024, s64, {{0, 512, 0.75}}},
          {1024, s32}}},
        {"values outside 0..1, NaN and offsets past the block", 44100.0,
         {{1500, s32, {{1, 10, 1.7}, {2, 20, -3.0}}},
          {1000, s64, {{1, 5, nan}, {0, 300, 2.0}}},
          {1000, s32, {{2, 2000, 0.6}, {1, -5, 0.3}}},
          {1000}}},
        {"the bypass on and off inside blocks, twice in one activation", 44100.0,
         {{1500},
          {2000, s32, {{3, 600, 1.0}}},
          {2000, s32, {{3, 1200, 0.0}, {1, 1500, 0.8}}},
          {2000, s64, {{3, 10, 0.9}}, Buffers::inPlace},
          {2000, s64, {{3, 0, 0.2}}},
          {2000, s32}}},
        {"a flush call and calls without buffers carry changes only", 48000.0,
         {{1500},
          {0, s32, {{0, 0, 0.6}, {2, 0, 1.0}}, Buffers::none},
          {1000},
          {512, s64, {{1, 100, 0.2}}, Buffers::none},
          {1000, s64}}},
        {"no input bus: the reverb hears silence", 48000.0, {{1500}, {2000, s32, {}, Buffers::noInput}, {2000, s64}}},
        {"switched off and on mid-tail: fresh dither words", 22050.0,
         {{1500}, {2000, s32, {}, Buffers::separate, 99}, {1, s64, {}, Buffers::separate, 100}, {4096, s32}}},
    };
    unsigned seed = 1;
    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.what);
        std::size_t total = 0;
        for (const Block& block : scenario.blocks) total += static_cast<std::size_t>(block.frames);
        const Signal signal(total);
        Session session(scenario.sampleRate, seed++);
        std::size_t start = 0;
        for (std::size_t b = 0; b < scenario.blocks.size(); ++b) {
            ASSERT_TRUE(session.run(scenario.blocks[b], signal, start)) << "block " << b;
            // The position moves on even for a block without buffers, so those frames of the
            // signal reach neither side.
            start += static_cast<std::size_t>(scenario.blocks[b].frames);
        }
        EXPECT_GT(session.energy, 1e-3) << "the comparison was of silence";
    }
}

// The values a host set last on either side, with no processing between.
TEST(Audio, TheStateHoldsTheLastValuesFromQueuesAndController) {
    Instance instance;
    instance.start(48000.0);
    ParameterChanges changes;
    // An empty queue, an ID the plug-in lacks and a second queue of one ID change nothing.
    changes.queues.emplace_back(2, std::vector<std::pair<int32, double>>{});
    changes.queues.emplace_back(77, std::vector<std::pair<int32, double>>{{0, 0.9}});
    // Within one queue the last point counts, so Reso ends at 0.25 even though offset 200 lies
    // beyond the zero frames of this call.
    changes.queues.emplace_back(1, std::vector<std::pair<int32, double>>{{0, 0.1}, {200, 0.25}});
    changes.queues.emplace_back(3, std::vector<std::pair<int32, double>>{{100, 1.0}});
    changes.queues.emplace_back(1, std::vector<std::pair<int32, double>>{{300, 0.9}});
    ProcessData flush{};
    flush.symbolicSampleSize = kSample32;
    flush.inputParameterChanges = &changes;
    ASSERT_EQ(instance.processor->process(flush), kResultOk);
    EXPECT_EQ(instance.controller->getParamNormalized(1), 0.25);
    EXPECT_EQ(instance.controller->getParamNormalized(3), 1.0);
    ASSERT_EQ(instance.controller->setParamNormalized(2, 0.75), kResultOk);
    MemoryStream saved;
    ASSERT_EQ(instance.component->getState(&saved), kResultOk);
    // Select 0, Reso 0.25, Depth 0.75, bypassed.
    const std::vector<unsigned char> expected{'G', 'L', 'M', 'F', 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3E,
                                              0, 0, 0x40, 0x3F, 1};
    // The state is 21 bytes: four letters, four more bytes, three little-endian floats and one
    // byte for the bypass. Reso came from a queue and Depth from the controller, so both ways in
    // must reach the same saved values.
    EXPECT_EQ(saved.bytes, expected);

    // Processing before activation: nothing heard, the changes kept.
    Instance idle;
    std::vector<float> left(64, 0.5f), right(64, 0.5f);
    float* channels[2] = {left.data(), right.data()};
    AudioBusBuffers bus{};
    bus.numChannels = 2;
    bus.channelBuffers32 = channels;
    ProcessData early{};
    early.symbolicSampleSize = kSample32;
    early.numSamples = 64;
    early.numInputs = early.numOutputs = 1;
    early.inputs = early.outputs = &bus;
    early.inputParameterChanges = &changes;
    // The refused call still does two things: it overwrites the output with zeros and keeps the
    // changes. The queues switch the bypass on, yet the 0.5 input must not pass through.
    EXPECT_EQ(idle.processor->process(early), kNotInitialized);
    EXPECT_EQ(left, std::vector<float>(64, 0.0f));
    EXPECT_EQ(right, std::vector<float>(64, 0.0f));
    EXPECT_EQ(idle.controller->getParamNormalized(1), 0.25);

    ProcessData wrong{};
    wrong.symbolicSampleSize = 2;
    EXPECT_EQ(instance.processor->process(wrong), kInvalidArgument);
    ProcessData negative{};
    negative.numSamples = -1;
    EXPECT_EQ(instance.processor->process(negative), kInvalidArgument);
}

// A state restored while a block runs (here: when the block asks for its changes) wins over
// the block's points when it ends, even where it gives a parameter the value it had before
// the block; the points win over a state restored before the block.
TEST(Audio, AStateRestoredWhileABlockRunsWinsOverItsPoints) {
    MemoryStream preset;  // Reso 0.5 (its default), bypass on
    {
        Instance maker;
        ASSERT_EQ(maker.controller->setParamNormalized(3, 1.0), kResultOk);
        ASSERT_EQ(maker.component->getState(&preset), kResultOk);
    }
    Instance instance;
    instance.start(48000.0);
    auto restore = [&instance, &preset] {
        MemoryStream stream(preset.bytes);
        EXPECT_EQ(instance.component->setState(&stream), kResultOk);
    };
    std::vector<float> left(64), right(64);
    // One in-place block of noise with these changes; true when it came out unchanged.
    auto passesThrough = [&](ParameterChanges& changes) {
        for (std::size_t i = 0; i < left.size(); ++i) {
            left[i] = static_cast<float>(std::rand() % 2001 - 1000) / 1000.0f;
            right[i] = -left[i];
        }
        const std::vector<float> inL = left, inR = right;
        float* channels[2] = {left.data(), right.data()};
        AudioBusBuffers bus{};
        bus.numChannels = 2;
        bus.channelBuffers32 = channels;
        ProcessData data{};
        data.symbolicSampleSize = kSample32;
        data.numSamples = 64;
        data.numInputs = data.numOutputs = 1;
        data.inputs = data.outputs = &bus;
        data.inputParameterChanges = &changes;
        EXPECT_EQ(instance.processor->process(data), kResultOk);
        return left == inL && right == inR;
    };
    auto resoAndBypassOff = [] {
        ParameterChanges changes;
        changes.queues.emplace_back(1, std::vector<std::pair<int32, double>>{{0, 0.9}});
        changes.queues.emplace_back(3, std::vector<std::pair<int32, double>>{{0, 0.0}});
        return changes;
    };
    ParameterChanges none;

    ParameterChanges during = resoAndBypassOff();
    // The restore happens inside process(). The points still shape this block, whose output
    // differs from its input because they turn the bypass off. Once it has ended, the restored
    // Reso 0.5 and bypass 1.0 stand.
    during.onHandOver = restore;
    EXPECT_FALSE(passesThrough(during));
    EXPECT_EQ(instance.controller->getParamNormalized(1), 0.5);
    EXPECT_EQ(instance.controller->getParamNormalized(3), 1.0);
    EXPECT_TRUE(passesThrough(none)) << "the next block must run with the restored bypass";

    // Now the restore is complete before the block starts, so the points replace its values and
    // the bypass stays off in the block after as well.
    restore();
    ParameterChanges after = resoAndBypassOff();
    EXPECT_FALSE(passesThrough(after));
    // The comparison is in double: a 0.9 narrowed to float on the way would read about 0.89999998
    // and fail.
    EXPECT_EQ(instance.controller->getParamNormalized(1), 0.9);
    EXPECT_EQ(instance.controller->getParamNormalized(3), 0.0);
    EXPECT_FALSE(passesThrough(none));
}

}  // namespace
}  // namespace glimmerfold::vst3host
