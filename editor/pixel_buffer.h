#pragma once

// What the editor draws into: 32-bit pixels 0x00RRGGBB, row by row, top row first, the form
// the window systems take without conversion (X11 TrueColor ZPixmap, a Win32 DIB section).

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

    PixelBuffer() = default;
    PixelBuffer(int w, int h) : width(w), height(h), pixels(std::size_t(w) * std::size_t(h), 0u) {}
    std::uint32_t& at(int x, int y) { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
    std::uint32_t at(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

// Mixes colour into one pixel by coverage (0..1) times the colour's alpha.
void blend(std::uint32_t& pixel, Colour colour, float coverage);

}  // namespace glimmerfold::editor
