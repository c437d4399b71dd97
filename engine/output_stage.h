#pragma once

#include "dither.h"
#include "extended_precision.h"
#include "float_environment.h"

#include <cmath>

namespace glimmerfold {

template <class Sample>
struct StereoFrame {
    Sample left;
    Sample right;
};

// frexp's exponent of the single-precision rounding of the sample; 0 where frexp leaves it open.
inline int singleExponent(float rounded) {
    if (!std::isfinite(rounded)) return 0;
    int exponent = 0;
    std::frexp(rounded, &exponent);
    return exponent;
}

namespace detail {
inline float ditherToFloat(double sample, std::uint32_t word) {
    const int exponent = singleExponent(static_cast<float>(sample));
    const double offset = (static_cast<double>(word) - ditherCentre) * ditherScale;
    return static_cast<float>(sample + std::ldexp(1.0, exponent + exponentOffset) * offset);
}
inline float ditherToFloatExtended(double sample, std::uint32_t word) {
    const int exponent = singleExponent(static_cast<float>(sample));
    const double offset = static_cast<double>(word) - ditherCentre;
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
