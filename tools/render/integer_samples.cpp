#include "integer_samples.h"

#include <algorithm>
#include <cmath>

#include <sndfile.h>

namespace glimmerfold::render {

namespace {
constexpr int ditherBitsAtMost = 16;
constexpr double wordScale = 1.0 / 4294967296.0;  // 2^-32: a word as a fraction of one step
}  // namespace

IntegerSamples::IntegerSamples(int bits, std::optional<std::uint32_t> ditherSeed)
    : shift_(32 - bits),
      scale_(std::ldexp(1.0, bits - 1)),
      lowest_(-std::ldexp(1.0, bits - 1)),
      highest_(std::ldexp(1.0, bits - 1) - 1.0),
      dither_(ditherSeed.has_value() && bits <= ditherBitsAtMost),
      words_(ditherSeed.value_or(0)) {}

std::int32_t IntegerSamples::convert(double sample) {
    // Not a number (a faulty plug-in's) has no nearest step: silence.
    double steps = std::isnan(sample) ? 0.0 : sample * scale_;
    if (dither_) {
        // The difference of two uniform values: triangular over (-1, 1) steps.
        const double first = static_cast<double>(words_()) * wordScale;
        const double second = static_cast<double>(words_()) * wordScale;
        steps += first - second;
    }
    // Ties to even (the default rounding mode): no bias either way.
    const double rounded = std::clamp(std::nearbyint(steps), lowest_, highest_);
    return static_cast<std::int32_t>(static_cast<std::int64_t>(rounded) * (std::int64_t{1} << shift_));
}

int IntegerSamples::bitsOf(int sampleType) {
    switch (sampleType) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8: return 8;
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_ALAC_16: return 16;
    case SF_FORMAT_ALAC_20: return 20;
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_ALAC_24: return 24;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_ALAC_32: return 32;
    default: return 0;
    }
}

}  // namespace glimmerfold::render
