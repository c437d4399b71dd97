#include "engine/extended_precision.h"

#include <algorithm>
#include <bit>
#include <cstdint>

// The steps below choose between alternatives by masks and selects rather than branches
// where the choice depends on the audio (signs, magnitudes, rounding directions), so that
// the cost per call does not hinge on branch prediction.

namespace glimmerfold {
namespace {

// A finite non-zero value significand × 2^exponent with bit 63 of the significand set: the
// x87 extended format's 64-bit significand, with an exponent range wide enough that nothing
// here ever leaves it.
struct Extended {
    std::uint64_t significand;
    int exponent;
    std::uint32_t sign;  // the double's sign bit, shifted down to bit 0
};

// 5.5e-36 rounded to a 64-bit significand: exponent field 0x3F89 under the format's bias 16383.
constexpr Extended ditherScaleExtended{0xE9F1B252F0FEE9E2u, 0x3F89 - 16383 - 63, 0};

// Past this the scaled dither lies above the double range, or below half an extended ulp of
// every non-zero double, by hundreds of octaves: clamping changes no result and keeps the
// exponent arithmetic far from overflow.
constexpr int scaleExponentLimit = 2000;

constexpr std::uint64_t exponentMask = 0x7FF0000000000000u;
constexpr std::uint64_t fractionMask = 0x000FFFFFFFFFFFFFu;
constexpr std::uint64_t quietBit = 0x0008000000000000u;
constexpr std::uint64_t topBit = 0x8000000000000000u;

constexpr std::uint64_t maskIf(bool condition) { return std::uint64_t{0} - static_cast<std::uint64_t>(condition); }

// 128 bits as two halves: exact sums and products before they are rounded to 64 bits.
struct Wide {
    std::uint64_t hi;
    std::uint64_t lo;
};

// Shifts left until bit 127 is set (v non-zero) and returns the shift.
int normalise(Wide& v) {
    const bool highEmpty = v.hi == 0;
    const std::uint64_t high = highEmpty ? v.lo : v.hi;
    const std::uint64_t low = highEmpty ? 0 : v.lo;
    const int shift = std::countl_zero(high);  // 0..63
    v.hi = (high << shift) | (low >> 1 >> (63 - shift));
    v.lo = low << shift;
    return shift + (highEmpty ? 64 : 0);
}

// Shifts right by count in [0, 127].
Wide shiftRight(Wide v, int count) {
    const bool wholeHalf = count >= 64;
    const std::uint64_t high = wholeHalf ? 0 : v.hi;
    const std::uint64_t low = wholeHalf ? v.hi : v.lo;
    const int shift = count & 63;
    return {high >> shift, (low >> shift) | (high << 1 << (63 - shift))};
}

// 1 when the bits rounded off, aligned to the top of a word, call for rounding up to
// nearest, ties to even: exactly when adding just under a half (a half with an odd last
// kept bit) carries out of the word.
std::uint64_t roundsUp(std::uint64_t roundedOff, std::uint64_t lastKeptBit) {
    const std::uint64_t sum = roundedOff + (topBit - 1 + lastKeptBit);
    return sum < roundedOff ? 1 : 0;
}

// Rounds a non-zero v × 2^exponentOfBit0 to a 64-bit significand, to nearest, ties to even.
Extended roundToExtended(Wide v, int exponentOfBit0, std::uint32_t sign) {
    const int shift = normalise(v);
    const std::uint64_t rounded = v.hi + roundsUp(v.lo, v.hi & 1);
    const bool carried = rounded == 0;  // all ones rounded up: 2^64
    return {rounded | (carried ? topBit : 0), exponentOfBit0 + 64 - shift + static_cast<int>(carried), sign};
}

// A finite non-zero double, exactly (the extended format holds every double as a normal number).
Extended fromDouble(std::uint64_t bits) {
    const auto field = static_cast<int>((bits & exponentMask) >> 52);
    const std::uint64_t fraction = bits & fractionMask;
    const std::uint64_t significand = fraction | (field != 0 ? std::uint64_t{1} << 52 : 0);
    const int shift = std::countl_zero(significand);
    return {significand << shift, (field != 0 ? field : 1) - 1075 - shift, static_cast<std::uint32_t>(bits >> 63)};
}

// offset × ditherScaleExtended for a whole offset of magnitude in [1, 2^32). Such a number
// has at most 32 significant bits, so the top 32 of the double's 53 hold it exactly with
// bit 31 set; the 96-bit product lies in [2^94, 2^96) and loses its last 32 bits, or 31 when
// bit 95 is clear. The rounding never carries out of the significand, as no product comes
// near enough under 2^95 to round up to it.
Extended scaleOffset(std::uint64_t offsetBits) {
    const auto field = static_cast<int>((offsetBits & exponentMask) >> 52);
    const std::uint64_t multiplier = ((offsetBits & fractionMask) | (std::uint64_t{1} << 52)) >> 21;
    const std::uint64_t low = multiplier * (ditherScaleExtended.significand & 0xFFFFFFFFu);
    const std::uint64_t high = multiplier * (ditherScaleExtended.significand >> 32);
    const std::uint64_t middle = (low >> 32) + (high & 0xFFFFFFFFu);
    const std::uint64_t upper = (((high >> 32) + (middle >> 32)) << 32) | (middle & 0xFFFFFFFFu);  // bits 32..95
    const std::uint64_t lowest = low & 0xFFFFFFFFu;                                                  // bits 0..31
    const int spare = static_cast<int>(1 - (upper >> 63));
    const std::uint64_t significand = (upper << spare) | ((lowest >> 31) & static_cast<std::uint64_t>(spare));
    const std::uint64_t roundedOff = lowest << (32 + spare);
    const int exponent = ditherScaleExtended.exponent + (field - 1023 - 31) + (32 - spare);
    return {significand + roundsUp(roundedOff, significand & 1), exponent, static_cast<std::uint32_t>(offsetBits >> 63)};
}

// x + y at a 64-bit significand; an exact cancellation comes back with significand 0.
Extended add(Extended x, Extended y) {
    const bool ySmaller = (x.exponent > y.exponent) | ((x.exponent == y.exponent) & (x.significand >= y.significand));
    const Extended larger = ySmaller ? x : y;
    const Extended smaller = ySmaller ? y : x;
    // Both sit one bit below the top of a 128-bit window, leaving room for the carry of a sum
    // and 63 bits below the larger one's last bit. Bits of the smaller that fall out of the
    // window are dropped: they could decide a rounding only for a dither significand of
    // 0x8000000000000001 to 0x8000000000000003 or 0xC000000000000001 (a tie 64 bits down, or
    // a borrow under a power of two), and no offset yields one of those. A sample's bits
    // never reach that far down.
    const Wide big{larger.significand >> 1, larger.significand << 63};
    Wide small = shiftRight({smaller.significand >> 1, smaller.significand << 63},
                            std::min(larger.exponent - smaller.exponent, 127));
    // Opposite signs subtract: add the two's complement of the smaller magnitude.
    const std::uint64_t negate = maskIf(x.sign != y.sign);
    small.hi ^= negate;
    small.lo ^= negate;
    const std::uint64_t lo = small.lo + (negate & 1);
    small.hi += lo < small.lo ? 1 : 0;
    small.lo = lo;
    Wide sum{big.hi + small.hi, big.lo + small.lo};
    sum.hi += sum.lo < big.lo ? 1 : 0;
    if (sum.hi == 0 && sum.lo == 0) return {0, 0, 0};
    return roundToExtended(sum, larger.exponent - 63, larger.sign);
}

// Rounds to double, to nearest, ties to even, through the subnormal range and into overflow.
double toDouble(Extended value) {
    const std::uint64_t sign = std::uint64_t{value.sign} << 63;
    const int leading = value.exponent + 63;  // binary exponent of the leading bit
    if (leading > 1023) return std::bit_cast<double>(sign | exponentMask);
    // Normal results keep 53 bits; below 2^-1022 the kept bits end at 2^-1074.
    const bool normal = leading >= -1022;
    const int shift = normal ? 11 : -1074 - value.exponent;
    if (shift > 64) return std::bit_cast<double>(sign);  // less than half of 2^-1074
    const std::uint64_t kept = value.significand >> 1 >> (shift - 1);
    const std::uint64_t up = roundsUp(value.significand << (64 - shift), kept & 1);
    // The leading bit of a normal result adds one to the exponent field; a carry out of the
    // rounding moves on into it, up to infinity.
    const std::uint64_t field = normal ? static_cast<std::uint64_t>(leading + 1022) << 52 : 0;
    return std::bit_cast<double>(sign | (field + kept + up));
}

}  // namespace

double extendedDitherSum(double sample, double ditherOffset, int scaleExponent) {
    const auto sampleBits = std::bit_cast<std::uint64_t>(sample);
    if ((sampleBits & exponentMask) == exponentMask) {
        // The finite dither leaves an infinity as it is; loading a NaN quiets it and keeps its payload.
        const bool nan = (sampleBits & fractionMask) != 0;
        return nan ? std::bit_cast<double>(sampleBits | quietBit) : sample;
    }
    const auto offsetBits = std::bit_cast<std::uint64_t>(ditherOffset);
    if (ditherOffset == 0) {
        // sample + (±0): a sum of two zeros is -0 only when both are.
        return sample == 0 ? std::bit_cast<double>(sampleBits & offsetBits) : sample;
    }
    Extended dither = scaleOffset(offsetBits);
    dither.exponent += std::clamp(scaleExponent, -scaleExponentLimit, scaleExponentLimit);
    if (sample == 0) return toDouble(dither);
    const Extended sum = add(fromDouble(sampleBits), dither);
    return sum.significand == 0 ? 0.0 : toDouble(sum);  // an exact cancellation is +0
}

}  // namespace glimmerfold
