/*
 * Resets, saves and restores the engine for the path, and turns a block's values into what the
 * engine takes.
 */
#include "engine_path.h"

#include "room_index.h"

namespace glimmerfold::plugin {

void EnginePath::reset() {
    glimmerfold::reset(engine);
    bypassing = false;
}

// Only the address of storage is kept, so it must outlive every later restart.
void EnginePath::keepRestartPoint(EngineState& storage, const DitherState& words) {
    storage = engine;
    storage.dither = words;
    restartPoint = &storage;
}

// words must not refer to this engine's own dither, which the first copy overwrites.
void EnginePath::restart(const DitherState& words) {
    engine = *restartPoint;
    engine.dither = words;
}

void EnginePath::apply(BlockValues& values, const ParameterChange& change) {
    // Any other index must be a parameter's, as it goes straight into the array.
    if (change.index == bypassIndex) values.bypassed = change.value > 0.0f;
    else values.parameters[static_cast<std::size_t>(change.index)] = change.value;
}

BlockParameters EnginePath::parametersOf(double sampleRate, const BlockValues& values) const {
    const float select = values.parameters[selectIndex];
    const std::int32_t room = scale == SelectScale::normalised ? roomIndexFromSelect(select) : roomIndexFromRoomNumber(select);
    return {sampleRate, room, values.parameters[resoIndex], values.parameters[depthIndex]};
}

}  // namespace glimmerfold::plugin
