#pragma once

// What the editor draws into: 32-bit pixels 0x00RRGGBB, row by row, top row first, the form
// the window systems take without conversion (X11 TrueColor ZPixmap, a Win32 DIB section).

#include "path.h"

#include <cstdint>
#include <vector>

namespace glimmerfold::editor {

struct Colour {
    std::uint8_t red, green, blue;
    std::uint8_t alpha = 255;
};

constexpr std::uint32_t packed(Colour c) { return std::uint32_t(c.red) << 16 | std::uint32_t(c.green) << 8 | c.blue; }

struct PixelBuffer {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    PixelRect clip{0, 0, 0, 0};  // drawing changes only these pixels

    PixelBuffer() = default;
    PixelBuffer(int w, int h) : width(w), height(h), pixels(std::size_t(w) * std::size_t(h), 0u), clip{0, 0, w, h} {}
    PixelRect whole() const { return {0, 0, width, height}; }
    std::uint32_t& at(int x, int y) { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
    std::uint32_t at(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

// Mixes colour into one pixel by coverage (0..1) times the colour's alpha. Inline: the
// rasteriser calls it for every pixel it covers.
inline void blend(std::uint32_t& pixel, Colour colour, float coverage) {
    const float a = coverage * float(colour.alpha) / 255.0f;
    if (a <= 0.0f) return;
    // Most pixels of a shape lie wholly inside it.
    if (a >= 1.0f) {
        pixel = packed(colour);
        return;
    }
    // Rounded to the nearest level (both ends are in 0 .. 255, so + 0.5 and truncation do it).
    const auto mix = [a](std::uint32_t under, std::uint8_t over) {
        return std::uint32_t(float(under) + (float(over) - float(under)) * a + 0.5f);
    };
    pixel = mix(pixel >> 16 & 0xFF, colour.red) << 16 | mix(pixel >> 8 & 0xFF, colour.green) << 8 |
            mix(pixel & 0xFF, colour.blue);
}

}  // namespace glimmerfold::editor
