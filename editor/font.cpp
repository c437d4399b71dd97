/*
 * Measures and draws UTF-8 text with the embedded font through stb_truetype. Both width() and
 * draw() decode the text into code points and move along by each glyph's advance plus the kerning
 * to the next one. They must keep the same sums, or text placed by its measured width would miss
 * its mark. draw() blends each glyph's coverage into the buffer within the clip.
 */
#include "font.h"

#include "embedded_font.h"

#include <cmath>
#include <vector>

#include <stb_truetype.h>

namespace glimmerfold::editor {

namespace {

bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The code points of a UTF-8 text; a broken sequence, with its continuation bytes, reads as one U+FFFD.
std::vector<int> codePoints(std::string_view text) {
    std::vector<int> points;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The number of continuation bytes the lead byte announces; 9 marks a byte that cannot
        // start a sequence, either a stray continuation byte or 0xF8 and above.
        const std::size_t extra = lead < 0x80    ? 0
                                  : lead >= 0xF8 ? 9
                                  : lead >= 0xF0 ? 3
                                  : lead >= 0xE0 ? 2
                                  : lead >= 0xC0 ? 1
                                                 : 9;
        // A sequence cut off by the end of the text counts as broken, and this test keeps the loop
        // below from reading past the end.
        bool whole = extra != 9 && i + extra < text.size();
        for (std::size_t k = 1; whole && k <= extra; ++k) whole = isContinuation(text[i + k]);
        if (!whole) {
            points.push_back(0xFFFD);
            // The step past the lead byte happens even if no continuation follows, so the outer
            // loop always advances.
            for (++i; i < text.size() && isContinuation(text[i]);) ++i;
            continue;
        }
        // The mask keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07 for one, two or three
        // continuation bytes. For E2 80 A6 the point grows from 0x02 to 0x80 to 0x2026.
        int point = extra == 0 ? lead : lead & (0x3F >> extra);
        for (std::size_t k = 1; k <= extra; ++k) point = point << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        points.push_back(point);
        i += extra + 1;
    }
    return points;
}

}  // namespace

struct Font::Face {
    stbtt_fontinfo info{};
};

Font::Font() : face_(std::make_unique<Face>()) {
    // stb_truetype keeps a pointer to the font data rather than a copy, so the array must outlive
    // the face.
    stbtt_InitFont(&face_->info, embeddedFont, stbtt_GetFontOffsetForIndex(embeddedFont, 0));
}

Font::~Font() = default;

float Font::width(std::string_view utf8, float pixelHeight) const {
    const float scale = stbtt_ScaleForPixelHeight(&face_->info, pixelHeight);
    const std::vector<int> points = codePoints(utf8);
    float total = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        int advance = 0, bearing = 0;
        stbtt_GetCodepointHMetrics(&face_->info, points[i], &advance, &bearing);
        total += float(advance) * scale;
        // Kerning belongs to a pair, so the last glyph adds none.
        if (i + 1 < points.size())
            total += float(stbtt_GetCodepointKernAdvance(&face_->info, points[i], points[i + 1])) * scale;
    }
    return total;
}

float Font::ascent(float pixelHeight) const {
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&face_->info, &ascent, &descent, &gap);
    return float(ascent) * stbtt_ScaleForPixelHeight(&face_->info, pixelHeight);
}

void Font::draw(PixelBuffer& buffer, float x, float y, std::string_view utf8, float pixelHeight, Colour colour) const {
    const float scale = stbtt_ScaleForPixelHeight(&face_->info, pixelHeight);
    const std::vector<int> points = codePoints(utf8);
    // The baseline snaps to a whole pixel, while x keeps its fraction: with x = 10.25 the glyph is
    // rasterised with a shift of 0.25 from pixel 10.
    const float baseline = std::round(y);
    std::vector<unsigned char> glyph;
    const PixelRect clip = intersection(buffer.clip, buffer.whole());
    for (std::size_t i = 0; i < points.size(); ++i) {
        const float left = std::floor(x);
        const float shift = x - left;
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        stbtt_GetCodepointBitmapBoxSubpixel(&face_->info, points[i], scale, scale, shift, 0, &x0, &y0, &x1, &y1);
        const int w = x1 - x0, h = y1 - y0;
        const PixelRect box{int(left) + x0, int(baseline) + y0, int(left) + x1, int(baseline) + y1};
        // Glyphs without pixels, such as a space, and those outside the clip skip the rasterising
        // but still advance x below.
        if (w > 0 && h > 0 && !intersection(box, clip).empty()) {
            glyph.assign(std::size_t(w) * std::size_t(h), 0);
            stbtt_MakeCodepointBitmapSubpixel(&face_->info, glyph.data(), w, h, w, scale, scale, shift, 0, points[i]);
            for (int gy = 0; gy < h; ++gy)
                for (int gx = 0; gx < w; ++gx) {
                    const int px = int(left) + x0 + gx, py = int(baseline) + y0 + gy;
                    // A glyph may straddle the clip's border, so each pixel is tested before it is
                    // blended.
                    if (px < clip.left || py < clip.top || px >= clip.right || py >= clip.bottom) continue;
                    blend(buffer.at(px, py), colour,
                          float(glyph[std::size_t(gy) * std::size_t(w) + std::size_t(gx)]) / 255.0f);
                }
        }
        int advance = 0, bearing = 0;
        stbtt_GetCodepointHMetrics(&face_->info, points[i], &advance, &bearing);
        x += float(advance) * scale;
        if (i + 1 < points.size())
            x += float(stbtt_GetCodepointKernAdvance(&face_->info, points[i], points[i + 1])) * scale;
    }
}

}  // namespace glimmerfold::editor
