/*
 * Pins down how a float from the host becomes a 32-bit room index. Select in 0..1 is scaled by
 * 16.999 first, while a room number is taken as it stands; both then truncate toward zero. The
 * tests expect no limiting to 0..16, so callers can receive -1 or the most negative integer.
 */
#include "plugin/room_index.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace glimmerfold::plugin {
namespace {

constexpr std::int32_t mostNegative = std::numeric_limits<std::int32_t>::min();

// With the factor 16.999, 1.0 lands on room 16 and not 17. 0.5 gives 8.4995, so 8; -0.0588 gives
// -0.9995, which truncates to 0, while -0.06 gives -1.02, so -1.
TEST(RoomIndexFromSelect, TruncatesSelectTimes16999) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float select;
        std::int32_t index;
    };
    const Case cases[] = {
        {0.0f, 0},
        {0.0588f, 0},
        {0.0589f, 1},
        {0.058826990f, 1},
        {0.117653981f, 2},
        {0.5f, 8},
        {0.9412f, 15},
        {0.941231847f, 16},
        {0.9413f, 16},
        {1.0f, 16},
        {-0.01f, 0},
        {-0.0588f, 0},
        {-0.06f, -1},
        {nan, mostNegative},
        {inf, mostNegative},
        {-inf, mostNegative},
        {1e9f, mostNegative},
        {-1e9f, mostNegative},
    };
    for (const Case& c : cases) EXPECT_EQ(roomIndexFromSelect(c.select), c.index) << c.select;
    // The smallest values that reach 1, 2 and 16: the float just below each reaches one less.
    EXPECT_EQ(roomIndexFromSelect(std::nextafter(0.058826990f, 0.0f)), 0);
    EXPECT_EQ(roomIndexFromSelect(std::nextafter(0.117653981f, 0.0f)), 1);
    EXPECT_EQ(roomIndexFromSelect(std::nextafter(0.941231847f, 0.0f)), 15);
}

TEST(TruncateToInt32, TowardZeroWithTheMostNegativeForWhatDoesNotFit) {
    struct Case {
        double value;
        std::int32_t result;
    };
    // The fit is judged after truncation: 2147483647.9 still fits. -2147483648.9 truncates to the
    // true minimum, the same value that marks a misfit, so the result alone cannot tell them
    // apart.
    const Case cases[] = {
        {-0.5, 0},
        {15.99, 15},
        {16.7, 16},
        {-1.0, -1},
        {2147483647.9, 2147483647},
        {2147483648.0, mostNegative},
        {-2147483648.9, mostNegative + 0},
        {-2147483649.0, mostNegative},
        {std::numeric_limits<double>::quiet_NaN(), mostNegative},
        {std::numeric_limits<double>::infinity(), mostNegative},
        {-std::numeric_limits<double>::infinity(), mostNegative},
    };
    for (const Case& c : cases) EXPECT_EQ(truncateToInt32(c.value), c.result) << c.value;
}

TEST(Parameters, RoomNumberTruncates) {
    EXPECT_EQ(roomIndexFromRoomNumber(0.0f), 0);
    EXPECT_EQ(roomIndexFromRoomNumber(15.99f), 15);
    EXPECT_EQ(roomIndexFromRoomNumber(16.7f), 16);
    EXPECT_EQ(roomIndexFromRoomNumber(-0.5f), 0);
    EXPECT_EQ(roomIndexFromRoomNumber(-1.0f), -1);
    EXPECT_EQ(roomIndexFromRoomNumber(std::numeric_limits<float>::quiet_NaN()),
              std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(roomIndexFromRoomNumber(3e9f), std::numeric_limits<std::int32_t>::min());
}

}  // namespace
}  // namespace glimmerfold::plugin
