/*
 * Paints a path in one colour by rasterising it to a coverage mask and blending each pixel by its
 * share.
 */
#include "canvas.h"

#include "coverage_mask.h"

namespace glimmerfold::editor {

void fill(PixelBuffer& buffer, const Path& path, Colour colour) {
    // A clip reaching past the buffer is cut here, keeping the mask within the pixels.
    const CoverageMask mask = rasterise(path, intersection(buffer.clip, buffer.whole()));
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x)
            blend(buffer.at(mask.left + x, mask.top + y), colour,
                  mask.coverage[std::size_t(y) * std::size_t(mask.width) + std::size_t(x)]);
}

}  // namespace glimmerfold::editor
