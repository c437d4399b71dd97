#pragma once

// The anti-aliasing rasteriser: for each pixel the exact share of its area that a path
// covers, found by summing each edge's signed area along the rows.

#include "path.h"

#include <vector>

namespace glimmerfold::editor {

struct CoverageMask {
    int left = 0, top = 0, width = 0, height = 0;  // the pixels the mask spans
    std::vector<float> coverage;                   // 0..1, row by row

    float at(int x, int y) const {
        if (x < left || y < top || x >= left + width || y >= top + height) return 0.0f;
        return coverage[std::size_t(y - top) * std::size_t(width) + std::size_t(x - left)];
    }
};

// The coverage of the path within the clip's pixels; what lies outside them is cut away.
CoverageMask rasterise(const Path& path, PixelRect clip);

}  // namespace glimmerfold::editor
