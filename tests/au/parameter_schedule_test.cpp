// The layer's cutting of a render cycle at scheduled parameter events.

#include "au/platform/parameter_schedule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace glimmerfold::au {
namespace {

// Builds immediate and ramped events by hand, runs them through a ParameterSchedule and compares
// the order of its two callbacks with an expected string. The value callback and the slice
// callback write into one string, so an expectation shows which values are set before which frames
// are rendered. A separate test fills a schedule to its capacity to see how add treats a batch
// that is too long.
AudioUnitParameterEvent immediate(AudioUnitParameterID id, UInt32 offset, float value) {
    AudioUnitParameterEvent event{};
    event.parameter = id;
    event.eventType = kParameterEvent_Immediate;
    event.eventValues.immediate.bufferOffset = offset;
    event.eventValues.immediate.value = value;
    return event;
}

// The start is signed, unlike the offset of an immediate event, so a ramp can have begun before
// frame 0 of this cycle.
AudioUnitParameterEvent ramp(AudioUnitParameterID id, SInt32 start, UInt32 duration, float from, float to) {
    AudioUnitParameterEvent event{};
    event.parameter = id;
    event.eventType = kParameterEvent_Ramped;
    event.eventValues.ramp.startBufferOffset = start;
    event.eventValues.ramp.durationInFrames = duration;
    event.eventValues.ramp.startValue = from;
    event.eventValues.ramp.endValue = to;
    return event;
}

// The run as a trace: "p=v" for each value set, "[start+frames]" for each slice.
std::string trace(const std::vector<AudioUnitParameterEvent>& events, UInt32 frames) {
    ParameterSchedule schedule;
    EXPECT_TRUE(schedule.add(events.data(), static_cast<UInt32>(events.size())));
    std::string out;
    schedule.run(
        frames,
        [&](const AudioUnitParameterEvent& event, AudioUnitParameterValue value) {
            // The number is cut to four characters, not rounded: 0.125 becomes 0.125000 and then
            // 0.12, as the expected strings have it.
            out += std::to_string(event.parameter) + "=" + std::to_string(value).substr(0, 4) + " ";
        },
        // Appended piece by piece: GCC 12 warns falsely of overlap in "[" + std::string.
        [&](UInt32 start, UInt32 length) {
            out += '[';
            out += std::to_string(start) + "+" + std::to_string(length) + "] ";
        });
    return out;
}

struct Case {
    const char* name;
    std::vector<AudioUnitParameterEvent> events;
    UInt32 frames;
    const char* expected;
};

class Schedule : public ::testing::TestWithParam<Case> {};

TEST_P(Schedule, CutsTheCycleAndSetsTheValuesInOrder) {
    EXPECT_EQ(trace(GetParam().events, GetParam().frames), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Schedule,
    ::testing::Values(
        Case{"NoEvents", {}, 512, "[0+512] "},
        Case{"ImmediatesSortedByOffset",
             {immediate(1, 300, 0.5f), immediate(0, 100, 2.0f), immediate(2, 100, 0.25f)},
             512,
             "[0+100] 0=2.00 2=0.25 [100+200] 1=0.50 [300+212] "},
        Case{"AtTheStartAndBeyondTheEnd",
             {immediate(1, 0, 0.75f), immediate(2, 512, 0.125f), immediate(0, 900, 3.0f)},
             512,
             "1=0.75 [0+512] 2=0.12 0=3.00 "},
        Case{"SameParameterTwiceAtOneOffsetLastWins",
             {immediate(1, 50, 0.1f), immediate(1, 50, 0.9f)},
             100,
             "[0+50] 1=0.10 1=0.90 [50+50] "},
        Case{"RampWithinTheCycle", {ramp(2, 100, 200, 0.0f, 1.0f)}, 512, "[0+100] 2=0.00 [100+200] 2=1.00 [300+212] "},
        Case{"RampBegunInAnEarlierCycle", {ramp(1, -100, 200, 0.0f, 1.0f)}, 400, "1=0.50 [0+100] 1=1.00 [100+300] "},
        Case{"RampRunningPastTheCycle", {ramp(1, 0, 1000, 0.0f, 1.0f)}, 500, "1=0.00 [0+500] 1=0.50 "}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(Schedule, TakesAllEventsOfACallOrNone) {
    ParameterSchedule schedule;
    std::vector<AudioUnitParameterEvent> events(ParameterSchedule::capacity, immediate(0, 0, 1.0f));
    EXPECT_TRUE(schedule.add(events.data(), static_cast<UInt32>(events.size() - 1)));
    // One place is left, so two events do not fit. The next add takes a single event, which shows
    // that the refused call used up nothing.
    EXPECT_FALSE(schedule.add(events.data(), 2));
    EXPECT_TRUE(schedule.add(events.data(), 1));
    schedule.clear();
    EXPECT_TRUE(schedule.empty());
}

}  // namespace
}  // namespace glimmerfold::au
