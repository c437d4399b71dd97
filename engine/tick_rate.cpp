/*
 * Derives the tick length from the sample rate by clamped division, then by stepping the phase.
 */
#include "tick_rate.h"

#include <cmath>

namespace glimmerfold {

std::int32_t cycleCountAt(double sampleRate) {
    const double rateScale = sampleRate * (1.0 / 44100.0);
    return static_cast<std::int32_t>(1.0 / std::fmin(std::fmax(1.0 / rateScale, 0.0001), 1.0));
}

std::int32_t samplesPerTick(double sampleRate) {
    const double cycleStep = 1.0 / cycleCountAt(sampleRate);
    double phase = 0.0;
    std::int32_t samples = 0;
    // At 96 kHz the count is 2: phases 0.5, 1.0, 1.5 give 3 samples.
    do {
        phase = cycleStep + phase;
        ++samples;
    } while (!(phase > 1.0));
    return samples;
}

}  // namespace glimmerfold
