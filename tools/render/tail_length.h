#pragma once

#include "plugin/decay_curve.h"

namespace glimmerfold::render {

// -96 dBFS as a sample magnitude: where the default tail ends.
inline constexpr double tailThreshold = plugin::silenceLevel;

// Longer than the tail the plug-ins report for one impulse (plugin/tail.h): network ticks
// after which the remaining impulse response of every room, at Reso 1 and Depth 1 and summed
// in magnitude over both inputs, is below tailThreshold, so that no input within full scale
// can leave a louder tail. Measured; the TailLength test re-measures it.
inline constexpr long anyInputTailTicks = 28000;

// Frames of silence to render after the input so that nothing above tailThreshold is cut.
long long defaultTailFrames(double sampleRate);

}  // namespace glimmerfold::render
