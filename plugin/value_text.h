#pragma once

// The texts hosts show for the parameters' values, and the way back from a text a user typed.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace glimmerfold::plugin {

// The VST 2 texts are at most 8 characters, whatever the value.
inline constexpr std::size_t valueTextWidth = 8;

// The room index in decimal ("-1", "0" .. "16"). An index too long for the text selects
// the fallback room, and so shows as the room that is heard, "16".
std::string roomIndexText(std::int32_t roomIndex);

// Eight characters: the integer digits, a point and as many decimals as fit, cut toward
// zero, never raised ("0.699999" for the float nearest 0.7); a minus sign takes a place.
std::string fixedWidthText(float value);

// "Room 0" .. "Room 16": what the formats with a list of rooms call each entry.
std::string roomName(int room);

// What a Reso or Depth value does, in whole percent: "48 % feedback", the share of one
// bank's output that reaches the other bank's first stage; "75 % wet", the network output's
// share of the mix.
std::string shareText(int index, float value);

// The text of a value in the plain range of the formats whose Select is the room number:
// the room's name for Select; for Reso and Depth the value in as few decimals as read back
// as the same float and its shareText in brackets ("0.5 (75 % wet)", "0.7 (91 % wet)").
std::string valueText(int index, float value);

// The value of a text: for Select a room's name or number ("Room 5", "5"); for Reso and
// Depth a number, alone or followed by a bracketed share as valueText shows it (the number
// decides), or a share alone ("75 % wet", "75 %"), which reads as the value nearest to it.
// Limited to the parameter's range; nothing for a text that is none of these.
std::optional<float> valueFromText(int index, std::string_view text);

}  // namespace glimmerfold::plugin
