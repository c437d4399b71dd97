#pragma once

#include <cstdint>

namespace glimmerfold {

// Truncation toward zero as the x86 conversion does it: NaN and values outside the
// int32 range give the most negative int32 (which selects the fallback room).
std::int32_t truncateToInt32(double value);

// The VST 2 mapping of the normalised "Select" value: trunc(select * 16.999).
std::int32_t roomIndexFromSelect(float select);

}  // namespace glimmerfold
