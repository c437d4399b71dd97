#pragma once

#include "plugin/decay_curve.h"

namespace glimmerfold::render {

// -96 dBFS as a sample magnitude: where the default tail ends.
inline constexpr double tailThreshold = plugin::silenceLevel;

// Network ticks after which the remaining impulse response of every room, at Reso 1 and
// Depth 1 and summed in magnitude over both inputs, is below tailThreshold: no input within
// full scale can leave a louder tail. Measured; tail_length_test re-measures it.
inline constexpr long tailTicks = 28000;

// Samples per network tick at this rate, as the engine's rate reduction steps its phase.
int samplesPerTick(double sampleRate);

// Frames of silence to render after the input so that nothing above tailThreshold is cut.
long long defaultTailFrames(double sampleRate);

}  // namespace glimmerfold::render
