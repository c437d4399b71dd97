#pragma once

// The LV2 plug-in's ports, in the order the bundle's description lists them: the stereo
// audio, then one control input per parameter, in the parameters' order.

#include "plugin/identity.h"
#include "plugin/parameters.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace glimmerfold::lv2 {

enum PortIndex : std::uint32_t { leftIn = 0, rightIn = 1, leftOut = 2, rightOut = 3, firstControl = 4 };
inline constexpr std::uint32_t portCount = firstControl + plugin::parameterCount;
static_assert(plugin::lv2PortSymbols.size() == portCount);

constexpr std::uint32_t controlPort(int parameterIndex) { return firstControl + std::uint32_t(parameterIndex); }

inline constexpr std::array<std::string_view, firstControl> audioPortNames{"Left In", "Right In", "Left Out",
                                                                           "Right Out"};

}  // namespace glimmerfold::lv2
