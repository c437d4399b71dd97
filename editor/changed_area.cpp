/*
 * Finds the bounding box of the differing pixels by scanning unequal rows from both ends.
 */
#include "changed_area.h"

#include <algorithm>

namespace glimmerfold::editor {

ChangedArea changedArea(const PixelBuffer& now, const PixelBuffer& before) {
    if (now.width != before.width || now.height != before.height) return {0, 0, now.width, now.height};
    // Starts inside out, so the first unequal row replaces every edge; with none, right stays 0
    // and empty() is true.
    ChangedArea c{now.width, now.height, 0, 0};
    for (int y = 0; y < now.height; ++y) {
        const std::uint32_t* a = &now.pixels[std::size_t(y) * std::size_t(now.width)];
        const std::uint32_t* b = &before.pixels[std::size_t(y) * std::size_t(now.width)];
        if (std::equal(a, a + now.width, b)) continue;
        // An unequal row has a differing pixel, which stops both scans.
        int first = 0, last = now.width - 1;
        while (a[first] == b[first]) ++first;
        while (a[last] == b[last]) --last;
        c = {std::min(c.left, first), std::min(c.top, y), std::max(c.right, last + 1), y + 1};
    }
    return c;
}

}  // namespace glimmerfold::editor
