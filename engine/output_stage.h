#pragma once

#include "dither.h"
#include "extended_precision.h"
#include "float_environment.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace glimmerfold {

template <class Sample>
struct StereoFrame {
    Sample left;
    Sample right;
};

// frexp's exponent of the single-precision rounding of the sample; 0 where frexp leaves it
// open. Read from the bit pattern: a normal value's exponent field less 126, which is all
// that ordinary audio takes.
inline int singleExponent(float rounded) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(rounded);
    const int field = static_cast<int>((bits >> 23) & 0xFFu);
    if (field != 0 && field != 0xFF) [[likely]]
        return field - 126;
    const std::uint32_t fraction = bits & 0x7FFFFFu;
    if (field == 0xFF || fraction == 0) return 0;  // not finite, or zero
    // A subnormal fraction f means f * 2^-149: the exponent follows from f's highest bit.
    return std::bit_width(fraction) - 149;
}

// 2^exponent for the exponents the dither uses (-86 .. 190, all normal doubles), built as a
// bit pattern; the same value as ldexp(1.0, exponent).
inline double powerOfTwo(int exponent) {
    return std::bit_cast<double>(static_cast<std::uint64_t>(exponent + 1023) << 52);
}

namespace detail {
inline float ditherToFloat(double sample, std::uint32_t word) {
    const int exponent = singleExponent(static_cast<float>(sample));
    const double offset = (static_cast<double>(word) - ditherCentre) * ditherScale;
    return static_cast<float>(sample + powerOfTwo(exponent + exponentOffset) * offset);
}
// The extended scale rounded to double: its 64-bit significand 0xE9F1B252F0FEE9E2 under the
// binary exponent -118 (field 0x3F89), that is the significand times 2^-181.
inline constexpr double ditherScaleExtendedNearest = static_cast<double>(0xE9F1B252F0FEE9E2u) * 0x1p-181;

inline float ditherToFloatExtended(double sample, std::uint32_t word) {
    const int exponent = singleExponent(static_cast<float>(sample));
    const double offset = static_cast<double>(word) - ditherCentre;
    const double scale = powerOfTwo(exponent + exponentOffset);
    // The same sum in double precision lies within about 2^-51 of its size from the extended
    // sum after its rounding to double. Where the single-precision rounding is the same for
    // every value within 2^-48 of it, the extended one rounds there too; only the rare sum
    // close to a boundary between two floats (and every NaN) takes the exact path.
    const double nearly = sample + (offset * ditherScaleExtendedNearest) * scale;
    const float rounded = static_cast<float>(nearly);
    if (static_cast<float>(nearly * (1.0 + 0x1p-48)) == static_cast<float>(nearly * (1.0 - 0x1p-48))) [[likely]]
        return rounded;
    return static_cast<float>(extendedDitherSum(sample, offset, exponent + exponentOffset));
}
}  // namespace detail

// 32-bit output of the VST 2 plug-ins.
inline StereoFrame<float> finishFrameFloat(DitherState& dither, double outL, double outR) {
    advanceWords(dither, true);
    return {detail::ditherToFloat(outL, dither.wordL), detail::ditherToFloat(outR, dither.wordR)};
}

// 64-bit output of the VST 2 plug-ins: undithered, but the words advance all the same.
inline StereoFrame<double> finishFrameDouble(DitherState& dither, double outL, double outR) {
    advanceWords(dither, true);
    return {outL, outR};
}

// 32-bit output of the Audio Unit: dither formed at extended precision, no separation step.
inline StereoFrame<float> finishFrameFloatExtended(DitherState& dither, double outL, double outR) {
    advanceWords(dither, false);
    return {detail::ditherToFloatExtended(outL, dither.wordL), detail::ditherToFloatExtended(outR, dither.wordR)};
}

}  // namespace glimmerfold
