#pragma once

#include "stereo_signal.h"

#include "plugin/band_levels.h"

#include <vector>

namespace glimmerfold::render {

// What the atlas tells about one room, measured on the reverb's wet response to an impulse
// (both channels together, the direct sound left out).
struct ImpulseFigures {
    double firstArrivalMs;    // first sample at or above -100 dBFS
    double decayDbPerSecond;  // slope of the energy decay curve, fitted between -5 and -35 dB
    double t60Seconds;        // where the energy decay curve reaches -60 dB
    double centroidHz;        // power-weighted mean frequency of the response
    double peakDbfs;          // loudest sample
};

inline constexpr double firstArrivalLevel = 1e-5;  // -100 dBFS

ImpulseFigures measureImpulse(const StereoSignal& wet);

// Schroeder's backward-integrated energy, in dB below the total, one value per sample.
std::vector<double> energyDecayCurve(const StereoSignal& wet);

using plugin::BandLevel;

// Energy in third-octave bands from 25 Hz up to the band below Nyquist.
std::vector<BandLevel> thirdOctaveSpectrum(const StereoSignal& wet);

}  // namespace glimmerfold::render
