#include "model_dither.h"

#include <cfloat>
#include <cmath>
#include <limits>

namespace glimmerfold::model {

#if GLIMMERFOLD_MODEL_HAS_X87
static_assert(LDBL_MANT_DIG == 64, "the extended output form needs the x87 80-bit format");

long double ditherScaleExtended() {
    // Biased exponent 0x3F89 with the explicit leading bit inside the significand.
    const long double significand = static_cast<long double>(0xE9F1B252F0FEE9E2ull);
    return std::ldexp(significand, 0x3F89 - 16383 - 63);
}
#endif

void seedDither(Words& words, const std::function<int()>& draw) {
    for (std::uint32_t* word : {&words.wordL, &words.wordR}) {
        do {
            const std::uint32_t r = static_cast<std::uint32_t>(draw());
            *word = 0u - r;
        } while (*word < 16386u);
    }
}

double guardInput(double sample, std::uint32_t word) {
    if (std::fabs(sample) < guardThreshold) return static_cast<double>(word) * guardScale;
    return sample;
}

void stepWord(std::uint32_t& word) {
    word = word ^ (word << 13);
    word = word ^ (word >> 17);
    word = word ^ (word << 5);
}

std::uint32_t unstepWord(std::uint32_t word) {
    // Each xorshift is undone by repeating it on the partial result until every bit is settled.
    std::uint32_t x = word;
    for (int i = 0; i < 7; ++i) x = word ^ (x << 5);
    word = x;
    for (int i = 0; i < 2; ++i) x = word ^ (x >> 17);
    word = x;
    for (int i = 0; i < 3; ++i) x = word ^ (x << 13);
    return x;
}

void advanceWords(Words& words, bool separate) {
    stepWord(words.wordL);
    stepWord(words.wordR);
    if (!separate) return;
    const std::uint32_t a = words.wordL - words.wordR;
    const std::uint32_t b = words.wordR - words.wordL;
    if (a < 0x40000000u || b < 0x40000000u) stepWord(words.wordR);
}

namespace {

// frexp's exponent of the single-precision rounding. frexp leaves it open for
// infinities and NaN; any value that keeps the dither term finite gives the same
// stored sample there, so 0 is taken.
int singleExponent(double sample) {
    const float rounded = static_cast<float>(sample);
    int exponent = 0;
    std::frexp(rounded, &exponent);
    if (!std::isfinite(rounded)) exponent = 0;
    return exponent;
}

float ditherFloat(double sample, std::uint32_t word) {
    const int e = singleExponent(sample);
    const double d = (static_cast<double>(word) - ditherCentre) * ditherScale;
    const double result = sample + std::ldexp(1.0, e + 62) * d;
    return static_cast<float>(result);
}

#if GLIMMERFOLD_MODEL_HAS_X87
float ditherFloatExtended(double sample, std::uint32_t word) {
    const int e = singleExponent(sample);
    const double d = static_cast<double>(word) - ditherCentre;
    const long double p = static_cast<long double>(d) * ditherScaleExtended();
    const long double q = p * std::ldexp(1.0L, e + 62);
    const long double s = static_cast<long double>(sample) + q;
    // Two separate roundings, first to double and then to single precision.
    const volatile double asDouble = static_cast<double>(s);
    return static_cast<float>(asDouble);
}
#endif

// Whatever NaN the arithmetic or the host brought, the stored one is the default quiet NaN,
// positive and without payload.
template <class Sample>
Sample storedValue(Sample value) {
    if (std::isnan(value)) return std::numeric_limits<Sample>::quiet_NaN();
    return value;
}

}  // namespace

Frame<float> finishFrameFloat(Words& words, double outL, double outR) {
    advanceWords(words, true);
    const float left = ditherFloat(outL, words.wordL);
    const float right = ditherFloat(outR, words.wordR);
    return {storedValue(left), storedValue(right)};
}

Frame<double> finishFrameDouble(Words& words, double outL, double outR) {
    advanceWords(words, true);
    return {storedValue(outL), storedValue(outR)};
}

#if GLIMMERFOLD_MODEL_HAS_X87
Frame<float> finishFrameFloatExtended(Words& words, double outL, double outR) {
    advanceWords(words, false);
    const float left = ditherFloatExtended(outL, words.wordL);
    const float right = ditherFloatExtended(outR, words.wordR);
    return {storedValue(left), storedValue(right)};
}

ExtendedPrecisionScope::ExtendedPrecisionScope() {
    std::uint16_t control = 0;
    asm volatile("fnstcw %0" : "=m"(control) : : "memory");
    saved_ = control;
    // Precision control (bits 8-9) to 64-bit, rounding control (bits 10-11) to nearest.
    control = static_cast<std::uint16_t>((control & ~0x0F00u) | 0x0300u);
    asm volatile("fldcw %0" : : "m"(control) : "memory");
}

ExtendedPrecisionScope::~ExtendedPrecisionScope() {
    asm volatile("fldcw %0" : : "m"(saved_) : "memory");
}

#endif

}  // namespace glimmerfold::model
