#pragma once

// What a window layer sends to the screen after a redraw: only the pixels that changed.

#include "pixel_buffer.h"

namespace glimmerfold::editor {

// The rectangle [left, right) x [top, bottom) that holds every pixel in which the two buffers
// differ; the whole of `now` if their sizes differ, empty if nothing differs.
struct ChangedArea {
    int left, top, right, bottom;
    bool empty() const { return right <= left; }
};

ChangedArea changedArea(const PixelBuffer& now, const PixelBuffer& before);

}  // namespace glimmerfold::editor
