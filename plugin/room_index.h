#pragma once

// Select to the engine's room index. The formats that take a plain range (Audio Unit, LV2,
// VST 3, CLAP) hand Select as the room number, 0 to 16; the VST 2 plug-in takes every
// parameter as 0..1 and reaches the room by trunc(Select x 16.999) instead.

#include <cstdint>

namespace glimmerfold::plugin {

// Truncation toward zero as the x86 conversion does it: NaN and values outside the
// int32 range give the most negative int32 (which selects the fallback room).
std::int32_t truncateToInt32(double value);

// The VST 2 mapping of the normalised "Select" value: trunc(select * 16.999).
std::int32_t roomIndexFromSelect(float select);

// The room index of a Select given as the room number: truncation toward zero; NaN and
// values outside the int32 range give the most negative int32, which picks the last room.
std::int32_t roomIndexFromRoomNumber(float select);

}  // namespace glimmerfold::plugin
