#pragma once

// The one way from a shell to the engine. A shell hands it a block's buffers, the values the
// block starts from and the changes inside it, in the plug-in's own terms (parameters.h), once
// converted from its format's; the path splits the block at the changes, maps Select to the
// room, picks the output form and runs the engine, or passes the input through while bypassed.

#include "engine/engine_state.h"
#include "engine/process_block.h"
#include "plugin/block_splitter.h"
#include "plugin/parameters.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>

namespace glimmerfold::plugin {

// How a format hands Select: as the room number, or as the VST 2 plug-in's 0..1.
enum class SelectScale { roomNumber, normalised };

// A change of this index switches the bypass, on for a value above 0.
inline constexpr int bypassIndex = parameterCount;

// What a stretch of a block runs with.
struct BlockValues {
    ParameterValues parameters;
    bool bypassed = false;
};

// A block's two inputs and two outputs; an output may be its input (in place).
template <class Sample>
struct StereoBuffers {
    const Sample* in[2];
    Sample* out[2];
};

class EnginePath {
public:
    // Float blocks end in floatStage, double blocks in finishFrameDouble.
    EnginePath(SelectScale selectScale, FloatOutputStage floatStage) : scale(selectScale), stage(floatStage) {}

    // [creation, activation: rand() may lock] A fresh engine with new dither words.
    void reset();
    // [creation, activation] The engine as it is now, with these words, becomes what restart()
    // and the end of a bypass return to; kept in storage the shell owns.
    void keepRestartPoint(EngineState& storage, const DitherState& words);
    // [audio thread] Back to the restart point, with these words. Only after keepRestartPoint;
    // without one, the end of a bypass lets the engine run on.
    void restart(const DitherState& words);
    const DitherState& words() const { return engine.dither; }

    // [audio thread] One stretch with these values, the engine's start-of-block work done
    // even for no frames.
    template <class Sample>
    void run(const StereoBuffers<Sample>& buffers, std::int32_t frames, double sampleRate, const BlockValues& values) {
        runPiece(buffers, 0, frames, sampleRate, values);
    }

    // [audio thread] A block cut at its changes (block_splitter.h), which update values as
    // they apply; applied(change) follows each, for a shell that keeps what the host set.
    template <class Sample, class Changes, class Applied>
    void run(const StereoBuffers<Sample>& buffers, std::int32_t frames, double sampleRate, BlockValues& values,
             const Changes& changes, Applied&& applied) {
        splitBlock(
            frames, changes,
            [&](const ParameterChange& change) {
                apply(values, change);
                applied(change);
            },
            [&](std::int32_t start, std::int32_t count) { runPiece(buffers, start, count, sampleRate, values); });
    }

private:
    static void apply(BlockValues& values, const ParameterChange& change);
    BlockParameters parametersOf(double sampleRate, const BlockValues& values) const;

    template <class Sample>
    void runPiece(const StereoBuffers<Sample>& buffers, std::int32_t start, std::int32_t frames, double sampleRate,
                  const BlockValues& values) {
        const Sample* in0 = buffers.in[0] + start;
        const Sample* in1 = buffers.in[1] + start;
        Sample* out0 = buffers.out[0] + start;
        Sample* out1 = buffers.out[1] + start;
        if (values.bypassed) {
            if (in0 != out0) std::copy_n(in0, frames, out0);
            if (in1 != out1) std::copy_n(in1, frames, out1);
            bypassing = true;
            return;
        }
        // The reverb starts again, as if new, when the bypass ends.
        if (bypassing && restartPoint) restart(restartPoint->dither);
        bypassing = false;
        if constexpr (std::is_same_v<Sample, float>)
            processBlock(engine, in0, in1, out0, out1, frames, parametersOf(sampleRate, values), stage);
        else
            processBlock(engine, in0, in1, out0, out1, frames, parametersOf(sampleRate, values));
    }

    SelectScale scale;
    FloatOutputStage stage;
    bool bypassing = false;
    const EngineState* restartPoint = nullptr;
    EngineState engine{};
};

}  // namespace glimmerfold::plugin
