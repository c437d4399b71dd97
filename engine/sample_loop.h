#pragma once

// The sample loop of processBlock, the parts of it that run on the baseline instruction
// set: the network's registers and its tick one at a time, the frames one by one, the
// rhythm of the ticks, and the course of a block. The vector work that groups of frames go
// through is block_kernel.inc, compiled once per instruction set. Only process_block.cpp
// includes this.

#include "engine_state.h"
#include "output_stage.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

namespace glimmerfold::loop {

struct BlockSetup {
    double feedbackGain;
    double cycleStep;
    double interpSpan;
    double wetGain;
    double dryGain;
};

// Lane j of stage s: the left bank walks the 4 x 4 grid by rows, the right bank by columns
// from the last one, so each bank's four stages meet all sixteen lengths in another order.
constexpr int leftLane(int stage, int lane) { return 4 * stage + lane; }
constexpr int rightLane(int stage, int lane) { return 4 * lane + (3 - stage); }

// How a frame leaves the engine: dithered to float in double arithmetic (finishFrameFloat),
// dithered to float through an extended-precision sum (finishFrameFloatExtended), or as
// doubles without dither (finishFrameDouble).
enum class Form { ditheredFloat, ditheredFloatExtended, plainDouble };

// The left value in lane 0, the right one in lane 1: both banks run the same operations
// in the same order, so lane-wise arithmetic gives the bits of the scalar evaluation.
using Pair = double __attribute__((vector_size(16)));
// Four lanes: four consecutive ticks of one bank, or two frames of both channels.
using Quad = double __attribute__((vector_size(32)));
using QuadBits = std::uint64_t __attribute__((vector_size(32)));
using QuadWords = std::uint32_t __attribute__((vector_size(16)));
using QuadInts = std::int32_t __attribute__((vector_size(16)));
using QuadFloats = float __attribute__((vector_size(16)));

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

template <class V>
inline V load(const void* from) {
    V v;
    std::memcpy(&v, from, sizeof v);
    return v;
}
template <class V>
inline void store(void* to, V v) {
    std::memcpy(to, &v, sizeof v);
}
inline Quad joined(Pair low, Pair high) { return __builtin_shufflevector(low, high, 0, 1, 2, 3); }
template <class V>
inline V broadcast(double value) {
    V v;
    for (int lane = 0; lane < static_cast<int>(sizeof(V) / sizeof(double)); ++lane) v[lane] = value;
    return v;
}

template <class V>
inline V sumOfFour(const V (&v)[4]) {
    return ((v[0] + v[1]) + v[2]) + v[3];
}

// Where the network's feedback, tap and mix registers are up to date.
enum class Registers {
    inState,    // only in the record: no tick has run this block
    inNetwork,  // in the Network's locals, after a tick one at a time
    // After a batch: they follow from the last stage's taps, which are still in the cells at
    // index - 1, and are worked out from there when something needs them.
    inCells,
};

// The record keeps each left value just before its right one: both are moved as one pair.
static_assert(offsetof(EngineState, histR0) == offsetof(EngineState, histL0) + sizeof(double) &&
              offsetof(EngineState, histR1) == offsetof(EngineState, histL1) + sizeof(double) &&
              offsetof(EngineState, histR2) == offsetof(EngineState, histL2) + sizeof(double) &&
              offsetof(EngineState, inputSumR) == offsetof(EngineState, inputSumL) + sizeof(double));

// The network's registers, held in locals through a block (where the compiler can keep
// them in registers) and written back to the record when the block ends. Feedback, tap
// and mix are read from the record only when a tick needs them (a tick reads only the
// feedback), so that a block without a tick, as most short ones are, copies none of them.
struct Network {
    Pair feedback[4];  // lane j: feedbackL[j], feedbackR[j]
    Pair tap[4];
    Pair mix;
    Pair hist0, hist1, hist2;
    Pair inputSum;
    double cyclePhase;
    std::int32_t index;
    Registers registers = Registers::inState;

    explicit Network(EngineState& s)
        : hist0(load<Pair>(&s.histL0)),
          hist1(load<Pair>(&s.histL1)),
          hist2(load<Pair>(&s.histL2)),
          inputSum(load<Pair>(&s.inputSumL)),
          cyclePhase(s.cyclePhase),
          index(s.windowIndex) {}

    // The feedback the next tick reads, in the locals; the tick then writes tap and mix.
    void feedbackForTick(const EngineState& s) {
        if (registers == Registers::inCells) {
            takeRegistersFromCells(s);
        } else if (registers == Registers::inState) {
            repeat<4>([&](auto j) { feedback[j] = Pair{s.feedbackL[j], s.feedbackR[j]}; });
            registers = Registers::inNetwork;
        }
    }

    // The registers after a tick, from the taps its last stage read (as tick works them out).
    void takeRegistersFromCells(const EngineState& s) {
        const double* bankL = s.windowL.data() + index - 1;
        const double* bankR = s.windowR.data() + index - 1;
        Pair t[4];
        repeat<4>([&](auto j) {
            t[j] = Pair{bankL[windowOffset[leftLane(3, decltype(j)::value)]],
                        bankR[windowOffset[rightLane(3, decltype(j)::value)]]};
        });
        const Pair m = -sumOfFour(t);
        repeat<4>([&](auto j) {
            tap[j] = t[j];
            const Pair reflected = 2.0 * t[j] + m;
            feedback[j] = Pair{reflected[1], reflected[0]};
        });
        mix = m;
        registers = Registers::inNetwork;
    }

    void storeInto(EngineState& s) {
        if (registers == Registers::inCells) takeRegistersFromCells(s);
        if (registers == Registers::inNetwork) {
            repeat<4>([&](auto j) {
                s.feedbackL[j] = feedback[j][0];
                s.feedbackR[j] = feedback[j][1];
                s.tapL[j] = tap[j][0];
                s.tapR[j] = tap[j][1];
            });
            s.mixL = mix[0];
            s.mixR = mix[1];
        }
        store(&s.histL0, hist0);
        store(&s.histL1, hist1);
        store(&s.histL2, hist2);
        store(&s.inputSumL, inputSum);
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
    // One copy for each row of the room table, whose lengths then fold into the addressing.
    template <int row>
    [[gnu::flatten]] void tick(EngineState& s, double feedbackGain) {
        feedbackForTick(s);
        slideIfDue(s);
        cyclePhase = 0.0;
        const std::int32_t i = index;
        double* bankL = s.windowL.data() + i;
        double* bankR = s.windowR.data() + i;
        // Taps and mix in locals, so they stay in registers through the stages.
        Pair t[4];
        Pair m;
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
                bankL[windowOffset[kL] + roomTable[row][kL]] = into[j][0];
                bankR[windowOffset[kR] + roomTable[row][kR]] = into[j][1];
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
        registers = Registers::inNetwork;
        hist2 = hist1;
        hist1 = hist0;
        hist0 = sumOfFour(t) * 0.0625;
        inputSum = Pair{0.0, 0.0};
        index = i + 1;
        if (!std::isfinite(hist0[0] + hist0[1])) recoverFromNonFinite(s);
    }
};

using Tick = void (Network::*)(EngineState&, double);
template <int... rows>
constexpr std::array<Tick, sizeof...(rows)> ticksOf(std::integer_sequence<int, rows...>) {
    return {&Network::tick<rows>...};
}
// The tick for each row of the room table, by the row the lengths are (EngineState::lengthRow).
inline constexpr auto ticks = ticksOf(std::make_integer_sequence<int, roomCount>{});

// Half a quadratic Bezier through the three newest network outputs, lane by lane.
template <class V>
inline V interpolate(V h0, V h1, V h2, V x, V y) {
    return (((h1 * x + h2 * y) * y + h1) + (h1 * y + h0 * x) * x) * 0.25;
}

template <Form form>
inline auto finishFrame(DitherState& words, double outL, double outR) {
    if constexpr (form == Form::ditheredFloat)
        return finishFrameFloat(words, outL, outR);
    else if constexpr (form == Form::ditheredFloatExtended)
        return finishFrameFloatExtended(words, outL, outR);
    else
        return finishFrameDouble(words, outL, outR);
}

template <Form form>
inline auto ditherFrame(const DitherState& advanced, double outL, double outR) {
    if constexpr (form == Form::ditheredFloat)
        return ditherFrameFloat(advanced, outL, outR);
    else if constexpr (form == Form::ditheredFloatExtended)
        return ditherFrameFloatExtended(advanced, outL, outR);
    else
        return ditherFrameDouble(outL, outR);
}

// The same, kept out of line: the vector paths call it where a lane needs the exact form.
template <Form form>
[[gnu::noinline]] auto ditherFrameApart(const DitherState& advanced, double outL, double outR) {
    return ditherFrame<form>(advanced, outL, outR);
}

template <Form form, class Sample>
struct BlockRun {
    EngineState& state;
    const BlockSetup& setup;
    const Sample* in0;
    const Sample* in1;
    Sample* out0;
    Sample* out1;
    Network network;
    DitherState words;
    Pair cycleStep, wetGain, dryGain;

    BlockRun(EngineState& s, const BlockSetup& b, const Sample* i0, const Sample* i1, Sample* o0, Sample* o1)
        : state(s),
          setup(b),
          in0(i0),
          in1(i1),
          out0(o0),
          out1(o1),
          network(s),
          words(s.dither),
          cycleStep{b.cycleStep, b.cycleStep},
          wetGain{b.wetGain, b.wetGain},
          dryGain{b.dryGain, b.dryGain} {}

    // One frame as the design has it: guard, input sums, phase, tick when due, interpolation, mix, output form.
    void frame(std::int32_t i) {
        // Both inputs are read before either output is written, so outputs may alias inputs.
        const double inL = guardInput(static_cast<double>(in0[i]), words.wordL);
        const double inR = guardInput(static_cast<double>(in1[i]), words.wordR);
        const Pair in{inL, inR};
        network.inputSum = in * cycleStep + network.inputSum;
        network.cyclePhase = setup.cycleStep + network.cyclePhase;
        if (network.cyclePhase > 1.0) (network.*ticks[state.lengthRow])(state, setup.feedbackGain);

        const double x = setup.interpSpan * network.cyclePhase;
        const double y = 1.0 - x;
        const Pair net = interpolate(network.hist0, network.hist1, network.hist2, Pair{x, x}, Pair{y, y});
        const Pair out = net * wetGain + dryGain * in;

        const StereoFrame<Sample> stored = finishFrame<form>(words, out[0], out[1]);
        out0[i] = stored.left;
        out1[i] = stored.right;
    }

    [[gnu::noinline]] void framesOneByOne(std::int32_t start, std::int32_t count) {
        for (std::int32_t f = 0; f < count; ++f) frame(start + f);
    }

    template <class Kernel, int fixedPeriod>
    void groups(std::int32_t& i, std::int32_t frames, const TickRhythm& rhythm) {
        const std::int32_t groupFrames = batchTicks * rhythm.period;
        for (; frames - i >= groupFrames; i += groupFrames)
            Kernel::template group<form, Sample, fixedPeriod, batchTicks>(*this, i, rhythm);
        // What is left of the block: half a group where it fits.
        constexpr int halfGroup = batchTicks / 2;
        if (frames - i >= halfGroup * rhythm.period) {
            Kernel::template group<form, Sample, fixedPeriod, halfGroup>(*this, i, rhythm);
            i += halfGroup * rhythm.period;
        }
    }

    // The block: frame by frame up to the first tick, then whole groups on Kernel's
    // instruction set while they fit, half a group where that fits, then frame by frame again.
    template <class Kernel>
    void run(std::int32_t frames) {
        std::int32_t i = 0;
        const TickRhythm& rhythm = state.rhythm;
        if (rhythm.period != 0) {
            while (i < frames && network.cyclePhase != 0.0) frame(i++);
            switch (rhythm.period) {
                case 2: groups<Kernel, 2>(i, frames, rhythm); break;  // 44.1 and 48 kHz
                case 3: groups<Kernel, 3>(i, frames, rhythm); break;  // 88.2 and 96 kHz
                case 5: groups<Kernel, 5>(i, frames, rhythm); break;  // 176.4 and 192 kHz
                default: groups<Kernel, 0>(i, frames, rhythm); break;
            }
        }
        for (; i < frames; ++i) frame(i);
        network.storeInto(state);
        state.dither = words;
    }
};

template <Form form, class Kernel, class Sample>
void runFrames(EngineState& state, const BlockSetup& setup, const Sample* in0, const Sample* in1, Sample* out0,
               Sample* out1, std::int32_t frames) {
    BlockRun<form, Sample>(state, setup, in0, in1, out0, out1).template run<Kernel>(frames);
}

}  // namespace glimmerfold::loop
