#pragma once

#include "stereo_processor.h"

#include "engine/engine_state.h"

#include <memory>

namespace glimmerfold::render {

// The three parameters as the VST 2 plug-in holds them, with its defaults.
struct EngineSettings {
    float select = 0.0f;
    float reso = 0.5f;
    float depth = 0.5f;
};

// The built-in engine driven exactly as the VST 2 shell drives it: the room index from
// Select, the host's sample rate as a 32-bit float, the float callback's dithered output or
// the double callback's. Seeds its dither words from std::rand() once, like a new instance.
class EngineProcessor : public StereoProcessor {
public:
    EngineProcessor(const EngineSettings& settings, double sampleRate);

    void process(const float* const inputs[2], float* const outputs[2], int frames) override;
    void process(const double* const inputs[2], double* const outputs[2], int frames) override;

private:
    std::unique_ptr<EngineState> state_;  // large: kept off the stack
    EngineSettings settings_;
    double sampleRate_;
};

}  // namespace glimmerfold::render
