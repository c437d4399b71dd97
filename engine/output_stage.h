#pragma once

#include "dither.h"
#include "extended_precision.h"
#include "float_environment.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Every NaN is stored as the one quiet NaN: which NaN an operation yields (0 x inf gives
// 0xFFC00000 on x86 and 0x7FC00000 on arm64) and which payload it passes on differ between
// processors, and the stored bits must not.
inline float quietNaNIfNaN(float sample) {
    return std::isnan(sample) ? std::bit_cast<float>(std::uint32_t{0x7FC00000u}) : sample;
}
inline double quietNaNIfNaN(double sample) {
    return std::isnan(sample) ? std::bit_cast<double>(std::uint64_t{0x7FF8000000000000u}) : sample;
}

namespace detail {
// A NaN sample gives a NaN sum and nothing else does (the dither term is finite), so the
// forms below need the check only on their ways that a NaN takes.
inline float ditherToFloat(double sample, std::uint32_t word) {
    const int exponent = singleExponent(static_cast<float>(sample));
    const double offset = (static_cast<double>(word) - ditherCentre) * ditherScale;
    return quietNaNIfNaN(static_cast<float>(sample + powerOfTwo(exponent + exponentOffset) * offset));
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
    return quietNaNIfNaN(static_cast<float>(extendedDitherSum(sample, offset, exponent + exponentOffset)));
}

#if defined(__SSE2__)
// Both channels at once in the two lanes of SSE2 registers: the same operations in the same
// order as ditherToFloat and ditherToFloatExtended, so the same bits. Only samples whose
// single-precision rounding is normal in both channels take this way (never a NaN).
struct DitherPair {
    __m128d sample;
    __m128d scale;   // 2^(e + exponentOffset) per lane
    __m128d offset;  // word - ditherCentre per lane, exact
};

inline bool pairFor(double outL, double outR, const DitherState& words, DitherPair& pair) {
    pair.sample = _mm_set_pd(outR, outL);
    const __m128i bits = _mm_castps_si128(_mm_cvtpd_ps(pair.sample));
    const __m128i field = _mm_and_si128(_mm_srli_epi32(bits, 23), _mm_set1_epi32(0xFF));
    const __m128i normal = _mm_and_si128(_mm_cmpgt_epi32(field, _mm_setzero_si128()),
                                         _mm_cmplt_epi32(field, _mm_set1_epi32(0xFF)));
    if ((_mm_movemask_epi8(normal) & 0xFF) != 0xFF) return false;
    // e = field - 126, and 2^(e + 62) has the exponent field e + 62 + 1023.
    const __m128i field64 = _mm_unpacklo_epi32(field, _mm_setzero_si128());
    const __m128i biased = _mm_add_epi64(field64, _mm_set1_epi64x(exponentOffset + 1023 - 126));
    pair.scale = _mm_castsi128_pd(_mm_slli_epi64(biased, 52));
    // The word with its top bit flipped is word - 2^31 as a signed integer; one more gives
    // word - ditherCentre. Integers this small convert and add exactly.
    // Both words in one load, where they lie side by side (in a loop's array of words ahead).
    static_assert(sizeof(DitherState) == 8 && offsetof(DitherState, wordR) == 4);
    const __m128i centred = _mm_xor_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&words)),
                                          _mm_set1_epi32(static_cast<int>(0x80000000u)));
    pair.offset = _mm_add_pd(_mm_cvtepi32_pd(centred), _mm_set1_pd(1.0));
    return true;
}

inline StereoFrame<float> floatsOf(__m128 lanes) {
    return {_mm_cvtss_f32(lanes), _mm_cvtss_f32(_mm_shuffle_ps(lanes, lanes, 1))};
}
#endif
}  // namespace detail

// Each output form is the frame's advance of the words followed by its dither, which the
// ditherFrame functions do alone, given the words after the advance: so a loop may run the
// words ahead for several frames first.

// 32-bit output: dither formed in double precision, the words advanced with the separation step.
inline StereoFrame<float> ditherFrameFloat(const DitherState& advanced, double outL, double outR) {
#if defined(__SSE2__)
    detail::DitherPair pair;
    if (detail::pairFor(outL, outR, advanced, pair)) [[likely]] {
        const __m128d term = _mm_mul_pd(pair.scale, _mm_mul_pd(pair.offset, _mm_set1_pd(ditherScale)));
        return detail::floatsOf(_mm_cvtpd_ps(_mm_add_pd(pair.sample, term)));
    }
#endif
    return {detail::ditherToFloat(outL, advanced.wordL), detail::ditherToFloat(outR, advanced.wordR)};
}

inline StereoFrame<float> finishFrameFloat(DitherState& dither, double outL, double outR) {
    advanceWords(dither, true);
    return ditherFrameFloat(dither, outL, outR);
}

// 64-bit output: undithered, but the words advance all the same.
inline StereoFrame<double> ditherFrameDouble(double outL, double outR) {
    // One test for both channels, in the lanes the mix already sits in; elsewhere the sum,
    // a NaN where either sample is one (or where they are opposite infinities).
#if defined(__SSE2__)
    const __m128d pair = _mm_set_pd(outR, outL);
    if (_mm_movemask_pd(_mm_cmpunord_pd(pair, pair)) == 0) [[likely]]
        return {outL, outR};
#else
    if (!std::isnan(outL + outR)) [[likely]]
        return {outL, outR};
#endif
    return {quietNaNIfNaN(outL), quietNaNIfNaN(outR)};
}

inline StereoFrame<double> finishFrameDouble(DitherState& dither, double outL, double outR) {
    advanceWords(dither, true);
    return ditherFrameDouble(outL, outR);
}

// 32-bit output with the dither formed at extended precision, no separation step.
inline StereoFrame<float> ditherFrameFloatExtended(const DitherState& advanced, double outL, double outR) {
#if defined(__SSE2__)
    detail::DitherPair pair;
    if (detail::pairFor(outL, outR, advanced, pair)) [[likely]] {
        const __m128d scaled = _mm_mul_pd(pair.offset, _mm_set1_pd(detail::ditherScaleExtendedNearest));
        const __m128d nearly = _mm_add_pd(pair.sample, _mm_mul_pd(scaled, pair.scale));
        // As in ditherToFloatExtended: both lanes must round alike within 2^-48 of the sum.
        const __m128 above = _mm_cvtpd_ps(_mm_mul_pd(nearly, _mm_set1_pd(1.0 + 0x1p-48)));
        const __m128 below = _mm_cvtpd_ps(_mm_mul_pd(nearly, _mm_set1_pd(1.0 - 0x1p-48)));
        if ((_mm_movemask_ps(_mm_cmpeq_ps(above, below)) & 3) == 3) [[likely]]
            return detail::floatsOf(_mm_cvtpd_ps(nearly));
    }
#endif
    return {detail::ditherToFloatExtended(outL, advanced.wordL),
            detail::ditherToFloatExtended(outR, advanced.wordR)};
}

inline StereoFrame<float> finishFrameFloatExtended(DitherState& dither, double outL, double outR) {
    advanceWords(dither, false);
    return ditherFrameFloatExtended(dither, outL, outR);
}

}  // namespace glimmerfold
