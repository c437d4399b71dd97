/*
 * Runs processBlock on synthetic streams and checks both the samples it writes and the EngineState
 * it leaves behind. The tests start from a freshly reset state, feed it whole buffers or
 * single-frame blocks, then look at the phase, histories, feedback, delay cells or dither words
 * between calls. Most comparisons are exact, so two runs can only agree when they start from the
 * same seed and pass through the same sequence of frames. Because the engine carries everything
 * from one call to the next in the state, a test that compares two runs gives each its own.
 */
#include "engine/delay_rings.h"
#include "engine/engine_state.h"
#include "engine/process_block.h"
#include "engine/room_table.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace glimmerfold {
namespace {

// The cell is read within the same expression that fetches the rings, so nothing refers to them
// after the return. Each call therefore shows the state as it is at that moment.
double cellL(const EngineState& state, int k, int cell) { return bufferStart(delayRings(state).delayL, k)[cell]; }
double cellR(const EngineState& state, int k, int cell) { return bufferStart(delayRings(state).delayR, k)[cell]; }

// The seed must be set before reset, which takes its starting dither words from the C random
// generator. Two states made with the same seed then start alike, and the tests that compare whole
// streams bit for bit depend on it.
std::unique_ptr<EngineState> freshState(unsigned seed = 5) {
    auto state = std::make_unique<EngineState>();
    std::srand(seed);
    reset(*state);
    return state;
}

// Values are drawn as doubles and narrowed afterwards, so a float stream and a double stream with
// the same seed hold the same signal apart from rounding. A given seed repeats its stream within
// one build.
template <class Sample>
std::vector<Sample> noise(std::size_t frames, unsigned seed, double level = 0.5) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> uniform(-level, level);
    std::vector<Sample> samples(frames);
    for (Sample& s : samples) s = static_cast<Sample>(uniform(generator));
    return samples;
}

// Counts the samples between ticks over a stream of single-frame blocks: a tick leaves the phase at 0.
std::vector<int> tickSamples(double sampleRate, int frames) {
    // A reset state has phase 1.0, so the very first frame ticks and index 0 is the first entry.
    // Blocks of one frame are needed because the phase can be seen only between calls; a longer
    // block would hide the ticks inside it.
    auto state = freshState();
    std::vector<int> ticks;
    double in = 0.25;
    double out = 0.0;
    for (int i = 0; i < frames; ++i) {
        processBlock(*state, &in, &in, &out, &out, 1, {sampleRate, 0, 0.5f, 0.5f});
        if (state->cyclePhase == 0.0) ticks.push_back(i);
    }
    return ticks;
}

// From 44100 up to 352800 the expected count is one more than the whole multiples of 44100 in the
// rate: 88199 is just short of two and gives 2, 88200 gives 3, and 352800 is eight times 44100 and
// gives 9. The listed rates above that stay at 9, and 8000 and 0 share the count of 44100.
TEST(ProcessBlock, TicksFollowTheCycleTable) {
    struct Case {
        double sampleRate;
        int samplesPerTick;
    };
    const Case cases[] = {
        {44100.0, 2},  {48000.0, 2},  {8000.0, 2},   {88199.0, 2},  {88200.0, 3},  {96000.0, 3},
        {176400.0, 5}, {192000.0, 5}, {352800.0, 9}, {384000.0, 9}, {396900.0, 9}, {400000.0, 9},
        {440999.0, 9}, {0.0, 2},
    };
    for (const Case& c : cases) {
        // Sixty frames hold seven ticks even at 9 samples per tick (0, 9, up to 54), so the
        // distance check below has several gaps to look at.
        const std::vector<int> ticks = tickSamples(c.sampleRate, 60);
        // This must stop the test rather than just report, since the next line reads the first
        // entry.
        ASSERT_GE(ticks.size(), 3u) << c.sampleRate;
        EXPECT_EQ(ticks[0], 0) << c.sampleRate;
        for (std::size_t i = 1; i < ticks.size(); ++i)
            EXPECT_EQ(ticks[i] - ticks[i - 1], c.samplesPerTick) << c.sampleRate << " tick " << i;
    }
}

TEST(ProcessBlock, UnusableRatesRunTheSlowestCycle) {
    // 1/rateScale is negative or NaN: fmax picks 0.0001, so cycleCount is 10000.
    for (double rate : {-48000.0, std::numeric_limits<double>::quiet_NaN()}) {
        // 20001 frames are enough for a second tick at 10000 or 10001. Both are accepted because
        // the phase is a sum of about ten thousand rounded steps of 0.0001, and that sum need not
        // land exactly on 1.
        const std::vector<int> ticks = tickSamples(rate, 20001);
        ASSERT_GE(ticks.size(), 2u);
        EXPECT_EQ(ticks[0], 0);
        EXPECT_GE(ticks[1], 10000);
        EXPECT_LE(ticks[1], 10001);
    }
}

TEST(ProcessBlock, PhaseAndInterpolationAt96k) {
    // At 96000 there are three samples per tick, so after the tick at phase 0 the next two frames
    // stand at 0.5 and 1.0. Both are exact in binary, which allows the plain equality on the
    // phase.
    auto state = freshState();
    double in = 0.25;
    double out = 0.0;
    processBlock(*state, &in, &in, &out, &out, 1, {96000.0, 0, 0.5f, 1.0f});  // tick
    // Pin the history so the output shows x: with only the newest value 4, net = x^2 exactly
    // up to the rounding of (4x)x, and Depth 1 passes net alone.
    for (double phase : {0.5, 1.0}) {
        // The history is set again for each phase, so both frames are computed from the same known
        // values.
        state->histL0 = state->histR0 = 4.0;
        state->histL1 = state->histR1 = 0.0;
        state->histL2 = state->histR2 = 0.0;
        processBlock(*state, &in, &in, &out, &out, 1, {96000.0, 0, 0.5f, 1.0f});
        EXPECT_EQ(state->cyclePhase, phase);
        const double x = 0.6666666666666667 * phase;
        // At phase 0.5, x is about 0.3333 and the output about 0.1111; at phase 1.0 they are about
        // 0.6667 and 0.4444. The brackets repeat the engine's order of multiplication, since
        // another grouping could differ in the last bit and fail the exact comparison.
        EXPECT_EQ(out, ((4.0 * x) * x) * 0.25);
    }
}

// The buffers hold four frames but the block length is 1, so the later values must have no
// influence. Different left and right inputs would reveal swapped channels.
TEST(ProcessBlock, FirstTickTakesSampleZeroAlone) {
    auto state = freshState();
    const std::vector<double> in{0.125, 0.5, -0.25, 0.75};
    const std::vector<double> inR{-0.375, 0.5, 0.5, 0.5};
    std::vector<double> outL(4), outR(4);
    processBlock(*state, in.data(), inR.data(), outL.data(), outR.data(), 1, {44100.0, 0, 0.5f, 0.5f});
    // The first stage wrote feedback (still 0) plus the input sum into cell 1 of its buffers.
    for (int lane = 0; lane < 4; ++lane) {
        // The first write lands in cell 1 because reset leaves the positions at 1. The left input
        // enters buffers 0 to 3 and the right input enters buffers 3, 7, 11 and 15, so the two
        // banks are fed in different patterns.
        EXPECT_EQ(cellL(*state, lane, 1), 0.125);
        EXPECT_EQ(cellR(*state, 4 * lane + 3, 1), -0.375);
    }
    // Nothing has come out of the network yet: the output is the dry quarter.
    EXPECT_EQ(outL[0], 0.25 * 0.125);
    // With Depth 0.5 the dry gain is 0.25, so the expected outputs are 0.03125 on the left and
    // -0.09375 on the right.
    EXPECT_EQ(outR[0], 0.25 * -0.375);
}

// Room -1 equals the selection that reset leaves, so the block makes no room change first. The
// feedback is set by hand because a fresh state has none, and the three cells should then hold
// 0.53, 0.56 and 0.47.
TEST(ProcessBlock, FeedbackGainIsThreeHundredthsAtHalfReso) {
    auto state = freshState();
    state->feedbackL = {1.0, 2.0, -1.0, 0.5};
    const double in = 0.5;
    double out = 0.0;
    processBlock(*state, &in, &in, &out, &out, 1, {44100.0, -1, 0.5f, 0.5f});
    EXPECT_EQ(cellL(*state, 0, 1), 0.03 * 1.0 + 0.5);
    EXPECT_EQ(cellL(*state, 1, 1), 0.03 * 2.0 + 0.5);
    EXPECT_EQ(cellL(*state, 2, 1), 0.03 * -1.0 + 0.5);
}

// The three rates give 2, 3 and 9 samples per tick, so the cuts fall at different points of a
// cycle. A block that ends between two ticks must leave its phase and partial input sum in the
// state, or the next block would continue differently.
TEST(ProcessBlock, BlockSizeDoesNotChangeTheResult) {
    const std::size_t frames = 4096;
    const auto inL = noise<float>(frames, 1);
    const auto inR = noise<float>(frames, 2);
    const auto inL64 = noise<double>(frames, 3);
    const auto inR64 = noise<double>(frames, 4);
    for (double rate : {44100.0, 96000.0, 400000.0}) {
        for (FloatOutputStage stage : {FloatOutputStage::finishFrameFloat, FloatOutputStage::finishFrameFloatExtended}) {
            auto whole = freshState(9);
            std::vector<float> wholeL(frames), wholeR(frames);
            processBlock(*whole, inL.data(), inR.data(), wholeL.data(), wholeR.data(), frames, {rate, 4, 0.9f, 0.7f},
                         stage);
            for (std::size_t blockSize : {1u, 7u, 512u}) {
                auto cut = freshState(9);
                std::vector<float> cutL(frames), cutR(frames);
                for (std::size_t start = 0; start < frames; start += blockSize) {
                    // 4096 is not a multiple of 7: after 585 full blocks one frame remains, and
                    // the minimum keeps that last block inside the buffers.
                    const auto n = static_cast<std::int32_t>(std::min(blockSize, frames - start));
                    processBlock(*cut, &inL[start], &inR[start], &cutL[start], &cutR[start], n, {rate, 4, 0.9f, 0.7f},
                                 stage);
                }
                EXPECT_EQ(cutL, wholeL) << rate << " " << blockSize;
                EXPECT_EQ(cutR, wholeR) << rate << " " << blockSize;
                // Equal words at the end show that the dither advanced by the same number of
                // steps, whatever the number of calls.
                EXPECT_EQ(cut->dither.wordL, whole->dither.wordL);
            }
        }
        auto whole = freshState(9);
        std::vector<double> wholeL(frames), wholeR(frames);
        processBlock(*whole, inL64.data(), inR64.data(), wholeL.data(), wholeR.data(), frames, {rate, 13, 0.3f, 0.6f});
        auto cut = freshState(9);
        std::vector<double> cutL(frames), cutR(frames);
        for (std::size_t start = 0; start < frames; start += 7) {
            const auto n = static_cast<std::int32_t>(std::min<std::size_t>(7, frames - start));
            processBlock(*cut, &inL64[start], &inR64[start], &cutL[start], &cutR[start], n, {rate, 13, 0.3f, 0.6f});
        }
        EXPECT_EQ(cutL, wholeL) << rate;
        EXPECT_EQ(cutR, wholeR) << rate;
    }
}

// Hosts may pass one buffer as input and output. The results agree only if both input samples of a
// frame are read before that frame's output is stored over them.
TEST(ProcessBlock, InPlaceEqualsSeparateBuffers) {
    const std::size_t frames = 3000;
    const auto inL = noise<float>(frames, 5);
    const auto inR = noise<float>(frames, 6);
    for (FloatOutputStage stage : {FloatOutputStage::finishFrameFloat, FloatOutputStage::finishFrameFloatExtended}) {
        auto separate = freshState(3);
        std::vector<float> outL(frames), outR(frames);
        processBlock(*separate, inL.data(), inR.data(), outL.data(), outR.data(), frames, {48000.0, 7, 0.6f, 0.4f},
                     stage);
        auto inPlace = freshState(3);
        // The originals stay untouched; the copies are consumed as input while they are
        // overwritten.
        std::vector<float> bufL = inL, bufR = inR;
        processBlock(*inPlace, bufL.data(), bufR.data(), bufL.data(), bufR.data(), frames, {48000.0, 7, 0.6f, 0.4f},
                     stage);
        EXPECT_EQ(bufL, outL);
        EXPECT_EQ(bufR, outR);
    }
    const auto inL64 = noise<double>(frames, 7);
    const auto inR64 = noise<double>(frames, 8);
    auto separate = freshState(3);
    std::vector<double> outL(frames), outR(frames);
    processBlock(*separate, inL64.data(), inR64.data(), outL.data(), outR.data(), frames, {96000.0, 2, 0.6f, 0.4f});
    auto inPlace = freshState(3);
    std::vector<double> bufL = inL64, bufR = inR64;
    processBlock(*inPlace, bufL.data(), bufR.data(), bufL.data(), bufR.data(), frames, {96000.0, 2, 0.6f, 0.4f});
    EXPECT_EQ(bufL, outL);
    EXPECT_EQ(bufR, outR);
}

TEST(ProcessBlock, ZeroOrNegativeFramesOnlyApplyTheRoom) {
    for (std::int32_t frames : {0, -5}) {
        auto state = freshState();
        DelayRings rings = delayRings(*state);
        // The change is made in a copy of the rings and takes effect only when it is written back,
        // which the assertion after it confirms.
        bufferStart(rings.delayL, 4)[2] = 0.5;
        setDelayRings(*state, rings);
        ASSERT_EQ(cellL(*state, 4, 2), 0.5);
        const DitherState words = state->dither;
        // One variable serves as both inputs and both outputs, so a single stored frame would
        // replace the 123.
        float sentinel = 123.0f;
        processBlock(*state, &sentinel, &sentinel, &sentinel, &sentinel, frames, {44100.0, 6, 0.5f, 0.5f},
                     FloatOutputStage::finishFrameFloat);
        EXPECT_EQ(sentinel, 123.0f);
        EXPECT_EQ(state->selectedRoom, 6);
        EXPECT_EQ(state->length, roomTable[6]);
        // Going from the reset selection -1 to room 6 is a real change, so the marked cell is
        // cleared. Phase and dither words belong to the frames and must not move when there are
        // none.
        EXPECT_EQ(cellL(*state, 4, 2), 0.0);
        EXPECT_EQ(state->cyclePhase, 1.0);
        EXPECT_EQ(state->dither.wordL, words.wordL);
        EXPECT_EQ(state->dither.wordR, words.wordR);
    }
}

// Double output adds no dither, so at Depth 0 the samples can be compared exactly. Frame 100 is
// left out of that loop because an input of exactly zero is replaced by a tiny positive value.
TEST(ProcessBlock, DepthZeroPassesTheGuardedInputWhileTheNetworkRuns) {
    auto state = freshState();
    const auto in = noise<double>(2000, 11);
    std::vector<double> in2 = in;
    in2[100] = 0.0;  // replaced by the guard
    std::vector<double> outL(in.size()), outR(in.size());
    processBlock(*state, in2.data(), in.data(), outL.data(), outR.data(), 2000, {44100.0, 1, 0.7f, 0.0f});
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (i == 100) continue;
        ASSERT_EQ(outL[i], in2[i]) << i;
        ASSERT_EQ(outR[i], in[i]) << i;
    }
    EXPECT_GT(outL[100], 0.0);
    EXPECT_LT(outL[100], 1e-7);
    // Silencing the wet path must not stop the network: its history keeps filling, so raising
    // Depth later has a live signal to bring in.
    EXPECT_NE(state->histL0, 0.0);
}

// The loud input makes a leak obvious: at Depth 0.5 the same sample would leave 0.1875 in the
// output.
TEST(ProcessBlock, DepthOneHasNoDryPath) {
    auto state = freshState();
    const double in[2] = {0.75, 0.75};
    double out[2] = {};
    processBlock(*state, in, in, out, out, 1, {44100.0, 0, 0.5f, 1.0f});
    EXPECT_EQ(out[0], 0.0);  // the network has produced nothing yet, and nothing dry passes
}

// 0 x inf on the dry path at Depth 1 gives each processor's own default NaN (negative on
// x86), a host's NaN passes the dry path with its sign and payload: all are stored alike.
TEST(ProcessBlock, NaNsReachTheOutputAsTheOneQuietNaN) {
    const double inf = std::numeric_limits<double>::infinity();
    const double hostNaN = std::bit_cast<double>(0xFFF8000000012345u);
    struct Case {
        const char* what;
        double in;
        float depth;
    };
    const Case cases[] = {{"infinity at Depth 1", inf, 1.0f},
                          {"minus infinity at Depth 1", -inf, 1.0f},
                          {"host NaN, Depth 0", hostNaN, 0.0f},
                          {"host NaN, Depth 0.5", hostNaN, 0.5f}};
    for (const Case& c : cases) {
        auto doubles = freshState();
        auto floats = freshState();
        auto extended = freshState();
        std::vector<double> inD = noise<double>(64, 3);
        std::vector<float> inF = noise<float>(64, 3);
        inD[40] = c.in;
        // Narrowing keeps an infinity infinite and a NaN a NaN, so the float runs meet the same
        // kind of bad sample.
        inF[40] = static_cast<float>(c.in);
        std::vector<double> outD(64);
        std::vector<float> outF(64), outE(64);
        processBlock(*doubles, inD.data(), inD.data(), outD.data(), outD.data(), 64, {48000.0, 2, 0.5f, c.depth});
        processBlock(*floats, inF.data(), inF.data(), outF.data(), outF.data(), 64, {48000.0, 2, 0.5f, c.depth},
                     FloatOutputStage::finishFrameFloat);
        processBlock(*extended, inF.data(), inF.data(), outE.data(), outE.data(), 64, {48000.0, 2, 0.5f, c.depth},
                     FloatOutputStage::finishFrameFloatExtended);
        // The bits are compared because a NaN is unequal even to itself, and an ordinary test for
        // NaN would not notice a different sign or payload.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(outD[40]), 0x7FF8000000000000u) << c.what;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(outF[40]), 0x7FC00000u) << c.what;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(outE[40]), 0x7FC00000u) << c.what;
    }
}

TEST(ProcessBlock, WithoutResoLeftInputNeverReachesTheRight) {
    const std::size_t frames = 20000;
    const auto right = noise<double>(frames, 21, 0.1);
    std::vector<double> firstLeft = noise<double>(frames, 22);
    std::vector<double> secondLeft(frames, 0.0);
    secondLeft[10] = 1.0;
    auto render = [&](const std::vector<double>& left, float reso) {
        // Each rendering starts from the same seed, so the left input and Reso are the only things
        // that differ between them.
        auto state = freshState(17);
        std::vector<double> outL(frames), outR(frames);
        processBlock(*state, left.data(), right.data(), outL.data(), outR.data(), frames, {44100.0, 8, reso, 1.0f});
        return outR;
    };
    EXPECT_EQ(render(firstLeft, 0.0f), render(secondLeft, 0.0f));
    // The counterpart with Reso at 0.5 shows that the left input does cross over through the
    // feedback. Without it, the equality above would also hold if the stream were too short for
    // any crossing to arrive.
    EXPECT_NE(render(firstLeft, 0.5f), render(secondLeft, 0.5f));
}

TEST(ProcessBlock, ALoudStreamAtFullResoStaysBounded) {
    auto state = freshState();
    // 262144 frames are about 5.5 seconds at 48000, or 131072 ticks at two samples each, which
    // gives a slowly growing feedback loop time to show.
    const auto in = noise<double>(1 << 18, 31, 1.0);
    std::vector<double> outL(in.size()), outR(in.size());
    processBlock(*state, in.data(), in.data(), outL.data(), outR.data(), static_cast<std::int32_t>(in.size()),
                 {48000.0, 11, 1.0f, 1.0f});
    for (std::size_t i = 0; i < in.size(); ++i) {
        ASSERT_TRUE(std::isfinite(outL[i]) && std::abs(outL[i]) < 8.0) << i;
        ASSERT_TRUE(std::isfinite(outR[i]) && std::abs(outR[i]) < 8.0) << i;
    }
}

class NonFiniteBurst : public ::testing::TestWithParam<double> {};

// A bad sample from a host must not silence the reverb for the rest of the session.
TEST_P(NonFiniteBurst, NetworkRecoversAtTheTickItReachesTheLastStage) {
    auto state = freshState();
    const std::size_t frames = 40000;
    std::vector<double> in = noise<double>(frames, 41, 0.2);
    // Four bad frames span two ticks at this rate, so the network takes them in more than once.
    for (std::size_t i = 1000; i < 1004; ++i) in[i] = GetParam();
    std::vector<double> outL(frames), outR(frames);
    bool recovered = false;
    // Single-frame blocks let the test find the exact frame at which the state was cleared.
    for (std::size_t i = 0; i < frames; ++i) {
        const auto lengthBefore = state->length;
        const std::int32_t roomBefore = state->selectedRoom;
        processBlock(*state, &in[i], &in[i], &outL[i], &outR[i], 1, {44100.0, 3, 0.8f, 0.5f});
        if (i >= 1000 && i < 1004) continue;  // the bad samples pass the dry path as they are
        // This also covers the frames between the burst and the recovery, while bad values are
        // still travelling through the rings: none of them may reach the output.
        ASSERT_TRUE(std::isfinite(outL[i]) && std::isfinite(outR[i])) << i;
        const bool historyCleared = state->histL0 == 0.0 && state->histL1 == 0.0 && state->histL2 == 0.0 &&
                                    state->histR0 == 0.0 && state->histR1 == 0.0 && state->histR2 == 0.0;
        // The histories are also zero before any signal has come through the network, so a cleared
        // history counts only after the burst. The flag keeps the checks to the first such frame,
        // since the network fills up again afterwards.
        if (i > 1004 && historyCleared && !recovered) {
            recovered = true;
            EXPECT_EQ(state->cyclePhase, 0.0);
            EXPECT_EQ(state->length, lengthBefore);
            // Recovery keeps the room. If the selection fell back to -1, the next block would see
            // a room change and clear the rings once more.
            EXPECT_EQ(state->selectedRoom, roomBefore);
            // Unlike a room change, recovery also drops the feedback and the pending input sum,
            // because a NaN left in either would go straight back into the rings.
            EXPECT_EQ(state->feedbackL, (std::array<double, 4>{}));
            EXPECT_EQ(state->inputSumL, 0.0);
            const DelayRings rings = delayRings(*state);
            for (int k = 0; k < 16; ++k) {
                EXPECT_EQ(rings.posL[k], 1);
                for (int cell = 0; cell < clearCount[k]; ++cell)
                    ASSERT_EQ(bufferStart(rings.delayL, k)[cell], 0.0);
            }
        }
    }
    EXPECT_TRUE(recovered);
    // The reverb works again.
    EXPECT_NE(state->histL0, 0.0);
    EXPECT_TRUE(std::isfinite(state->histL0));
}

// 1e308 is finite, but it is more than half of the largest double, about 1.8e308, so adding two of
// them already overflows to infinity inside the network.
INSTANTIATE_TEST_SUITE_P(Values, NonFiniteBurst,
                         ::testing::Values(std::numeric_limits<double>::quiet_NaN(),
                                           std::numeric_limits<double>::infinity(),
                                           -std::numeric_limits<double>::infinity(), 1e308));

}  // namespace
}  // namespace glimmerfold
