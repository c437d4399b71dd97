/*
 * Holds the identifiers, version numbers and parameter table that hosts see to literal figures, so
 * altering a pinned one fails here. Parameter input is checked at two levels: limiting to the
 * range, and the value in use, which also drops Select's fraction. The tail is checked as 20000
 * ticks turned into samples, and into seconds at 44.1 kHz.
 */
#include "plugin/identity.h"
#include "engine/tick_rate.h"
#include "plugin/parameters.h"
#include "plugin/tail.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace glimmerfold::plugin {
namespace {

// Hosts have saved these in sessions and presets; the values are written out on purpose.
TEST(Identity, CodesThatSavedSessionsName) {
    EXPECT_EQ(vst2UniqueId, 0x676C6D66u);  // 'glmf'
    EXPECT_EQ(auType, 0x61756678u);        // 'aufx'
    EXPECT_EQ(auSubtype, 0x676C6D66u);     // 'glmf'
    EXPECT_EQ(auManufacturer, 0x466E6376u);  // 'Fncv'
    EXPECT_EQ(lv2Uri, "urn:fennelcove:glimmerfold");
    EXPECT_EQ(vst3ClassId, "026682E3300791FF5118023A14318C0E");
    EXPECT_EQ(vst3SubCategories, "Fx|Reverb");
    EXPECT_EQ(vst3BypassParameterId, 3u);
    EXPECT_EQ(clapId, "com.fennelcove.glimmerfold");
    // The arrays are compared whole, so the order of the ports counts as well as their spelling.
    const std::array<std::string_view, 7> lv2Symbols{"in_left", "in_right", "out_left", "out_right",
                                                     "select",  "reso",     "depth"};
    EXPECT_EQ(lv2PortSymbols, lv2Symbols);
}

TEST(Identity, FormatVersionsDeriveFromTheOneVersion) {
    // Version 1.0.0 gives 1 * 10000 + 0 * 100 + 0 = 10000. Another version stops the test here,
    // before the figures that hold only for this one.
    ASSERT_EQ(versionMajor * 10000 + versionMinor * 100 + versionMicro, 10000) << "update the figures below";
    EXPECT_EQ(vst2VendorVersion, 1000);
    EXPECT_EQ(auVersion, 0x00010000u);
    EXPECT_EQ(lv2MinorVersion, 200);  // even and not 0: a released, stable plug-in to LV2 hosts
    EXPECT_EQ(lv2MicroVersion, 0);
}

TEST(Parameters, RangesDefaultsAndSteps) {
    struct Expected {
        const char* name;
        float minimum, maximum, defaultValue;
        int stepCount;
        float normalisedDefault;
    };
    // Select's 16 steps lie between 17 rooms, 0 to 16; a step count of 0 goes with the two
    // continuous parameters. Plain and normalised defaults agree because Select rests at its
    // minimum and the others already span 0 to 1.
    const Expected expected[] = {{"Select", 0.0f, 16.0f, 0.0f, 16, 0.0f},
                                 {"Reso", 0.0f, 1.0f, 0.5f, 0, 0.5f},
                                 {"Depth", 0.0f, 1.0f, 0.5f, 0, 0.5f}};
    // The loop indexes the three rows above by this count, so a larger one must stop the test
    // first.
    ASSERT_EQ(parameterCount, 3);
    for (int i = 0; i < parameterCount; ++i) {
        EXPECT_EQ(parameters[i].name, expected[i].name);
        EXPECT_EQ(parameters[i].minimum, expected[i].minimum);
        EXPECT_EQ(parameters[i].maximum, expected[i].maximum);
        EXPECT_EQ(parameters[i].defaultValue, expected[i].defaultValue);
        EXPECT_EQ(parameters[i].stepCount, expected[i].stepCount);
        EXPECT_EQ(normalisedDefault(i), expected[i].normalisedDefault);
    }
}

TEST(Parameters, LimitingKeepsValuesInRangeAndNaNTakesTheDefault) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        int index;
        float in, out;
    };
    // Limiting leaves a fraction alone: 7.5 stays 7.5 for Select. NaN is neither below nor above a
    // bound, so comparing with the range cannot place it, and it needs a result of its own.
    const Case cases[] = {{selectIndex, 7.5f, 7.5f},  {selectIndex, -3.0f, 0.0f}, {selectIndex, 40.0f, 16.0f},
                          {selectIndex, nan, 0.0f},   {resoIndex, 1.5f, 1.0f},    {resoIndex, -inf, 0.0f},
                          {resoIndex, nan, 0.5f},     {depthIndex, inf, 1.0f},    {depthIndex, 0.25f, 0.25f}};
    for (const Case& c : cases) EXPECT_EQ(limitToRange(c.index, c.in), c.out) << c.index << " " << c.in;
    // -0.0 == 0.0 holds, so only the sign bit can show the difference.
    EXPECT_TRUE(std::signbit(limitToRange(resoIndex, -0.0f))) << "-0.0 stays as it is";
}

// The value kept for what a host hands in: limited, and Select cut to the room it plays.
TEST(Parameters, ValueInUseIsTheRoomThatPlays) {
    const struct {
        int index;
        float in, out;
    } cases[] = {{selectIndex, 5.5f, 5.0f},  {selectIndex, 15.999f, 15.0f}, {selectIndex, 40.0f, 16.0f},
                 {selectIndex, -0.7f, 0.0f}, {selectIndex, std::numeric_limits<float>::quiet_NaN(), 0.0f},
                 {resoIndex, 0.3f, 0.3f},    {depthIndex, 1.5f, 1.0f}};
    // Select is cut, not rounded: 15.999 plays room 15. Reso and Depth keep their fractions.
    for (const auto& c : cases) EXPECT_EQ(valueInUse(c.index, c.in), c.out) << c.index << " " << c.in;
    EXPECT_FALSE(std::signbit(valueInUse(selectIndex, -0.0f))) << "room 0";
}

// A tick every 2 samples below 88.2 kHz, every 3 up to 176.4 kHz, every 5 at 176.4/192 kHz,
// every 9 at 400 kHz (where the steps of 1/9 overshoot 1 after nine of them).
TEST(Tail, TicksToSamplesAtEachRate) {
    struct Case {
        double rate;
        std::int32_t perTick;
    };
    for (const Case c : {Case{8000.0, 2}, Case{44100.0, 2}, Case{48000.0, 2}, Case{88200.0, 3}, Case{96000.0, 3},
                         Case{192000.0, 5}, Case{400000.0, 9}}) {
        EXPECT_EQ(samplesPerTick(c.rate), c.perTick) << c.rate;
        EXPECT_EQ(tailSamples(c.rate), std::int64_t{20000} * c.perTick) << c.rate;
    }
    // 20000 ticks of 2 samples are 40000 samples, about 0.907 seconds at this rate.
    EXPECT_DOUBLE_EQ(tailSeconds(44100.0), 40000.0 / 44100.0);
}

}  // namespace
}  // namespace glimmerfold::plugin
