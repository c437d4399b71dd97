// The properties a host reads and sets, with the status codes it gets for wrong requests.

#include "host_fixture.h"

#include <array>
#include <tuple>

namespace glimmerfold::au::test {
namespace {

// Reads and sets the unit's properties through UnitHost and checks the status, size and writable
// flag that come back, along with the effect on later calls. Several tests go on to render,
// because the frame limit, the input callback, the last error and the render notifiers only show
// there. Initialising is the dividing line: the frame limit and a change of format have to be set
// before it. Outputs start with values the unit would not give, so an answer that was never
// written is noticed. The Heard record and its two callbacks collect what the unit tells a host of
// its own accord.
class Properties : public EachEntry {};
GLIMMERFOLD_FOR_EACH_ENTRY(Properties);

TEST_P(Properties, DefaultStreamFormatIsStereoFloatNonInterleavedAt44100) {
    auto host = open();
    ASSERT_TRUE(host);
    for (const AudioUnitScope scope : {kAudioUnitScope_Input, kAudioUnitScope_Output}) {
        AudioStreamBasicDescription format{};
        ASSERT_EQ(host->get(kAudioUnitProperty_StreamFormat, scope, 0, format), noErr);
        EXPECT_EQ(format.mSampleRate, 44100.0);
        EXPECT_EQ(format.mFormatID, 0x6C70636Du);       // 'lpcm'
        EXPECT_EQ(format.mFormatFlags, 1u | 8u | 32u);  // float, packed, non-interleaved
        // Non-interleaved means that a frame is counted per channel: one 32-bit float is 4 bytes,
        // although there are two channels.
        EXPECT_EQ(format.mBytesPerPacket, 4u);
        EXPECT_EQ(format.mFramesPerPacket, 1u);
        EXPECT_EQ(format.mBytesPerFrame, 4u);
        EXPECT_EQ(format.mChannelsPerFrame, 2u);
        EXPECT_EQ(format.mBitsPerChannel, 32u);
    }
}

TEST_P(Properties, RefusesFormatsItCannotRender) {
    auto host = open();
    ASSERT_TRUE(host);
    AudioStreamBasicDescription good{};
    ASSERT_EQ(host->get(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, good), noErr);
    // Each copy starts from the format the unit itself reported and is spoiled in one respect, so
    // every refusal has a single cause.
    auto interleaved = good, sixteenBit = good, noRate = good, bigEndian = good;
    interleaved.mFormatFlags &= ~32u;
    sixteenBit.mBitsPerChannel = 16;
    noRate.mSampleRate = 0.0;
    // Adds the big-endian flag; the flags of the default format are otherwise kept.
    bigEndian.mFormatFlags |= 2u;
    for (const auto& format : {interleaved, sixteenBit, noRate, bigEndian})
        EXPECT_EQ(host->set(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, format),
                  kAudioUnitErr_FormatNotSupported);
    // After the refusals a valid rate is still accepted, and it is read back from the output
    // scope.
    EXPECT_EQ(host->setSampleRate(96000.0), noErr);
    Float64 rate = 0.0;
    ASSERT_EQ(host->get(kAudioUnitProperty_SampleRate, kAudioUnitScope_Output, 0, rate), noErr);
    EXPECT_EQ(rate, 96000.0);
}

TEST_P(Properties, ReportsOneConfigurationOfTwoInTwoOut) {
    auto host = open();
    ASSERT_TRUE(host);
    UInt32 size = 0;
    // Starts as true, so the false below has to come from the unit.
    Boolean writable = true;
    ASSERT_EQ(
        host->getPropertyInfo(kAudioUnitProperty_SupportedNumChannels, kAudioUnitScope_Global, 0, &size, &writable),
        noErr);
    EXPECT_EQ(size, sizeof(AUChannelInfo));
    EXPECT_FALSE(writable);
    AUChannelInfo info{0, 0};
    ASSERT_EQ(host->get(kAudioUnitProperty_SupportedNumChannels, kAudioUnitScope_Global, 0, info), noErr);
    EXPECT_EQ(info.inChannels, 2);
    EXPECT_EQ(info.outChannels, 2);
}

TEST_P(Properties, HasNoLatencyAtAnyRate) {
    auto host = open();
    ASSERT_TRUE(host);
    // The rate is changed before each query, so a latency that depended on it would show at one of
    // the five.
    for (const double rate : {8000.0, 44100.0, 48000.0, 96000.0, 192000.0}) {
        ASSERT_EQ(host->setSampleRate(rate), noErr);
        Float64 latency = -1.0;
        ASSERT_EQ(host->get(kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0, latency), noErr);
        EXPECT_EQ(latency, 0.0) << rate;
    }
}

TEST_P(Properties, BypassAndInPlaceAreWritableFlags) {
    auto host = open();
    ASSERT_TRUE(host);
    // 7 is neither on nor off, so both reads have to write their answer.
    UInt32 bypass = 7, inPlace = 7;
    ASSERT_EQ(host->get(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, bypass), noErr);
    ASSERT_EQ(host->get(kAudioUnitProperty_InPlaceProcessing, kAudioUnitScope_Global, 0, inPlace), noErr);
    EXPECT_EQ(bypass, 0u);
    EXPECT_EQ(inPlace, 1u);
    // Two bytes are too few for a 32-bit flag. The value is refused whole, and bypass still reads
    // 0 afterwards.
    const UInt16 shortValue = 1;
    EXPECT_EQ(host->setProperty(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, &shortValue, 2),
              kAudioUnitErr_InvalidPropertyValue);
    ASSERT_EQ(host->get(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, bypass), noErr);
    EXPECT_EQ(bypass, 0u);
    ASSERT_EQ(host->set(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, UInt32{1}), noErr);
    ASSERT_EQ(host->get(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, bypass), noErr);
    EXPECT_EQ(bypass, 1u);
}

TEST_P(Properties, MaximumFramesPerSliceLimitsTheRender) {
    auto host = open();
    ASSERT_TRUE(host);
    UInt32 maxFrames = 0;
    ASSERT_EQ(host->get(kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, maxFrames), noErr);
    EXPECT_EQ(maxFrames, 1156u);
    EXPECT_EQ(host->set(kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, UInt32{0}),
              kAudioUnitErr_InvalidPropertyValue);
    // This is 1048577, one above 2 to the power of 20; together with the 0 before it, it tries
    // both ends of the range.
    EXPECT_EQ(host->set(kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, UInt32{(1u << 20) + 1}),
              kAudioUnitErr_InvalidPropertyValue);
    ASSERT_EQ(host->useInputFeed(), noErr);
    ASSERT_EQ(host->initialize(), noErr);
    // Larger than any render below, so it is the unit's limit that refuses 1157 frames and not the
    // size of these vectors.
    std::vector<float> l(4096), r(4096);
    EXPECT_EQ(host->renderStereo(l.data(), r.data(), l.data(), r.data(), 1157, 0.0),
              kAudioUnitErr_TooManyFramesToProcess);
    // Exactly the limit is allowed; 1157 above was one frame too many. A refused render does not
    // stop the next one from working.
    EXPECT_EQ(host->renderStereo(l.data(), r.data(), l.data(), r.data(), 1156, 0.0), noErr);
    // The buffers are sized at Initialize: a new limit waits for the unit to be uninitialised.
    EXPECT_EQ(host->set(kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, UInt32{4096}),
              kAudioUnitErr_Initialized);
    ASSERT_EQ(host->uninitialize(), noErr);
    // Setting, initialising and rendering have to come in this order for the larger limit to
    // apply: 4096 frames now pass, where 1157 failed before.
    ASSERT_EQ(host->set(kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, UInt32{4096}), noErr);
    ASSERT_EQ(host->initialize(), noErr);
    EXPECT_EQ(host->renderStereo(l.data(), r.data(), l.data(), r.data(), 4096, 2000.0), noErr);
}

TEST_P(Properties, RenderWithoutInputIsRefused) {
    auto host = open();
    ASSERT_TRUE(host);
    // Initialising succeeds without an input. The missing connection is reported only when a
    // render needs it.
    ASSERT_EQ(host->initialize(), noErr);
    std::vector<float> l(64), r(64);
    EXPECT_EQ(host->renderStereo(l.data(), r.data(), l.data(), r.data(), 64, 0.0), kAudioUnitErr_NoConnection);
    // A callback struct with a null procedure is accepted as a value and removes the input, so the
    // render fails as if none had ever been set.
    const AURenderCallbackStruct none{nullptr, nullptr};
    ASSERT_EQ(host->useInputFeed(), noErr);
    ASSERT_EQ(host->set(kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, none), noErr);
    EXPECT_EQ(host->renderStereo(l.data(), r.data(), l.data(), r.data(), 64, 0.0), kAudioUnitErr_NoConnection);
}

TEST_P(Properties, KeepsTheLastRenderErrorUntilItIsRead) {
    auto host = openInitialized(1);
    ASSERT_TRUE(host);
    // Starts as 1 so that the noErr of a unit that has not failed yet has to be written.
    OSStatus error = 1;
    ASSERT_EQ(host->get(kAudioUnitProperty_LastRenderError, kAudioUnitScope_Global, 0, error), noErr);
    EXPECT_EQ(error, noErr);
    std::vector<float> l(2048), r(2048);
    // Two different failures follow each other without a read in between, so the value found later
    // shows that the newer one replaces the older.
    EXPECT_EQ(host->renderStereo(l.data(), r.data(), l.data(), r.data(), 2048, 0.0),
              kAudioUnitErr_TooManyFramesToProcess);
    // The status the input callback returns has to reach the caller of the render unchanged, and
    // it is also what is kept as the last error.
    host->feed().pullStatus = -36;
    EXPECT_EQ(host->renderStereo(l.data(), r.data(), l.data(), r.data(), 64, 0.0), -36);
    ASSERT_EQ(host->get(kAudioUnitProperty_LastRenderError, kAudioUnitScope_Global, 0, error), noErr);
    EXPECT_EQ(error, -36);
    // Reading cleared the error: the second read gives noErr, although no render succeeded in
    // between. A host therefore gets each error once.
    ASSERT_EQ(host->get(kAudioUnitProperty_LastRenderError, kAudioUnitScope_Global, 0, error), noErr);
    EXPECT_EQ(error, noErr);
}

TEST_P(Properties, KeepsTheHostsCallbacks) {
    auto host = open();
    ASSERT_TRUE(host);
    HostCallbackInfo given{};
    // Any recognisable pointer will do; the address of the record itself is at hand.
    given.hostUserData = &given;
    // An older host's shorter record: the callbacks it does not know stay null.
    ASSERT_EQ(host->setProperty(kAudioUnitProperty_HostCallbacks, kAudioUnitScope_Global, 0, &given,
                                sizeof(void*) * 4),
              noErr);
    HostCallbackInfo read;
    // Filled with ones, so the null in transportStateProc2 has to have been written by the unit
    // and is not left over from here.
    std::memset(&read, 0xFF, sizeof read);
    ASSERT_EQ(host->get(kAudioUnitProperty_HostCallbacks, kAudioUnitScope_Global, 0, read), noErr);
    EXPECT_EQ(read.hostUserData, &given);
    EXPECT_EQ(read.transportStateProc2, nullptr);
}

TEST_P(Properties, FormatsAreFixedWhileInitialised) {
    auto host = open();
    ASSERT_TRUE(host);
    ASSERT_EQ(host->useInputFeed(), noErr);
    // Also checks the size on the way, which has to be the same whether or not the property can be
    // written at that moment.
    const auto writable = [&](AudioUnitPropertyID id, AudioUnitScope scope) {
        UInt32 size = 0;
        Boolean isWritable = false;
        EXPECT_EQ(host->getPropertyInfo(id, scope, 0, &size, &isWritable), noErr);
        EXPECT_EQ(size, id == kAudioUnitProperty_SampleRate ? sizeof(Float64) : sizeof(AudioStreamBasicDescription));
        return bool(isWritable);
    };
    // The last round shows that uninitialising makes the formats writable again. The first round
    // uninitialises a unit that was never initialised, which has to succeed as well.
    for (const bool initialised : {false, true, false}) {
        SCOPED_TRACE(initialised ? "initialised" : "uninitialised");
        ASSERT_EQ(initialised ? host->initialize() : host->uninitialize(), noErr);
        for (const AudioUnitScope scope : {kAudioUnitScope_Input, kAudioUnitScope_Output}) {
            EXPECT_EQ(writable(kAudioUnitProperty_StreamFormat, scope), !initialised);
            EXPECT_EQ(writable(kAudioUnitProperty_SampleRate, scope), !initialised);
        }
        // The status expected for a real change in this round; requests that change nothing are
        // expected to succeed in both states.
        const OSStatus change = initialised ? OSStatus{kAudioUnitErr_PropertyNotWritable} : OSStatus{noErr};
        Float64 rate = 0.0;
        ASSERT_EQ(host->get(kAudioUnitProperty_SampleRate, kAudioUnitScope_Output, 0, rate), noErr);
        // The rate and the format it has may be set again at any time; a change waits.
        EXPECT_EQ(host->set(kAudioUnitProperty_SampleRate, kAudioUnitScope_Output, 0, rate), noErr);
        EXPECT_EQ(host->setStreamFormat(kAudioUnitScope_Input, rate, 2), noErr);
        // Picks whichever of the two rates is not in use. The first round goes from 44100 to
        // 48000, the second is refused and stays at 48000, and the third goes back to 44100.
        const Float64 other = rate == 48000.0 ? 44100.0 : 48000.0;
        EXPECT_EQ(host->set(kAudioUnitProperty_SampleRate, kAudioUnitScope_Output, 0, other), change);
        EXPECT_EQ(host->setStreamFormat(kAudioUnitScope_Input, other, 2), change);
        // A different channel count is a change even at the same rate. While uninitialised it is
        // accepted and leaves the input in mono.
        EXPECT_EQ(host->setStreamFormat(kAudioUnitScope_Input, rate, 1), change);
        // A format it cannot render is refused as such either way.
        EXPECT_EQ(host->setStreamFormat(kAudioUnitScope_Input, 0.0, 2), kAudioUnitErr_FormatNotSupported);
        Float64 now = 0.0;
        ASSERT_EQ(host->get(kAudioUnitProperty_SampleRate, kAudioUnitScope_Output, 0, now), noErr);
        // The output keeps the new rate even though the input was set back to the old one just
        // above, so setting a format on the input does not move the output.
        EXPECT_EQ(now, initialised ? rate : other);
        if (!initialised) {
            // Undoes the mono format at the old rate, so that input and output agree before the
            // next round initialises the unit.
            ASSERT_EQ(host->setStreamFormat(kAudioUnitScope_Input, other, 2), noErr);
        }
        AudioStreamBasicDescription input{};
        ASSERT_EQ(host->get(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, input), noErr);
        EXPECT_EQ(input.mChannelsPerFrame, 2u);
        // While initialised this also proves that none of the refused changes got through to the
        // input format.
        EXPECT_EQ(input.mSampleRate, now);
    }
}

TEST_P(Properties, TakesTheRenderCallbackAndTheConnectionOnTheGlobalScopeToo) {
    struct Case {
        AudioUnitPropertyID id;
        UInt32 size;
    };
    auto host = open();
    ASSERT_TRUE(host);
    for (const Case c : {Case{kAudioUnitProperty_SetRenderCallback, sizeof(AURenderCallbackStruct)},
                         Case{kAudioUnitProperty_MakeConnection, sizeof(AudioUnitConnection)}}) {
        // The size and the writable flag have to be the same on both scopes, so a host cannot tell
        // them apart by asking.
        for (const AudioUnitScope scope : {kAudioUnitScope_Global, kAudioUnitScope_Input}) {
            UInt32 size = 0;
            Boolean writable = false;
            EXPECT_EQ(host->getPropertyInfo(c.id, scope, 0, &size, &writable), noErr);
            EXPECT_EQ(size, c.size);
            EXPECT_TRUE(writable);
        }
        // Both result pointers may be null; the status is still the one for a wrong scope.
        EXPECT_EQ(host->getPropertyInfo(c.id, kAudioUnitScope_Output, 0, nullptr, nullptr), kAudioUnitErr_InvalidScope);
    }
    // Set on the global scope, the callback feeds the input bus.
    ASSERT_EQ(host->useInputFeed(), noErr);
    // The callback is read back from the unit rather than built here, then cleared from the input
    // scope, so the render below can only be fed by what was set on the global scope.
    AURenderCallbackStruct feed{};
    ASSERT_EQ(host->get(kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, feed), noErr);
    const AURenderCallbackStruct none{nullptr, nullptr};
    ASSERT_EQ(host->set(kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, none), noErr);
    ASSERT_EQ(host->set(kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Global, 0, feed), noErr);
    ASSERT_EQ(host->initialize(), noErr);
    std::vector<float> l(64), r(64);
    EXPECT_EQ(host->renderStereo(l.data(), r.data(), l.data(), r.data(), 64, 0.0), noErr);
    // One render pulls the input once, which shows that the samples came through the callback set
    // on the global scope.
    EXPECT_EQ(host->feed().pulls, 1);
}

TEST_P(Properties, CountsOneElementPerScope) {
    auto host = open();
    ASSERT_TRUE(host);
    for (const AudioUnitScope scope : {kAudioUnitScope_Global, kAudioUnitScope_Input, kAudioUnitScope_Output}) {
        // Starts at 0, so the count has to be written by the unit on each scope.
        UInt32 count = 0;
        ASSERT_EQ(host->get(kAudioUnitProperty_ElementCount, scope, 0, count), noErr);
        EXPECT_EQ(count, 1u);
    }
}

TEST_P(Properties, AnswersWrongRequestsWithTheirStatus) {
    struct Case {
        AudioUnitPropertyID id;
        AudioUnitScope scope;
        AudioUnitElement element;
        OSStatus status;
    };
    auto host = open();
    ASSERT_TRUE(host);
    // Each case is wrong in one way: an unknown property, a scope that does not exist, an element
    // past the only one, and a stream format on a scope that has none.
    for (const Case c :
         {Case{9999, kAudioUnitScope_Global, 0, kAudioUnitErr_InvalidProperty},
          Case{kAudioUnitProperty_Latency, 5, 0, kAudioUnitErr_InvalidScope},
          Case{kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 1, kAudioUnitErr_InvalidElement},
          Case{kAudioUnitProperty_StreamFormat, kAudioUnitScope_Global, 0, kAudioUnitErr_InvalidScope},
          Case{kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 2, kAudioUnitErr_InvalidElement}}) {
        SCOPED_TRACE(::testing::Message() << "property " << c.id << ", scope " << c.scope);
        // A failed call still answers 0 bytes, not writable, wherever the host asked.
        UInt32 size = 77;
        Boolean writable = true;
        EXPECT_EQ(host->getPropertyInfo(c.id, c.scope, c.element, &size, &writable), c.status);
        EXPECT_EQ(size, 0u);
        EXPECT_FALSE(writable);
        // The two outputs are independent: leaving out either pointer must not keep the other from
        // being cleared.
        size = 77;
        EXPECT_EQ(host->getPropertyInfo(c.id, c.scope, c.element, &size, nullptr), c.status);
        EXPECT_EQ(size, 0u);
        writable = true;
        EXPECT_EQ(host->getPropertyInfo(c.id, c.scope, c.element, nullptr, &writable), c.status);
        EXPECT_FALSE(writable);
        size = 77;
        // A size query without a buffer fails with the same status and also sets the size to 0.
        EXPECT_EQ(host->getProperty(c.id, c.scope, c.element, nullptr, &size), c.status);
        EXPECT_EQ(size, 0u);
        std::array<std::byte, 64> data{};
        // The buffer is 64 bytes, longer than a flag or a stream format, so the status cannot come
        // from too little room.
        size = sizeof data;
        EXPECT_EQ(host->getProperty(c.id, c.scope, c.element, data.data(), &size), c.status);
        EXPECT_EQ(host->setProperty(c.id, c.scope, c.element, data.data(), sizeof data), c.status);
    }
    // A known property with a value of the correct size, so being read-only is the only reason to
    // refuse it.
    const Float64 latency = 1.0;
    EXPECT_EQ(host->set(kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0, latency),
              kAudioUnitErr_PropertyNotWritable);
    Float64 value = 0.0;
    // The size is both input and output of this call, so a null pointer for it is an error in the
    // arguments and not a way to ask for the value alone.
    EXPECT_EQ(host->getProperty(kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0, &value, nullptr), paramErr);
    EXPECT_EQ(host->setProperty(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, nullptr, 4), paramErr);
    const UInt32 on = 1;
    // Data without a size is a faulty call, and so is a size without data in the line before.
    // Neither is the pair of null and 0, which has a meaning of its own.
    EXPECT_EQ(host->setProperty(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, &on, 0), paramErr);
}

TEST_P(Properties, ABufferOfNoBytesIsRefused) {
    auto host = open();
    ASSERT_TRUE(host);
    // Refused before the request itself is looked at, a wrong one too.
    for (const AudioUnitPropertyID id : {AudioUnitPropertyID{kAudioUnitProperty_StreamFormat}, AudioUnitPropertyID{9999}}) {
        AudioStreamBasicDescription format;
        std::memset(&format, 0xAB, sizeof format);
        UInt32 size = 0;
        EXPECT_EQ(host->getProperty(id, kAudioUnitScope_Input, 0, &format, &size), paramErr) << id;
        EXPECT_EQ(size, 0u);
        // Four bytes of the 0xAB pattern: the record was not touched.
        EXPECT_EQ(format.mChannelsPerFrame, 0xABABABABu);
    }
}

TEST_P(Properties, AShortAnswerBufferGetsWhatFits) {
    auto host = open();
    ASSERT_TRUE(host);
    AudioUnitParameterID ids[3] = {9, 9, 9};
    // Room for one of the three IDs. The call succeeds, writes the first, reports the 4 bytes it
    // wrote and leaves the 9 behind it alone.
    UInt32 size = sizeof(AudioUnitParameterID);
    ASSERT_EQ(host->getProperty(kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, ids, &size), noErr);
    EXPECT_EQ(size, sizeof(AudioUnitParameterID));
    EXPECT_EQ(ids[0], 0u);
    EXPECT_EQ(ids[1], 9u);
    // A size query with no buffer.
    size = 0;
    // Here a size of 0 is accepted because the buffer pointer is null; with a buffer the same size
    // would be refused.
    ASSERT_EQ(host->getProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, nullptr, &size), noErr);
    EXPECT_EQ(size, sizeof(AudioStreamBasicDescription));
}

// Passed as the user data of the callbacks below, which append to it. It has to outlive the calls
// that can still reach it.
struct Heard {
    std::vector<std::tuple<AudioUnit, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement>> changes;
    std::vector<AudioUnitRenderActionFlags> renders;
};

void listener(void* refCon, AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element) {
    static_cast<Heard*>(refCon)->changes.emplace_back(unit, id, scope, element);
}

OSStatus renderNotify(void* refCon, AudioUnitRenderActionFlags* flags, const AudioTimeStamp*, UInt32, UInt32,
                      AudioBufferList*) {
    // The flags are copied during the call, since the pointer is only good for that long; their
    // order in the vector is the order of the calls.
    static_cast<Heard*>(refCon)->renders.push_back(*flags);
    return noErr;
}

TEST_P(Properties, TellsListenersOfTheChangesTheyAskedFor) {
    auto host = open();
    ASSERT_TRUE(host);
    // Two records share one listener function, so that removal by user data and removal by
    // function alone can be told apart.
    Heard heard, other;
    ASSERT_EQ(host->addPropertyListener(kAudioUnitProperty_BypassEffect, &listener, &heard), noErr);
    ASSERT_EQ(host->addPropertyListener(kAudioUnitProperty_BypassEffect, &listener, &other), noErr);
    ASSERT_EQ(host->set(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, UInt32{1}), noErr);
    // Nobody listens to this property, so the count of one below also shows that listeners are
    // called by property.
    ASSERT_EQ(host->set(kAudioUnitProperty_InPlaceProcessing, kAudioUnitScope_Global, 0, UInt32{1}), noErr);
    ASSERT_EQ(heard.changes.size(), 1u);
    EXPECT_EQ(heard.changes[0], std::make_tuple(host->unit(), AudioUnitPropertyID{kAudioUnitProperty_BypassEffect},
                                                AudioUnitScope{kAudioUnitScope_Global}, AudioUnitElement{0}));
    // Takes away only the pair of this function and this record. The next change still reaches the
    // other record, which goes from one entry to two while this one stays at one.
    ASSERT_EQ(host->removePropertyListenerWithUserData(kAudioUnitProperty_BypassEffect, &listener, &heard), noErr);
    ASSERT_EQ(host->set(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, UInt32{0}), noErr);
    EXPECT_EQ(heard.changes.size(), 1u);
    EXPECT_EQ(other.changes.size(), 2u);
    // Without user data, the function is removed for whichever record it was added with, and the
    // other record stops at two.
    ASSERT_EQ(host->removePropertyListener(kAudioUnitProperty_BypassEffect, &listener), noErr);
    ASSERT_EQ(host->set(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, UInt32{1}), noErr);
    EXPECT_EQ(other.changes.size(), 2u);
    EXPECT_EQ(host->addPropertyListener(kAudioUnitProperty_BypassEffect, nullptr, &heard), paramErr);
}

TEST_P(Properties, TellsRenderNotifiersBeforeAndAfterEachRender) {
    auto host = openInitialized(1);
    ASSERT_TRUE(host);
    Heard heard;
    ASSERT_EQ(host->addRenderNotify(&renderNotify, &heard), noErr);
    std::vector<float> l(64), r(64);
    ASSERT_EQ(host->renderStereo(l.data(), r.data(), l.data(), r.data(), 64, 0.0), noErr);
    ASSERT_EQ(heard.renders.size(), 2u);
    // Compared for equality, not as a mask: the first call has the pre-render flag and no other,
    // and the second likewise for post-render.
    EXPECT_EQ(heard.renders[0], AudioUnitRenderActionFlags{kAudioUnitRenderAction_PreRender});
    EXPECT_EQ(heard.renders[1], AudioUnitRenderActionFlags{kAudioUnitRenderAction_PostRender});
    ASSERT_EQ(host->removeRenderNotify(&renderNotify, &heard), noErr);
    // The sample time continues where the first 64 frames ended, and the count staying at two
    // shows that the notifier is gone.
    ASSERT_EQ(host->renderStereo(l.data(), r.data(), l.data(), r.data(), 64, 64.0), noErr);
    EXPECT_EQ(heard.renders.size(), 2u);
}

TEST_P(Properties, NoDataAndNoSizeTakeTheHostsCallbacksBack) {
    auto host = open();
    ASSERT_TRUE(host);
    Heard heard;
    ASSERT_EQ(host->addPropertyListener(kAudioUnitProperty_HostCallbacks, &listener, &heard), noErr);
    HostCallbackInfo given{};
    given.hostUserData = &given;
    given.beatAndTempoProc = &given;
    ASSERT_EQ(host->set(kAudioUnitProperty_HostCallbacks, kAudioUnitScope_Global, 0, given), noErr);
    ASSERT_EQ(heard.changes.size(), 1u);
    // The scope is still checked when there is no data, and the refusal must not clear the
    // callbacks or tell the listener.
    EXPECT_EQ(host->setProperty(kAudioUnitProperty_HostCallbacks, kAudioUnitScope_Input, 0, nullptr, 0),
              kAudioUnitErr_InvalidScope);
    EXPECT_EQ(host->setProperty(kAudioUnitProperty_HostCallbacks, kAudioUnitScope_Global, 0, nullptr, 0), noErr);
    HostCallbackInfo read;
    // With ones in every byte beforehand, the comparison with an empty record below proves that
    // the whole of it was written.
    std::memset(&read, 0xFF, sizeof read);
    ASSERT_EQ(host->get(kAudioUnitProperty_HostCallbacks, kAudioUnitScope_Global, 0, read), noErr);
    const HostCallbackInfo none{};
    EXPECT_EQ(std::memcmp(&read, &none, sizeof read), 0);
    // The first change was setting the callbacks and the second was taking them back; the refused
    // request on the input scope added none.
    EXPECT_EQ(heard.changes.size(), 2u);
    // Nothing left to take back: no change to tell of.
    EXPECT_EQ(host->setProperty(kAudioUnitProperty_HostCallbacks, kAudioUnitScope_Global, 0, nullptr, 0), noErr);
    EXPECT_EQ(heard.changes.size(), 2u);
}

TEST_P(Properties, NoDataAndNoSizeCannotTakeOtherValuesBack) {
    struct Case {
        AudioUnitPropertyID id;
        AudioUnitScope scope;
    };
    auto host = open();
    ASSERT_TRUE(host);
    // Both values differ from their defaults of 0 and 1156, so a request that reset one of them
    // would show at the end.
    ASSERT_EQ(host->set(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, UInt32{1}), noErr);
    ASSERT_EQ(host->set(kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, UInt32{512}), noErr);
    // The read-only latency and the unknown ID get this status too, in place of the ones they have
    // for ordinary data: the missing data is answered before the property is looked at more
    // closely.
    for (const Case c : {Case{kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global},
                         Case{kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global},
                         Case{kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input},
                         Case{kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input},
                         Case{kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global},
                         Case{kAudioUnitProperty_Latency, kAudioUnitScope_Global}, Case{9999, kAudioUnitScope_Global}})
        EXPECT_EQ(host->setProperty(c.id, c.scope, 0, nullptr, 0), kAudioUnitErr_InvalidPropertyValue) << c.id;
    UInt32 bypass = 0, maxFrames = 0;
    ASSERT_EQ(host->get(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, bypass), noErr);
    ASSERT_EQ(host->get(kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, maxFrames), noErr);
    EXPECT_EQ(bypass, 1u);
    EXPECT_EQ(maxFrames, 512u);
}

}  // namespace
}  // namespace glimmerfold::au::test
