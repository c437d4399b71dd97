/*
 * Builds the outlines the editor fills, and the pixel bounds around them. Every contour runs
 * clockwise on the screen (y grows downwards), so where shapes in one path overlap their windings
 * add up under the non-zero rule instead of cancelling.
 */
#include "path.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace glimmerfold::editor {

// x = 10.5 and width = 4 give left 9 and right 16: columns 9 to 15.
PixelRect touchedPixels(Rect r) {
    return {int(std::floor(r.x)) - 1, int(std::floor(r.y)) - 1, int(std::ceil(r.x + r.width)) + 1,
            int(std::ceil(r.y + r.height)) + 1};
}

// Rectangles that don't meet give right <= left or bottom <= top, which empty() reports.
PixelRect intersection(PixelRect a, PixelRect b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

Path rectangle(Rect r) {
    return {{{r.x, r.y}, {r.x + r.width, r.y}, {r.x + r.width, r.y + r.height}, {r.x, r.y + r.height}}};
}

Path roundedRectangle(Rect r, float radius) {
    radius = std::clamp(radius, 0.0f, std::min(r.width, r.height) / 2);
    if (radius <= 0) return rectangle(r);
    // Enough edges that no edge strays more than about a fiftieth of a pixel from the arc.
    const int steps = std::max(4, int(std::ceil(std::numbers::pi_v<float> / 2 / std::acos(1 - 0.02f / radius))));
    const Point centres[4] = {{r.x + r.width - radius, r.y + radius},
                              {r.x + r.width - radius, r.y + r.height - radius},
                              {r.x + radius, r.y + r.height - radius},
                              {r.x + radius, r.y + radius}};
    Contour contour;
    // Arcs start at -90, 0, 90 and 180 degrees, matching the order of centres; the straight sides
    // are the joins from one arc's last point to the next one's first. Radius 8 takes 23 steps, so
    // 24 points a corner.
    for (int corner = 0; corner < 4; ++corner) {
        const double start = (corner - 1) * std::numbers::pi / 2;
        for (int i = 0; i <= steps; ++i) {
            const double angle = start + (std::numbers::pi / 2) * i / steps;
            contour.push_back({centres[corner].x + radius * float(std::cos(angle)),
                               centres[corner].y + radius * float(std::sin(angle))});
        }
    }
    return {contour};
}

Path strokedPolyline(const std::vector<Point>& points, float width) {
    Path path;
    for (std::size_t i = 1; i < points.size(); ++i) {
        const Point a = points[i - 1], b = points[i];
        const float dx = b.x - a.x, dy = b.y - a.y;
        const float length = std::hypot(dx, dy);
        // A repeated point has no direction, and would divide by zero below.
        if (length == 0) continue;
        // Each segment runs half the width past its ends, so neighbours meet without gaps.
        const float ux = dx / length * width / 2, uy = dy / length * width / 2;
        // From (0, 0) to (10, 0) at width 2: (-1, -1), (11, -1), (11, 1), (-1, 1).
        path.push_back({{a.x - ux + uy, a.y - uy - ux},
                        {b.x + ux + uy, b.y + uy - ux},
                        {b.x + ux - uy, b.y + uy + ux},
                        {a.x - ux - uy, a.y - uy + ux}});
    }
    return path;
}

}  // namespace glimmerfold::editor
