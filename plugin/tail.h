#pragma once

#include <cstdint>

namespace glimmerfold::plugin {

// The tail every format reports to its host. Network ticks after a full-scale impulse until
// the response stays below -120 dBFS, for the longest-ringing room at "Reso" 1 and full
// "Depth". The engine rings for 19,350 to 19,608 ticks at the rates with one tick every two
// samples, depending on the dither words (rooms 11 and 15), and for fewer at higher rates,
// which weight the impulse down; this figure leaves a margin above all of them.
inline constexpr std::int32_t impulseTailTicks = 20000;

// The tail in samples and in seconds at this rate.
std::int64_t tailSamples(double sampleRate);
double tailSeconds(double sampleRate);

}  // namespace glimmerfold::plugin
