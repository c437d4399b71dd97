#include "plugin/parameters.h"
#include "plugin/value_text.h"

#include <gtest/gtest.h>

#include <limits>

namespace glimmerfold::plugin {
namespace {

TEST(ValueText, VstTextsOfRoomIndexAndValues) {
    EXPECT_EQ(roomIndexText(0), "0");
    EXPECT_EQ(roomIndexText(16), "16");
    EXPECT_EQ(roomIndexText(-1), "-1");
    EXPECT_EQ(roomIndexText(std::numeric_limits<std::int32_t>::min()), "16");  // too long: the room heard
    EXPECT_EQ(fixedWidthText(0.0f), "0.000000");
    EXPECT_EQ(fixedWidthText(0.25f), "0.250000");
    EXPECT_EQ(fixedWidthText(0.3f), "0.300000");
    EXPECT_EQ(fixedWidthText(0.7f), "0.699999");
    EXPECT_EQ(fixedWidthText(1.0f), "1.000000");
}

TEST(ValueText, PlainRangeTexts) {
    EXPECT_EQ(roomName(0), "Room 0");
    EXPECT_EQ(roomName(16), "Room 16");
    EXPECT_EQ(valueText(selectIndex, 5.9f), "Room 5");
    EXPECT_EQ(valueText(selectIndex, 40.0f), "Room 16");
    EXPECT_EQ(valueText(resoIndex, 0.5f), "0.500000");
    EXPECT_EQ(valueText(depthIndex, std::numeric_limits<float>::quiet_NaN()), "0.500000");
}

TEST(ValueText, TextsBackToValues) {
    struct Case {
        int index;
        const char* text;
        std::optional<float> value;
    };
    const Case cases[] = {
        {selectIndex, "Room 5", 5.0f}, {selectIndex, "12", 12.0f},   {selectIndex, " Room 16 ", 16.0f},
        {selectIndex, "Room 99", 16.0f}, {selectIndex, "Room", std::nullopt}, {selectIndex, "five", std::nullopt},
        {selectIndex, "Room 2.5", std::nullopt}, {resoIndex, "0.699999", 0.699999f}, {resoIndex, "1.5", 1.0f},
        {depthIndex, "-2", 0.0f},      {depthIndex, "", std::nullopt}, {depthIndex, "0.5 dB", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(valueFromText(c.index, c.text), c.value) << c.index << " '" << c.text << "'";
    for (int room = 0; room <= 16; ++room)
        EXPECT_EQ(valueFromText(selectIndex, valueText(selectIndex, float(room))), float(room)) << room;
}

}  // namespace
}  // namespace glimmerfold::plugin
