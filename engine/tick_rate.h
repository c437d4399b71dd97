#pragma once

#include <cstdint>

namespace glimmerfold {

// The network runs once every cycleCount + 1 samples (or cycleCount, where the sum of the
// steps overshoots 1): a rate reduction that keeps the room size fixed in seconds. The tick
// phase grows by 1 / cycleCount per sample. From 1 (44.1 kHz and below) to 10000.
std::int32_t cycleCountAt(double sampleRate);

// How many samples one network tick spans at this rate, as the tick phase counts them.
std::int32_t samplesPerTick(double sampleRate);

}  // namespace glimmerfold
