/*
 * Turns a room number into an index by cutting off its fraction.
 */
#include "parameters.h"

#include "engine/room_index.h"

namespace glimmerfold::plugin {

std::int32_t roomIndexFromRoomNumber(float select) { return truncateToInt32(static_cast<double>(select)); }

}  // namespace glimmerfold::plugin
