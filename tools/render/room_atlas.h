#pragma once

#include "engine_processor.h"
#include "stereo_signal.h"

#include <filesystem>

namespace glimmerfold::render {

// The engine's response to a unit impulse at frame 0 on the chosen inputs, less its
// response to silence (which differs only by the input guard's tiny values): the linear
// impulse response, direct sound included. Rendered with the 64-bit form, dither seed 1.
StereoSignal impulseResponse(const EngineSettings& settings, double sampleRate, long long frames, bool left,
                             bool right);

// For each of the 17 rooms at the default Reso and Depth and at Reso 1: the impulse response
// as a WAV file, and the figures (figures.csv), energy decay curves (envelopes.csv) and
// third-octave spectra (spectra.csv) of all of them. Creates the folder if need be.
void writeAtlas(const std::filesystem::path& folder, bool quiet);

}  // namespace glimmerfold::render
