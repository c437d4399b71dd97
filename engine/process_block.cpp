/*
 * Runs one stereo block through the reverb, picking the output form at compile time and the
 * instruction set at run time. Each entry point selects a form, the state is brought to the
 * block's room and rate, the gains are worked out once, and the sample loop then runs with one of
 * the kernels. The kernel text is compiled once per instruction set, each in its own namespace so
 * that the names don't clash.
 */
#include "process_block.h"

#include "float_environment.h"
#include "mix_gains.h"
#include "sample_loop.h"
#include "vector_path.h"

// What block_kernel.inc uses besides sample_loop.h.
#include <bit>
#include <limits>

namespace glimmerfold {

namespace loop {

namespace baseline {
#define GLIMMERFOLD_KERNEL_WIDE_REGISTERS 0
#include "block_kernel.inc"
#undef GLIMMERFOLD_KERNEL_WIDE_REGISTERS
}  // namespace baseline

#if GLIMMERFOLD_HAS_AVX2_PATH
#pragma GCC push_options
#pragma GCC target("avx2,bmi2")
namespace avx2 {
#define GLIMMERFOLD_KERNEL_WIDE_REGISTERS 1
#include "block_kernel.inc"
#undef GLIMMERFOLD_KERNEL_WIDE_REGISTERS
}  // namespace avx2
#pragma GCC pop_options
#endif

}  // namespace loop

namespace {

using loop::BlockSetup;
using loop::Form;

BlockSetup setUpBlock(EngineState& state, const BlockParameters& parameters) {
    // Room and rate are applied before the rhythm is read, because its two values are copied here
    // and stay fixed for the whole block.
    applyRoom(state, parameters.roomIndex);
    applyRate(state, parameters.sampleRate);

    BlockSetup setup{};
    setup.feedbackGain = feedbackGainForReso(parameters.reso);
    setup.cycleStep = state.rhythm.cycleStep;
    setup.interpSpan = state.rhythm.interpSpan;
    setup.wetGain = wetGainForDepth(parameters.depth);
    // The two gains sum to one: Depth 0.5 gives 0.75 wet and 0.25 dry.
    setup.dryGain = 1.0 - setup.wetGain;
    return setup;
}

template <Form form, class Sample>
void runBlock(EngineState& state, const Sample* in0, const Sample* in1, Sample* out0, Sample* out1, std::int32_t frames,
              const BlockParameters& parameters) {
    const BlockSetup setup = setUpBlock(state, parameters);
    // Tested after the setup, so an empty block still applies its room and rate but touches no
    // sample.
    if (frames <= 0) return;
#if GLIMMERFOLD_HAS_AVX2_PATH
    // AVX2 instructions would fault on a processor without them, so that kernel is reached only
    // through this check.
    if (activeVectorPath() == VectorPath::avx2) {
        loop::runFrames<form, loop::avx2::Kernel>(state, setup, in0, in1, out0, out1, frames);
        return;
    }
#endif
    loop::runFrames<form, loop::baseline::Kernel>(state, setup, in0, in1, out0, out1, frames);
}

}  // namespace

// Each output form gets its own copy of the sample loop with the form inlined (a function
// pointer would cost a call per frame).
void processBlock(EngineState& state, const float* in0, const float* in1, float* out0, float* out1, std::int32_t frames,
                  const BlockParameters& parameters, FloatOutputStage outputStage) {
    if (outputStage == FloatOutputStage::finishFrameFloatExtended)
        runBlock<Form::ditheredFloatExtended>(state, in0, in1, out0, out1, frames, parameters);
    else
        runBlock<Form::ditheredFloat>(state, in0, in1, out0, out1, frames, parameters);
}

void processBlock(EngineState& state, const double* in0, const double* in1, double* out0, double* out1,
                  std::int32_t frames, const BlockParameters& parameters) {
    runBlock<Form::plainDouble>(state, in0, in1, out0, out1, frames, parameters);
}

}  // namespace glimmerfold
