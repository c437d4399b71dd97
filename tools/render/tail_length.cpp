#include "tail_length.h"

#include "engine/tick_rate.h"

namespace glimmerfold::render {

// The engine runs at the rate as the VST 2 plug-in sees it, a 32-bit float (engine_processor.cpp).
long long defaultTailFrames(double sampleRate) {
    return static_cast<long long>(anyInputTailTicks) * samplesPerTick(static_cast<float>(sampleRate));
}

}  // namespace glimmerfold::render
