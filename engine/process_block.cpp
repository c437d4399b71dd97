#include "process_block.h"

#include "float_environment.h"
#include "output_stage.h"

#include <cmath>
#include <utility>

namespace glimmerfold {

namespace {

// The left value in lane 0, the right one in lane 1: both banks run the same operations
// in the same order, so lane-wise arithmetic (SSE2 on x86, NEON on arm64, plain code
// elsewhere) gives the bits of the scalar evaluation at half the work.
using Pair = double __attribute__((vector_size(16)));

// f(0), f(1), ..., f(N - 1) with each index a compile-time constant, so that buffer
// offsets fold into the addressing.
template <class F, int... I>
inline void unrolled(F&& f, std::integer_sequence<int, I...>) {
    (f(std::integral_constant<int, I>{}), ...);
}
template <int N, class F>
inline void repeat(F&& f) {
    unrolled(f, std::make_integer_sequence<int, N>{});
}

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

// Lane j of stage s: the left bank walks the 4 x 4 grid by rows, the right bank by columns
// from the last one, so each bank's four stages meet all sixteen lengths in another order.
constexpr int leftLane(int stage, int lane) { return 4 * stage + lane; }
constexpr int rightLane(int stage, int lane) { return 4 * lane + (3 - stage); }

inline Pair sumOfFour(const Pair (&v)[4]) { return ((v[0] + v[1]) + v[2]) + v[3]; }

// The network's registers, held in locals through a block (where the compiler can keep
// them in registers) and written back to the record when the block ends.
struct Network {
    Pair feedback[4];  // lane j: feedbackL[j], feedbackR[j]
    Pair tap[4];
    Pair mix;
    Pair hist0, hist1, hist2;
    Pair inputSum;
    double cyclePhase;
    std::int32_t index;
    // Where each buffer's tick writes, less the index: its window's start plus its length.
    double* writeL[bufferCount];
    double* writeR[bufferCount];

    explicit Network(EngineState& s)
        : mix{s.mixL, s.mixR},
          hist0{s.histL0, s.histR0},
          hist1{s.histL1, s.histR1},
          hist2{s.histL2, s.histR2},
          inputSum{s.inputSumL, s.inputSumR},
          cyclePhase(s.cyclePhase),
          index(s.windowIndex) {
        for (int j = 0; j < 4; ++j) {
            feedback[j] = Pair{s.feedbackL[j], s.feedbackR[j]};
            tap[j] = Pair{s.tapL[j], s.tapR[j]};
        }
        for (int k = 0; k < bufferCount; ++k) {
            writeL[k] = s.windowL.data() + windowOffset[k] + s.length[k];
            writeR[k] = s.windowR.data() + windowOffset[k] + s.length[k];
        }
    }

    void storeInto(EngineState& s) const {
        for (int j = 0; j < 4; ++j) {
            s.feedbackL[j] = feedback[j][0];
            s.feedbackR[j] = feedback[j][1];
            s.tapL[j] = tap[j][0];
            s.tapR[j] = tap[j][1];
        }
        s.mixL = mix[0];
        s.mixR = mix[1];
        s.histL0 = hist0[0];
        s.histR0 = hist0[1];
        s.histL1 = hist1[0];
        s.histR1 = hist1[1];
        s.histL2 = hist2[0];
        s.histR2 = hist2[1];
        s.inputSumL = inputSum[0];
        s.inputSumR = inputSum[1];
        s.cyclePhase = cyclePhase;
        s.windowIndex = index;
    }

    // A value that is not finite would otherwise circulate for good: start the network afresh.
    void recoverFromNonFinite(EngineState& s) {
        clearDelayBanks(s);
        index = s.windowIndex;
        for (Pair& f : feedback) f = Pair{0.0, 0.0};
        hist0 = hist1 = hist2 = Pair{0.0, 0.0};
        inputSum = Pair{0.0, 0.0};
    }

    void slideIfDue(EngineState& s) {
        if (index > slideInterval) [[unlikely]] {
            s.windowIndex = index;
            slideWindows(s);
            index = s.windowIndex;
        }
    }

    // Four stages of four delay lanes per bank; each stage mixes its lanes by twice a
    // four-point Householder reflection (2 t[j] - sum t) into the next stage, and each
    // bank's last stage feeds the other bank's first stage at the next tick, scaled by
    // the feedback gain. A buffer of length L returns a value L ticks after it was written.
    void tick(EngineState& s, double feedbackGain) {
        slideIfDue(s);
        cyclePhase = 0.0;
        const std::int32_t i = index;
        const double* bankL = s.windowL.data() + i;
        const double* bankR = s.windowR.data() + i;
        // Taps and mix in locals, so they stay in registers through the stages.
        Pair t[4];
        Pair m = mix;
        Pair into[4];
        repeat<4>([&](auto j) { into[j] = feedbackGain * feedback[j] + inputSum; });
        repeat<4>([&](auto stageConstant) {
            constexpr int stage = decltype(stageConstant)::value;
            if constexpr (stage > 0) {
                repeat<4>([&](auto j) { into[j] = 2.0 * t[j] + m; });
            }
            repeat<4>([&](auto j) {
                constexpr int kL = leftLane(stage, decltype(j)::value);
                constexpr int kR = rightLane(stage, decltype(j)::value);
                writeL[kL][i] = into[j][0];
                writeR[kR][i] = into[j][1];
            });
            repeat<4>([&](auto j) {
                constexpr int kL = leftLane(stage, decltype(j)::value);
                constexpr int kR = rightLane(stage, decltype(j)::value);
                t[j] = Pair{bankL[windowOffset[kL]], bankR[windowOffset[kR]]};
            });
            m = -sumOfFour(t);
        });
        repeat<4>([&](auto j) {
            tap[j] = t[j];
            const Pair reflected = 2.0 * t[j] + m;
            feedback[j] = Pair{reflected[1], reflected[0]};  // each bank feeds the other
        });
        mix = m;
        hist2 = hist1;
        hist1 = hist0;
        hist0 = sumOfFour(t) * 0.0625;
        inputSum = Pair{0.0, 0.0};
        index = i + 1;
        if (!std::isfinite(hist0[0] + hist0[1])) recoverFromNonFinite(s);
    }
};

// Half a quadratic Bezier through the three newest network outputs, both channels at once.
template <class Network>
inline Pair interpolate(const Network& n, double x, double y) {
    return (((n.hist1 * x + n.hist2 * y) * y + n.hist1) + (n.hist1 * y + n.hist0 * x) * x) * 0.25;
}

template <class Sample, class FinishFrame>
void runFrames(EngineState& state, const BlockSetup& setup, const Sample* in0, const Sample* in1, Sample* out0,
               Sample* out1, std::int32_t frames, FinishFrame finishFrame) {
    Network network(state);
    DitherState words = state.dither;
    // The block's factors in both lanes once, not broadcast anew in every frame.
    const Pair cycleStep{setup.cycleStep, setup.cycleStep};
    const Pair wetGain{setup.wetGain, setup.wetGain};
    const Pair dryGain{setup.dryGain, setup.dryGain};
    for (std::int32_t i = 0; i < frames; ++i) {
        // Both inputs are read before either output is written, so outputs may alias inputs.
        const double inL = guardInput(static_cast<double>(in0[i]), words.wordL);
        const double inR = guardInput(static_cast<double>(in1[i]), words.wordR);
        const Pair in{inL, inR};
        network.inputSum = in * cycleStep + network.inputSum;
        network.cyclePhase = setup.cycleStep + network.cyclePhase;
        if (network.cyclePhase > 1.0) network.tick(state, setup.feedbackGain);

        const double x = setup.interpSpan * network.cyclePhase;
        const double y = 1.0 - x;
        const Pair net = interpolate(network, x, y);
        const Pair out = net * wetGain + dryGain * in;

        const StereoFrame<Sample> stored = finishFrame(words, out[0], out[1]);
        out0[i] = stored.left;
        out1[i] = stored.right;
    }
    network.storeInto(state);
    state.dither = words;
}

template <class Sample, class FinishFrame>
void runBlock(EngineState& state, const Sample* in0, const Sample* in1, Sample* out0, Sample* out1,
              std::int32_t frames, double sampleRate, std::int32_t roomIndex, float reso, float depth,
              FinishFrame finishFrame) {
    const BlockSetup setup = setUpBlock(state, sampleRate, roomIndex, reso, depth);
    if (frames <= 0) return;
    runFrames(state, setup, in0, in1, out0, out1, frames, finishFrame);
}

}  // namespace

// Each output form goes in as its own type, so that every form gets its own copy of the
// sample loop with the form inlined (a function pointer would cost a call per frame).
void processBlock(EngineState& state, const float* in0, const float* in1, float* out0, float* out1,
                  std::int32_t frames, double sampleRate, std::int32_t roomIndex, float reso, float depth,
                  FloatOutputStage outputStage) {
    if (outputStage == FloatOutputStage::finishFrameFloatExtended)
        runBlock(state, in0, in1, out0, out1, frames, sampleRate, roomIndex, reso, depth,
                 [](DitherState& dither, double outL, double outR) {
                     return finishFrameFloatExtended(dither, outL, outR);
                 });
    else
        runBlock(state, in0, in1, out0, out1, frames, sampleRate, roomIndex, reso, depth,
                 [](DitherState& dither, double outL, double outR) { return finishFrameFloat(dither, outL, outR); });
}

void processBlock(EngineState& state, const double* in0, const double* in1, double* out0, double* out1,
                  std::int32_t frames, double sampleRate, std::int32_t roomIndex, float reso, float depth) {
    runBlock(state, in0, in1, out0, out1, frames, sampleRate, roomIndex, reso, depth,
             [](DitherState& dither, double outL, double outR) { return finishFrameDouble(dither, outL, outR); });
}

}  // namespace glimmerfold
