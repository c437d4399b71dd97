#include "subnormal_scan.h"

namespace glimmerfold::reliability {

std::optional<std::string> firstSubnormalIn(const EngineState& state) {
    for (const auto& field : namedDoublesOf(state)) {
        for (std::size_t i = 0; i < field.values.size(); ++i) {
            if (isSubnormal(field.values[i])) return std::string(field.name) + "[" + std::to_string(i) + "]";
        }
    }
    return std::nullopt;
}

}  // namespace glimmerfold::reliability
