#pragma once

// The texts hosts show for the parameters' values, and the way back from a text a user typed.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace glimmerfold::plugin {

// The VST 2 texts are at most 8 characters, whatever the value; the other formats show the same.
inline constexpr std::size_t valueTextWidth = 8;

// The room index in decimal ("-1", "0" .. "16"). An index too long for the text selects
// the fallback room, and so shows as the room that is heard, "16".
std::string roomIndexText(std::int32_t roomIndex);

// Eight characters: the integer digits, a point and as many decimals as fit, cut toward
// zero, never raised ("0.699999" for the float nearest 0.7); a minus sign takes a place.
std::string fixedWidthText(float value);

// "Room 0" .. "Room 16": what the formats with a list of rooms call each entry.
std::string roomName(int room);

// The text of a value in the plain range of the formats whose Select is the room number:
// the room's name for Select, fixedWidthText for Reso and Depth.
std::string valueText(int index, float value);

// The value of a text: for Select a room's name or number ("Room 5", "5"), for Reso and
// Depth a number; limited to the parameter's range. Nothing for a text that is neither.
std::optional<float> valueFromText(int index, std::string_view text);

}  // namespace glimmerfold::plugin
