#include "subnormal_scan.h"

namespace glimmerfold::reliability {

namespace {

// Without an early exit, so that the compiler can run it in vector lanes: most scans find nothing.
bool anySubnormal(std::span<const double> values) {
    bool found = false;
    for (const double value : values) found |= isSubnormal(value);
    return found;
}

}  // namespace

std::optional<std::string> firstSubnormalIn(const EngineState& state) {
    for (const auto& field : namedDoublesOf(state)) {
        if (!anySubnormal(field.values)) continue;
        for (std::size_t i = 0; i < field.values.size(); ++i) {
            if (isSubnormal(field.values[i])) return std::string(field.name) + "[" + std::to_string(i) + "]";
        }
    }
    return std::nullopt;
}

}  // namespace glimmerfold::reliability
