#include "subnormal_scan.h"

namespace glimmerfold::reliability {

namespace {

// Most scans find nothing, so this one runs in vector lanes: no early exit, no comparison.
// The magnitude less one, shifted right by 52, is 0 exactly for a subnormal (zero wraps round
// to 0xFFF); that less one has its top bit set exactly then.
bool anySubnormal(std::span<const double> values) {
    std::uint64_t found = 0;
    for (const double value : values) {
        const std::uint64_t magnitude = std::bit_cast<std::uint64_t>(value) & 0x7FFFFFFFFFFFFFFFu;
        found |= (((magnitude - 1) >> 52) - 1) >> 63;
    }
    return found != 0;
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
