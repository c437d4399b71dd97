#pragma once

// Outlines to fill: closed contours of points in pixels, filled by the non-zero rule.

#include <vector>

namespace glimmerfold::editor {

struct Point {
    float x, y;
};

struct Rect {
    float x, y, width, height;
    bool contains(float px, float py) const { return px >= x && px < x + width && py >= y && py < y + height; }
    Point centre() const { return {x + width / 2, y + height / 2}; }
};

// Whole pixels: columns left .. right - 1, rows top .. bottom - 1.
struct PixelRect {
    int left, top, right, bottom;
    bool empty() const { return right <= left || bottom <= top; }
    bool operator==(const PixelRect&) const = default;
};

// The pixels a rectangle touches, and one more all round for what anti-aliasing spills.
PixelRect touchedPixels(Rect r);
PixelRect intersection(PixelRect a, PixelRect b);

using Contour = std::vector<Point>;
using Path = std::vector<Contour>;

Path rectangle(Rect r);
// Corners of radius r (limited to half the shorter side), each arc as a fan of short edges.
Path roundedRectangle(Rect r, float radius);
// A polyline drawn with the given width: one quadrilateral per segment (their overlaps fill once).
Path strokedPolyline(const std::vector<Point>& points, float width);

}  // namespace glimmerfold::editor
