#pragma once

namespace glimmerfold::render {

// The smallest Select value (0..1) that the VST 2 mapping turns into the given room 0..16.
float selectForRoom(int room);

}  // namespace glimmerfold::render
