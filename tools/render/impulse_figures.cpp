/*
 * Measures a stereo impulse response: arrival, peak, decay and spectral centre, plus its decay
 * curve and third-octave bands. measureImpulse reads the samples, then the decay curve, then the
 * power spectrum, and a figure that can't be found stays NaN.
 */
#include "impulse_figures.h"

#include "fourier_power.h"

#include "plugin/band_levels.h"
#include "plugin/decay_curve.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace glimmerfold::render {

std::vector<double> energyDecayCurve(const StereoSignal& wet) {
    return plugin::energyDecayCurve(wet.left.data(), wet.right.data(), wet.left.size());
}

std::vector<BandLevel> thirdOctaveSpectrum(const StereoSignal& wet) {
    const double binHz = wet.sampleRate / static_cast<double>(wet.left.size());
    return plugin::thirdOctaveBands(stereoPowerSpectrum(wet.left, wet.right), binHz, wet.sampleRate);
}

ImpulseFigures measureImpulse(const StereoSignal& wet) {
    const std::size_t n = wet.left.size();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    ImpulseFigures figures{nan, nan, nan, nan, nan};

    double peak = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double loudest = std::max(std::fabs(wet.left[i]), std::fabs(wet.right[i]));
        // The NaN start value doubles as a not-yet-found mark, so only the first crossing is
        // stored.
        if (loudest >= firstArrivalLevel && std::isnan(figures.firstArrivalMs))
            figures.firstArrivalMs = 1000.0 * static_cast<double>(i) / wet.sampleRate;
        peak = std::max(peak, loudest);
    }
    // A silent response gives minus infinity here, not NaN.
    figures.peakDbfs = 20.0 * std::log10(peak);

    const std::vector<double> decay = energyDecayCurve(wet);
    // Least-squares line through the curve between -5 and -35 dB.
    double count = 0, sumT = 0, sumD = 0, sumTT = 0, sumTD = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (decay[i] > -5.0 || decay[i] < -35.0) continue;
        const double t = static_cast<double>(i) / wet.sampleRate;
        count += 1;
        sumT += t;
        sumD += decay[i];
        sumTT += t * t;
        sumTD += t * decay[i];
    }
    const double t60 = plugin::t60Seconds(decay, wet.sampleRate);
    // A negative result leaves the figure NaN.
    if (t60 >= 0.0) figures.t60Seconds = t60;
    // The slope is negated so that a decay reads as positive: -5 dB at 0 s and -35 dB at 1 s give
    // 30. A single point would make the divisor zero.
    if (count >= 2) figures.decayDbPerSecond = -(count * sumTD - sumT * sumD) / (count * sumTT - sumT * sumT);

    const std::vector<double> power = stereoPowerSpectrum(wet.left, wet.right);
    const double binHz = wet.sampleRate / static_cast<double>(wet.left.size());
    double weighted = 0.0, total = 0.0;
    for (std::size_t k = 0; k < power.size(); ++k) {
        weighted += static_cast<double>(k) * binHz * power[k];
        total += power[k];
    }
    // A spectrum without power has no mean frequency, and the test avoids 0 / 0.
    if (total > 0.0) figures.centroidHz = weighted / total;
    return figures;
}

}  // namespace glimmerfold::render
