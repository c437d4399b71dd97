#pragma once

#include "engine_state.h"

#include <cstdint>

namespace glimmerfold {

// Which output stage a float block ends in.
enum class FloatOutputStage { finishFrameFloat, finishFrameFloatExtended };

// What a block is run with, read once at its start.
struct BlockParameters {
    double sampleRate;
    std::int32_t roomIndex;
    float reso;
    float depth;
};

// One stereo block through the reverb. Outputs may alias inputs (in place).
// Reads nothing but its arguments; a parameter change shows at the next block.
void processBlock(EngineState& state, const float* in0, const float* in1, float* out0, float* out1, std::int32_t frames,
                  const BlockParameters& parameters, FloatOutputStage outputStage);

// The 64-bit form, ending in finishFrameDouble.
void processBlock(EngineState& state, const double* in0, const double* in1, double* out0, double* out1,
                  std::int32_t frames, const BlockParameters& parameters);

}  // namespace glimmerfold
