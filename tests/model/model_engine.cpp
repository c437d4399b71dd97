#include "model_engine.h"

#include <cmath>
#include <stdexcept>

namespace glimmerfold::model {

namespace {

// Lane j of stage s (1..4): the left bank walks the grid's rows, the right bank its
// columns from the last one back.
int leftBuffer(int stage, int lane) { return 4 * (stage - 1) + lane; }
int rightBuffer(int stage, int lane) { return 4 * lane + (4 - stage); }

// A cell the network may touch; anything else means a position escaped its length.
double& cell(std::vector<double>& buffer, std::int32_t position, std::int32_t length) {
    if (position < 0 || position > length) throw std::logic_error("delay position outside its length");
    return buffer.at(static_cast<std::size_t>(position));
}

void advance(std::int32_t& position, std::int32_t length) {
    position = position + 1;
    if (position > length) position = 0;
}

void clearBanks(ModelState& state) {
    for (int k = 0; k < 16; ++k) {
        for (int n = 0; n < clearCount[k]; ++n) {
            state.delayL[k][n] = 0.0;
            state.delayR[k][n] = 0.0;
        }
        state.posL[k] = 1;
        state.posR[k] = 1;
    }
}

double mixOf(const std::array<double, 4>& taps) { return -(((taps[0] + taps[1]) + taps[2]) + taps[3]); }

// Write the stage's eight lanes, then advance their positions, then read the new
// taps: all writes before any advance, all advances before any read.
void runStage(ModelState& state, int stage, const std::array<double, 4>& valuesL,
              const std::array<double, 4>& valuesR) {
    for (int j = 0; j < 4; ++j) {
        const int kL = leftBuffer(stage, j);
        const int kR = rightBuffer(stage, j);
        cell(state.delayL[kL], state.posL[kL], state.length[kL]) = valuesL[j];
        cell(state.delayR[kR], state.posR[kR], state.length[kR]) = valuesR[j];
    }
    for (int j = 0; j < 4; ++j) {
        const int kL = leftBuffer(stage, j);
        const int kR = rightBuffer(stage, j);
        advance(state.posL[kL], state.length[kL]);
        advance(state.posR[kR], state.length[kR]);
    }
    for (int j = 0; j < 4; ++j) {
        const int kL = leftBuffer(stage, j);
        const int kR = rightBuffer(stage, j);
        state.tapL[j] = cell(state.delayL[kL], state.posL[kL], state.length[kL]);
        state.tapR[j] = cell(state.delayR[kR], state.posR[kR], state.length[kR]);
    }
    state.mixL = mixOf(state.tapL);
    state.mixR = mixOf(state.tapR);
}

// 2 x tap + mix of one bank's last stage, lane by lane.
std::array<double, 4> reflected(const std::array<double, 4>& taps, double mix) {
    std::array<double, 4> values{};
    for (int j = 0; j < 4; ++j) values[j] = 2.0 * taps[j] + mix;
    return values;
}

// A tick whose outputs are not finite would keep the network silent or
// non-finite until the next reset: clear it as a room change does, and the
// registers that a room change keeps as well.
void clearIfNotFinite(ModelState& state) {
    if (std::isfinite(state.histL0 + state.histR0)) return;
    clearBanks(state);
    state.feedbackL = {};
    state.feedbackR = {};
    state.histL0 = state.histL1 = state.histL2 = 0.0;
    state.histR0 = state.histR1 = state.histR2 = 0.0;
    state.inputSumL = 0.0;
    state.inputSumR = 0.0;
}

template <class Sample, class Finish>
void runBlock(ModelState& state, const Sample* in0, const Sample* in1, Sample* out0, Sample* out1,
              std::int32_t frames, double sampleRate, std::int32_t roomIndex, float reso, float depth,
              Finish finish) {
    // The settings depend on the arguments alone, so deriving them after the room
    // change gives the same values as deriving rateScale before it.
    applyRoom(state, roomIndex);
    const BlockSettings settings = blockSettings(sampleRate, reso, depth);
    if (frames <= 0) return;
    for (std::int32_t i = 0; i < frames; ++i) {
        double inL = static_cast<double>(in0[i]);
        double inR = static_cast<double>(in1[i]);
        inL = guardInput(inL, state.dither.wordL);
        inR = guardInput(inR, state.dither.wordR);
        state.inputSumL = inL * settings.cycleStep + state.inputSumL;
        state.inputSumR = inR * settings.cycleStep + state.inputSumR;
        state.cyclePhase = settings.cycleStep + state.cyclePhase;
        if (state.cyclePhase > 1.0) networkTick(state, settings);
        const Frame<double> net = interpolate(state, settings);
        const double outL = net.left * settings.wetGain + settings.dryGain * inL;
        const double outR = net.right * settings.wetGain + settings.dryGain * inR;
        const Frame<Sample> stored = finish(state.dither, outL, outR);
        out0[i] = stored.left;
        out1[i] = stored.right;
    }
}

}  // namespace

void reset(ModelState& state, const std::function<int()>& draw) {
    for (int k = 0; k < 16; ++k) {
        state.delayL[k].assign(static_cast<std::size_t>(capacity[k]), 0.0);
        state.delayR[k].assign(static_cast<std::size_t>(capacity[k]), 0.0);
        state.posL[k] = 1;
        state.posR[k] = 1;
    }
    state.feedbackL = {};
    state.tapL = {};
    state.mixL = 0.0;
    state.feedbackR = {};
    state.tapR = {};
    state.mixR = 0.0;
    state.histL0 = state.histR0 = 0.0;
    state.histL1 = state.histR1 = 0.0;
    state.histL2 = state.histR2 = 0.0;
    state.inputSumL = state.inputSumR = 0.0;
    state.cyclePhase = 1.0;
    state.length = rooms[0];
    state.selectedRoom = -1;
    seedDither(state.dither, draw);
}

void applyRoom(ModelState& state, std::int32_t roomIndex) {
    if (roomIndex == state.selectedRoom) return;
    clearBanks(state);
    state.length = roomRow(roomIndex);
    state.selectedRoom = roomIndex;
}

BlockSettings blockSettings(double sampleRate, float reso, float depth) {
    BlockSettings s{};
    s.rateScale = sampleRate * (1.0 / 44100.0);
    const double resoGap = 1.0 - static_cast<double>(reso);
    s.feedbackGain = (1.0 - resoGap * resoGap) * 0.04;
    // fmin and fmax return the other argument for a NaN, so the quotient stays in
    // 1 .. 10000 and the truncation is defined.
    s.cycleCount = static_cast<std::int32_t>(1.0 / std::fmin(std::fmax(1.0 / s.rateScale, 0.0001), 1.0));
    s.cycleStep = 1.0 / static_cast<double>(s.cycleCount);
    const double count = static_cast<double>(s.cycleCount);
    s.interpSpan = 1.0 - (count / (count + 1.0)) * s.cycleStep;
    const double depthGap = 1.0 - static_cast<double>(depth);
    s.wetGain = 1.0 - depthGap * depthGap;
    s.dryGain = 1.0 - s.wetGain;
    return s;
}

void networkTick(ModelState& state, const BlockSettings& settings) {
    state.cyclePhase = 0.0;

    std::array<double, 4> valuesL{};
    std::array<double, 4> valuesR{};
    for (int j = 0; j < 4; ++j) {
        valuesL[j] = settings.feedbackGain * state.feedbackL[j] + state.inputSumL;
        valuesR[j] = settings.feedbackGain * state.feedbackR[j] + state.inputSumR;
    }
    runStage(state, 1, valuesL, valuesR);
    for (int stage = 2; stage <= 4; ++stage)
        runStage(state, stage, reflected(state.tapL, state.mixL), reflected(state.tapR, state.mixR));

    // Each bank's last stage feeds the other bank's first stage at the next tick.
    state.feedbackL = reflected(state.tapR, state.mixR);
    state.feedbackR = reflected(state.tapL, state.mixL);

    state.histL2 = state.histL1;
    state.histL1 = state.histL0;
    state.histR2 = state.histR1;
    state.histR1 = state.histR0;
    state.histL0 = (((state.tapL[0] + state.tapL[1]) + state.tapL[2]) + state.tapL[3]) * 0.0625;
    state.histR0 = (((state.tapR[0] + state.tapR[1]) + state.tapR[2]) + state.tapR[3]) * 0.0625;

    state.inputSumL = 0.0;
    state.inputSumR = 0.0;
    clearIfNotFinite(state);
}

Frame<double> interpolate(const ModelState& state, const BlockSettings& settings) {
    const double x = settings.interpSpan * state.cyclePhase;
    const double y = 1.0 - x;
    const double l0 = state.histL0, l1 = state.histL1, l2 = state.histL2;
    const double r0 = state.histR0, r1 = state.histR1, r2 = state.histR2;
    const double netL = (((l1 * x + l2 * y) * y + l1) + (l1 * y + l0 * x) * x) * 0.25;
    const double netR = (((r1 * x + r2 * y) * y + r1) + (r1 * y + r0 * x) * x) * 0.25;
    return {netL, netR};
}

void processBlock(ModelState& state, const float* in0, const float* in1, float* out0, float* out1,
                  std::int32_t frames, double sampleRate, std::int32_t roomIndex, float reso, float depth,
                  FloatForm form) {
    if (form == FloatForm::finishFrameFloat) {
        runBlock(state, in0, in1, out0, out1, frames, sampleRate, roomIndex, reso, depth, finishFrameFloat);
    } else {
#if GLIMMERFOLD_MODEL_HAS_X87
        const ExtendedPrecisionScope extended;
        runBlock(state, in0, in1, out0, out1, frames, sampleRate, roomIndex, reso, depth,
                 finishFrameFloatExtended);
#else
        throw std::logic_error("the model's extended form needs the x87 unit");
#endif
    }
}

void processBlock(ModelState& state, const double* in0, const double* in1, double* out0, double* out1,
                  std::int32_t frames, double sampleRate, std::int32_t roomIndex, float reso, float depth) {
    runBlock(state, in0, in1, out0, out1, frames, sampleRate, roomIndex, reso, depth, finishFrameDouble);
}

}  // namespace glimmerfold::model
