#include "coverage_mask.h"

#include <algorithm>
#include <cmath>

namespace glimmerfold::editor {

namespace {

// Rows of signed area contributions, one spare cell per row for an edge on the right border.
class Accumulator {
public:
    Accumulator(int width, int height)
        : width_(width), height_(height), cells_(std::size_t(width + 2) * height, 0.0f) {}

    // One edge inside 0 <= x <= width: what it adds to each pixel it crosses and the cover it
    // leaves to every pixel right of it.
    void edge(Point p0, Point p1) {
        if (p0.y == p1.y) return;
        float direction = 1.0f;
        if (p0.y > p1.y) {
            std::swap(p0, p1);
            direction = -1.0f;
        }
        const float dxdy = (p1.x - p0.x) / (p1.y - p0.y);
        const int firstRow = std::max(0, int(std::floor(p0.y)));
        const int endRow = std::min(height_, int(std::ceil(p1.y)));
        for (int row = firstRow; row < endRow; ++row) {
            const float yTop = std::max(float(row), p0.y), yBottom = std::min(float(row + 1), p1.y);
            if (yBottom <= yTop) continue;
            const float xTop = p0.x + (yTop - p0.y) * dxdy, xBottom = p0.x + (yBottom - p0.y) * dxdy;
            span(row, std::min(xTop, xBottom), std::max(xTop, xBottom), (yBottom - yTop) * direction);
        }
    }

    float sumAt(std::size_t index) const { return cells_[index]; }
    int stride() const { return width_ + 2; }

private:
    // A piece of an edge within one row from x0 to x1 (x0 <= x1) of height d (signed).
    void span(int row, float x0, float x1, float d) {
        float* cells = cells_.data() + std::size_t(row) * std::size_t(stride());
        const int i0 = int(std::floor(x0));
        const int i1 = int(std::ceil(x1));
        if (i1 <= i0 + 1) {
            // Within one pixel: its share right of the edge's mean position stays there.
            const float middle = 0.5f * (x0 + x1) - float(i0);
            cells[i0] += d * (1.0f - middle);
            cells[i0 + 1] += d * middle;
            return;
        }
        // Across several pixels: the area right of the edge in each, which grows linearly.
        const float s = 1.0f / (x1 - x0);
        const float f0 = x0 - float(i0);
        const float a0 = 0.5f * s * (1.0f - f0) * (1.0f - f0);
        const float f1 = x1 - float(i1) + 1.0f;
        const float aEnd = 0.5f * s * f1 * f1;
        cells[i0] += d * a0;
        if (i1 == i0 + 2) {
            cells[i0 + 1] += d * (1.0f - a0 - aEnd);
        } else {
            const float a1 = s * (1.5f - f0);
            cells[i0 + 1] += d * (a1 - a0);
            for (int i = i0 + 2; i < i1 - 1; ++i) cells[i] += d * s;
            const float a2 = a1 + float(i1 - i0 - 3) * s;
            cells[i1 - 1] += d * (1.0f - a2 - aEnd);
        }
        cells[i1] += d * aEnd;
    }

    int width_, height_;
    std::vector<float> cells_;
};

// An edge with the parts left of 0 and right of width moved onto those borders: there they
// still pass their cover on (or not) exactly as before, for every pixel inside.
void clippedEdge(Accumulator& accumulator, Point a, Point b, float width, float shiftX, float shiftY) {
    a = {a.x - shiftX, a.y - shiftY};
    b = {b.x - shiftX, b.y - shiftY};
    Point points[4] = {a};
    int count = 1;
    for (const float border : {0.0f, width}) {
        if ((a.x - border) * (b.x - border) < 0) {
            const float t = (border - a.x) / (b.x - a.x);
            points[count++] = {border, a.y + t * (b.y - a.y)};
        }
    }
    if (count == 3 && (points[2].x - points[1].x) * (b.x - a.x) < 0) std::swap(points[1], points[2]);
    points[count++] = b;
    for (int i = 1; i < count; ++i) {
        const Point p = {std::clamp(points[i - 1].x, 0.0f, width), points[i - 1].y};
        const Point q = {std::clamp(points[i].x, 0.0f, width), points[i].y};
        accumulator.edge(p, q);
    }
}

}  // namespace

CoverageMask rasterise(const Path& path, PixelRect clip) {
    float minX = float(clip.right), minY = float(clip.bottom), maxX = float(clip.left), maxY = float(clip.top);
    for (const Contour& contour : path)
        for (const Point& p : contour) {
            minX = std::min(minX, p.x);
            minY = std::min(minY, p.y);
            maxX = std::max(maxX, p.x);
            maxY = std::max(maxY, p.y);
        }
    CoverageMask mask;
    mask.left = std::max(clip.left, int(std::floor(minX)));
    mask.top = std::max(clip.top, int(std::floor(minY)));
    mask.width = std::min(clip.right, int(std::ceil(maxX))) - mask.left;
    mask.height = std::min(clip.bottom, int(std::ceil(maxY))) - mask.top;
    if (mask.width <= 0 || mask.height <= 0) return CoverageMask{};

    Accumulator accumulator(mask.width, mask.height);
    for (const Contour& contour : path)
        for (std::size_t i = 0; i < contour.size(); ++i)
            clippedEdge(accumulator, contour[i], contour[(i + 1) % contour.size()], float(mask.width), float(mask.left),
                        float(mask.top));

    mask.coverage.resize(std::size_t(mask.width) * std::size_t(mask.height));
    for (int y = 0; y < mask.height; ++y) {
        float sum = 0;
        for (int x = 0; x < mask.width; ++x) {
            sum += accumulator.sumAt(std::size_t(y) * std::size_t(accumulator.stride()) + std::size_t(x));
            mask.coverage[std::size_t(y) * std::size_t(mask.width) + std::size_t(x)] = std::min(1.0f, std::fabs(sum));
        }
    }
    return mask;
}

}  // namespace glimmerfold::editor
