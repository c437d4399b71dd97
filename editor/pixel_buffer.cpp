/*
 * Moves each channel of a packed pixel towards the colour by coverage times alpha, rounding to the
 * nearest level; the pixel's top byte comes out zero.
 */
#include "pixel_buffer.h"

#include <cmath>

namespace glimmerfold::editor {

void blend(std::uint32_t& pixel, Colour colour, float coverage) {
    const float a = coverage * float(colour.alpha) / 255.0f;
    if (a <= 0.0f) return;
    const auto mix = [a](std::uint32_t under, std::uint8_t over) {
        return std::uint32_t(std::lround(float(under) + (float(over) - float(under)) * a));
    };
    pixel = mix(pixel >> 16 & 0xFF, colour.red) << 16 | mix(pixel >> 8 & 0xFF, colour.green) << 8 |
            mix(pixel & 0xFF, colour.blue);
}

}  // namespace glimmerfold::editor
