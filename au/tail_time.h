#pragma once

#include <cstdint>

namespace glimmerfold::au {

// Network ticks after a full-scale impulse until the response stays below -120 dBFS, for
// the longest-ringing room at "Reso" 1 and full "Depth", at the rates with one tick every
// two samples; higher rates weight the impulse down, so it bounds their tails too.
inline constexpr std::int32_t tailTicks = 19500;

// How many samples one network tick spans at this rate, as the engine's tick phase counts them.
std::int32_t samplesPerTick(double sampleRate);

}  // namespace glimmerfold::au
