#pragma once

// How a room's sound dies away, as the room atlas and the editor both show it.

#include <cstddef>
#include <vector>

namespace glimmerfold::plugin {

// -96 dBFS as a sample magnitude: below it the end of a response counts as silence.
inline constexpr double silenceLevel = 1.584893192461114e-05;

// The frames up to the last one at or above silenceLevel in either channel.
std::size_t audibleFrames(const double* left, const double* right, std::size_t frames);

// Schroeder's backward-integrated energy of a stereo response (both channels together), in
// dB below the total, one value per frame.
std::vector<double> energyDecayCurve(const double* left, const double* right, std::size_t frames);

// The first frame at which the curve reaches -60 dB, in seconds; negative if it never does.
double t60Seconds(const std::vector<double>& curve, double sampleRate);

}  // namespace glimmerfold::plugin
