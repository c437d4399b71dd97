#include "process_block.h"

#include "float_environment.h"
#include "output_stage.h"

#include <cmath>

namespace glimmerfold {

namespace {

struct BlockSetup {
    double feedbackGain;
    double cycleStep;
    double interpSpan;
    double wetGain;
    double dryGain;
};

BlockSetup setUpBlock(EngineState& state, double sampleRate, std::int32_t roomIndex, float reso, float depth) {
    const double rateScale = sampleRate * (1.0 / 44100.0);
    applyRoom(state, roomIndex);

    BlockSetup setup{};
    const double resoD = reso;
    const double depthD = depth;
    setup.feedbackGain = (1.0 - (1.0 - resoD) * (1.0 - resoD)) * 0.04;
    // The network runs once every cycleCount + 1 samples (or cycleCount, where the sum of
    // the steps overshoots 1): a rate reduction that keeps the room size fixed in seconds.
    const auto cycleCount = static_cast<std::int32_t>(1.0 / std::fmin(std::fmax(1.0 / rateScale, 0.0001), 1.0));
    setup.cycleStep = 1.0 / cycleCount;
    setup.interpSpan = 1.0 - (static_cast<double>(cycleCount) / static_cast<double>(cycleCount + 1)) * setup.cycleStep;
    setup.wetGain = 1.0 - (1.0 - depthD) * (1.0 - depthD);
    setup.dryGain = 1.0 - setup.wetGain;
    return setup;
}

// Write at the position, advance it (back to 0 past the length), read at the new position:
// a buffer of length L returns a value L ticks after it was written.
inline double stepBuffer(double* buffer, std::int32_t& position, std::int32_t length, double value) {
    buffer[position] = value;
    if (++position > length) position = 0;
    return buffer[position];
}

// Lane j of stage s: the left bank walks the 4 x 4 grid by rows, the right bank by columns
// from the last one, so each bank's four stages meet all sixteen lengths in another order.
constexpr int leftLane(int stage, int lane) { return 4 * stage + lane; }
constexpr int rightLane(int stage, int lane) { return 4 * lane + (3 - stage); }

inline double sumOfFour(const std::array<double, 4>& v) { return ((v[0] + v[1]) + v[2]) + v[3]; }

// A value that is not finite would otherwise circulate for good: start the network afresh.
void recoverFromNonFinite(EngineState& state) {
    clearDelayBanks(state);
    state.feedbackL = {};
    state.feedbackR = {};
    state.histL0 = state.histR0 = 0.0;
    state.histL1 = state.histR1 = 0.0;
    state.histL2 = state.histR2 = 0.0;
    state.inputSumL = state.inputSumR = 0.0;
}

// Four stages of four delay lanes per bank; each stage mixes its lanes by twice a four-point
// Householder reflection (2 t[j] - sum t) into the next stage, and each bank's last stage
// feeds the other bank's first stage at the next tick, scaled by the feedback gain.
void networkTick(EngineState& state, double feedbackGain) {
    state.cyclePhase = 0.0;
    std::array<double, 4> intoL{};
    std::array<double, 4> intoR{};
    for (int j = 0; j < 4; ++j) {
        intoL[j] = feedbackGain * state.feedbackL[j] + state.inputSumL;
        intoR[j] = feedbackGain * state.feedbackR[j] + state.inputSumR;
    }
    for (int stage = 0; stage < 4; ++stage) {
        if (stage > 0) {
            for (int j = 0; j < 4; ++j) {
                intoL[j] = 2.0 * state.tapL[j] + state.mixL;
                intoR[j] = 2.0 * state.tapR[j] + state.mixR;
            }
        }
        for (int j = 0; j < 4; ++j) {
            const int kL = leftLane(stage, j);
            const int kR = rightLane(stage, j);
            state.tapL[j] = stepBuffer(bufferStart(state.delayL, kL), state.posL[kL], state.length[kL], intoL[j]);
            state.tapR[j] = stepBuffer(bufferStart(state.delayR, kR), state.posR[kR], state.length[kR], intoR[j]);
        }
        state.mixL = -sumOfFour(state.tapL);
        state.mixR = -sumOfFour(state.tapR);
    }
    for (int j = 0; j < 4; ++j) {
        state.feedbackL[j] = 2.0 * state.tapR[j] + state.mixR;
        state.feedbackR[j] = 2.0 * state.tapL[j] + state.mixL;
    }
    state.histL2 = state.histL1;
    state.histL1 = state.histL0;
    state.histR2 = state.histR1;
    state.histR1 = state.histR0;
    state.histL0 = sumOfFour(state.tapL) * 0.0625;
    state.histR0 = sumOfFour(state.tapR) * 0.0625;
    state.inputSumL = 0.0;
    state.inputSumR = 0.0;
    if (!std::isfinite(state.histL0 + state.histR0)) recoverFromNonFinite(state);
}

// Half a quadratic Bezier through the three newest network outputs.
inline double interpolate(double newest, double previous, double oldest, double x, double y) {
    return (((previous * x + oldest * y) * y + previous) + (previous * y + newest * x) * x) * 0.25;
}

template <class Sample, class FinishFrame>
void runBlock(EngineState& state, const Sample* in0, const Sample* in1, Sample* out0, Sample* out1,
              std::int32_t frames, double sampleRate, std::int32_t roomIndex, float reso, float depth,
              FinishFrame finishFrame) {
    const BlockSetup setup = setUpBlock(state, sampleRate, roomIndex, reso, depth);
    for (std::int32_t i = 0; i < frames; ++i) {
        // Both inputs are read before either output is written, so outputs may alias inputs.
        const double inL = guardInput(static_cast<double>(in0[i]), state.dither.wordL);
        const double inR = guardInput(static_cast<double>(in1[i]), state.dither.wordR);
        state.inputSumL = inL * setup.cycleStep + state.inputSumL;
        state.inputSumR = inR * setup.cycleStep + state.inputSumR;
        state.cyclePhase = setup.cycleStep + state.cyclePhase;
        if (state.cyclePhase > 1.0) networkTick(state, setup.feedbackGain);

        const double x = setup.interpSpan * state.cyclePhase;
        const double y = 1.0 - x;
        const double netL = interpolate(state.histL0, state.histL1, state.histL2, x, y);
        const double netR = interpolate(state.histR0, state.histR1, state.histR2, x, y);
        const double outL = netL * setup.wetGain + setup.dryGain * inL;
        const double outR = netR * setup.wetGain + setup.dryGain * inR;

        const StereoFrame<Sample> stored = finishFrame(state.dither, outL, outR);
        out0[i] = stored.left;
        out1[i] = stored.right;
    }
}

}  // namespace

void processBlock(EngineState& state, const float* in0, const float* in1, float* out0, float* out1,
                  std::int32_t frames, double sampleRate, std::int32_t roomIndex, float reso, float depth,
                  FloatOutputStage outputStage) {
    if (outputStage == FloatOutputStage::finishFrameFloatExtended)
        runBlock(state, in0, in1, out0, out1, frames, sampleRate, roomIndex, reso, depth, finishFrameFloatExtended);
    else
        runBlock(state, in0, in1, out0, out1, frames, sampleRate, roomIndex, reso, depth, finishFrameFloat);
}

void processBlock(EngineState& state, const double* in0, const double* in1, double* out0, double* out1,
                  std::int32_t frames, double sampleRate, std::int32_t roomIndex, float reso, float depth) {
    runBlock(state, in0, in1, out0, out1, frames, sampleRate, roomIndex, reso, depth, finishFrameDouble);
}

}  // namespace glimmerfold
