/*
 * Pins the dither generator's integer arithmetic and the guard on near-zero input to exact values.
 * A nonzero draw is negated into a seed, a step moves a word on, and a frame's advance steps both
 * channels and, with its flag set, may step the right word once more. The helpers from
 * inverse_step.h run a step backwards, so a test can choose the words that an advance should land
 * on.
 */
#include "engine/dither.h"
#include "inverse_step.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

namespace glimmerfold {
namespace {

TEST(StepWord, OneStepsTo270369AndZeroIsFixed) {
    std::uint32_t word = 1;
    stepWord(word);
    EXPECT_EQ(word, 270369u);
    word = 0;
    stepWord(word);
    EXPECT_EQ(word, 0u);
}

TEST(StepWord, IsUndoneByTheIndependentInverse) {
    for (std::uint32_t word : {1u, 2u, 0x80000000u, 0xFFFFFFFFu, 10937717u, 4294948829u}) {
        std::uint32_t stepped = word;
        stepWord(stepped);
        // Zero steps only to itself, so with an invertible step no other word can reach it and get
        // stuck there.
        EXPECT_NE(stepped, 0u);
        EXPECT_EQ(testing::wordBeforeStep(stepped), word);
    }
}

TEST(AdvanceWords, WorkedFrameFromTheFirstSeeds) {
    DitherState windows{4294967255u, 4294948829u};
    advanceWords(windows, true);
    EXPECT_EQ(windows.wordL, 10937717u);
    EXPECT_EQ(windows.wordR, 883725591u);  // 696678591 lies within 2^30 of the left word: one step more

    DitherState audioUnit{4294967255u, 4294948829u};
    advanceWords(audioUnit, false);
    EXPECT_EQ(audioUnit.wordL, 10937717u);
    EXPECT_EQ(audioUnit.wordR, 696678591u);
}

// With a = left - right and b = right - left, both modulo 2^32, the extra step is due when either
// is below 2^30. At exactly 2^30 the right word stays as it is.
TEST(AdvanceWords, SeparationWindowEdges) {
    struct Case {
        std::uint32_t left, right;
        bool extraStep;
    };
    const Case cases[] = {
        {0x80000000u, 0x80000001u, true},   // b = 1
        {0x12345678u, 0x12345678u, true},   // equal words
        {0x80000001u, 0x80000000u, true},   // a = 1
        {0x40000000u, 0x00000001u, true},   // a = 0x3FFFFFFF
        {0x50000000u, 0x10000000u, false},  // a = 0x40000000 exactly, b = 0xC0000000
        {0x10000000u, 0x50000000u, false},  // b = 0x40000000 exactly
        {0x00000001u, 0x80000001u, false},
    };
    for (const Case& c : cases) {
        // The state is one step back from the pair, so the advance's ordinary step lands on c.left
        // and c.right before the separation check.
        DitherState state = testing::wordsBeforeFrame(c.left, c.right);
        advanceWords(state, true);
        EXPECT_EQ(state.wordL, c.left);
        std::uint32_t expectedRight = c.right;
        if (c.extraStep) stepWord(expectedRight);
        EXPECT_EQ(state.wordR, expectedRight) << std::hex << c.left << " " << c.right;
    }
}

TEST(SeedWord, RedrawsZeroAndNegatesTheDraw) {
    // The first draws of the Windows runtime's generator: 0 is redrawn, then 41 and 18467.
    const std::vector<int> draws{0, 41, 18467};
    // The first seed uses up two draws, 0 and 41, and 2^32 - 41 = 4294967255. A draw too many
    // would make at() throw.
    std::size_t next = 0;
    auto draw = [&] { return draws.at(next++); };
    EXPECT_EQ(seedWord(draw), 4294967255u);
    EXPECT_EQ(seedWord(draw), 4294948829u);
}

TEST(SeedDither, DrawsLeftThenRightFromTheCLibraryGenerator) {
    std::srand(7);
    const auto first = static_cast<std::uint32_t>(std::rand());
    const auto second = static_cast<std::uint32_t>(std::rand());
    // A zero draw would be redrawn, and the expected words below would then be off by one draw.
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    std::srand(7);
    DitherState dither;
    seedDither(dither);
    EXPECT_EQ(dither.wordL, 0u - first);
    EXPECT_EQ(dither.wordR, 0u - second);
#if defined(_WIN32)
    // The Windows runtime's sequence from its default seed: 41, 18467.
    std::srand(1);
    seedDither(dither);
    EXPECT_EQ(dither.wordL, 0xFFFFFFD7u);
    EXPECT_EQ(dither.wordR, 0xFFFFB7DDu);
#endif
}

TEST(GuardInput, ReplacesOnlyMagnitudesBelowTheThreshold) {
    EXPECT_EQ(guardInput(0.0, 1u), 1.18e-17);
    EXPECT_GT(guardInput(-1e-30, 12345u), 0.0);
    // The replacement depends on the word alone; the sign of the input is dropped.
    EXPECT_EQ(guardInput(-1e-30, 12345u), guardInput(1e-30, 12345u));
    EXPECT_EQ(guardInput(1.18e-23, 99u), 1.18e-23);
    EXPECT_EQ(guardInput(-1.18e-23, 99u), -1.18e-23);
    // NaN must come through rather than be replaced as if it were tiny.
    EXPECT_TRUE(std::isnan(guardInput(std::numeric_limits<double>::quiet_NaN(), 99u)));
    EXPECT_EQ(guardInput(0.5, 99u), 0.5);

    // Two adjacent floats on either side of 1.18e-23: the lower is replaced by word × 1.18e-17,
    // the upper passes unchanged.
    const double below = std::bit_cast<float>(0x19643EC5u);
    const double above = std::bit_cast<float>(0x19643EC6u);
    EXPECT_EQ(guardInput(below, 3u), 3.0 * 1.18e-17);
    EXPECT_EQ(guardInput(above, 3u), above);
    EXPECT_EQ(guardInput(0.0, 4294967295u), 4294967295.0 * 1.18e-17);
    EXPECT_NEAR(guardInput(0.0, 4294967295u), 5.0680614081e-08, 1e-18);
}

}  // namespace
}  // namespace glimmerfold
