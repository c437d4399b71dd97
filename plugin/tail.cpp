#include "tail.h"

#include "engine/room_index.h"

#include <cmath>

namespace glimmerfold::plugin {

std::int32_t samplesPerTick(double sampleRate) {
    // The engine's tick cycle: the phase grows by 1 / cycleCount per sample and ticks past 1.0.
    const double rateScale = sampleRate * (1.0 / 44100.0);
    const std::int32_t cycleCount = truncateToInt32(1.0 / std::fmin(std::fmax(1.0 / rateScale, 0.0001), 1.0));
    const double cycleStep = 1.0 / cycleCount;
    double phase = 0.0;
    std::int32_t samples = 0;
    do {
        phase = cycleStep + phase;
        ++samples;
    } while (!(phase > 1.0));
    return samples;
}

std::int64_t tailSamples(double sampleRate) { return std::int64_t{tailTicks} * samplesPerTick(sampleRate); }

double tailSeconds(double sampleRate) { return (1.0 / sampleRate) * (double(tailTicks) * samplesPerTick(sampleRate)); }

}  // namespace glimmerfold::plugin
