#pragma once

// The parameters as VST 3 hosts see them: Select, Reso and Depth under the IDs of their
// indices, and a bypass parameter. Values cross the interfaces normalized to 0..1; the
// plain value is the plug-in's own (the room number for Select, 0 or 1 for the bypass).

#include "vst3/abi/vst.h"

#include <optional>
#include <string>
#include <string_view>

namespace glimmerfold::vst3 {

// The four parameters by position, 0..3: Select, Reso, Depth (the plug-in's indices) and bypass.
inline constexpr int32 parameterSlots = 4;
inline constexpr int bypassSlot = 3;

struct Vst3Parameter {
    ParamID id;
    std::string_view title;
    int32 stepCount;
    double defaultNormalized;
    int32 flags;
};

const Vst3Parameter& parameterAt(int slot);

// The slot of a parameter ID, or nothing for an ID the plug-in does not have.
std::optional<int> slotOf(ParamID id);

// A normalized value a host sent, made safe: within 0..1, a NaN taking the default.
double limitNormalized(int slot, double normalized);

// Normalized to plain: a discrete parameter to its step (min(steps, floor(n x (steps + 1)))),
// a continuous one to the float nearest the value.
float plainValue(int slot, double normalized);
double normalizedValue(int slot, double plain);

// The text hosts show for a value ("Room 5", "0.699999", "On"), and the way back.
std::string valueText(int slot, double normalized);
std::optional<double> normalizedFromText(int slot, std::string_view text);

}  // namespace glimmerfold::vst3
