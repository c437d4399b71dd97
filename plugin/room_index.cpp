/*
 * Maps both forms of Select to a room index through one shared truncation.
 */
#include "room_index.h"

#include <cmath>
#include <limits>

namespace glimmerfold::plugin {

std::int32_t truncateToInt32(double value) {
    constexpr double limit = 2147483648.0;  // 2^31
    const double whole = std::trunc(value);
    // The negated test also catches NaN, which fails both comparisons.
    if (!(whole >= -limit && whole < limit)) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(whole);
}

// A Select of 1 gives room 16, and 0.5 gives 8.4995, so room 8.
std::int32_t roomIndexFromSelect(float select) { return truncateToInt32(static_cast<double>(select) * 16.999); }

std::int32_t roomIndexFromRoomNumber(float select) { return truncateToInt32(static_cast<double>(select)); }

}  // namespace glimmerfold::plugin
