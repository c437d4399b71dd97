/*
 * Maps between the normalized 0..1 values that hosts use and the plug-in's plain values and texts.
 * A constant table holds what hosts are told about each slot; the conversions look up the step
 * count there and treat the bypass apart, since its slot lies past the plug-in's own parameters.
 */
#include "vst3/parameters.h"

#include "plugin/identity.h"
#include "plugin/parameters.h"
#include "plugin/room_index.h"
#include "plugin/value_text.h"

#include <array>
#include <cmath>

namespace glimmerfold::vst3 {

namespace {

using plugin::parameters;
constexpr auto automatable = ParameterInfo::kCanAutomate;

constexpr Vst3Parameter describe(int index) {
    const plugin::ParameterInfo& p = parameters[static_cast<std::size_t>(index)];
    const int32 list = p.stepCount > 0 ? ParameterInfo::kIsList : 0;
    return {static_cast<ParamID>(index), p.name, p.stepCount, plugin::normalisedDefault(index), automatable | list};
}

constexpr std::array<Vst3Parameter, parameterSlots> table{{
    describe(plugin::selectIndex),
    describe(plugin::resoIndex),
    describe(plugin::depthIndex),
    {plugin::vst3BypassParameterId, "Bypass", 1, 0.0, automatable | ParameterInfo::kIsBypass},
}};
// The bypass slot follows the plug-in's parameters, and its ID must not fall among theirs, which
// are their indices 0 to 2.
static_assert(plugin::parameterCount == bypassSlot && plugin::vst3BypassParameterId >= bypassSlot);

// With 4 steps, 0.5 gives floor(2.5) = 2; 1.0 gives floor(5) = 5, which the minimum brings back to
// 4.
double discreteStep(int32 steps, double normalized) {
    return std::fmin(double(steps), std::floor(normalized * (steps + 1)));
}

}  // namespace

const Vst3Parameter& parameterAt(int slot) { return table[static_cast<std::size_t>(slot)]; }

std::optional<int> slotOf(ParamID id) {
    for (int slot = 0; slot < parameterSlots; ++slot)
        if (table[static_cast<std::size_t>(slot)].id == id) return slot;
    return std::nullopt;
}

double limitNormalized(int slot, double normalized) {
    // Tested first because fmax drops a NaN, which would turn it into 0 instead of the default.
    if (std::isnan(normalized)) return parameterAt(slot).defaultNormalized;
    return std::fmin(std::fmax(normalized, 0.0), 1.0);
}

float plainValue(int slot, double normalized) {
    const double n = limitNormalized(slot, normalized);
    const int32 steps = parameterAt(slot).stepCount;
    if (steps > 0) return static_cast<float>(discreteStep(steps, n));
    return static_cast<float>(n);
}

double normalizedValue(int slot, double plain) {
    const int32 steps = parameterAt(slot).stepCount;
    if (slot == bypassSlot) return std::isnan(plain) ? 0.0 : plain >= 0.5 ? 1.0 : 0.0;
    const float limited = plugin::limitToRange(slot, static_cast<float>(plain));
    // Index 2 of 4 steps gives 0.5, which discreteStep turns back into 2.
    if (steps > 0) return double(plugin::roomIndexFromRoomNumber(limited)) / steps;
    return double(limited);
}

std::string valueText(int slot, double normalized) {
    const float plain = plainValue(slot, normalized);
    if (slot == bypassSlot) return plain > 0.0f ? "On" : "Off";
    return plugin::valueText(slot, plain);
}

std::optional<double> normalizedFromText(int slot, std::string_view text) {
    if (slot == bypassSlot) {
        // The match is exact: "on" in lower case is refused.
        if (text == "On" || text == "1") return 1.0;
        if (text == "Off" || text == "0") return 0.0;
        return std::nullopt;
    }
    const std::optional<float> plain = plugin::valueFromText(slot, text);
    if (!plain) return std::nullopt;
    return normalizedValue(slot, *plain);
}

}  // namespace glimmerfold::vst3
