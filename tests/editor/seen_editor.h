#pragma once

// What a user sees of the editor in a window's pixels, read at places the layout gives, so a
// window layer's test checks the screen without a picture to compare with.

#include "editor/layout.h"
#include "editor/pixel_buffer.h"

#include <cstdint>

namespace glimmerfold::editor::test {

// A point of a room's cell away from its texts (they sit at the left); 0 for no pixels.
std::uint32_t roomFill(const PixelBuffer& seen, const Layout& layout, int room);

// A point on a control's value bar, at a share of its length.
std::uint32_t barAt(const PixelBuffer& seen, const Rect& control, float scale, float share);

// The pixels of the picture drawn in the marking colour (the decay curve).
int curvePixels(const PixelBuffer& seen, const Layout& layout);

}  // namespace glimmerfold::editor::test
