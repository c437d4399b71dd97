// The Audio Unit driven through its entry points as a host drives it: random selectors in
// random order (open, close, Initialize, Uninitialize, Reset), properties read and written
// with random scopes, elements and data sizes, parameters set to any float, scheduled
// events, and render calls of any length with the host's own buffers.

#include "fuzz_session.h"
#include "fuzz_signal.h"

#include "unit_host.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace glimmerfold::au;
using glimmerfold::au::test::Entry;
using glimmerfold::au::test::UnitHost;

// Aborts through failCheck and never returns, which is why open() can use host straight after its
// null check.
[[noreturn]] void fail(const char* what) { fuzz::failCheck("au fuzzer", what); }

// Half the draws stay within 0 to 3, so that calls get past the first argument checks; the rest
// take any 32-bit value.
AudioUnitScope consumeScope(FuzzedDataProvider& data) {
    return data.ConsumeBool() ? data.ConsumeIntegralInRange<AudioUnitScope>(0, 3) : data.ConsumeIntegral<AudioUnitScope>();
}

AudioUnitElement consumeElement(FuzzedDataProvider& data) {
    return data.ConsumeBool() ? data.ConsumeIntegralInRange<AudioUnitElement>(0, 3) : data.ConsumeIntegral<AudioUnitElement>();
}

AudioUnitPropertyID consumeProperty(FuzzedDataProvider& data) {
    constexpr AudioUnitPropertyID known[] = {
        kAudioUnitProperty_ClassInfo,       kAudioUnitProperty_MakeConnection,       kAudioUnitProperty_SampleRate,
        kAudioUnitProperty_ParameterList,   kAudioUnitProperty_ParameterInfo,        kAudioUnitProperty_StreamFormat,
        kAudioUnitProperty_ElementCount,    kAudioUnitProperty_Latency,              kAudioUnitProperty_SupportedNumChannels,
        kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitProperty_ParameterValueStrings, kAudioUnitProperty_TailTime,
        kAudioUnitProperty_BypassEffect,    kAudioUnitProperty_SetRenderCallback,    kAudioUnitProperty_InPlaceProcessing};
    // A blind 32-bit draw would almost never hit a real property, so half the draws pick from the
    // list above.
    return data.ConsumeBool() ? data.PickValueInArray(known) : data.ConsumeIntegral<AudioUnitPropertyID>();
}

class Session {
public:
    explicit Session(FuzzedDataProvider& source) : data(source) {}

    void step() {
        if (!host) {
            open();
            return;
        }
        // Draws 9 to 11 all render, as do seven in eight of draw 8; the remaining one destroys the
        // unit, and the next step opens a new one.
        switch (data.ConsumeIntegralInRange(0, 11)) {
        case 0: host->initialize(); break;
        case 1: host->uninitialize(); break;
        case 2: host->reset(consumeScope(data), consumeElement(data)); break;
        case 3: getProperty(); break;
        case 4: setProperty(); break;
        case 5: setParameter(); break;
        case 6: schedule(); break;
        case 7: host->version(); break;
        case 8:
            if (data.ConsumeIntegralInRange(0, 7) == 0) host.reset();
            else render();
            break;
        default: render(); break;
        }
    }

private:
    void open() {
        host = UnitHost::open(data.ConsumeBool() ? Entry::componentManager : Entry::factory);
        if (!host) fail("the unit does not open");
        if (data.ConsumeBool()) host->useInputFeed();
        if (data.ConsumeBool()) host->initialize();
        // A new instance has seen no wild input or parameter yet. This is the only place that sets
        // the flag back to true.
        trusted = true;
    }

    void getProperty() {
        const AudioUnitPropertyID id = consumeProperty(data);
        const AudioUnitScope scope = consumeScope(data);
        const AudioUnitElement element = consumeElement(data);
        // Stays 0 when the size pointer is withheld. Capacity may then be 0 too, and the second
        // call gets a null buffer.
        UInt32 size = 0;
        Boolean writable = false;
        host->getPropertyInfo(id, scope, element, data.ConsumeBool() ? &size : nullptr,
                              data.ConsumeBool() ? &writable : nullptr);
        // The host's buffer: the size the unit asked for, or any other.
        UInt32 capacity = data.ConsumeBool() ? size : data.ConsumeIntegralInRange<UInt32>(0, 600);
        std::vector<std::uint8_t> buffer(capacity);
        // Goes in as the buffer's capacity and comes back as the size the unit reports, so
        // capacity is kept apart for the comparison below.
        UInt32 ioSize = capacity;
        const OSStatus status = host->getProperty(id, scope, element, buffer.empty() ? nullptr : buffer.data(), &ioSize);
        // With no buffer the answer is the size a buffer needs; with one, at most what it holds.
        if (status == noErr && !buffer.empty() && ioSize > capacity)
            fail("a property answer claims more bytes than the host's buffer holds");
        // A saved state belongs to the host now.
        if (status == noErr && id == kAudioUnitProperty_ClassInfo && capacity >= sizeof(CFPropertyListRef)) {
            CFPropertyListRef state = nullptr;
            // Copied out because the buffer is plain bytes. It starts zeroed, so a reference the
            // unit never wrote reads as null and is not released; a real one must be released here
            // or it leaks.
            std::memcpy(&state, buffer.data(), sizeof state);
            if (state) CFRelease(state);
        }
    }

    void setProperty() {
        const AudioUnitPropertyID id = consumeProperty(data);
        const AudioUnitScope scope = consumeScope(data);
        const AudioUnitElement element = consumeElement(data);
        // Random bytes would be taken as a function pointer and called, so this property gets the
        // host's own feed instead. The scope and element drawn above go unused.
        if (id == kAudioUnitProperty_SetRenderCallback) {
            host->useInputFeed();
            return;
        }
        if (id == kAudioUnitProperty_MakeConnection) {
            const AudioUnitConnection none{};  // a host only ever names units it holds
            host->set(id, scope, element, none);
            return;
        }
        // The value is an object reference, which random bytes cannot stand in for, so it takes a
        // path of its own.
        if (id == kAudioUnitProperty_ClassInfo) {
            restoreState(scope, element);
            return;
        }
        if (id == kAudioUnitProperty_MaximumFramesPerSlice) {
            // Hosts ask for a few thousand frames; billions would only measure the allocator.
            host->set(id, scope, element, data.ConsumeIntegralInRange<UInt32>(0, 8192));
            return;
        }
        // The other half of the stream format draws falls through to the raw bytes below.
        if (id == kAudioUnitProperty_StreamFormat && data.ConsumeBool()) {
            host->setStreamFormat(scope, fuzz::consumeSampleRate(data), data.ConsumeIntegralInRange<UInt32>(0, 3));
            return;
        }
        // ConsumeBytes gives fewer bytes than asked when the input runs short, so the size passed
        // on comes from the vector. An empty one goes out as null with size 0.
        std::vector<std::uint8_t> bytes = data.ConsumeBytes<std::uint8_t>(data.ConsumeIntegralInRange(0, 64));
        host->setProperty(id, scope, element, bytes.empty() ? nullptr : bytes.data(), static_cast<UInt32>(bytes.size()));
    }

    // A saved state of this unit, possibly from another instance, or none at all.
    void restoreState(AudioUnitScope scope, AudioUnitElement element) {
        CFPropertyListRef state = nullptr;
        // Read from the global scope but set below at whatever scope and element were drawn. On a
        // false draw the set offers a null property list.
        if (data.ConsumeBool()) host->get(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, state);
        host->set(kAudioUnitProperty_ClassInfo, scope, element, state);
        if (state) CFRelease(state);
        noteParameters();
    }

    void setParameter() {
        const auto id = data.ConsumeBool() ? data.ConsumeIntegralInRange<AudioUnitParameterID>(0, 3)
                                           : data.ConsumeIntegral<AudioUnitParameterID>();
        // consumeParameter rarely lands between 1 and 16, so the second branch covers the whole
        // range that inRange() allows parameter 0.
        const float value = data.ConsumeBool() ? fuzz::consumeParameter(data) : data.ConsumeFloatingPointInRange(0.0f, 16.0f);
        host->setParameter(id, consumeScope(data), consumeElement(data), value, data.ConsumeIntegral<UInt32>());
        // Reads the values back instead of judging the one sent, since the unit may have refused
        // or altered it, or the call may have aimed at another scope.
        noteParameters();
    }

    void schedule() {
        std::vector<AudioUnitParameterEvent> events(data.ConsumeIntegralInRange(0, 6));
        for (AudioUnitParameterEvent& event : events) {
            event.scope = data.ConsumeBool() ? kAudioUnitScope_Global : consumeScope(data);
            event.element = data.ConsumeBool() ? 0 : consumeElement(data);
            event.parameter = data.ConsumeIntegralInRange<AudioUnitParameterID>(0, 3);
            if (data.ConsumeBool()) {
                event.eventType = kParameterEvent_Immediate;
                event.eventValues.immediate.bufferOffset = data.ConsumeIntegral<UInt32>() % 2048;
                event.eventValues.immediate.value = fuzz::consumeParameter(data);
            } else {
                // Type 1 is the immediate event, here with a payload written as a ramp. The two
                // share a union, so a start of -600 is then read as a buffer offset of 4294966696.
                event.eventType = static_cast<AUParameterEventType>(data.ConsumeIntegralInRange(0, 3));
                // A negative start means a ramp already under way: one of 1000 frames starting at
                // -600 has 400 left when the slice begins.
                event.eventValues.ramp.startBufferOffset = data.ConsumeIntegralInRange<SInt32>(-600, 2048);
                event.eventValues.ramp.durationInFrames = data.ConsumeIntegral<UInt32>() % 4096;
                event.eventValues.ramp.startValue = fuzz::consumeParameter(data);
                event.eventValues.ramp.endValue = fuzz::consumeParameter(data);
            }
        }
        host->scheduleParameters(events.empty() ? nullptr : events.data(), static_cast<UInt32>(events.size()));
        // A scheduled value applies during a later render; it counts from now on.
        for (const AudioUnitParameterEvent& event : events) {
            // Judged by the values sent, whatever the call returned, because reading the
            // parameters back now could miss a change still waiting for a render.
            const bool immediate = event.eventType == kParameterEvent_Immediate;
            if (immediate && !inRange(event.parameter, event.eventValues.immediate.value)) trusted = false;
            if (!immediate && (!inRange(event.parameter, event.eventValues.ramp.startValue) ||
                               !inRange(event.parameter, event.eventValues.ramp.endValue)))
                trusted = false;
        }
    }

    // Parameter 0 runs from 0 to 16, parameters 1 and 2 from 0 to 1, and higher ids always pass.
    // So 5 is fine for id 0 but not for id 1. NaN fails both range comparisons.
    static bool inRange(AudioUnitParameterID id, float value) {
        if (id == 0) return value >= 0.0f && value <= 16.0f;
        return fuzz::inUnitRange(value) || id > 2;
    }

    void noteParameters() {
        for (AudioUnitParameterID id = 0; id < 3; ++id) {
            AudioUnitParameterValue value = 0;
            // Can only clear the flag: setting a parameter back into range does not restore it. A
            // failed read leaves it as it was.
            if (host->getParameter(id, kAudioUnitScope_Global, 0, &value) == noErr && !inRange(id, value)) trusted = false;
        }
    }

    void render() {
        // The longer range goes past 8192, the most setProperty() asks for as the slice limit, so
        // some calls exceed that limit.
        const auto frames = data.ConsumeBool() ? data.ConsumeIntegralInRange<UInt32>(0, 1200)
                                               : data.ConsumeIntegralInRange<UInt32>(0, 9000);
        std::vector<float> inL(frames), inR(frames), outL(frames), outR(frames);
        const bool moderate = fuzz::fillSignal(data, inL.data(), inR.data(), frames);
        const bool inPlace = data.ConsumeBool();
        // These point into vectors local to this call, so each render must set them again before
        // it calls the unit.
        host->feed().left = inL.data();
        host->feed().right = inR.data();
        const UInt32 buffers = data.ConsumeIntegralInRange(0, 5) == 0 ? data.ConsumeIntegralInRange<UInt32>(0, 2) : 2;
        // AudioBufferList declares one buffer with more to follow; this matches its layout with
        // room for two. Both entries exist even when the count says 0 or 1. In-place calls pass
        // null data, which asks the unit to supply its own buffers.
        struct {
            UInt32 mNumberBuffers;
            AudioBuffer mBuffers[2];
        } output{buffers,
                 {{1, frames * 4, inPlace ? nullptr : outL.data()}, {1, frames * 4, inPlace ? nullptr : outR.data()}}};
        AudioUnitRenderActionFlags flags = 0;
        const AudioTimeStamp timeStamp = glimmerfold::au::test::sampleTimeStamp(sampleTime);
        // The stamp for this call is already made, so this settles the next one: after 512 frames
        // at 1000 it is 1512, or 1000 again.
        sampleTime += data.ConsumeIntegralInRange(0, 3) == 0 ? 0.0 : frames;  // a repeated time stamp now and then
        const UInt32 bus = data.ConsumeIntegralInRange(0, 9) == 0 ? data.ConsumeIntegral<UInt32>() : 0;
        const OSStatus status =
            host->render(&flags, &timeStamp, bus, frames, reinterpret_cast<AudioBufferList*>(&output));
        // Sticky, because a reverb can carry an earlier wild sample into later blocks. It counts
        // even if this render failed.
        trusted = trusted && moderate;
        UInt32 bypassed = 0;
        host->get(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, bypassed);
        if (status == noErr && buffers == 2 && trusted && !bypassed) {
            // Reads through the list, not outL and outR, since the unit may have put its own
            // pointers there. A null pointer ends the loop without a check.
            for (UInt32 i = 0; i < frames && output.mBuffers[0].mData && output.mBuffers[1].mData; ++i) {
                const float left = static_cast<const float*>(output.mBuffers[0].mData)[i];
                const float right = static_cast<const float*>(output.mBuffers[1].mData)[i];
                if (!std::isfinite(left) || !std::isfinite(right)) fail("a render gave non-finite audio for sane input");
            }
        }
    }

    FuzzedDataProvider& data;
    // Null means no unit is open, and step() then does nothing but open one.
    std::unique_ptr<UnitHost> host;
    // Runs on across instances, so a reopened unit may start at a time other than 0.
    double sampleTime = 0.0;
    bool trusted = true;
};

}  // namespace

// The instrumented unit is loaded before fuzzing starts, so its coverage counts from the first input on.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    glimmerfold::au::test::UnitLibrary::get();
    return 0;
}

// Each input gets its own Session, so its first step opens a unit, and one still open at the end
// is released with the session. Empty input takes no step.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    return fuzz::runSession<Session>(bytes, size);
}
