#pragma once

// Finds subnormal values by their bits (exponent field 0, fraction not 0), so the answer
// does not depend on the processor's flush-to-zero or denormals-are-zero modes.

#include "engine/engine_state.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <type_traits>

namespace glimmerfold::reliability {

// The magnitude's bits lie in 1 .. 2^52 - 1 (2^23 - 1 for floats): one unsigned comparison
// of the magnitude less one, without a branch, so scans run in vector lanes.
inline bool isSubnormal(double value) {
    const auto magnitude = std::bit_cast<std::uint64_t>(value) & 0x7FFFFFFFFFFFFFFFu;
    return magnitude - 1 < 0x000FFFFFFFFFFFFFu;
}

inline bool isSubnormal(float value) {
    const auto magnitude = std::bit_cast<std::uint32_t>(value) & 0x7FFFFFFFu;
    return magnitude - 1 < 0x007FFFFFu;
}

template <class Double>
struct NamedDoubles {
    const char* name;
    std::span<Double> values;
};

// Every double of an engine state, by field name: delay windows, registers, history and sums,
// and the rhythm's step and weights.
template <class State>
auto namedDoublesOf(State& s) {
    using Double = std::conditional_t<std::is_const_v<State>, const double, double>;
    using Named = NamedDoubles<Double>;
    return std::array<Named, 21>{{
        {"windowL", s.windowL},       {"windowR", s.windowR},       {"feedbackL", s.feedbackL},
        {"tapL", s.tapL},             {"mixL", {&s.mixL, 1}},       {"feedbackR", s.feedbackR},
        {"tapR", s.tapR},             {"mixR", {&s.mixR, 1}},       {"histL0", {&s.histL0, 1}},
        {"histR0", {&s.histR0, 1}},   {"histL1", {&s.histL1, 1}},   {"histR1", {&s.histR1, 1}},
        {"histL2", {&s.histL2, 1}},   {"histR2", {&s.histR2, 1}},   {"inputSumL", {&s.inputSumL, 1}},
        {"inputSumR", {&s.inputSumR, 1}}, {"cyclePhase", {&s.cyclePhase, 1}},
        {"rhythm.cycleStep", {&s.rhythm.cycleStep, 1}}, {"rhythm.interpSpan", {&s.rhythm.interpSpan, 1}},
        {"rhythm.x", s.rhythm.x}, {"rhythm.y", s.rhythm.y},
    }};
}

// "windowR[17]" for the first subnormal double of the state, nothing when it holds none.
std::optional<std::string> firstSubnormalIn(const EngineState& state);

// The index of the first subnormal sample, nothing when there is none.
template <class Sample>
std::optional<std::size_t> firstSubnormalIn(std::span<const Sample> samples) {
    for (std::size_t i = 0; i < samples.size(); ++i)
        if (isSubnormal(samples[i])) return i;
    return std::nullopt;
}

}  // namespace glimmerfold::reliability
