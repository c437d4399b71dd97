#pragma once

#include "stereo_signal.h"

namespace glimmerfold::render {

// A few seconds of synthesized drum hits and a held chord, peaking at -6 dBFS: something
// to hear the reverb on without a file of one's own. The same samples on every run.
StereoSignal makeDemoSignal(double sampleRate);

}  // namespace glimmerfold::render
