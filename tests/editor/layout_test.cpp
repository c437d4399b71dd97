/*
 * Checks that a Layout places its controls inside the window at several scales and that hit()
 * finds them there. Hits are tested at centres, corners and just outside, so drawing and input
 * agree on where a control ends. The picture and the spectrum are display only and give no target.
 */
#include "editor/layout.h"

#include <gtest/gtest.h>

#include <cmath>

namespace glimmerfold::editor {
namespace {

using Target = Hit::Target;

TEST(Layout, EveryControlIsFoundWhereItIsAtEveryScale) {
    for (const float scale : {1.0f, 1.25f, 1.5f, 2.0f, 3.0f}) {
        const Layout layout(scale);
        // The window is 640 by 420 at 100 %, rounded to whole pixels after scaling.
        EXPECT_EQ(layout.width, std::lround(640 * scale));
        EXPECT_EQ(layout.height, std::lround(420 * scale));
        for (int room = 0; room < roomCount; ++room) {
            const Rect& r = layout.rooms[room];
            EXPECT_EQ(layout.hit(r.centre().x, r.centre().y), (Hit{Target::room, room})) << scale;
            // The corners belong to it too; just outside them, to nothing or a neighbour.
            EXPECT_EQ(layout.hit(r.x, r.y), (Hit{Target::room, room}));
            EXPECT_NE(layout.hit(r.x - 1, r.y), (Hit{Target::room, room}));
            // The left and top edges belong to a room but the right and bottom ones do not, so
            // rooms that touch never both claim a point.
            EXPECT_NE(layout.hit(r.x + r.width, r.y + r.height), (Hit{Target::room, room}));
            EXPECT_LE(r.x + r.width, float(layout.width));
            EXPECT_LE(r.y + r.height, float(layout.height));
        }
        EXPECT_EQ(layout.hit(layout.reso.centre().x, layout.reso.centre().y).target, Target::reso);
        EXPECT_EQ(layout.hit(layout.depth.centre().x, layout.depth.centre().y).target, Target::depth);
        EXPECT_EQ(layout.hit(layout.picture.centre().x, layout.picture.centre().y).target, Target::none);
        EXPECT_EQ(layout.hit(layout.spectrum.centre().x, layout.spectrum.centre().y).target, Target::none);
        EXPECT_LE(layout.spectrum.y + layout.spectrum.height, layout.footer.y);
        EXPECT_EQ(layout.hit(2, 2).target, Target::none);
        EXPECT_EQ(layout.hit(-5, 10).target, Target::none);
    }
}

TEST(Layout, ScalesTwiceAsLargeAtTwoHundredPercent) {
    const Layout one(1), two(2);
    // Compares the last room, whose position would show an offset that did not scale.
    EXPECT_FLOAT_EQ(two.rooms[16].x, 2 * one.rooms[16].x);
    EXPECT_FLOAT_EQ(two.depth.height, 2 * one.depth.height);
}

TEST(Layout, ScaleIsLimitedToOneToThree) {
    const double nan = std::nan("");
    const struct {
        double given, expected;
    } cases[] = {{1, 1}, {1.75, 1.75}, {3, 3}, {0.5, 1}, {0, 1}, {-2, 1}, {4, 3}, {nan, 1}, {1e300, 3}};
    // Zero, negative and NaN scales give 1, so a layout never gets an unusable size. 1e300 is
    // beyond the range of a float and must still give 3.
    for (const auto& c : cases) EXPECT_FLOAT_EQ(limitScale(c.given), float(c.expected)) << c.given;
}

}  // namespace
}  // namespace glimmerfold::editor
