// The reference model against the worked numbers it was written from, so that a
// disagreement with the engine can be blamed on the right side.

#include "model_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <vector>

namespace glimmerfold::model {
namespace {

std::uint32_t bitsOf(float value) { return std::bit_cast<std::uint32_t>(value); }
std::uint64_t bitsOf(double value) { return std::bit_cast<std::uint64_t>(value); }

// Draws handed out in order, standing in for the C library generator.
std::function<int()> drawsOf(std::vector<int> values) {
    auto queue = std::make_shared<std::deque<int>>(values.begin(), values.end());
    return [queue] {
        const int value = queue->front();
        queue->pop_front();
        return value;
    };
}

ModelState freshState() {
    ModelState state;
    reset(state, drawsOf({41, 18467}));
    return state;
}

TEST(ModelRooms, BufferSizesFollowTheLongestLengthOfEachColumn) {
    struct Longest {
        std::int32_t length;
        int row;
    };
    const std::array<Longest, 16> longest{{{380, 12}, {343, 11}, {370, 12}, {384, 11}, {363, 12}, {414, 2},
                                           {366, 14}, {378, 15}, {401, 16}, {400, 11}, {360, 14}, {384, 15},
                                           {391, 16}, {353, 10}, {382, 12}, {345, 10}}};
    for (int k = 0; k < 16; ++k) {
        int row = 0;
        for (int r = 1; r < 17; ++r)
            if (rooms[r][k] > rooms[row][k]) row = r;
        EXPECT_EQ(rooms[row][k], longest[k].length) << "column " << k;
        EXPECT_EQ(row, longest[k].row) << "column " << k;
        EXPECT_EQ(clearCount[k], longest[k].length + 2) << "column " << k;
        EXPECT_EQ(capacity[k], clearCount[k] + 3) << "column " << k;
    }
    EXPECT_EQ(std::accumulate(clearCount.begin(), clearCount.end(), 0), 6046);
    EXPECT_EQ(std::accumulate(capacity.begin(), capacity.end(), 0), 6094);
    for (const Lengths& row : rooms)
        for (std::int32_t length : row) {
            EXPECT_GE(length, 3);
            EXPECT_LE(length, 414);
        }
}

TEST(ModelRooms, EveryIndexOutsideZeroToFifteenSelectsTheLastRow) {
    const Lengths last{81, 34, 38, 69, 10, 35, 19, 22, 401, 372, 153, 382, 391, 352, 26, 55};
    for (std::int32_t index : {16, 17, -1, -7, 1000, INT32_MAX, INT32_MIN}) EXPECT_EQ(roomRow(index), last) << index;
    const Lengths row12{380, 15, 370, 349, 363, 61, 343, 26, 24, 35, 47, 38, 99, 101, 382, 19};
    EXPECT_EQ(roomRow(12), row12);
}

TEST(ModelRooms, ApplyRoomReloadsOnlyWhenTheIndexChanges) {
    ModelState state = freshState();
    applyRoom(state, -1);  // the remembered index after reset: nothing to do
    EXPECT_EQ(state.length, rooms[0]);
    EXPECT_EQ(state.selectedRoom, -1);

    struct Step {
        std::int32_t index;
        bool reloads;
    };
    const Step steps[] = {{16, true}, {16, false}, {17, true}, {INT32_MIN, true}, {INT32_MIN, false}, {3, true}};
    for (const Step& step : steps) {
        // Mark a cell, a position and the registers a room change must keep.
        state.delayL[5][7] = 0.25;
        state.delayR[15][2] = -0.5;
        state.posL[5] = 2;
        state.posR[15] = 0;
        state.feedbackL[1] = 3.0;
        state.histR2 = 4.0;
        state.cyclePhase = 0.5;
        applyRoom(state, step.index);
        EXPECT_EQ(state.selectedRoom, step.index);
        EXPECT_EQ(state.length, roomRow(step.index));
        EXPECT_EQ(state.delayL[5][7], step.reloads ? 0.0 : 0.25) << step.index;
        EXPECT_EQ(state.delayR[15][2], step.reloads ? 0.0 : -0.5) << step.index;
        EXPECT_EQ(state.posL[5], step.reloads ? 1 : 2) << step.index;
        EXPECT_EQ(state.posR[15], step.reloads ? 1 : 0) << step.index;
        EXPECT_EQ(state.feedbackL[1], 3.0);
        EXPECT_EQ(state.histR2, 4.0);
        EXPECT_EQ(state.cyclePhase, 0.5);
    }
}

TEST(ModelRooms, PositionsCycleThroughLengthPlusOneCells) {
    ModelState state = freshState();
    std::vector<double> in(2 * 400, 0.5);
    std::vector<double> out0(in.size()), out1(in.size());
    applyRoom(state, 12);
    std::vector<std::int32_t> seen;
    for (std::size_t i = 0; i < in.size(); ++i) {
        processBlock(state, &in[i], &in[i], &out0[i], &out1[i], 1, 44100.0, 12, 0.5f, 0.5f);
        if (state.cyclePhase == 0.0) seen.push_back(state.posL[0]);
    }
    // Each tick writes, advances and reads: the first read comes from cell 2.
    ASSERT_GE(seen.size(), 390u);
    EXPECT_EQ(seen[0], 2);
    EXPECT_EQ(seen[378], 380);
    EXPECT_EQ(seen[379], 0);
    EXPECT_EQ(seen[380], 1);
    EXPECT_EQ(*std::max_element(seen.begin(), seen.end()), 380);
}

TEST(ModelBlockSettings, CycleTable) {
    struct Row {
        double sampleRate;
        std::int32_t cycleCount;
        double cycleStep;
        double interpSpan;
        int samplesPerTick;  // 0: not checked
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Row table[] = {
        {44100, 1, 1.0, 0.5, 2},
        {48000, 1, 1.0, 0.5, 2},
        {22050, 1, 1.0, 0.5, 2},
        {88199, 1, 1.0, 0.5, 2},
        {0, 1, 1.0, 0.5, 2},
        {88200, 2, 0.5, 0.6666666666666667, 3},
        {96000, 2, 0.5, 0.6666666666666667, 3},
        {176400, 4, 0.25, 0.8, 5},
        {192000, 4, 0.25, 0.8, 5},
        {352800, 8, 0.125, 0.8888888888888888, 9},
        {384000, 8, 0.125, 0.8888888888888888, 9},
        {396900, 9, 1.0 / 9, 0.9, 9},
        {400000, 9, 1.0 / 9, 0.9, 9},
        {440999, 9, 1.0 / 9, 0.9, 9},
        {93 * 44100.0, 92, 1.0 / 92, 0, 0},
        {-44100, 10000, 1.0 / 10000, 0, 0},
        {-0.0, 10000, 1.0 / 10000, 0, 0},
        {nan, 10000, 1.0 / 10000, 0, 0},
        {inf, 10000, 1.0 / 10000, 0, 0},
    };
    for (const Row& row : table) {
        const BlockSettings s = blockSettings(row.sampleRate, 0.5f, 0.5f);
        EXPECT_EQ(s.cycleCount, row.cycleCount) << row.sampleRate;
        EXPECT_EQ(s.cycleStep, row.cycleStep) << row.sampleRate;
        if (row.interpSpan != 0) {
            EXPECT_EQ(s.interpSpan, row.interpSpan) << row.sampleRate;
        }
        if (row.samplesPerTick == 0) continue;

        ModelState state = freshState();
        const double silence = 0.0;
        double out0 = 0, out1 = 0;
        std::vector<int> ticks;
        for (int i = 0; i < 60; ++i) {
            processBlock(state, &silence, &silence, &out0, &out1, 1, row.sampleRate, 0, 0.5f, 0.5f);
            if (state.cyclePhase == 0.0) ticks.push_back(i);
        }
        ASSERT_FALSE(ticks.empty());
        for (std::size_t t = 0; t < ticks.size(); ++t)
            EXPECT_EQ(ticks[t], static_cast<int>(t) * row.samplesPerTick) << row.sampleRate;
    }
}

TEST(ModelBlockSettings, TicksComeEveryCycleCountPlusOneSamplesExceptWhereTheStepsSumPastOne) {
    const std::vector<std::int32_t> shortPeriods{9, 11, 18, 20};
    for (std::int32_t count = 1; count <= 20; ++count) {
        const double sampleRate = count * 44100.0 + 22050.0;
        ASSERT_EQ(blockSettings(sampleRate, 0.5f, 0.5f).cycleCount, count);
        const bool isShort = std::find(shortPeriods.begin(), shortPeriods.end(), count) != shortPeriods.end();
        const int period = isShort ? count : count + 1;

        ModelState state = freshState();
        const float in = 0.25f;
        float out0 = 0, out1 = 0;
        for (int i = 0; i < 5 * period; ++i) {
            processBlock(state, &in, &in, &out0, &out1, 1, sampleRate, 0, 0.5f, 0.5f, FloatForm::finishFrameFloat);
            EXPECT_EQ(state.cyclePhase == 0.0, i % period == 0) << "cycle count " << count << ", sample " << i;
        }
    }
}

TEST(ModelBlockSettings, CycleCountIsTheWholePartOfTheRateScaleAwayFromMultiplesOf44100) {
    for (std::int32_t rate = 1; rate <= 400000; ++rate) {
        if (rate % 44100 == 0) continue;  // where rounding may land just below the whole number
        const std::int32_t expected = std::max(1, rate / 44100);
        ASSERT_EQ(blockSettings(rate, 0.0f, 0.0f).cycleCount, expected) << rate;
    }
}

TEST(ModelBlockSettings, GainsFromResoAndDepth) {
    struct Row {
        float value;
        double feedbackGain, wetGain, dryGain;
    };
    const Row table[] = {{0.0f, 0.0, 0.0, 1.0}, {0.5f, 0.03, 0.75, 0.25}, {1.0f, 0.04, 1.0, 0.0}};
    for (const Row& row : table) {
        const BlockSettings s = blockSettings(44100, row.value, row.value);
        EXPECT_DOUBLE_EQ(s.feedbackGain, row.feedbackGain) << row.value;
        EXPECT_EQ(s.wetGain, row.wetGain) << row.value;
        EXPECT_EQ(s.dryGain, row.dryGain) << row.value;
    }
}

TEST(ModelBlock, TicksOnEveryOtherSampleAt44100AndSumsTheInputBetween) {
    ModelState state = freshState();
    const double in0[] = {0.25, 0.5, 0.125, -0.75, 0.0625};
    const double in1[] = {-0.25, 1.0, 0.375, 0.5, 0.75};
    const double expectedPhase[] = {0.0, 1.0, 0.0, 1.0, 0.0};
    for (int i = 0; i < 5; ++i) {
        double out0 = 0, out1 = 0;
        processBlock(state, &in0[i], &in1[i], &out0, &out1, 1, 44100.0, 0, 0.0f, 1.0f);
        EXPECT_EQ(state.cyclePhase, expectedPhase[i]) << i;
        EXPECT_EQ(0.5 * state.cyclePhase, i % 2 == 0 ? 0.0 : 0.5) << i;  // x
    }
    // Ticks 1, 2, 3 wrote cells 1, 2, 3 of the first stages (Reso 0: nothing fed back).
    for (int j = 0; j < 4; ++j) {
        EXPECT_EQ(state.delayL[j][1], 0.25);
        EXPECT_EQ(state.delayL[j][2], 0.5 + 0.125);
        EXPECT_EQ(state.delayL[j][3], -0.75 + 0.0625);
        EXPECT_EQ(state.delayR[4 * j + 3][1], -0.25);
        EXPECT_EQ(state.delayR[4 * j + 3][2], 1.0 + 0.375);
        EXPECT_EQ(state.delayR[4 * j + 3][3], 0.5 + 0.75);
    }
}

TEST(ModelBlock, PhaseAt96000RunsInThirds) {
    ModelState state = freshState();
    const BlockSettings s = blockSettings(96000.0, 0.5f, 0.5f);
    const double expectedX[] = {0.0, 0.6666666666666667 * 0.5, 0.6666666666666667 * 1.0, 0.0};
    for (double x : expectedX) {
        const double in = 0.5;
        double out0 = 0, out1 = 0;
        processBlock(state, &in, &in, &out0, &out1, 1, 96000.0, 0, 0.5f, 0.5f);
        EXPECT_EQ(s.interpSpan * state.cyclePhase, x);
    }
}

TEST(ModelBlock, InterpolationIsHalfTheBezierCurveOfTheHistory) {
    const BlockSettings s = blockSettings(192000.0, 0.5f, 0.5f);
    struct History {
        double h0, h1, h2;
    };
    const History table[] = {{1.0, 1.0, 1.0}, {0.5, -0.25, 2.0}, {-3.0, 1e-3, 7.5}, {0, 0, 1}};
    for (const History& h : table)
        for (double phase : {0.0, 0.25, 0.5, 0.75, 1.0}) {
            ModelState state = freshState();
            state.histL0 = h.h0, state.histL1 = h.h1, state.histL2 = h.h2;
            state.histR0 = -h.h0, state.histR1 = -h.h1, state.histR2 = -h.h2;
            state.cyclePhase = phase;
            const double x = s.interpSpan * phase;
            const double start = (h.h2 + h.h1) / 2, middle = h.h1, end = (h.h1 + h.h0) / 2;
            const double bezier = (1 - x) * (1 - x) * start + 2 * x * (1 - x) * middle + x * x * end;
            const Frame<double> net = interpolate(state, s);
            EXPECT_NEAR(net.left, bezier / 2, 1e-14);
            EXPECT_NEAR(net.right, -bezier / 2, 1e-14);
            if (h.h0 == h.h1 && h.h1 == h.h2) {
                EXPECT_EQ(net.left, h.h0 / 2);
            }
        }
}

TEST(ModelBlock, DepthZeroPassesTheGuardedInputAndZeroFramesChangeOnlyTheRoom) {
    ModelState state = freshState();
    const Words before = state.dither;
    const double in0[] = {0.3, 0.0, -1e-30};
    const double in1[] = {-0.7, 2.5, 1e-3};
    double out0[3], out1[3];
    processBlock(state, in0, in1, out0, out1, 0, 44100.0, 5, 0.5f, 0.0f);
    processBlock(state, in0, in1, out0, out1, -4, 44100.0, 7, 0.5f, 0.0f);
    EXPECT_EQ(state.selectedRoom, 7);
    EXPECT_EQ(state.length, rooms[7]);
    EXPECT_EQ(state.cyclePhase, 1.0);
    EXPECT_EQ(state.dither.wordL, before.wordL);
    EXPECT_EQ(state.dither.wordR, before.wordR);

    Words words = state.dither;
    processBlock(state, in0, in1, out0, out1, 3, 44100.0, 7, 0.5f, 0.0f);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(out0[i], guardInput(in0[i], words.wordL)) << i;
        EXPECT_EQ(out1[i], guardInput(in1[i], words.wordR)) << i;
        advanceWords(words, true);
    }
}

TEST(ModelBlock, WithResoZeroTheLeftInputNeverReachesTheRightChannel) {
    const int frames = 20000;
    std::vector<double> impulse(frames, 0.0), silence(frames, 0.0), right(frames);
    impulse[3] = 1.0;
    for (int i = 0; i < frames; ++i) right[i] = std::sin(0.01 * i) * 0.5;
    for (float reso : {0.0f, 0.7f}) {
        ModelState a = freshState(), b = freshState();
        std::vector<double> outA0(frames), outA1(frames), outB0(frames), outB1(frames);
        processBlock(a, impulse.data(), right.data(), outA0.data(), outA1.data(), frames, 44100.0, 2, reso, 1.0f);
        processBlock(b, silence.data(), right.data(), outB0.data(), outB1.data(), frames, 44100.0, 2, reso, 1.0f);
        EXPECT_NE(outA0, outB0);
        if (reso == 0.0f) {
            EXPECT_EQ(outA1, outB1);
        } else {
            EXPECT_NE(outA1, outB1);
        }
    }
}

TEST(ModelDither, ConstantsHaveTheirBitPatterns) {
    EXPECT_EQ(bitsOf(guardThreshold), 0x3B2C87D8A2A56C04u);
    EXPECT_EQ(bitsOf(guardScale), 0x3C6B357D957C8A37u);
    EXPECT_EQ(bitsOf(ditherCentre), 0x41DFFFFFFFC00000u);
    EXPECT_EQ(bitsOf(ditherScale), 0x36E95AE4E6CDEE19u);
#if GLIMMERFOLD_MODEL_HAS_X87
    const long double extended = ditherScaleExtended();
    unsigned char bytes[10];
    std::memcpy(bytes, &extended, sizeof bytes);
    const unsigned char expected[10] = {0xE2, 0xE9, 0xFE, 0xF0, 0x52, 0xB2, 0xF1, 0xE9, 0x89, 0x3F};
    EXPECT_EQ(std::memcmp(bytes, expected, sizeof bytes), 0);
    EXPECT_EQ(extended, 5.5e-36L);
#endif
}

TEST(ModelDither, SeedingStepsAndSeparation) {
    Words seeded;
    seedDither(seeded, drawsOf({0, 41, 18467}));
    EXPECT_EQ(seeded.wordL, 4294967255u);
    EXPECT_EQ(seeded.wordR, 4294948829u);

    std::uint32_t one = 1;
    stepWord(one);
    EXPECT_EQ(one, 270369u);
    std::uint32_t zero = 0;
    stepWord(zero);
    EXPECT_EQ(zero, 0u);

    Words windows = seeded, audioUnit = seeded;
    advanceWords(windows, true);
    advanceWords(audioUnit, false);
    EXPECT_EQ(windows.wordL, 10937717u);
    EXPECT_EQ(windows.wordR, 883725591u);
    EXPECT_EQ(audioUnit.wordL, 10937717u);
    EXPECT_EQ(audioUnit.wordR, 696678591u);

    // Words as the two steps leave them, and whether the right one steps again.
    struct Case {
        std::uint32_t stepL, stepR;
        bool separates;
    };
    const Case cases[] = {{0x80000000u, 0x80000001u, true},  {0x12345678u, 0x12345678u, true},
                          {0x80000000u, 0x40000000u, false}, {0x40000000u, 0x80000000u, false},
                          {0x80000000u, 0x40000001u, true},  {0x00000001u, 0xC0000002u, true}};
    for (const Case& c : cases) {
        for (std::uint32_t w : {c.stepL, c.stepR}) {
            std::uint32_t stepped = unstepWord(w);
            stepWord(stepped);
            ASSERT_EQ(stepped, w);
        }
        Words words{unstepWord(c.stepL), unstepWord(c.stepR)};
        advanceWords(words, true);
        std::uint32_t again = c.stepR;
        stepWord(again);
        EXPECT_EQ(words.wordL, c.stepL);
        EXPECT_EQ(words.wordR, c.separates ? again : c.stepR) << std::hex << c.stepL << " " << c.stepR;
    }
}

TEST(ModelDither, InputGuard) {
    const float justBelow = std::bit_cast<float>(0x19643EC5u);
    const float justAbove = std::bit_cast<float>(0x19643EC6u);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double sample;
        std::uint32_t word;
        double expected;
    };
    const Case cases[] = {
        {0.0, 1, 1.18e-17},
        {-0.0, 2, 2.36e-17},
        {-1e-30, 1000, 1000 * 1.18e-17},
        {1e-24, 4294967295u, 5.0680614081e-08},
        {1.18e-23, 7, 1.18e-23},
        {-1.18e-23, 7, -1.18e-23},
        {justBelow, 3, 3 * 1.18e-17},
        {justAbove, 3, justAbove},
        {0.5, 3, 0.5},
    };
    for (const Case& c : cases) {
        if (c.expected == 5.0680614081e-08) {
            EXPECT_NEAR(guardInput(c.sample, c.word), c.expected, 1e-18);
        } else {
            EXPECT_EQ(guardInput(c.sample, c.word), c.expected) << c.sample;
        }
    }
    EXPECT_TRUE(std::isnan(guardInput(nan, 5)));
}

enum class Form { ditheredFloat, ditheredFloatExtended };

// The stored left sample when the frame's advance ends on the given left word.
std::uint32_t storedLeft(Form form, double sample, std::uint32_t word) {
    Words words{unstepWord(word), 12345};
#if GLIMMERFOLD_MODEL_HAS_X87
    const ExtendedPrecisionScope extended;
    const Frame<float> frame = form == Form::ditheredFloat ? finishFrameFloat(words, sample, 0.0)
                                                           : finishFrameFloatExtended(words, sample, 0.0);
#else
    if (form != Form::ditheredFloat) throw std::logic_error("the model's extended form needs the x87 unit");
    const Frame<float> frame = finishFrameFloat(words, sample, 0.0);
#endif
    EXPECT_EQ(words.wordL, word);
    return bitsOf(frame.left);
}

TEST(ModelDither, OutputFormsStoreTheWorkedSamples) {
    const double halfway = 0.5 + std::ldexp(1.0, -25);
    const double belowOne = 1.0 - std::ldexp(1.0, -30);
    struct Case {
        Form form;
        double sample;
        std::uint32_t word;
        std::uint32_t stored;
    };
    const Case cases[] = {
        {Form::ditheredFloat, 0.0, 10937717, 0xA5C9CEADu},
        {Form::ditheredFloat, 0.0, 2147483647, 0x00000000u},
        {Form::ditheredFloatExtended, 0.0, 10937717, 0xB368C0A9u},
        {Form::ditheredFloatExtended, 0.0, 2147483647, 0x00000000u},
        {Form::ditheredFloat, halfway, 4294967295u, 0x3F000001u},
        {Form::ditheredFloat, halfway, 1, 0x3F000000u},
        {Form::ditheredFloat, halfway, 2147483647, 0x3F000000u},
        {Form::ditheredFloat, halfway, 2147483648u, 0x3F000000u},
        {Form::ditheredFloatExtended, halfway, 4294967295u, 0x3F000001u},
        {Form::ditheredFloatExtended, halfway, 1, 0x3EFFFFFFu},
        {Form::ditheredFloatExtended, halfway, 2147483647, 0x3F000000u},
        {Form::ditheredFloat, 0.5, 10937717, 0x3F000000u},
        {Form::ditheredFloat, 0.5, 4294967295u, 0x3F000000u},
        {Form::ditheredFloat, 0.5, 1, 0x3F000000u},
        {Form::ditheredFloatExtended, 0.5, 10937717, 0x3EFFFFFEu},
        {Form::ditheredFloatExtended, 0.5, 4294967295u, 0x3F000001u},
        {Form::ditheredFloatExtended, 0.5, 2147483647, 0x3F000000u},
        {Form::ditheredFloatExtended, belowOne, 4294967295u, 0x3F800001u},
        {Form::ditheredFloatExtended, belowOne, 1, 0x3F7FFFFEu},
    };
    for (const Case& c : cases) {
        if (c.form == Form::ditheredFloatExtended && !GLIMMERFOLD_MODEL_HAS_X87) continue;
        EXPECT_EQ(storedLeft(c.form, c.sample, c.word), c.stored)
            << (c.form == Form::ditheredFloat ? "float " : "extended ") << c.sample << " word " << c.word;
    }
}

#if GLIMMERFOLD_MODEL_HAS_X87
std::uint16_t x87ControlWord() {
    std::uint16_t control = 0;
    asm volatile("fnstcw %0" : "=m"(control) : : "memory");
    return control;
}
void setX87ControlWord(std::uint16_t control) { asm volatile("fldcw %0" : : "m"(control) : "memory"); }

TEST(ModelDither, ExtendedFormRunsAt64BitPrecisionWhateverTheCallerSet) {
    const std::uint16_t original = x87ControlWord();
    // 53-bit precision and rounding toward zero, as a hostile runtime might leave it.
    const std::uint16_t hostile = static_cast<std::uint16_t>((original & ~0x0F00u) | 0x0200u | 0x0C00u);
    setX87ControlWord(hostile);
    {
        const ExtendedPrecisionScope extended;
        EXPECT_EQ(x87ControlWord() & 0x0F00u, 0x0300u);
    }
    EXPECT_EQ(x87ControlWord(), hostile);

    // A whole block in the extended form gives the worked sample and leaves the caller's word as it was.
    ModelState state = freshState();
    state.dither = {unstepWord(10937717u), unstepWord(10937717u)};
    const float in = 0.5f;
    float out0 = 0, out1 = 0;
    processBlock(state, &in, &in, &out0, &out1, 1, 44100.0, -1, 0.0f, 0.0f, FloatForm::finishFrameFloatExtended);
    EXPECT_EQ(x87ControlWord(), hostile);
    setX87ControlWord(original);
    EXPECT_EQ(bitsOf(out0), 0x3EFFFFFEu);
    EXPECT_EQ(bitsOf(out1), 0x3EFFFFFEu);
}
#endif

TEST(ModelDither, DoubleFormReturnsTheMixAndAdvancesLikeTheFloatForm) {
    Words doubleWords{4294967255u, 4294948829u}, floatWords = doubleWords;
    const double values[] = {0.1, -0.0, 1e300, std::ldexp(1.0, -1070)};
    for (double value : values) {
        const Frame<double> frame = finishFrameDouble(doubleWords, value, -value);
        finishFrameFloat(floatWords, value, -value);
        EXPECT_EQ(bitsOf(frame.left), bitsOf(value));
        EXPECT_EQ(bitsOf(frame.right), bitsOf(-value));
        EXPECT_EQ(doubleWords.wordL, floatWords.wordL);
        EXPECT_EQ(doubleWords.wordR, floatWords.wordR);
    }
}

}  // namespace
}  // namespace glimmerfold::model
