#include "tail_length.h"

#include <cmath>
#include <cstdint>

namespace glimmerfold::render {

int samplesPerTick(double sampleRate) {
    const double rate = static_cast<double>(static_cast<float>(sampleRate));
    const double rateScale = rate * (1.0 / 44100.0);
    const auto cycleCount = static_cast<std::int32_t>(1.0 / std::fmin(std::fmax(1.0 / rateScale, 0.0001), 1.0));
    const double cycleStep = 1.0 / cycleCount;
    int samples = 1;
    for (double phase = cycleStep; !(phase > 1.0); phase += cycleStep) ++samples;
    return samples;
}

long long defaultTailFrames(double sampleRate) {
    return static_cast<long long>(tailTicks) * samplesPerTick(sampleRate);
}

}  // namespace glimmerfold::render
