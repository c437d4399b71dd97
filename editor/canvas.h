#pragma once

// Filling outlines into a pixel buffer, anti-aliased by their exact coverage.

#include "path.h"
#include "pixel_buffer.h"

namespace glimmerfold::editor {

void fill(PixelBuffer& buffer, const Path& path, Colour colour);

}  // namespace glimmerfold::editor
