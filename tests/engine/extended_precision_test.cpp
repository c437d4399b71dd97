#include "engine/extended_precision.h"
#include "engine/output_stage.h"
#include "inverse_step.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>

namespace glimmerfold {
namespace {

std::uint32_t bitsOf(float value) { return std::bit_cast<std::uint32_t>(value); }
std::uint64_t bitsOf(double value) { return std::bit_cast<std::uint64_t>(value); }

// The extended dither scale as ten bytes in little-endian memory order: eight bytes of
// significand, then sign and exponent field.
constexpr std::array<std::uint8_t, 10> ditherScaleBytes{0xE2, 0xE9, 0xFE, 0xF0, 0x52, 0xB2, 0xF1, 0xE9, 0x89, 0x3F};

std::uint64_t ditherScaleSignificand() {
    std::uint64_t significand = 0;
    for (int i = 7; i >= 0; --i) significand = significand << 8 | ditherScaleBytes[i];
    return significand;
}

// Just enough of a 256-bit unsigned integer to compare products of the constant exactly.
using Big = std::array<std::uint32_t, 8>;  // least significant limb first

Big bigFrom(std::uint64_t value) {
    return {static_cast<std::uint32_t>(value), static_cast<std::uint32_t>(value >> 32)};
}

Big times(Big value, std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (std::uint32_t& limb : value) {
        carry += std::uint64_t{limb} * factor;
        limb = static_cast<std::uint32_t>(carry);
        carry >>= 32;
    }
    return value;
}

bool less(const Big& a, const Big& b) {
    for (int i = 7; i >= 0; --i)
        if (a[i] != b[i]) return a[i] < b[i];
    return false;
}

TEST(DitherScaleExtended, IsTheExtendedValueNearestTo5point5eMinus36) {
    ASSERT_EQ(ditherScaleBytes[9] << 8 | ditherScaleBytes[8], 0x3F89);  // sign 0
    // The value is significand × 2^(0x3F89 - 16383 - 63) = significand × 2^-181, and it is the
    // nearest one when |significand × 2^-181 - 55 × 10^-37| < 2^-182, that is when
    // (2 significand - 1) × 10^37 < 55 × 2^182 < (2 significand + 1) × 10^37.
    Big below = times(bigFrom(ditherScaleSignificand()), 2);
    Big above = below;
    below[0] -= 1;  // 2 significand is even: no borrow or carry leaves limb 0
    above[0] += 1;
    for (int i = 0; i < 37; ++i) {
        below = times(below, 10);
        above = times(above, 10);
    }
    Big target{};
    target[182 / 32] = 55u << (182 % 32);
    EXPECT_TRUE(less(below, target));
    EXPECT_TRUE(less(target, above));
}

// A frame of the Audio Unit output: the words are set so that the frame's own advance
// brings both channels to `word`.
struct FrameCase {
    double out;
    std::uint32_t word;
    std::uint32_t stored;
};

// Negating both the sample and the offset (word -> 4294967294 - word) negates the stored sample.
constexpr std::uint32_t mirrored(std::uint32_t word) { return 4294967294u - word; }

constexpr FrameCase frameCases[] = {
    {0.0, 10937717u, 0xB368C0A9u},
    {0.0, 2147483647u, 0x00000000u},
    {0.5 + 0x1p-25, 4294967295u, 0x3F000001u},
    {0.5 + 0x1p-25, 1u, 0x3EFFFFFFu},
    {0.5 + 0x1p-25, 2147483647u, 0x3F000000u},
    {0.5, 10937717u, 0x3EFFFFFEu},
    {0.5, 4294967295u, 0x3F000001u},
    {0.5, 2147483647u, 0x3F000000u},
    {1.0 - 0x1p-30, 4294967295u, 0x3F800001u},  // exponent of the float 1.0, not of the double
    {1.0 - 0x1p-30, 1u, 0x3F7FFFFEu},
    {-0.0, mirrored(10937717u), 0x3368C0A9u},
    {-(0.5 + 0x1p-25), mirrored(1u), 0xBEFFFFFFu},
    {-0.5, mirrored(10937717u), 0xBEFFFFFEu},
    {-(1.0 - 0x1p-30), mirrored(1u), 0xBF7FFFFEu},
    {-0.0, 2147483647u, 0x00000000u},  // -0 plus a zero dither term is +0
};

TEST(FinishFrameFloatExtended, StoresTheWorkedCases) {
    for (const FrameCase& c : frameCases) {
        SCOPED_TRACE(::testing::Message() << "out " << c.out << ", word " << c.word);
        DitherState dither{testing::wordBeforeStep(c.word), testing::wordBeforeStep(c.word)};
        const StereoFrame<float> stored = finishFrameFloatExtended(dither, c.out, c.out);
        EXPECT_EQ(dither.wordL, c.word);
        EXPECT_EQ(dither.wordR, c.word);
        EXPECT_EQ(bitsOf(stored.left), c.stored);
        EXPECT_EQ(bitsOf(stored.right), c.stored);
    }
}

TEST(FinishFrameFloatExtended, DithersWithTheWordsOfItsOwnAdvance) {
    DitherState dither{4294967255u, 4294948829u};
    const StereoFrame<float> stored = finishFrameFloatExtended(dither, 0.0, 0.0);
    EXPECT_EQ(dither.wordL, 10937717u);
    EXPECT_EQ(dither.wordR, 696678591u);  // no separation step
    EXPECT_EQ(bitsOf(stored.left), 0xB368C0A9u);
}

struct SumCase {
    const char* what;
    double sample;
    double offset;
    int scaleExponent;
    double expected;
};

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double nanWithBits(std::uint64_t bits) { return std::bit_cast<double>(bits); }

// The dither alone is significand × 2^(-181 + scaleExponent) times the offset; the expected
// values follow from the significand's bits by hand.
const SumCase sumCases[] = {
    {"dither alone, its last 11 bits 0x1E2 rounded off", 0.0, 1, 117, std::ldexp(double(0xE9F1B252F0FEE800u), -64)},
    {"negative dither alone", 0.0, -1, 117, -std::ldexp(double(0xE9F1B252F0FEE800u), -64)},
    {"-0 plus a dither is the dither", -0.0, 1, 117, std::ldexp(double(0xE9F1B252F0FEE800u), -64)},
    {"dither in the subnormal range, remainder 0xFEE9E2 rounded up", 0.0, 1, -917,
     std::ldexp(double(0xE9F1B252F1u), -1074)},
    {"1.83 smallest subnormals round to 2", 0.0, 1, -956, 0x1p-1073},
    {"0.91 of the smallest subnormal rounds to it", 0.0, 1, -957, 0x1p-1074},
    {"0.46 of the smallest subnormal rounds to a zero of the dither's sign", 0.0, -1, -958, -0.0},
    {"0.91 of half an ulp of 1.0 is lost", 1.0, 1, 64, 1.0},
    {"1.83 of half an ulp of 1.0 rounds up", 1.0, 1, 65, 1.0 + 0x1p-52},
    // 1174972462 × significand is 2^94 + 1.66e19, so the sum lies just above 1 + 2^-53; at
    // 64 bits it rounds to 1 + 2^-53 exactly, which then ties to even. A single rounding would give 1 + 2^-52.
    {"double rounding ties to even", 1.0, 1174972462, 34, 1.0},
    {"largest double plus 0.91 of half its ulp", DBL_MAX, 2147483648.0, 1056, DBL_MAX},
    {"largest double plus 1.83 of half its ulp overflows", DBL_MAX, 2147483648.0, 1057, infinity},
    {"negative overflow", -DBL_MAX, -2147483646.0, 1057, -infinity},
    {"dither far above the double range", 1.0, 1, 1200, infinity},
    {"dither far below the smallest subnormal", 0x1p-1074, -2147483646.0, -1200, 0x1p-1074},
    {"+0 + +0", 0.0, 0.0, 62, 0.0},
    {"-0 + +0", -0.0, 0.0, 62, 0.0},
    {"+0 + -0", 0.0, -0.0, 62, 0.0},
    {"-0 + -0", -0.0, -0.0, 62, -0.0},
    {"+infinity", infinity, 12345, 100, infinity},
    {"-infinity", -infinity, -5, 0, -infinity},
    {"quiet NaN keeps its payload", nanWithBits(0x7FF8000000012345u), 7, 62, nanWithBits(0x7FF8000000012345u)},
    {"negative quiet NaN", nanWithBits(0xFFF8000000000001u), -7, 62, nanWithBits(0xFFF8000000000001u)},
    {"signalling NaN comes back quiet", nanWithBits(0x7FF0000000000001u), 7, 62, nanWithBits(0x7FF8000000000001u)},
    {"negative signalling NaN", nanWithBits(0xFFF4000000000000u), 7, 62, nanWithBits(0xFFFC000000000000u)},
};

#if defined(__x86_64__) || defined(__i386__)
#define GLIMMERFOLD_HAVE_X87 1

static_assert(std::numeric_limits<long double>::digits == 64, "long double must be the x87 extended format");

// Holds the x87 unit at a 64-bit significand, rounding to nearest, all exceptions masked,
// whatever the runtime set (some Windows runtimes start at a 53-bit significand).
class X87ExtendedMode {
public:
    X87ExtendedMode() {
        __asm__ __volatile__("fnstcw %0" : "=m"(saved_));
        const std::uint16_t extendedNearest = 0x037F;
        __asm__ __volatile__("fldcw %0" : : "m"(extendedNearest));
    }
    ~X87ExtendedMode() { __asm__ __volatile__("fldcw %0" : : "m"(saved_)); }
    X87ExtendedMode(const X87ExtendedMode&) = delete;
    X87ExtendedMode& operator=(const X87ExtendedMode&) = delete;

private:
    std::uint16_t saved_ = 0;
};

long double x87DitherScale() {
    long double scale = 0;
    std::memcpy(&scale, ditherScaleBytes.data(), ditherScaleBytes.size());
    return scale;
}

const long double ditherScaleX87 = x87DitherScale();

// The chain on the hardware, each step stored so that it really rounds where it should.
// Call inside an X87ExtendedMode.
long double x87Dither(double offset, int scaleExponent) {
    const volatile long double product = static_cast<long double>(offset) * ditherScaleX87;
    const volatile long double scaled = std::ldexp(static_cast<long double>(product), scaleExponent);
    return scaled;
}

long double x87Sum(double sample, long double dither) {
    const volatile long double sum = static_cast<long double>(sample) + dither;
    return sum;
}

double x87ToDouble(long double value) {
    const volatile double rounded = static_cast<double>(value);
    return rounded;
}

TEST(DitherScaleExtended, MatchesTheHardwareConversionOf5point5eMinus36) {
    X87ExtendedMode mode;
    EXPECT_EQ(ditherScaleX87, 5.5e-36L);
    EXPECT_EQ(ditherScaleX87, std::strtold("5.5e-36", nullptr));
}
#endif

TEST(ExtendedDitherSum, GivesTheHandDerivedCases) {
    for (const SumCase& c : sumCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(bitsOf(extendedDitherSum(c.sample, c.offset, c.scaleExponent)), bitsOf(c.expected));
#ifdef GLIMMERFOLD_HAVE_X87
        X87ExtendedMode mode;
        EXPECT_EQ(bitsOf(x87ToDouble(x87Sum(c.sample, x87Dither(c.offset, c.scaleExponent)))), bitsOf(c.expected))
            << "the hardware disagrees with the derivation";
#endif
    }
}

#ifdef GLIMMERFOLD_HAVE_X87

// An x87 extended value as its 64-bit significand and the binary exponent of its leading bit.
struct X87Parts {
    std::uint64_t significand;
    int leading;
};

X87Parts partsOf(long double value) {
    std::array<std::uint8_t, sizeof(long double)> bytes{};
    std::memcpy(bytes.data(), &value, sizeof value);
    std::uint64_t significand = 0;
    std::memcpy(&significand, bytes.data(), sizeof significand);  // x86 is little-endian
    return {significand, ((bytes[9] & 0x7F) << 8 | bytes[8]) - 16383};
}

// frexp's exponent of the sample rounded to float; 0 for zero and where it is not finite.
int singlePrecisionExponent(double sample) {
    const auto rounded = static_cast<float>(sample);
    int exponent = 0;
    if (std::isfinite(rounded)) std::frexp(rounded, &exponent);
    return exponent;
}

// Whether a double lies within four double ulps of a point halfway between two floats.
bool nearFloatHalfway(double value) {
    if (!(std::fabs(value) < FLT_MAX)) return false;
    const auto nearest = static_cast<float>(value);
    if (nearest == value) return false;
    const float neighbour = std::nextafter(nearest, value > nearest ? FLT_MAX : -FLT_MAX);
    const double halfway = (static_cast<double>(nearest) + static_cast<double>(neighbour)) / 2;
    const std::uint64_t a = bitsOf(value), b = bitsOf(halfway);
    return (a > b ? a - b : b - a) <= 4;
}

// Random cases, most of them built so that the sum falls on or next to a rounding boundary:
// at the 64-bit significand, at the double's 53 bits, or in cancellation.
class HardCaseGenerator {
public:
    struct Case {
        double sample;
        double offset;
        int scaleExponent;
        long double dither;  // on the x87
    };

    // As the output stage calls it, with the sample or the sum near a float or a point halfway
    // between floats. Call inside an X87ExtendedMode, as next().
    Case audioCase() {
        Case c{};
        c.offset = chance(20) ? nearPowerOfTwoOffset() : offset();
        const double target = audioSample();
        c.scaleExponent = singlePrecisionExponent(target) + 62;
        c.dither = x87Dither(c.offset, c.scaleExponent);
        c.sample = chance(50) ? target : stepUlps(static_cast<double>(target - c.dither), uniform(-2, 2));
        return c;
    }

    Case next() {
        const int mode = uniform(0, 99);
        if (mode < 20) return audioCase();
        Case c{};
        c.offset = chance(mode >= 50 && mode < 70 ? 70 : 20) ? nearPowerOfTwoOffset() : offset();
        c.scaleExponent = scaleExponent();
        c.dither = x87Dither(c.offset, c.scaleExponent);
        if (mode < 35 || c.dither == 0 || std::fabs(c.dither) > DBL_MAX) {
            c.sample = anySample();
            return c;
        }
        const X87Parts dither = partsOf(c.dither);
        if (mode < 50) {  // cancellation: sample = -dither rounded, moved a few ulps
            c.sample = stepUlps(-static_cast<double>(c.dither), uniform(-3, 3));
        } else if (mode < 70) {
            // The dither's leading bits fill the 11 bits below the sample's last: near a power of
            // two that puts 1000... or 0111... there, a point halfway between doubles.
            const int nearestPower = dither.leading + (dither.significand >= 0xFFE0000000000000u ? 1 : 0);
            c.sample = randomSample(nearestPower + 53 + (chance(60) ? 0 : uniform(-3, 3)));
        } else if (mode < 85) {
            // The sample's 64-bit ulp sits just above the dither's lowest set bit, so the bits
            // rounded off are exactly 1000..., or just below that (0111...).
            const int bitsBelow =
                1 + (chance(75) ? std::countr_zero(dither.significand) : std::countr_one(dither.significand));
            c.sample = randomSample(dither.leading + bitsBelow + (chance(80) ? 0 : uniform(-1, 1)));
        } else {  // a sample near half the dither's 64-bit ulp
            const double fractionBits = chance(50) ? 0.0 : chance(50) ? uniform(-2, 2) : uniform(0, 1 << 30);
            c.sample = sign() * std::ldexp(1.0 + std::ldexp(fractionBits, -52), dither.leading - 64);
        }
        return c;
    }

private:
    // splitmix64: statistically sound for picking cases and cheap enough for ten million of them.
    std::uint64_t state_ = 0x5EED0F0D17E4u;
    std::uint64_t draw() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }

    // Multiply-shift: uniform enough for picking cases, and far cheaper than a distribution.
    int uniform(int low, int high) {
        const std::uint64_t span = static_cast<std::uint64_t>(high - low) + 1;
        return low + static_cast<int>(((draw() >> 32) * span) >> 32);
    }
    bool chance(int percent) { return uniform(0, 99) < percent; }
    double sign() { return chance(50) ? -1.0 : 1.0; }

    // Most offsets are those of a uniform word in [1, 2^32 - 1]; some are small or extreme.
    double offset() {
        const int kind = uniform(0, 19);
        if (kind == 0) return uniform(-64, 64);
        if (kind == 1) {
            constexpr double extremes[] = {-2147483646.0, -2147483645.0, 2147483647.0, 2147483648.0};
            return extremes[uniform(0, 3)];
        }
        const auto word = static_cast<std::uint32_t>(draw() >> 32);
        return static_cast<double>(word != 0 ? word : 1) - 2147483647.0;
    }

    // Offsets near 2^m / scale, whose dither is within about 2^-32 of a power of two either way.
    double nearPowerOfTwoOffset() {
        const double nearest = nearPowersOfTwo_[uniform(0, 30)];
        const double moved = std::max(1.0, nearest + uniform(-2, 2));
        return sign() * moved;
    }
    const std::array<double, 31> nearPowersOfTwo_ = [] {
        std::array<double, 31> offsets{};
        for (int m = 0; m < 31; ++m)
            offsets[m] = static_cast<double>(
                std::round(std::ldexp(1.0L, m + 64) / static_cast<long double>(ditherScaleSignificand())));
        return offsets;
    }();

    // Mostly the range the output stage uses, sometimes far beyond it.
    int scaleExponent() {
        const int kind = uniform(0, 19);
        if (kind < 16) return uniform(-86, 190);
        if (kind < 19) return uniform(-1200, 1200);
        return uniform(-16000, 16000);
    }

    static double stepUlps(double value, int steps) {
        return std::bit_cast<double>(bitsOf(value) + static_cast<std::uint64_t>(static_cast<std::int64_t>(steps)));
    }

    // A float, or the point halfway to its neighbour above, moved a few double ulps.
    double audioSample() {
        float value = 0;
        do value = std::bit_cast<float>(static_cast<std::uint32_t>(draw())); while (!std::isfinite(value));
        double sample = value;
        if (chance(60)) {
            const float next = std::nextafter(value, value < 0 ? -FLT_MAX : FLT_MAX);
            if (std::isfinite(next)) sample = (sample + static_cast<double>(next)) / 2;
        }
        return chance(50) ? sample : stepUlps(sample, uniform(-3, 3));
    }

    // Raw bits: every class of double, with the special values often.
    double anySample() {
        if (chance(25)) {
            constexpr double specials[] = {0.0, -0.0, infinity, -infinity,
                                           nanWithBits(0x7FF8000000000000u), nanWithBits(0xFFF80000DEADBEEFu),
                                           nanWithBits(0x7FF0000000000001u), nanWithBits(0xFFF7FFFFFFFFFFFFu),
                                           DBL_MAX, -DBL_MAX, DBL_MIN, -DBL_MIN, DBL_TRUE_MIN, -DBL_TRUE_MIN, 1.0, -1.0};
            return specials[uniform(0, 15)];
        }
        return std::bit_cast<double>(static_cast<std::uint64_t>(draw()));
    }

    // ±[1, 2) × 2^leading with a random 52-bit fraction (rounded as ldexp rounds where that is out of range).
    double randomSample(int leading) {
        const double fraction = static_cast<double>(draw() >> 12);
        return sign() * std::ldexp(1.0 + std::ldexp(fraction, -52), leading);
    }
};

TEST(ExtendedDitherSum, MatchesTheX87OnTenMillionHardCases) {
    X87ExtendedMode mode;
    HardCaseGenerator cases;
    long ties64 = 0, halfway53 = 0, doubleRounded = 0, floatHalfway = 0;
    long cancelled = 0, subnormal = 0, overflowed = 0, nans = 0;
    int failures = 0;
    for (long i = 0; i < 10'000'000 && failures < 20; ++i) {
        const HardCaseGenerator::Case c = cases.next();
        const long double sum = x87Sum(c.sample, c.dither);
        const double expected = x87ToDouble(sum);
        const double actual = extendedDitherSum(c.sample, c.offset, c.scaleExponent);
        if (bitsOf(actual) != bitsOf(expected)) {
            ++failures;
            ADD_FAILURE() << std::hexfloat << "sample " << c.sample << " (0x" << std::hex << bitsOf(c.sample)
                          << std::dec << "), offset " << std::fixed << c.offset << ", scale exponent "
                          << c.scaleExponent << std::hex << ": x87 0x" << bitsOf(expected) << ", got 0x"
                          << bitsOf(actual);
        }
        // What made the case hard, read from the exact error of the extended sum (two-sum).
        if (std::isnan(expected)) ++nans;
        if (std::isinf(expected) && std::isfinite(c.sample)) ++overflowed;
        if (expected != 0 && std::fabs(expected) < DBL_MIN) ++subnormal;
        if (nearFloatHalfway(expected)) ++floatHalfway;
        if (sum == 0 || !(std::fabs(sum) >= DBL_MIN && std::fabs(sum) <= DBL_MAX)) continue;
        const volatile long double sampleBack = sum - c.dither;
        const volatile long double ditherBack = sum - sampleBack;
        const long double error = (c.sample - sampleBack) + (c.dither - ditherBack);
        const X87Parts sumParts = partsOf(sum);
        if (error != 0) {
            const X87Parts errorParts = partsOf(error);
            if (errorParts.significand == 0x8000000000000000u && errorParts.leading == sumParts.leading - 64) ++ties64;
        }
        if ((sumParts.significand & 0x7FF) == 0x400) {
            ++halfway53;
            if (error != 0) ++doubleRounded;
        }
        const long double larger = std::max(std::fabs(static_cast<long double>(c.sample)), std::fabs(c.dither));
        if (std::fabs(sum) < 0x1p-40L * larger) ++cancelled;
    }
    std::cout << "extended ties " << ties64 << ", halfway between doubles " << halfway53 << " (" << doubleRounded
              << " of them rounded twice), near halfway between floats " << floatHalfway << ", cancellations "
              << cancelled << ", subnormal results " << subnormal << ", overflows " << overflowed << ", NaNs " << nans
              << "\n";
    EXPECT_EQ(failures, 0);
    // The generator must really reach the hard cases.
    EXPECT_GT(ties64, 100'000);
    EXPECT_GT(halfway53, 100'000);
    EXPECT_GT(doubleRounded, 100'000);
    EXPECT_GT(floatHalfway, 100'000);
    EXPECT_GT(cancelled, 100'000);
    EXPECT_GT(subnormal, 10'000);
    EXPECT_GT(overflowed, 10'000);
    EXPECT_GT(nans, 10'000);
}

// The whole output form, words and float rounding included, on frames as the engine hands them over.
TEST(FinishFrameFloatExtended, MatchesTheX87OnHalfAMillionFrames) {
    X87ExtendedMode mode;
    HardCaseGenerator cases;
    long nearHalfway = 0;
    const auto stored = [&nearHalfway](const HardCaseGenerator::Case& c) {
        const int scaleExponent = singlePrecisionExponent(c.sample) + 62;
        const double sum = x87ToDouble(x87Sum(c.sample, x87Dither(c.offset, scaleExponent)));
        if (nearFloatHalfway(sum)) ++nearHalfway;
        return static_cast<float>(sum);
    };
    const auto word = [](const HardCaseGenerator::Case& c) { return static_cast<std::uint32_t>(c.offset + 2147483647.0); };
    int failures = 0;
    for (long i = 0; i < 500'000 && failures < 20; ++i) {
        const HardCaseGenerator::Case left = cases.audioCase();
        const HardCaseGenerator::Case right = cases.audioCase();
        DitherState dither{testing::wordBeforeStep(word(left)), testing::wordBeforeStep(word(right))};
        const StereoFrame<float> frame = finishFrameFloatExtended(dither, left.sample, right.sample);
        const float expectedLeft = stored(left);
        const float expectedRight = stored(right);
        if (bitsOf(frame.left) != bitsOf(expectedLeft) || bitsOf(frame.right) != bitsOf(expectedRight)) {
            ++failures;
            ADD_FAILURE() << std::hexfloat << "samples " << left.sample << ", " << right.sample << std::hex
                          << ", words 0x" << word(left) << ", 0x" << word(right) << ": x87 0x" << bitsOf(expectedLeft)
                          << ", 0x" << bitsOf(expectedRight) << ", got 0x" << bitsOf(frame.left) << ", 0x"
                          << bitsOf(frame.right);
        }
    }
    EXPECT_EQ(failures, 0);
    EXPECT_GT(nearHalfway, 50'000);  // sums where only the exact arithmetic decides the float
}

// The integer arithmetic relies on two facts of the constant: no offset's product rounds up
// to a power of two (the product's rounding never carries out of the significand), and none
// has a significand 0x8000000000000001 to ...03 or 0xC000000000000001 (the only ones whose
// bits below the sum's 128-bit window could decide a rounding). A product offset × significand
// within 2^t of pattern × 2^t can only come from the offsets nearest to pattern × 2^t /
// significand, since successive multiples lie 2^63 and more apart.
TEST(DitherScaleExtended, NoOffsetGivesADitherBeyondWhatTheSumKeeps) {
    X87ExtendedMode mode;
    for (const std::uint64_t pattern :
         {0x8000000000000000u, 0x8000000000000001u, 0x8000000000000002u, 0x8000000000000003u, 0xC000000000000001u}) {
        for (int shift = 0; shift <= 32; ++shift) {
            const long double nearest = std::round(std::ldexp(static_cast<long double>(pattern), shift) /
                                                   static_cast<long double>(ditherScaleSignificand()));
            for (long double offset = nearest - 2; offset <= nearest + 2; ++offset) {
                if (offset < 1 || offset > 2147483648.0L) continue;
                EXPECT_NE(partsOf(offset * ditherScaleX87).significand, pattern) << static_cast<double>(offset);
            }
        }
    }
}

#endif

}  // namespace
}  // namespace glimmerfold
