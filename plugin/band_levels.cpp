/*
 * Sums a power spectrum into third-octave bands, then turns the sums into decibels below the
 * loudest.
 */
#include "band_levels.h"

#include <algorithm>
#include <cmath>

namespace glimmerfold::plugin {

std::vector<BandLevel> thirdOctaveBands(const std::vector<double>& power, double binHz, double sampleRate) {
    std::vector<BandLevel> bands;
    std::vector<double> energies;
    // Half a band's width as a ratio, about 1.122: the 25 Hz band runs from about 22.3 to 28.1 Hz.
    const double edge = std::pow(2.0, 1.0 / 6.0);
    for (int band = 0;; ++band) {
        const double centre = 25.0 * std::pow(2.0, band / 3.0);
        if (centre * edge > sampleRate / 2.0) break;
        double energy = 0.0;
        for (std::size_t k = 0; k < power.size(); ++k) {
            const double f = static_cast<double>(k) * binHz;
            // The upper edge is left out because the next band starts there.
            if (f >= centre / edge && f < centre * edge) energy += power[k];
        }
        bands.push_back({centre, 0.0});
        energies.push_back(energy);
    }
    const double loudest = energies.empty() ? 0.0 : *std::max_element(energies.begin(), energies.end());
    // A band without energy gets -200 dB, since the logarithm of zero is not finite.
    for (std::size_t b = 0; b < bands.size(); ++b)
        bands[b].levelDb = loudest > 0.0 && energies[b] > 0.0 ? 10.0 * std::log10(energies[b] / loudest) : -200.0;
    return bands;
}

}  // namespace glimmerfold::plugin
