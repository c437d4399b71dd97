/*
 * Checks the font's measurements against each other and against the pixels it draws, using bounds
 * instead of exact glyph sizes. Text is placed by the left end of its baseline, and malformed
 * UTF-8 is measured as replacement characters.
 */
#include "editor/font.h"

#include <gtest/gtest.h>

namespace glimmerfold::editor {
namespace {

TEST(Font, WidthsGrowWithTextAndSize) {
    const Font font;
    EXPECT_EQ(font.width("", 12), 0.0f);
    const float one = font.width("Room 1", 12);
    EXPECT_GT(one, 12.0f);  // six glyphs of a proportional font are wider than one em
    EXPECT_LT(one, 6 * 12.0f);
    EXPECT_NEAR(font.width("Room 1", 36), 3 * one, 0.01f * one);
    EXPECT_GT(font.width("Room 16", 12), one);
    EXPECT_GT(font.width("W", 12), font.width("i", 12));
    EXPECT_GT(font.ascent(12), 6.0f);
    EXPECT_LT(font.ascent(12), 12.0f);
}

TEST(Font, DrawsInkWithinItsMeasuredBox) {
    const Font font;
    const float size = 20;
    const std::string text = "Depth 75 % wet";
    PixelBuffer buffer(200, 40);
    font.draw(buffer, 10, 30, text, size, {255, 255, 255});
    // Starts as an inside-out box, so the first inked pixel sets all four edges and right stays at
    // -1 if there is none.
    int left = buffer.width, right = -1, top = buffer.height, bottom = -1;
    for (int y = 0; y < buffer.height; ++y)
        for (int x = 0; x < buffer.width; ++x)
            if (buffer.at(x, y) != 0) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, 0) << "no ink";
    EXPECT_GE(left, 10);
    EXPECT_LE(float(right), 10 + font.width(text, size) + 1);
    EXPECT_GT(float(right), 10 + 0.8f * font.width(text, size));
    EXPECT_GE(float(top), 30 - font.ascent(size) - 1);
    EXPECT_LT(bottom, 30 + int(size / 3));  // only "p" descends
}

TEST(Font, ABrokenSequenceReadsAsOneReplacementCharacter) {
    const Font font;
    const std::string replacement = "\xEF\xBF\xBD";  // U+FFFD
    // The two bytes begin a three-byte sequence that is cut short; together they count as one
    // replacement, not two.
    EXPECT_FLOAT_EQ(font.width("A\xE2\x80", 12), font.width("A", 12) + font.width(replacement, 12));
    // The literal is split because A is a hex digit and would otherwise be read as part of the
    // escape.
    EXPECT_FLOAT_EQ(font.width("\x80"
                               "A",
                               12),
                    font.width(replacement + "A", 12));
}

}  // namespace
}  // namespace glimmerfold::editor
