#pragma once

#include "room_table.h"

#include <array>
#include <cstdint>

namespace glimmerfold {

// The delay buffers are held as sliding windows rather than rings. All 32 buffers share one
// index i: before a tick, cell i + m of buffer k holds the value the tick m ticks ahead reads
// (m = 0 .. length[k] - 1) and cell i - 1 the value read last; the tick writes cell
// i + length[k] and reads cell i. So no buffer needs a position or a wrap test of its own,
// and a tick's 32 cells lie at fixed distances from one index. Every slideInterval ticks the
// live cells are copied back to the start of each window.
inline constexpr std::int32_t slideInterval = 1024;
// Ticks run in batches of up to this many, so the index may pass slideInterval by that much less one.
inline constexpr std::int32_t batchTicks = 4;
// The index after a clear or a slide: cell 0 is then the cell read last.
inline constexpr std::int32_t firstWindowIndex = 1;

namespace detail {
constexpr std::array<std::int32_t, bufferCount> windowSizes() {
    std::array<std::int32_t, bufferCount> sizes = longestPerColumn();
    for (auto& size : sizes) size += firstWindowIndex + slideInterval + batchTicks;
    return sizes;
}
}  // namespace detail

// Cells of buffer k's window: its longest length plus the room the index slides through.
inline constexpr std::array<std::int32_t, bufferCount> windowSize = detail::windowSizes();
// Windows lie back to back in one array per bank, each starting on a 32-byte boundary.
inline constexpr std::array<std::int32_t, bufferCount> windowOffset = [] {
    std::array<std::int32_t, bufferCount> offsets{};
    for (int k = 1; k < bufferCount; ++k) offsets[k] = (offsets[k - 1] + windowSize[k - 1] + 3) / 4 * 4;
    return offsets;
}();
inline constexpr std::int32_t windowBankSize = (windowOffset[bufferCount - 1] + windowSize[bufferCount - 1] + 3) / 4 * 4;

}  // namespace glimmerfold
