/*
 * Runs the built-in engine on the caller's buffers. Both process overloads advance the same
 * EngineState, so blocks must arrive in signal order.
 */
#include "engine_processor.h"

#include "engine/process_block.h"
#include "plugin/room_index.h"

namespace glimmerfold::render {

EngineProcessor::EngineProcessor(const EngineSettings& settings, double sampleRate)
    : state_(std::make_unique<EngineState>()),
      settings_(settings),
      // The plug-in sees the host's rate as a 32-bit float and widens it per block.
      sampleRate_(static_cast<double>(static_cast<float>(sampleRate))) {
    reset(*state_);
}

// Hands processBlock the float output stage as its last argument; the double overload leaves that
// argument out.
void EngineProcessor::process(const float* const inputs[2], float* const outputs[2], int frames) {
    processBlock(*state_, inputs[0], inputs[1], outputs[0], outputs[1], frames,
                 {sampleRate_, plugin::roomIndexFromSelect(settings_.select), settings_.reso, settings_.depth},
                 FloatOutputStage::finishFrameFloat);
}

// The room index is worked out from Select on each call, as in the float overload.
void EngineProcessor::process(const double* const inputs[2], double* const outputs[2], int frames) {
    processBlock(*state_, inputs[0], inputs[1], outputs[0], outputs[1], frames,
                 {sampleRate_, plugin::roomIndexFromSelect(settings_.select), settings_.reso, settings_.depth});
}

}  // namespace glimmerfold::render
