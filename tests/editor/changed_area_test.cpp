/*
 * Checks that changedArea gives the tightest box around the pixels that differ between two
 * buffers, by changing known pixels in a copy of a buffer and comparing the edges. Right and
 * bottom lie one past the last changed pixel, so a lone pixel at (9, 7) gives 9, 7, 10, 8.
 */
#include "editor/changed_area.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace glimmerfold::editor {
namespace {

TEST(ChangedArea, HoldsEveryChangedPixelAndNoMore) {
    using Pixels = std::vector<std::pair<int, int>>;
    const struct {
        Pixels changed;
        ChangedArea area;
    } cases[] = {
        {{}, {0, 0, 0, 0}},
        {{{0, 0}}, {0, 0, 1, 1}},
        {{{9, 7}}, {9, 7, 10, 8}},
        // The box around pixels in different rows and columns, the first row not the widest.
        {{{5, 1}, {2, 4}, {7, 6}}, {2, 1, 8, 7}},
        {{{0, 3}, {9, 3}}, {0, 3, 10, 4}},
    };
    const PixelBuffer before(10, 8);
    for (const auto& c : cases) {
        PixelBuffer now = before;
        for (const auto& [x, y] : c.changed) now.at(x, y) = 0x123456;
        const ChangedArea area = changedArea(now, before);
        EXPECT_EQ(area.empty(), c.changed.empty());
        // Without changes only empty() counts; the edges of an empty area may hold anything.
        if (c.changed.empty()) continue;
        EXPECT_EQ(area.left, c.area.left);
        EXPECT_EQ(area.top, c.area.top);
        EXPECT_EQ(area.right, c.area.right);
        EXPECT_EQ(area.bottom, c.area.bottom);
    }
    // A new size: all of it.
    const ChangedArea resized = changedArea(PixelBuffer(12, 5), before);
    EXPECT_EQ(resized.right - resized.left, 12);
    EXPECT_EQ(resized.bottom - resized.top, 5);
}

}  // namespace
}  // namespace glimmerfold::editor
