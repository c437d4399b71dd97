#pragma once

#include <array>
#include <cstdint>

namespace glimmerfold {

// Each bank holds sixteen delay buffers, read as a 4 x 4 grid: k = 4 * row + column.
inline constexpr int bufferCount = 16;
inline constexpr int roomCount = 17;

using RoomRow = std::array<std::int32_t, bufferCount>;
using RoomTable = std::array<RoomRow, roomCount>;

// Delay lengths in network ticks, one row per room; row 16 also serves every index outside 0..15.
inline constexpr RoomTable roomTable{{
    {350,  10,  21,  76,  80,  72,  40, 108,  83,   7,  47,  33,  38,  65,  29,   5},
    {  4, 134,  90,  29,  70,  71,  23,  22,  96, 135, 115,  23, 390,  59,   9,  26},
    { 51, 131,  80,   6,  95, 414,  88,  40, 113,  19,  65,  47,  15, 131,  33,   7},
    { 75,  44, 164,  95,  26, 123, 115,  69, 386,  57,   8,  90,  28,  32,   4,  37},
    { 17, 269, 291,  29,  31,  37,  41,  47,  19,  28,  12,   5,  16,  33,   5, 244},
    { 17,  19,  16,  29,  31,  37, 281,   3,  24,  53, 300,   5,  67,  49,   3, 265},
    { 17,  19, 285,  16,  30,  37,  41,   5,   3,  53,  59,  11, 281,   9,   5, 254},
    { 39,  30,  41, 256,  50,  15,   3,  19,  41,  64, 272, 300, 252,  27,  68, 297},
    {255, 235, 271,  94,  58,  21,  18,  36,  29, 251,  25,  32, 273,  19,  62,  47},
    {320,  39, 342,  29, 292, 306,  53,  13, 349, 354,  46,   8,  72,  78,  52,  41},
    { 48, 323,  49, 358,  93,  39,  15,   7,  19, 341,  23,  59, 357, 353,  12, 345},
    {350, 343,  22, 384,  29,  42,   5,  44, 394, 400,   4, 380, 115,  30,  11, 172},
    {380,  15, 370, 349, 363,  61, 343,  26,  24,  35,  47,  38,  99, 101, 382,  19},
    { 27, 339,  17,  44,  27, 332,  32,  29, 379, 356, 342,  63,  29, 111,  62,  28},
    { 35,  34, 287,  65, 141, 368, 366, 318,  69, 356, 360,  48,  80,  64,  18,  13},
    { 44,  41,  35,  52, 352,  53, 328, 378,  88,  15,  71, 384, 380,  27, 376,  87},
    { 81,  34,  38,  69,  10,  35,  19,  22, 401, 372, 153, 382, 391, 352,  26,  55},
}};

// Rooms 0..15 pick their own row; every other index (16, 17, negatives) the last one.
constexpr const RoomRow& roomRow(std::int32_t roomIndex) {
    return roomTable[(roomIndex >= 0 && roomIndex < 16) ? roomIndex : 16];
}

namespace detail {
constexpr std::array<std::int32_t, bufferCount> longestPerColumn() {
    std::array<std::int32_t, bufferCount> longest{};
    for (const RoomRow& row : roomTable)
        for (int k = 0; k < bufferCount; ++k)
            if (row[k] > longest[k]) longest[k] = row[k];
    return longest;
}
constexpr std::array<std::int32_t, bufferCount> addToEach(std::array<std::int32_t, bufferCount> values, std::int32_t n) {
    for (auto& v : values) v += n;
    return values;
}
constexpr std::array<std::int32_t, bufferCount> startOffsets(const std::array<std::int32_t, bufferCount>& sizes) {
    std::array<std::int32_t, bufferCount> offsets{};
    for (int k = 1; k < bufferCount; ++k) offsets[k] = offsets[k - 1] + sizes[k - 1];
    return offsets;
}
}  // namespace detail

// The banks seen as the rings of the plain design (engine/delay_rings.h), in which buffer k of
// length L cycles through cells 0..L of its capacity[k] cells.
// Cells that a room change zeroes: every cell a position can reach (0..longest length) plus one.
inline constexpr std::array<std::int32_t, bufferCount> clearCount = detail::addToEach(detail::longestPerColumn(), 2);
// Three further cells per buffer that nothing ever reads or writes.
inline constexpr std::array<std::int32_t, bufferCount> capacity = detail::addToEach(clearCount, 3);
// The buffers of one bank lie back to back in one flat array.
inline constexpr std::array<std::int32_t, bufferCount> bufferOffset = detail::startOffsets(capacity);
inline constexpr std::int32_t bankSize = bufferOffset[bufferCount - 1] + capacity[bufferCount - 1];

static_assert(bankSize == 6094);
static_assert(clearCount[5] == 416 && capacity[5] == 419);

}  // namespace glimmerfold
