#pragma once

// The value texts that the host shows for the parameters, each at most
// kVstMaxParamStrLen (8) characters, whatever the value.

#include <cstdint>
#include <string>

namespace glimmerfold {

// The room index in decimal ("-1", "0" .. "16"). An index too long for the text selects
// the fallback room, and so shows as the room that is heard, "16".
std::string roomIndexText(std::int32_t roomIndex);

// Eight characters: the integer digits, a point and as many decimals as fit, cut toward
// zero, never raised ("0.699999" for the float nearest 0.7); a minus sign takes a place.
std::string fixedWidthText(float value);

}  // namespace glimmerfold
