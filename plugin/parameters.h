#pragma once

// The three parameters as every format shows them. Select is the room number, 0 to 16, in
// the formats that take a plain range; the VST 2 plug-in takes every parameter as 0..1
// (room_index.h maps both to the room).

#include "engine/room_table.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace glimmerfold::plugin {

enum ParameterIndex : int { selectIndex = 0, resoIndex = 1, depthIndex = 2 };
inline constexpr int parameterCount = 3;

struct ParameterInfo {
    std::string_view name;
    float minimum;
    float maximum;
    float defaultValue;
    int stepCount;  // 0: continuous; Select steps through the 17 rooms
};

inline constexpr std::array<ParameterInfo, parameterCount> parameters{{
    {"Select", 0.0f, float(roomCount - 1), 0.0f, roomCount - 1},
    {"Reso", 0.0f, 1.0f, 0.5f, 0},
    {"Depth", 0.0f, 1.0f, 0.5f, 0},
}};

// One value per parameter, by index.
using ParameterValues = std::array<float, parameterCount>;

// valueAt(index) for each parameter, in index order.
template <class ValueAt>
constexpr ParameterValues valuesFrom(ValueAt&& valueAt) {
    ParameterValues values{};
    for (int i = 0; i < parameterCount; ++i) values[static_cast<std::size_t>(i)] = valueAt(i);
    return values;
}

constexpr ParameterValues defaultValues() {
    return valuesFrom([](int index) { return parameters[static_cast<std::size_t>(index)].defaultValue; });
}

// The VST 2 plug-in takes every parameter as 0..1: its defaults at the same place in that range.
constexpr float normalisedDefault(int index) {
    const ParameterInfo& p = parameters[index];
    return (p.defaultValue - p.minimum) / (p.maximum - p.minimum);
}

constexpr ParameterValues normalisedDefaults() { return valuesFrom(normalisedDefault); }

constexpr bool isParameter(int index) { return index >= 0 && index < parameterCount; }

// A NaN takes the fallback and a value outside minimum..maximum the nearer end; any other
// value stays as it is, to the bit (-0.0 stays -0.0).
constexpr float limitValue(float value, float minimum, float maximum, float fallback) {
    if (value != value) return fallback;
    if (value < minimum) return minimum;
    if (value > maximum) return maximum;
    return value;
}

// A value a host or a saved state hands in, made safe for the engine: inside the
// parameter's range, a NaN replaced by the default.
constexpr float limitToRange(int index, float value) {
    const ParameterInfo& p = parameters[index];
    return limitValue(value, p.minimum, p.maximum, p.defaultValue);
}

// The value the plug-in plays and shows for what a host or a state hands in: limited to the
// range, and a stepped parameter cut to its step toward zero, as the engine takes the room
// number (5.5 plays room 5, so it is kept as 5).
constexpr float valueInUse(int index, float value) {
    const float limited = limitToRange(index, value);
    return parameters[index].stepCount > 0 ? static_cast<float>(static_cast<int>(limited)) : limited;
}

}  // namespace glimmerfold::plugin
