/*
 * Rasterises shapes into per-pixel coverage between 0 and 1 and checks it against results found in
 * other ways: exact overlaps for rectangles, sampling for slanted edges, and known areas for
 * contours, rounded corners and strokes. Summing the coverage gives the area of a shape only if
 * the clip holds all of it, so the area tests choose clips that are large enough.
 */
#include "editor/coverage_mask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

namespace glimmerfold::editor {
namespace {

// The share of pixel (px, py) inside a shape, by counting the centres of a fine grid of
// sub-pixels: an independent estimate, good to about 1 / samples.
float sampledCoverage(const std::function<bool(double, double)>& inside, int px, int py, int samples = 64) {
    int hits = 0;
    for (int j = 0; j < samples; ++j)
        for (int i = 0; i < samples; ++i) hits += inside(px + (i + 0.5) / samples, py + (j + 0.5) / samples) ? 1 : 0;
    return float(hits) / float(samples * samples);
}

// The length shared by two intervals; the difference turns negative when they lie apart, hence the
// limit at 0. A rectangle from 1.25 to 5.75 overlaps pixel 5, which spans 5 to 6, by 0.75.
float overlap(float a0, float a1, float b0, float b1) { return std::max(0.0f, std::min(a1, b1) - std::max(a0, b0)); }

TEST(CoverageMask, RectanglesCoverEachPixelByTheirOverlap) {
    // Whole pixels, fractions on every side, thinner than a pixel, partly outside the clip.
    const Rect cases[] = {
        {2, 3, 4, 2}, {1.25f, 1.5f, 4.5f, 2.5f}, {3.3f, 2.2f, 0.4f, 0.3f}, {-2.5f, -1.75f, 5, 4}, {6.5f, 5.5f, 10, 10},
    };
    for (const Rect& r : cases) {
        const CoverageMask mask = rasterise(rectangle(r), {0, 0, 10, 8});
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 10; ++x) {
                const float expected = overlap(float(x), float(x + 1), r.x, r.x + r.width) *
                                       overlap(float(y), float(y + 1), r.y, r.y + r.height);
                EXPECT_NEAR(mask.at(x, y), expected, 1e-5f) << r.x << "," << r.y << " pixel " << x << "," << y;
            }
    }
}

TEST(CoverageMask, SlantedEdgesMatchASampledEstimate) {
    struct Case {
        const char* name;
        Contour contour;
    };
    const Case cases[] = {
        {"triangle", {{1.2f, 1.1f}, {8.7f, 2.6f}, {3.4f, 7.9f}}},
        {"steep sliver", {{4.1f, 0.2f}, {4.6f, 0.3f}, {5.3f, 7.8f}}},
        {"concave arrow", {{1, 1}, {9, 4}, {1, 7}, {4, 4}}},
        {"turned the other way", {{3.4f, 7.9f}, {8.7f, 2.6f}, {1.2f, 1.1f}}},
    };
    for (const Case& c : cases) {
        // Even-odd point-in-polygon: equals non-zero for these simple contours.
        const auto inside = [&](double x, double y) {
            bool in = false;
            // j trails i by one and starts at the last point, so the edge that closes the contour
            // is included.
            for (std::size_t i = 0, j = c.contour.size() - 1; i < c.contour.size(); j = i++) {
                const Point a = c.contour[i], b = c.contour[j];
                // The first comparison is true only if the edge crosses the height y, which leaves
                // out horizontal edges and so keeps the division from having a zero divisor. It
                // also counts a corner shared by two edges correctly.
                if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) in = !in;
            }
            return in;
        };
        const CoverageMask mask = rasterise({c.contour}, {0, 0, 10, 8});
        double total = 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 10; ++x) {
                // With 64 samples a side the estimate may be off by about 1/64, or 0.016, so the
                // tolerance cannot be much tighter. The total area below is held to a far smaller
                // error.
                EXPECT_NEAR(mask.at(x, y), sampledCoverage(inside, x, y), 0.02f)
                    << c.name << " pixel " << x << "," << y;
                total += mask.at(x, y);
            }
        // The shoelace area of the contour.
        double area = 0;
        for (std::size_t i = 0, j = c.contour.size() - 1; i < c.contour.size(); j = i++)
            area += double(c.contour[j].x) * c.contour[i].y - double(c.contour[i].x) * c.contour[j].y;
        // The sign of the shoelace sum depends on which way the contour turns, and one case is the
        // triangle reversed, hence fabs.
        EXPECT_NEAR(total, std::fabs(area) / 2, 1e-3) << c.name;
    }
}

TEST(CoverageMask, RoundedRectangleHasTheAreaOfItsCorners) {
    const Rect r{3.5f, 2.25f, 40, 20};
    for (const float radius : {0.0f, 3.0f, 7.5f, 10.0f, 30.0f}) {
        const CoverageMask mask = rasterise(roundedRectangle(r, radius), {0, 0, 50, 30});
        double total = 0;
        for (const float c : mask.coverage) total += c;
        // A corner radius is limited to half the shorter side, here 10, so 30 must draw the same
        // as 10. The four corners then take away (4 - π) · 100, about 85.8 of the 800.
        const double used = std::min(radius, 10.0f);
        // The arcs are fans of edges that stray at most a fiftieth of a pixel inwards.
        EXPECT_NEAR(total, 40.0 * 20.0 - (4 - std::numbers::pi) * used * used,
                    0.02 * 2 * std::numbers::pi * used + 1e-3)
            << radius;
    }
}

TEST(CoverageMask, StrokedLineCoversItsLengthTimesWidth) {
    // A line at 30 degrees, 20 px long and 2 px wide, extended by 1 px at each end: 22 x 2.
    const Point a{5, 5};
    const Point b{5 + 20 * float(std::cos(std::numbers::pi / 6)), 5 + 20 * float(std::sin(std::numbers::pi / 6))};
    // The far end lies near (22.3, 15), so the clip holds the whole stroke.
    const CoverageMask mask = rasterise(strokedPolyline({a, b}, 2), {0, 0, 40, 30});
    double total = 0;
    for (const float c : mask.coverage) total += c;
    EXPECT_NEAR(total, 44.0, 1e-2);
}

TEST(CoverageMask, AClipCutsAwayWhatIsOutsideIt) {
    const Path triangle = {{{1.2f, 1.1f}, {8.7f, 2.6f}, {3.4f, 7.9f}}};
    const CoverageMask whole = rasterise(triangle, {0, 0, 10, 8});
    // Left, top, right, bottom with the last two exclusive, unlike a Rect, which holds a width and
    // height.
    const PixelRect clip{3, 2, 6, 5};
    const CoverageMask part = rasterise(triangle, clip);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x) {
            // Both masks are read with the same coordinates, so at() counts from the picture's
            // origin, not the clip's, and must give 0 outside the clip.
            const bool inside = x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
            EXPECT_NEAR(part.at(x, y), inside ? whole.at(x, y) : 0.0f, 1e-5f) << x << "," << y;
        }
}

TEST(CoverageMask, NothingOutsideTheClipAndNothingForEmptyShapes) {
    // Beyond the clip to the lower right, wholly to its left (it ends at -4), without width, and
    // without any contour.
    const Path empties[] = {rectangle({20, 20, 5, 5}), rectangle({-9, 2, 5, 5}), rectangle({2, 2, 0, 5}), {}};
    for (const Path& path : empties) {
        const CoverageMask mask = rasterise(path, {0, 0, 10, 10});
        EXPECT_TRUE(std::all_of(mask.coverage.begin(), mask.coverage.end(), [](float c) { return c == 0; }));
    }
}

}  // namespace
}  // namespace glimmerfold::editor
