#pragma once

// Text in the embedded font at any pixel size.

#include "pixel_buffer.h"

#include <memory>
#include <string_view>

namespace glimmerfold::editor {

class Font {
public:
    Font();
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // Advance width of the text in pixels (kerning included), and the height above the baseline.
    float width(std::string_view utf8, float pixelHeight) const;
    float ascent(float pixelHeight) const;

    // Draws the text with its baseline at y, starting at x.
    void draw(PixelBuffer& buffer, float x, float y, std::string_view utf8, float pixelHeight, Colour colour) const;

private:
    struct Face;
    std::unique_ptr<Face> face_;
};

}  // namespace glimmerfold::editor
