#pragma once

// A plain reference model of the reverb engine: one record of state and the
// block processing written step by step, for clarity rather than speed. The
// tests hold the shipped engine to it bit for bit.

#include "model_dither.h"
#include "model_rooms.h"

#include <array>
#include <cstdint>
#include <vector>

namespace glimmerfold::model {

struct ModelState {
    std::array<std::vector<double>, 16> delayL;  // buffer k holds capacity[k] cells
    std::array<std::vector<double>, 16> delayR;
    std::array<std::int32_t, 16> posL{};
    std::array<std::int32_t, 16> posR{};
    std::array<double, 4> feedbackL{};
    std::array<double, 4> tapL{};
    double mixL = 0;
    std::array<double, 4> feedbackR{};
    std::array<double, 4> tapR{};
    double mixR = 0;
    double histL0 = 0, histR0 = 0;
    double histL1 = 0, histR1 = 0;
    double histL2 = 0, histR2 = 0;
    double inputSumL = 0, inputSumR = 0;
    double cyclePhase = 1.0;
    Lengths length{};
    std::int32_t selectedRoom = -1;
    Words dither;
};

// Fresh state, with the words drawn from draw (the C library's rand by default).
void reset(ModelState& state, const std::function<int()>& draw = [] { return std::rand(); });
void applyRoom(ModelState& state, std::int32_t roomIndex);

// The values a block derives once from its arguments.
struct BlockSettings {
    double rateScale;
    double feedbackGain;
    std::int32_t cycleCount;
    double cycleStep;
    double interpSpan;
    double wetGain;
    double dryGain;
};
BlockSettings blockSettings(double sampleRate, float reso, float depth);

// One run of the four stages of both banks, the cross feedback and the history.
void networkTick(ModelState& state, const BlockSettings& settings);

// The network outputs between the three newest results, at the current phase.
Frame<double> interpolate(const ModelState& state, const BlockSettings& settings);

enum class FloatForm { finishFrameFloat, finishFrameFloatExtended };

void processBlock(ModelState& state, const float* in0, const float* in1, float* out0, float* out1,
                  std::int32_t frames, double sampleRate, std::int32_t roomIndex, float reso, float depth,
                  FloatForm form);
void processBlock(ModelState& state, const double* in0, const double* in1, double* out0, double* out1,
                  std::int32_t frames, double sampleRate, std::int32_t roomIndex, float reso, float depth);

}  // namespace glimmerfold::model
