#include "engine/output_stage.h"
#include "inverse_step.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace glimmerfold {
namespace {

constexpr double halfwayAboveHalf = 0.5 + 0x1p-25;  // between 0.5 and 0.50000006

// The left channel with `word` after the frame's advance; the right word lies 2^31 away,
// far outside the separation window.
float storedLeft(double sample, std::uint32_t word) {
    DitherState dither = testing::wordsBeforeFrame(word, word + 0x80000000u);
    return finishFrameFloat(dither, sample, 0.25).left;
}
float storedRight(double sample, std::uint32_t word) {
    DitherState dither = testing::wordsBeforeFrame(word + 0x80000000u, word);
    return finishFrameFloat(dither, 0.25, sample).right;
}

TEST(FinishFrameFloat, WorkedBitPatterns) {
    struct Case {
        double sample;
        std::uint32_t word;
        std::uint32_t bits;
    };
    const Case cases[] = {
        {0.0, 10937717u, 0xA5C9CEADu},  // e = 0 for zero: -3.5007991e-16
        {0.0, 2147483647u, 0x00000000u},
        {halfwayAboveHalf, 4294967295u, 0x3F000001u},
        {halfwayAboveHalf, 1u, 0x3F000000u},
        {halfwayAboveHalf, 2147483647u, 0x3F000000u},  // no dither: ties to even
        {halfwayAboveHalf, 2147483648u, 0x3F000000u},  // dither lost in the double sum
        {0.5, 10937717u, 0x3F000000u},
        {0.5, 4294967295u, 0x3F000000u},
        {0.5, 1u, 0x3F000000u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(std::bit_cast<std::uint32_t>(storedLeft(c.sample, c.word)), c.bits) << c.sample << " " << c.word;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(storedRight(c.sample, c.word)), c.bits) << c.sample << " " << c.word;
    }
}

TEST(FinishFrameFloat, DitherFollowsTheSingleExponentBelowHalfway) {
    // Just below a halfway point of the float grid at 2^-10: the dither of the largest word
    // (about 3.5e-16 * 2^e with e = -9) lifts the sum over it, the smallest drops it.
    const double spacing = 0x1p-33;  // float spacing at 2^-10
    const double halfway = 0x1p-10 + spacing / 2;
    const double sample = halfway - 0x1p-62;
    const float low = static_cast<float>(0x1p-10);
    const float high = std::nextafter(low, 1.0f);
    EXPECT_EQ(storedLeft(sample, 4294967295u), high);
    EXPECT_EQ(storedLeft(sample, 1u), low);
    EXPECT_EQ(storedLeft(sample, 2147483647u), low);
}

TEST(FinishFrameFloat, NonFiniteSamplesStayNonFinite) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(storedLeft(inf, 1u), std::numeric_limits<float>::infinity());
    EXPECT_EQ(storedLeft(-inf, 4294967295u), -std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(storedLeft(std::numeric_limits<double>::quiet_NaN(), 1u)));
    EXPECT_EQ(storedLeft(1e300, 1u), std::numeric_limits<float>::infinity());
}

TEST(FinishFrameDouble, ReturnsTheMixUnchangedAndAdvancesLikeTheFloatForm) {
    const double samples[][2] = {{0.1, -0.7}, {halfwayAboveHalf, 0.0}, {-0.0, 1e-300}, {3.0, -2.5}};
    DitherState viaDouble{4294967255u, 4294948829u};
    DitherState viaFloat = viaDouble;
    for (const auto& frame : samples) {
        const StereoFrame<double> stored = finishFrameDouble(viaDouble, frame[0], frame[1]);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(stored.left), std::bit_cast<std::uint64_t>(frame[0]));
        EXPECT_EQ(std::bit_cast<std::uint64_t>(stored.right), std::bit_cast<std::uint64_t>(frame[1]));
        finishFrameFloat(viaFloat, frame[0], frame[1]);
        EXPECT_EQ(viaDouble.wordL, viaFloat.wordL);
        EXPECT_EQ(viaDouble.wordR, viaFloat.wordR);
    }
}

}  // namespace
}  // namespace glimmerfold
