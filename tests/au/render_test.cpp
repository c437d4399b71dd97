// Audio through the unit against the engine linked in directly: bit for bit across rates,
// rooms and block sizes, the "Select" mapping, scheduled events, in-place and bypassed renders.

#include "host_fixture.h"

#include <climits>
#include <cmath>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace glimmerfold::au::test {
namespace {

// Audio tests push one deterministic signal through two paths, the unit driven by a host object
// and a ReferenceEngine called directly, and compare the output bits. Both paths draw on the C
// library's shared rand sequence, so the same seed has to be set just before the unit is
// initialized and again before the reference engine is reset. Engine state carries over from block
// to block, which means the reference must see the same blocks, room indices and values in the
// same order as the unit. The remaining tests check status codes, parameter values, render flags
// and floating-point modes around a render.
class Render : public EachEntry {};
GLIMMERFOLD_FOR_EACH_ENTRY(Render);

// Ties one room to one sample rate. "Reso" and "Depth" stay fixed in the test, so a failing case
// points at the rate or the room.
struct AudioCase {
    double sampleRate;
    float select;
};

class RenderAudio : public ::testing::TestWithParam<std::tuple<Entry, AudioCase>> {};

TEST_P(RenderAudio, EqualsTheEngineBitForBit) {
    const auto [entry, c] = GetParam();
    const Settings settings{c.sampleRate, c.select, 0.85f, 0.6f};
    // The blocks add up to 2064 frames. A single frame, an empty block and a long block follow one
    // another so that state has to survive uneven cuts: the engine may not depend on where a block
    // ends.
    const std::vector<UInt32> blocks{512, 1, 0, 1156, 331, 64};
    const Stereo in = testSignal(total(blocks), 21);

    auto host = UnitHost::open(entry);
    ASSERT_TRUE(host);
    ASSERT_EQ(host->useInputFeed(), noErr);
    ASSERT_EQ(host->setSampleRate(c.sampleRate), noErr);
    applySettings(*host, settings);
    // Seeding comes directly before initialize, which matches the reset on the reference side.
    // Another rand call in between would shift the sequence and change the output bits, although
    // nothing audible would be wrong.
    std::srand(1234);
    ASSERT_EQ(host->initialize(), noErr);
    double time = 0.0;
    const Stereo unit = renderUnit(*host, in, blocks, time);

    std::srand(1234);
    ReferenceEngine engine;
    engine.reset();
    EXPECT_TRUE(sameBits(unit, renderReference(engine, in, blocks, settings)));
}

// Two entries times six cases give twelve tests. Rates and rooms are paired, not crossed, so a new
// room or rate needs its own AudioCase.
INSTANTIATE_TEST_SUITE_P(Entries, RenderAudio,
                         ::testing::Combine(::testing::Values(Entry::componentManager, Entry::factory),
                                            ::testing::Values(AudioCase{44100.0, 0.0f}, AudioCase{48000.0, 7.0f},
                                                              AudioCase{88200.0, 12.0f}, AudioCase{96000.0, 16.0f},
                                                              AudioCase{192000.0, 2.0f}, AudioCase{22050.0, 15.0f})));

TEST_P(Render, SelectPicksTheRowByTruncation) {
    // "Select" moves from `from` to `to` between two blocks; the engine is given indices
    // that say which room the unit must have applied: the same index again means no change
    // of room, another index with the same row a change that clears the banks.
    struct Case {
        // `from` and `to` are raw "Select" values as a host would send them; the two room fields
        // are the indices passed straight to the reference engine.
        float from, to;
        std::int32_t roomFrom, roomTo;
    };
    // Fractions are cut toward zero: 16.7 gives 16, 15.99 gives 15 and -0.5 gives 0. Values with
    // no row of their own, such as -1, 3e9, infinity or not-a-number, land on the row of 16.
    // Coming from 5, index 16 is enough to express that, as the room changes anyway. Coming from
    // 16, the move to -1 needs index 17: same row, but still a change, whereas 16 to 16.5 stays at
    // 16 and changes nothing.
    for (const Case c : {Case{5.0f, 16.0f, 5, 16}, Case{5.0f, 16.7f, 5, 16}, Case{5.0f, -1.0f, 5, 16},
                         Case{5.0f, 15.99f, 5, 15}, Case{5.0f, -0.5f, 5, 0}, Case{5.0f, std::nanf(""), 5, 16},
                         Case{5.0f, HUGE_VALF, 5, 16}, Case{5.0f, 3e9f, 5, 16}, Case{16.0f, 16.5f, 16, 16},
                         Case{16.0f, -1.0f, 16, 17}}) {
        SCOPED_TRACE(::testing::Message() << c.from << " to " << c.to);
        const Settings before{44100.0, c.from, 0.9f, 1.0f};
        Settings after = before;
        after.select = c.to;
        const Stereo in = testSignal(1024, 3);
        auto host = openInitialized(8, before);
        ASSERT_TRUE(host);
        double time = 0.0;
        // This block makes the starting room current in the engine and fills it with sound.
        // Without it the second value would be the first room applied, and a change could not be
        // told from no change.
        renderUnit(*host, in, {256}, time);
        // A value that is not a number reaches the unit only through a saved state.
        if (std::isfinite(c.to)) {
            applySettings(*host, after);
        } else {
            ASSERT_EQ(restoreParameter(*host, 0, c.to), noErr);
        }
        // The last argument is the start frame within the input. The result keeps the input's
        // positions, so its samples begin at frame 256 and the comparison starts there too.
        const Stereo second = renderUnit(*host, in, {768}, time, 256);

        std::srand(8);
        ReferenceEngine engine;
        engine.reset();
        Stereo expected(1024);
        engine.process(in.left.data(), in.right.data(), expected.left.data(), expected.right.data(), 256, 44100.0,
                       c.roomFrom, 0.9f, 1.0f);
        engine.process(in.left.data() + 256, in.right.data() + 256, expected.left.data() + 256,
                       expected.right.data() + 256, 768, 44100.0, c.roomTo, 0.9f, 1.0f);
        EXPECT_TRUE(sameBits(second, expected, 256));
    }
}

// The room goes from 3 to 9 and back to 3, with 9 in force only during a render of zero frames. If
// the unit skipped that render, the engine would see 3 followed by 3, keep its banks, and the last
// 512 frames would still carry the old tail.
TEST_P(Render, AnEmptyRenderStillChangesTheRoom) {
    const Settings settings{44100.0, 3.0f, 0.9f, 1.0f};
    const Stereo in = testSignal(1024, 4);
    auto host = openInitialized(6, settings);
    ASSERT_TRUE(host);
    double time = 0.0;
    renderUnit(*host, in, {512}, time);
    ASSERT_EQ(host->setParameter(0, 9.0f), noErr);
    renderUnit(*host, in, {0}, time, 512);
    ASSERT_EQ(host->setParameter(0, 3.0f), noErr);
    const Stereo out = renderUnit(*host, in, {512}, time, 512);

    std::srand(6);
    ReferenceEngine engine;
    engine.reset();
    Stereo expected(1024);
    engine.process(in.left.data(), in.right.data(), expected.left.data(), expected.right.data(), 512, 44100.0, 3, 0.9f,
                   1.0f);
    // Called for its room index alone: with zero frames there are no samples to pass, hence the
    // null pointers.
    engine.process(nullptr, nullptr, nullptr, nullptr, 0, 44100.0, 9, 0.9f, 1.0f);
    engine.process(in.left.data() + 512, in.right.data() + 512, expected.left.data() + 512, expected.right.data() + 512,
                   512, 44100.0, 3, 0.9f, 1.0f);
    EXPECT_TRUE(sameBits(out, expected, 512));
}

TEST_P(Render, RendersWithoutActionFlags) {
    const Settings settings{44100.0, 4.0f, 0.8f, 0.7f};
    const Stereo in = testSignal(256, 5);
    auto host = openInitialized(12, settings);
    ASSERT_TRUE(host);
    // The render is called directly here, without the renderUnit helper, so the input pointers
    // have to be handed to the feed by hand.
    host->feed().left = in.left.data();
    host->feed().right = in.right.data();
    Stereo out(256);
    // AudioBufferList declares room for just one AudioBuffer, so a stereo list is laid out as a
    // local struct with the same leading fields and cast at the call. Each buffer holds one
    // channel: 256 frames of 4 bytes, 1024 bytes.
    struct {
        UInt32 mNumberBuffers;
        AudioBuffer mBuffers[2];
    } list{2, {{1, 256 * 4, out.left.data()}, {1, 256 * 4, out.right.data()}}};
    const AudioTimeStamp stamp = sampleTimeStamp(0.0);
    ASSERT_EQ(host->render(nullptr, &stamp, 0, 256, reinterpret_cast<AudioBufferList*>(&list)), noErr);

    std::srand(12);
    ReferenceEngine engine;
    engine.reset();
    EXPECT_TRUE(sameBits(out, renderReference(engine, in, {256}, settings)));
}

// Builds a global event that sets one parameter at a frame offset within the cycle. Ids 0, 1 and 2
// are "Select", "Reso" and "Depth". Value initialization zeroes the fields not set here.
AudioUnitParameterEvent immediate(AudioUnitParameterID id, UInt32 offset, float value) {
    AudioUnitParameterEvent event{};
    event.scope = kAudioUnitScope_Global;
    event.element = 0;
    event.parameter = id;
    event.eventType = kParameterEvent_Immediate;
    event.eventValues.immediate.bufferOffset = offset;
    event.eventValues.immediate.value = value;
    return event;
}

// Two units with the same seed and settings render the same input, one with a schedule and one cut
// by hand at the event offsets. Equal bits mean that each value takes effect exactly on its frame
// and that splitting a cycle leaves no trace in the sound.
TEST_P(Render, ScheduledEventsEqualSeparateRendersWithTheValuesSetBetween) {
    const Settings settings{48000.0, 1.0f, 0.5f, 0.5f};
    // Out of order on purpose, two at one offset, one at the very start.
    const AudioUnitParameterEvent events[] = {
        immediate(1, 100, 0.95f), immediate(0, 200, 12.0f), immediate(2, 200, 0.9f),
        immediate(1, 450, 0.2f),  immediate(2, 0, 0.7f),
    };
    const Stereo in = testSignal(1024, 9);

    auto scheduled = openInitialized(31, settings);
    ASSERT_TRUE(scheduled);
    // Scheduling comes before the render it applies to; the offsets count from the first frame of
    // that next cycle.
    ASSERT_EQ(scheduled->scheduleParameters(events, 5), noErr);
    double time = 0.0;
    const Stereo cycle = renderUnit(*scheduled, in, {512}, time);
    // The events belong to that cycle only; the next one runs with the values they left.
    const Stereo next = renderUnit(*scheduled, in, {512}, time, 512);

    auto separate = openInitialized(31, settings);
    ASSERT_TRUE(separate);
    // The hand-cut unit keeps a clock of its own, which moves on with each slice. A slice sent
    // with an old time stamp would be taken for a repeat and would not run the engine.
    double separateTime = 0.0;
    Stereo slices(1024);
    // One stretch between two event offsets, with the parameters to set before it is rendered.
    struct Slice {
        UInt32 start, frames;
        std::vector<std::pair<AudioUnitParameterID, float>> set;
    };
    // Sorted, the offsets are 0, 100, 200, 200 and 450, which cut the 512 frames into 100, 100,
    // 250 and 62. The two events at 200 share one slice, so no render happens between them. The
    // last entry is the following cycle, with nothing set.
    const Slice plan[] = {{0, 100, {{2, 0.7f}}},
                          {100, 100, {{1, 0.95f}}},
                          {200, 250, {{0, 12.0f}, {2, 0.9f}}},
                          {450, 62, {{1, 0.2f}}},
                          {512, 512, {}}};
    for (const Slice& slice : plan) {
        for (const auto& [id, value] : slice.set) ASSERT_EQ(separate->setParameter(id, value), noErr);
        const Stereo part = renderUnit(*separate, in, {slice.frames}, separateTime, slice.start);
        // Each part is filled only at its slice's own positions, so just that range is copied into
        // the joined result.
        std::copy_n(part.left.begin() + slice.start, slice.frames, slices.left.begin() + slice.start);
        std::copy_n(part.right.begin() + slice.start, slice.frames, slices.right.begin() + slice.start);
    }
    EXPECT_TRUE(sameBits(cycle, slices, 0, 512));
    EXPECT_TRUE(sameBits(next, slices, 512));
}

TEST_P(Render, EventsScheduledWhileBypassedStillSetTheirValues) {
    auto host = openInitialized(1);
    ASSERT_TRUE(host);
    ASSERT_EQ(host->set(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, UInt32{1}), noErr);
    // Offset 700 lies beyond the 512 frames of the cycle, and its value is still expected
    // afterwards. An event is therefore not dropped for pointing past the end.
    const AudioUnitParameterEvent events[] = {immediate(1, 100, 0.9f), immediate(2, 700, 0.1f)};
    ASSERT_EQ(host->scheduleParameters(events, 2), noErr);
    const Stereo in = testSignal(512, 1);
    double time = 0.0;
    renderUnit(*host, in, {512}, time);
    AudioUnitParameterValue reso = 0.0f, depth = 0.0f;
    ASSERT_EQ(host->getParameter(1, kAudioUnitScope_Global, 0, &reso), noErr);
    ASSERT_EQ(host->getParameter(2, kAudioUnitScope_Global, 0, &depth), noErr);
    EXPECT_EQ(reso, 0.9f);
    EXPECT_EQ(depth, 0.1f);
}

// Each bad event is a well-formed one with a single field spoiled, so the status can be traced to
// that field: an id above 2, a scope other than global, an event type that is neither immediate
// nor ramped. The last call gives a count of one with no array.
TEST_P(Render, RefusesEventsForParametersThatDoNotExist) {
    auto host = open();
    ASSERT_TRUE(host);
    AudioUnitParameterEvent wrong = immediate(3, 0, 1.0f);
    EXPECT_EQ(host->scheduleParameters(&wrong, 1), kAudioUnitErr_InvalidParameter);
    wrong = immediate(0, 0, 1.0f);
    wrong.scope = kAudioUnitScope_Input;
    EXPECT_EQ(host->scheduleParameters(&wrong, 1), kAudioUnitErr_InvalidParameter);
    wrong = immediate(0, 0, 1.0f);
    wrong.eventType = 7;
    EXPECT_EQ(host->scheduleParameters(&wrong, 1), paramErr);
    EXPECT_EQ(host->scheduleParameters(nullptr, 1), paramErr);
}

// Ramp counterpart of `immediate`; the element stays 0 through value initialization. The start
// offset is signed because a ramp may have begun before the current slice.
AudioUnitParameterEvent ramp(AudioUnitParameterID id, SInt32 start, UInt32 duration, float from, float to) {
    AudioUnitParameterEvent event{};
    event.scope = kAudioUnitScope_Global;
    event.parameter = id;
    event.eventType = kParameterEvent_Ramped;
    event.eventValues.ramp.startBufferOffset = start;
    event.eventValues.ramp.durationInFrames = duration;
    event.eventValues.ramp.startValue = from;
    event.eventValues.ramp.endValue = to;
    return event;
}

TEST_P(Render, RefusesAWholeScheduleWithAValueThatIsNotANumber) {
    const float nan = std::nanf("");
    // The bad value appears alone, after a sound event, before one, and at either end of a ramp.
    // In the second and fourth calls the good event comes first, so a unit that applied events
    // while still checking them would be caught with a changed parameter.
    const std::vector<std::vector<AudioUnitParameterEvent>> calls = {
        {immediate(1, 10, nan)},
        {immediate(2, 0, 0.9f), immediate(1, 10, HUGE_VALF)},
        {ramp(1, 0, 100, nan, 0.5f), immediate(0, 5, 9.0f)},
        {immediate(0, 5, 9.0f), ramp(2, 0, 100, 0.5f, -HUGE_VALF)},
    };
    const Settings settings{44100.0, 3.0f, 0.5f, 0.5f};
    const Stereo in = testSignal(512, 8);
    for (std::size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "call " << i);
        // A new unit for each call, so that nothing left by one refused schedule can hide or cause
        // a failure in the next.
        auto host = openInitialized(5, settings);
        ASSERT_TRUE(host);
        EXPECT_EQ(host->scheduleParameters(calls[i].data(), static_cast<UInt32>(calls[i].size())),
                  kAudioUnitErr_InvalidParameterValue);
        // None of its events applies: the cycle renders, and ends, with the values as they were.
        double time = 0.0;
        const Stereo out = renderUnit(*host, in, {512}, time);
        std::srand(5);
        ReferenceEngine engine;
        engine.reset();
        EXPECT_TRUE(sameBits(out, renderReference(engine, in, {512}, settings)));
        AudioUnitParameterValue select = 0, reso = 0, depth = 0;
        ASSERT_EQ(host->getParameter(0, kAudioUnitScope_Global, 0, &select), noErr);
        ASSERT_EQ(host->getParameter(1, kAudioUnitScope_Global, 0, &reso), noErr);
        ASSERT_EQ(host->getParameter(2, kAudioUnitScope_Global, 0, &depth), noErr);
        EXPECT_EQ(select, 3.0f);
        EXPECT_EQ(reso, 0.5f);
        EXPECT_EQ(depth, 0.5f);
    }
    // Numbers out of range are still taken.
    auto host = openInitialized(5, settings);
    ASSERT_TRUE(host);
    // Only finiteness decides whether a schedule is taken: 40 for "Select" and a ramp from -2 to 3
    // are outside the range but are numbers. The test looks at the status and does not render
    // them.
    const AudioUnitParameterEvent outOfRange[] = {immediate(0, 0, 40.0f), ramp(1, 0, 10, -2.0f, 3.0f)};
    EXPECT_EQ(host->scheduleParameters(outOfRange, 2), noErr);
}

// Renders one block with the unit handing out its own buffers (the host's pointers null).
Stereo renderIntoUnitBuffers(UnitHost& host, const Stereo& in, UInt32 frames, double time) {
    host.feed().left = in.left.data();
    host.feed().right = in.right.data();
    struct {
        UInt32 mNumberBuffers;
        AudioBuffer mBuffers[2];
    } list{2, {{1, 0, nullptr}, {1, 0, nullptr}}};
    AudioUnitRenderActionFlags flags = 0;
    const AudioTimeStamp stamp = sampleTimeStamp(time);
    EXPECT_EQ(host.render(&flags, &stamp, 0, frames, reinterpret_cast<AudioBufferList*>(&list)), noErr);
    Stereo out(frames);
    // Returns zeros instead of reading through a null pointer. The checks in this helper are
    // EXPECTs because a fatal ASSERT needs a function returning void.
    if (!list.mBuffers[0].mData || !list.mBuffers[1].mData) return out;
    EXPECT_EQ(list.mBuffers[0].mDataByteSize, frames * 4);
    // The samples are copied out because the buffers belong to the unit, which the caller destroys
    // before it compares the results.
    std::copy_n(static_cast<const float*>(list.mBuffers[0].mData), frames, out.left.begin());
    std::copy_n(static_cast<const float*>(list.mBuffers[1].mData), frames, out.right.begin());
    return out;
}

TEST_P(Render, InPlaceSeparateAndUnitSuppliedBuffersGiveTheSameSamples) {
    const Settings settings{44100.0, 10.0f, 0.7f, 0.8f};
    const Stereo in = testSignal(700, 12);
    std::vector<Stereo> outputs;
    for (const bool inPlace : {true, false}) {
        for (const bool hostBuffers : {true, false}) {
            auto host = open();
            ASSERT_TRUE(host);
            // In-place mode is chosen before initialize, so the unit is opened and set up step by
            // step here instead of through openInitialized.
            ASSERT_EQ(host->set(kAudioUnitProperty_InPlaceProcessing, kAudioUnitScope_Global, 0, UInt32{inPlace}),
                      noErr);
            ASSERT_EQ(host->useInputFeed(), noErr);
            applySettings(*host, settings);
            // Reseeded on each pass; otherwise the later units would continue the rand sequence
            // where the earlier ones stopped and differ for that reason alone.
            std::srand(77);
            ASSERT_EQ(host->initialize(), noErr);
            double time = 0.0;
            outputs.push_back(hostBuffers ? renderUnit(*host, in, {700}, time)
                                          : renderIntoUnitBuffers(*host, in, 700, 0.0));
        }
    }
    std::srand(77);
    ReferenceEngine engine;
    engine.reset();
    const Stereo expected = renderReference(engine, in, {700}, settings);
    // Variants follow the loop order: 0 is in place with host buffers, 1 in place with unit
    // buffers, 2 separate with host buffers, 3 separate with unit buffers.
    for (std::size_t i = 0; i < outputs.size(); ++i) EXPECT_TRUE(sameBits(outputs[i], expected)) << "variant " << i;
}

// No seed is set, since the expected output is the input itself and owes nothing to the engine's
// random words.
TEST_P(Render, BypassPassesTheInputThroughUntouched) {
    const Stereo in = testSignal(512, 13);
    for (const bool inPlace : {true, false}) {
        auto host = open();
        ASSERT_TRUE(host);
        ASSERT_EQ(host->set(kAudioUnitProperty_InPlaceProcessing, kAudioUnitScope_Global, 0, UInt32{inPlace}), noErr);
        ASSERT_EQ(host->useInputFeed(), noErr);
        ASSERT_EQ(host->initialize(), noErr);
        ASSERT_EQ(host->set(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, UInt32{1}), noErr);
        double time = 0.0;
        EXPECT_TRUE(sameBits(renderUnit(*host, in, {512}, time), in)) << "in place " << inPlace;
    }
}

TEST_P(Render, ARepeatedTimeStampDoesNotAdvanceTheEngine) {
    const Settings settings{44100.0, 4.0f, 0.8f, 0.8f};
    const Stereo first = testSignal(256, 1), other = testSignal(256, 2), third = testSignal(256, 3);
    auto host = openInitialized(17, settings);
    ASSERT_TRUE(host);
    double time = 0.0;
    const Stereo out1 = renderUnit(*host, first, {256}, time);
    // The first render moved the clock on to 256. Winding it back makes the next call carry the
    // same sample time as the first.
    time = 0.0;
    // The input differs from the first block on purpose. A unit that rendered again would return
    // other samples, so equality with the first output shows that the earlier result was handed
    // out once more.
    const Stereo repeated = renderUnit(*host, other, {256}, time);
    EXPECT_TRUE(sameBits(repeated, out1));
    const Stereo out3 = renderUnit(*host, third, {256}, time);

    std::srand(17);
    ReferenceEngine engine;
    engine.reset();
    // The result is dropped; the call is needed to bring the engine to the state after the first
    // block. The repeated block is left out, so a unit that had advanced on it would differ in the
    // third.
    renderReference(engine, first, {256}, settings);
    EXPECT_TRUE(sameBits(out3, renderReference(engine, third, {256}, settings)));
}

TEST_P(Render, TheOutputOfAReverbIsNeverMarkedSilent) {
    // The upstream marks its silent input as such; the unit's tail still sounds, so the
    // mark is taken off and the samples are kept, with separate buffers as in place.
    const Settings settings{44100.0, 8.0f, 1.0f, 1.0f};
    // The vectors start zeroed, so after the impulse in frame 0 the second block of 512 frames is
    // true silence and what sounds there is tail.
    Stereo in(1024);
    in.left[0] = in.right[0] = 1.0f;
    for (const bool inPlace : {true, false}) {
        auto host = open();
        ASSERT_TRUE(host);
        ASSERT_EQ(host->set(kAudioUnitProperty_InPlaceProcessing, kAudioUnitScope_Global, 0, UInt32{inPlace}), noErr);
        ASSERT_EQ(host->useInputFeed(), noErr);
        applySettings(*host, settings);
        std::srand(5);
        ASSERT_EQ(host->initialize(), noErr);
        Stereo out(1024);
        ASSERT_EQ(host->renderStereo(in.left.data(), in.right.data(), out.left.data(), out.right.data(), 512, 0.0),
                  noErr);
        // Set after the first render, so that only the second block's input arrives with the
        // silence mark.
        host->feed().flagsToSet = kAudioUnitRenderAction_OutputIsSilence;
        AudioUnitRenderActionFlags flags = 0;
        ASSERT_EQ(host->renderStereo(in.left.data() + 512, in.right.data() + 512, out.left.data() + 512,
                                     out.right.data() + 512, 512, 512.0, &flags),
                  noErr);
        EXPECT_EQ(flags & kAudioUnitRenderAction_OutputIsSilence, 0u);

        std::srand(5);
        ReferenceEngine engine;
        engine.reset();
        const Stereo expected = renderReference(engine, in, {512, 512}, settings);
        EXPECT_TRUE(sameBits(out, expected)) << "in place " << inPlace;
        // Guards against an empty success: had the tail died away, both sides could match on
        // near-zero samples and the flag check would say nothing about a sounding output.
        float tailPeak = 0.0f;
        for (std::size_t i = 512; i < 1024; ++i) tailPeak = std::max(tailPeak, std::fabs(out.left[i]));
        EXPECT_GT(tailPeak, 1e-3f);
    }
}

// The reverse of the reverb case: bypassed, the unit adds no tail, so the mark must pass through.
// The signal given to the host is noise, yet 256 frames of zeros are expected, so the mark
// outweighs the sample values.
TEST_P(Render, ABypassedSilentInputStaysSilentAndMarked) {
    const Stereo in = testSignal(256, 14);
    auto host = open();
    ASSERT_TRUE(host);
    ASSERT_EQ(host->set(kAudioUnitProperty_InPlaceProcessing, kAudioUnitScope_Global, 0, UInt32{0}), noErr);
    ASSERT_EQ(host->useInputFeed(), noErr);
    ASSERT_EQ(host->initialize(), noErr);
    ASSERT_EQ(host->set(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, UInt32{1}), noErr);
    host->feed().flagsToSet = kAudioUnitRenderAction_OutputIsSilence;
    Stereo out(256);
    AudioUnitRenderActionFlags flags = 0;
    ASSERT_EQ(host->renderStereo(in.left.data(), in.right.data(), out.left.data(), out.right.data(), 256, 0.0, &flags),
              noErr);
    EXPECT_EQ(flags & kAudioUnitRenderAction_OutputIsSilence, kAudioUnitRenderAction_OutputIsSilence);
    EXPECT_TRUE(sameBits(out, Stereo(256)));
}

TEST_P(Render, PullsItsInputFromAConnectedUnit) {
    // The connection may be made on the input scope or, naming the same bus, the global one.
    for (const AudioUnitScope scope : {kAudioUnitScope_Input, kAudioUnitScope_Global}) {
        SCOPED_TRACE(::testing::Message() << "scope " << scope);
        // Upstream: a bypassed unit fed by the host, so it hands the signal on unchanged.
        const Settings settings{44100.0, 6.0f, 0.6f, 0.9f};
        const Stereo in = testSignal(600, 15);
        auto upstream = open();
        ASSERT_TRUE(upstream);
        ASSERT_EQ(upstream->useInputFeed(), noErr);
        ASSERT_EQ(upstream->initialize(), noErr);
        ASSERT_EQ(upstream->set(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, UInt32{1}), noErr);
        upstream->feed().left = in.left.data();
        upstream->feed().right = in.right.data();

        // Declared after `upstream`, and so destroyed before it: the connection never refers to a
        // unit that is already gone.
        auto host = open();
        ASSERT_TRUE(host);
        // Output bus 0 of the upstream unit feeds input bus 0 of this one. No input feed is set on
        // this unit, so its input can come only through the connection.
        const AudioUnitConnection connection{upstream->unit(), 0, 0};
        ASSERT_EQ(host->set(kAudioUnitProperty_MakeConnection, scope, 0, connection), noErr);
        applySettings(*host, settings);
        // Seeded after the upstream unit has been initialized, so that whatever it draws from rand
        // cannot shift the sequence for the unit under test.
        std::srand(2);
        ASSERT_EQ(host->initialize(), noErr);
        Stereo out(600);
        struct {
            UInt32 mNumberBuffers;
            AudioBuffer mBuffers[2];
        } list{2, {{1, 600 * 4, out.left.data()}, {1, 600 * 4, out.right.data()}}};
        AudioUnitRenderActionFlags flags = 0;
        const AudioTimeStamp stamp = sampleTimeStamp(0.0);
        ASSERT_EQ(host->render(&flags, &stamp, 0, 600, reinterpret_cast<AudioBufferList*>(&list)), noErr);

        std::srand(2);
        ReferenceEngine engine;
        engine.reset();
        EXPECT_TRUE(sameBits(out, renderReference(engine, in, {600}, settings)));
    }
}

TEST_P(Render, AFailedInputPullIsReturnedAndLeavesTheEngineAlone) {
    const Settings settings{44100.0, 2.0f, 0.9f, 0.9f};
    const Stereo first = testSignal(256, 1), second = testSignal(256, 2);
    auto host = openInitialized(4, settings);
    ASSERT_TRUE(host);
    double time = 0.0;
    const Stereo out1 = renderUnit(*host, first, {256}, time);
    // A nonzero status that the unit has to hand back unchanged, not translate into an error of
    // its own.
    host->feed().pullStatus = -36;
    std::vector<float> l(256), r(256);
    EXPECT_EQ(host->renderStereo(second.left.data(), second.right.data(), l.data(), r.data(), 256, time), -36);
    host->feed().pullStatus = noErr;
    // The same time stamp again: the failed render did not count as rendered.
    const Stereo out2 = renderUnit(*host, second, {256}, time);

    std::srand(4);
    ReferenceEngine engine;
    engine.reset();
    EXPECT_TRUE(sameBits(out1, renderReference(engine, first, {256}, settings)));
    // Runs on the same engine straight after the first block, with no trace of the failed call.
    // Had the unit advanced its engine or changed its state on the failure, the second block would
    // differ.
    EXPECT_TRUE(sameBits(out2, renderReference(engine, second, {256}, settings)));
}

TEST_P(Render, RefusesOutputListsItCannotFill) {
    auto host = openInitialized(1);
    ASSERT_TRUE(host);
    std::vector<float> samples(128);
    // For 64 frames a channel needs 64 * 4 = 256 bytes. The first list has one buffer where stereo
    // needs two, the second has room for only 16 frames per channel, and the third mixes a host
    // pointer with a null one, though both null would be accepted.
    struct {
        UInt32 mNumberBuffers;
        AudioBuffer mBuffers[2];
    } oneBuffer{1, {{1, 512, samples.data()}, {}}},
        tooSmall{2, {{1, 64, samples.data()}, {1, 64, samples.data() + 64}}},
        mixed{2, {{1, 256, samples.data()}, {1, 256, nullptr}}};
    AudioUnitRenderActionFlags flags = 0;
    const AudioTimeStamp stamp = sampleTimeStamp(0.0);
    for (auto* list : {&oneBuffer, &tooSmall, &mixed})
        EXPECT_EQ(host->render(&flags, &stamp, 0, 64, reinterpret_cast<AudioBufferList*>(list)), paramErr);
    // The list passed here would be refused by itself with paramErr, so this status also shows
    // that the bus number is checked before the list.
    EXPECT_EQ(host->render(&flags, &stamp, 1, 64, reinterpret_cast<AudioBufferList*>(&oneBuffer)),
              kAudioUnitErr_InvalidElement);
    EXPECT_EQ(host->render(&flags, nullptr, 0, 64, reinterpret_cast<AudioBufferList*>(&oneBuffer)), paramErr);
    EXPECT_EQ(host->render(&flags, &stamp, 0, 64, nullptr), paramErr);
    // Refusal has to come before the input is pulled; otherwise the host's source would have moved
    // on for a render that produced nothing.
    EXPECT_EQ(host->feed().pulls, 0);
}

#if defined(__x86_64__) || defined(__i386__)
TEST_P(Render, FlushesDenormalsDuringTheRenderAndRestoresTheHostsModes) {
    auto host = openInitialized(1);
    ASSERT_TRUE(host);
    unsigned during = 0;
    // The feed is called from inside the render, which makes it the place to see the modes the
    // unit works under.
    host->feed().onPull = [&] { during = _mm_getcsr(); };
    // In MXCSR, 0x8000 is flush to zero and 0x0040 denormals are zero; together they make 0x8040.
    // The rounding bits 0x6000 are set to something other than the default so that a unit
    // overwriting the whole register, instead of adding its two bits, is noticed.
    const unsigned hostModes = (_mm_getcsr() & ~0x8040u) | 0x6000u;  // no flushing, round toward zero
    const unsigned saved = _mm_getcsr();
    _mm_setcsr(hostModes);
    std::vector<float> l(64), r(64);
    const OSStatus status = host->renderStereo(l.data(), r.data(), l.data(), r.data(), 64, 0.0);
    const unsigned after = _mm_getcsr();
    // The saved modes go back before the first check, because a failed ASSERT leaves the function
    // at once and later tests would then run rounding toward zero.
    _mm_setcsr(saved);
    ASSERT_EQ(status, noErr);
    EXPECT_EQ(during & 0x8040u, 0x8040u);
    EXPECT_EQ(during & 0x6000u, 0x6000u);
    EXPECT_EQ(after & ~0x3Fu, hostModes & ~0x3Fu);  // all but the sticky exception flags
}
#elif defined(__aarch64__)
// The asm is volatile so that the compiler performs each read where it stands and does not reuse
// an earlier value across the render.
std::uint64_t readFpcr() {
    std::uint64_t value = 0;
    __asm__ __volatile__("mrs %0, fpcr" : "=r"(value));
    return value;
}
void writeFpcr(std::uint64_t value) { __asm__ __volatile__("msr fpcr, %0" : : "r"(value)); }

// The same on arm64, where FPCR holds the modes (and FPSR the flags, so nothing in FPCR is sticky).
TEST_P(Render, FlushesDenormalsDuringTheRenderAndRestoresTheHostsModes) {
    constexpr std::uint64_t flushToZero = std::uint64_t{1} << 24;  // FPCR.FZ
    constexpr std::uint64_t rounding = std::uint64_t{3} << 22;     // FPCR.RMode; both bits: toward zero
    auto host = openInitialized(1);
    ASSERT_TRUE(host);
    std::uint64_t during = 0;
    host->feed().onPull = [&] { during = readFpcr(); };
    const std::uint64_t saved = readFpcr();
    writeFpcr((saved & ~flushToZero) | rounding);  // no flushing, round toward zero
    // Read back rather than computed, so the later comparison uses what the register really holds
    // after the write.
    const std::uint64_t hostModes = readFpcr();
    std::vector<float> l(64), r(64);
    const OSStatus status = host->renderStereo(l.data(), r.data(), l.data(), r.data(), 64, 0.0);
    const std::uint64_t after = readFpcr();
    writeFpcr(saved);
    ASSERT_EQ(status, noErr);
    // Confirms that the write took hold, with flushing off and both rounding bits on. If it had
    // not, the checks on the render could pass without the unit having done anything.
    ASSERT_EQ(hostModes & (flushToZero | rounding), rounding);
    EXPECT_EQ(during & flushToZero, flushToZero);
    EXPECT_EQ(during & rounding, rounding);
    EXPECT_EQ(after, hostModes);
}
#endif

}  // namespace
}  // namespace glimmerfold::au::test
