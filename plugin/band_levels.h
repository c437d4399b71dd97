#pragma once

// How a room's energy spreads over frequency, as the room atlas and the editor both show it.

#include <vector>

namespace glimmerfold::plugin {

struct BandLevel {
    double centreHz;
    double levelDb;  // relative to the loudest band
};

// The energy of a power spectrum (bins binHz apart from 0 Hz) in third-octave bands from
// 25 Hz up to the band below half the sample rate.
std::vector<BandLevel> thirdOctaveBands(const std::vector<double>& power, double binHz, double sampleRate);

}  // namespace glimmerfold::plugin
