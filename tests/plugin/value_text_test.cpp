/*
 * Checks the texts shown for the parameters and the values read back from typed text. Select
 * appears as a room, Reso and Depth as a number followed by a rounded share in brackets. Reading
 * back uses the number where there is one, and inverts the share's formula where the share stands
 * alone. Texts that do not fit the parameter give no value.
 */
#include "plugin/parameters.h"
#include "plugin/value_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace glimmerfold::plugin {
namespace {

TEST(ValueText, VstTextsOfRoomIndexAndValues) {
    EXPECT_EQ(roomIndexText(0), "0");
    EXPECT_EQ(roomIndexText(16), "16");
    // An index outside 0..16 is shown as it is when its text is short enough.
    EXPECT_EQ(roomIndexText(-1), "-1");
    EXPECT_EQ(roomIndexText(std::numeric_limits<std::int32_t>::min()), "16");  // too long: the room heard
    EXPECT_EQ(fixedWidthText(0.0f), "0.000000");
    EXPECT_EQ(fixedWidthText(0.25f), "0.250000");
    EXPECT_EQ(fixedWidthText(0.3f), "0.300000");
    // Digits past the sixth are cut off, not rounded: 0.7f is stored as about 0.69999999, so the
    // text ends in 699999.
    EXPECT_EQ(fixedWidthText(0.7f), "0.699999");
    EXPECT_EQ(fixedWidthText(1.0f), "1.000000");
}

TEST(ValueText, PlainRangeTexts) {
    EXPECT_EQ(roomName(0), "Room 0");
    EXPECT_EQ(roomName(16), "Room 16");
    // Select's fraction is dropped as in the room index, so 5.9 is room 5; values above 16 show as
    // room 16.
    EXPECT_EQ(valueText(selectIndex, 5.9f), "Room 5");
    EXPECT_EQ(valueText(selectIndex, 40.0f), "Room 16");
}

// The value in the fewest decimals that read back as it, and its share in whole percent:
// Reso's 16 x the feedback gain (1 - (1 - r)^2) x 0.04, so 0.64 x (1 - (1 - r)^2); Depth's
// wet share 1 - (1 - d)^2.
TEST(ValueText, ResoAndDepthShowTheValueAndItsShare) {
    struct Case {
        int index;
        float value;
        const char* text;
    };
    // Shares are rounded: Depth 0.25 gives 43.75 and shows 44, Reso 0.1 gives 12.16 and shows 12.
    // Values are limited before both parts are made, so 7 shows as 1, and NaN shows as the default
    // 0.5. Small values are written without an exponent.
    const Case cases[] = {
        {resoIndex, 0.0f, "0 (0 % feedback)"},         {resoIndex, 0.1f, "0.1 (12 % feedback)"},
        {resoIndex, 0.25f, "0.25 (28 % feedback)"},    {resoIndex, 0.5f, "0.5 (48 % feedback)"},
        {resoIndex, 0.75f, "0.75 (60 % feedback)"},    {resoIndex, 1.0f, "1 (64 % feedback)"},
        {resoIndex, 7.0f, "1 (64 % feedback)"},        {depthIndex, 0.0f, "0 (0 % wet)"},
        {depthIndex, 1e-7f, "0.0000001 (0 % wet)"},    {depthIndex, 0.123456789f, "0.12345679 (23 % wet)"},
        {depthIndex, 0.25f, "0.25 (44 % wet)"},        {depthIndex, 0.5f, "0.5 (75 % wet)"},
        {depthIndex, 0.7f, "0.7 (91 % wet)"},          {depthIndex, 1.0f, "1 (100 % wet)"},
        {depthIndex, -1.0f, "0 (0 % wet)"},
        {depthIndex, std::numeric_limits<float>::quiet_NaN(), "0.5 (75 % wet)"},
    };
    for (const Case& c : cases) EXPECT_EQ(valueText(c.index, c.value), c.text) << c.index << " " << c.value;
    EXPECT_EQ(shareText(depthIndex, 0.5f), "75 % wet");
    EXPECT_EQ(shareText(resoIndex, 0.5f), "48 % feedback");
}

TEST(ValueText, TextsBackToValues) {
    struct Case {
        int index;
        const char* text;
        // Empty when the text must be refused; a number out of range is limited instead.
        std::optional<float> value;
    };
    // For a share alone, 75 % wet gives 1 - sqrt(1 - 0.75) = 0.5. Reso's share ends at 64 %, so 90
    // % has to be limited to the value 1: the inverse would need the root of a negative number.
    const Case cases[] = {
        {selectIndex, "Room 5", 5.0f}, {selectIndex, "12", 12.0f},   {selectIndex, " Room 16 ", 16.0f},
        {selectIndex, "Room 99", 16.0f}, {selectIndex, "Room", std::nullopt}, {selectIndex, "five", std::nullopt},
        {selectIndex, "Room 2.5", std::nullopt}, {resoIndex, "0.699999", 0.699999f}, {resoIndex, "1.5", 1.0f},
        {depthIndex, "-2", 0.0f},      {depthIndex, "", std::nullopt}, {depthIndex, "0.5 dB", std::nullopt},
        // What Reso and Depth show: the number decides, the share must be one of the parameter's.
        {depthIndex, "0.500000 (75 % wet)", 0.5f}, {depthIndex, " 0.25 ( 99% wet ) ", 0.25f},
        {resoIndex, "0.25 (28 % feedback)", 0.25f}, {resoIndex, "0.5 (48 % wet)", std::nullopt},
        {depthIndex, "0.5 (loud)", std::nullopt}, {depthIndex, "0.5 ()", std::nullopt},
        {depthIndex, "(75 % wet)", std::nullopt},
        // A share alone: the value that gives it, the ends for shares beyond them.
        {depthIndex, "75 % wet", 0.5f}, {depthIndex, "75%", 0.5f}, {depthIndex, "100 %", 1.0f},
        {depthIndex, "0 % wet", 0.0f}, {depthIndex, "-5 %", 0.0f}, {resoIndex, "48 % feedback", 0.5f},
        {resoIndex, "90 %", 1.0f}, {resoIndex, "75 % wet", std::nullopt}, {resoIndex, "% feedback", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(valueFromText(c.index, c.text), c.value) << c.index << " '" << c.text << "'";
    for (int room = 0; room <= 16; ++room)
        EXPECT_EQ(valueFromText(selectIndex, valueText(selectIndex, float(room))), float(room)) << room;
}

TEST(ValueText, EveryShownTextReadsBackAsTheSameValue) {
    // The float just above 0.5 needs enough digits to stay distinct from it, and the smallest
    // subnormal needs 45 decimals, which tests the room for long texts.
    const float values[] = {0.0f, 1e-7f, 0.1f, 0.3f, 0.5f, 0.7f, 0.999999f, 1.0f, std::nextafter(0.5f, 1.0f),
                            std::numeric_limits<float>::denorm_min()};
    // Select is left out because its text keeps the room and loses the fraction.
    for (const int index : {resoIndex, depthIndex})
        for (const float value : values) EXPECT_EQ(valueFromText(index, valueText(index, value)), value) << value;
}

TEST(ValueText, ASharesValueIsTheOneThatGivesIt) {
    // Inverted by hand: Depth 1 - sqrt(1 - w), Reso 1 - sqrt(1 - f / 0.64).
    EXPECT_NEAR(*valueFromText(depthIndex, "44 % wet"), 1.0 - std::sqrt(0.56), 1e-7);
    EXPECT_NEAR(*valueFromText(depthIndex, "10 %"), 1.0 - std::sqrt(0.9), 1e-7);
    // This gives about 0.0986, not the 0.1 whose text shows 12 %: the rounded share alone does not
    // lead back to the exact value.
    EXPECT_NEAR(*valueFromText(resoIndex, "12 % feedback"), 1.0 - std::sqrt(1.0 - 0.12 / 0.64), 1e-7);
    // Near the 64 % end the inverse is about ten times steeper than at 12 %, so rounding in the
    // share weighs more and the tolerance is wider.
    EXPECT_NEAR(*valueFromText(resoIndex, "63.5 %"), 1.0 - std::sqrt(1.0 - 0.635 / 0.64), 1e-6);
}

}  // namespace
}  // namespace glimmerfold::plugin
