/*
 * Measures how a stereo response fades: cuts the silent tail, builds the backward energy curve and
 * reads the -60 dB time off it.
 */
#include "decay_curve.h"

#include <cmath>
#include <limits>

namespace glimmerfold::plugin {

std::size_t audibleFrames(const double* left, const double* right, std::size_t frames) {
    while (frames > 0 && std::fabs(left[frames - 1]) < silenceLevel && std::fabs(right[frames - 1]) < silenceLevel)
        --frames;
    return frames;
}

std::vector<double> energyDecayCurve(const double* left, const double* right, std::size_t frames) {
    std::vector<double> remaining(frames, 0.0);
    double sum = 0.0;
    // Running from the last frame leaves the total in sum: frame energies 4, 1, 1 become 6, 2, 1,
    // hence 0, -4.8 and -7.8 dB.
    for (std::size_t i = frames; i-- > 0;) remaining[i] = sum += left[i] * left[i] + right[i] * right[i];
    for (double& value : remaining)
        value = sum > 0.0 ? 10.0 * std::log10(value / sum) : -std::numeric_limits<double>::infinity();
    return remaining;
}

// A silent response is minus infinity throughout and gives 0 seconds; an empty curve gives -1.
double t60Seconds(const std::vector<double>& curve, double sampleRate) {
    for (std::size_t i = 0; i < curve.size(); ++i)
        if (curve[i] <= -60.0) return static_cast<double>(i) / sampleRate;
    return -1.0;
}

}  // namespace glimmerfold::plugin
