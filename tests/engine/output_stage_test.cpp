#include "engine/output_stage.h"
#include "inverse_step.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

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

// NaNs of both signs, quiet and signalling, with and without payload: what hosts send and
// what the arithmetic of different processors makes.
const std::uint64_t nanPatterns[] = {0x7FF8000000000000u, 0xFFF8000000000000u, 0x7FF0000000000001u,
                                     0xFFF0000000000001u, 0x7FF8000000012345u, 0xFFFFFFFFFFFFFFFFu,
                                     0x7FF7FFFFFFFFFFFFu};
const std::uint32_t someWords[] = {1u, 10937717u, 2147483647u, 2147483648u, 4294967295u};

template <class Sample, class Finish>
void expectOneQuietNaN(const char* form, Finish finish, std::uint64_t quietBits) {
    using Bits = std::conditional_t<sizeof(Sample) == 4, std::uint32_t, std::uint64_t>;
    const double partners[] = {0.25, -0.0, 1e-30, std::numeric_limits<double>::infinity()};
    for (const std::uint64_t pattern : nanPatterns) {
        const double nan = std::bit_cast<double>(pattern);
        for (const std::uint32_t word : someWords) {
            for (const double partner : partners) {
                const DitherState start = testing::wordsBeforeFrame(word, word + 0x80000000u);
                // The other channel is stored as it would be beside a finite sample.
                DitherState plain = start, leftNaN = start, rightNaN = start, bothNaN = start;
                const StereoFrame<Sample> reference = finish(plain, partner, partner);
                const StereoFrame<Sample> left = finish(leftNaN, nan, partner);
                const StereoFrame<Sample> right = finish(rightNaN, partner, nan);
                const StereoFrame<Sample> both = finish(bothNaN, nan, nan);
                const auto bits = [](Sample s) { return static_cast<std::uint64_t>(std::bit_cast<Bits>(s)); };
                SCOPED_TRACE(::testing::Message() << form << ", NaN 0x" << std::hex << pattern << std::dec << ", word "
                                                  << word << ", beside " << partner);
                EXPECT_EQ(bits(left.left), quietBits);
                EXPECT_EQ(bits(left.right), bits(reference.right));
                EXPECT_EQ(bits(right.left), bits(reference.left));
                EXPECT_EQ(bits(right.right), quietBits);
                EXPECT_EQ(bits(both.left), quietBits);
                EXPECT_EQ(bits(both.right), quietBits);
                EXPECT_EQ(leftNaN.wordL, plain.wordL);
                EXPECT_EQ(leftNaN.wordR, plain.wordR);
            }
        }
    }
}

TEST(OutputStages, EveryNaNIsStoredAsTheOneQuietNaN) {
    expectOneQuietNaN<float>("finishFrameFloat", finishFrameFloat, 0x7FC00000u);
    expectOneQuietNaN<float>("finishFrameFloatExtended", finishFrameFloatExtended, 0x7FC00000u);
    expectOneQuietNaN<double>("finishFrameDouble", finishFrameDouble, 0x7FF8000000000000u);
}

TEST(FinishFrameDouble, OppositeInfinitiesStayInfinite) {
    // Their sum is a NaN, so they take the way a NaN takes; each must come out as it went in.
    const double inf = std::numeric_limits<double>::infinity();
    DitherState dither{4294967255u, 4294948829u};
    const StereoFrame<double> stored = finishFrameDouble(dither, inf, -inf);
    EXPECT_EQ(stored.left, inf);
    EXPECT_EQ(stored.right, -inf);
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
