/*
 * Runs an effect's render cycle from one input bus to one output bus, and answers for the two host
 * switches that shape it, bypass and in-place processing. Render pulls the input, picks the list
 * that will hold the output, then passes the audio through or hands it to ProcessBufferLists,
 * either whole or in slices when parameter events are scheduled. Slices go out through the base
 * class and come back in ProcessScheduledSlice. Initialize has to accept the channel counts first,
 * because the slice lists are built for at most maxChannels buffers.
 */
#include "au_effect_base.h"

#include <algorithm>
#include <cstring>

namespace glimmerfold::au {

namespace {

// An effect has as many buffers as channels; more than this is never initialised.
constexpr UInt32 maxChannels = 8;

// Carries one cycle's buffers and flags through the untyped userData pointer to
// ProcessScheduledSlice. It owns nothing and sits on Render's stack, so it must not be kept past
// the cycle.
struct CycleBuffers {
    const AudioBufferList* input;
    AudioBufferList* output;
    AudioUnitRenderActionFlags* flags;
};

// The same buffers, starting at the slice.
void offsetList(const AudioBufferList& list, UInt32 startFrame, UInt32 frames, BufferListOnStack<maxChannels>& into) {
    // The cap keeps the loop within the room of the stack list.
    into.mNumberBuffers = std::min(list.mNumberBuffers, maxChannels);
    const AudioBuffer* from = list.mBuffers;
    for (UInt32 channel = 0; channel < into.mNumberBuffers; ++channel) {
        into.mBuffers[channel].mNumberChannels = from[channel].mNumberChannels;
        // Sizes are in bytes while the pointer below moves in samples: a slice of 64 frames from
        // frame 128 gets a size of 256 and starts 512 bytes into the buffer. This relies on each
        // buffer holding a single channel.
        into.mBuffers[channel].mDataByteSize = frames * static_cast<UInt32>(sizeof(Float32));
        into.mBuffers[channel].mData = static_cast<Float32*>(from[channel].mData) + startFrame;
    }
}

}  // namespace

AUEffectBase::AUEffectBase(AudioComponentInstance instance, bool inProcessesInPlace)
    : AUBase(instance, 1, 1), mProcessesInPlace(inProcessesInPlace) {}

OSStatus AUEffectBase::Initialize() {
    const UInt32 inputs = Input(0).GetChannelCount();
    const UInt32 outputs = Output(0).GetChannelCount();
    if (inputs > maxChannels || outputs > maxChannels) return kAudioUnitErr_FormatNotSupported;
    const AUChannelInfo* configurations = nullptr;
    const UInt32 count = SupportedNumChannels(&configurations);
    // Without a published list the counts must be equal, so 2 in and 2 out passes but 1 in and 2
    // out fails. With a list, one entry must equal both counts: a lone {1, 2} accepts 1 in and 2
    // out and refuses 2 in and 2 out.
    const bool supported =
        count == 0 || !configurations
            ? inputs == outputs
            : std::any_of(configurations, configurations + count, [&](const AUChannelInfo& info) {
                  return info.inChannels == SInt32(inputs) && info.outChannels == SInt32(outputs);
              });
    if (!supported) return kAudioUnitErr_FormatNotSupported;
    return noErr;
}

OSStatus AUEffectBase::GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                       UInt32& outDataSize, bool& outWritable) {
    if (scope == kAudioUnitScope_Global &&
        (id == kAudioUnitProperty_BypassEffect || id == kAudioUnitProperty_InPlaceProcessing)) {
        // Only global element 0 carries these two; the same ids in another scope go on to AUBase.
        if (element != 0) return kAudioUnitErr_InvalidElement;
        outDataSize = sizeof(UInt32);
        outWritable = true;
        return noErr;
    }
    return AUBase::GetPropertyInfo(id, scope, element, outDataSize, outWritable);
}

OSStatus AUEffectBase::GetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                   void* outData) {
    if (scope == kAudioUnitScope_Global &&
        (id == kAudioUnitProperty_BypassEffect || id == kAudioUnitProperty_InPlaceProcessing)) {
        // Widened from bool to the four bytes that GetPropertyInfo reports. Asking
        // ShouldBypassEffect rather than the field lets a unit's override show in the answer.
        const UInt32 value = id == kAudioUnitProperty_BypassEffect ? ShouldBypassEffect() : ProcessesInPlace();
        std::memcpy(outData, &value, sizeof value);
        return noErr;
    }
    return AUBase::GetProperty(id, scope, element, outData);
}

OSStatus AUEffectBase::SetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                   const void* inData, UInt32 inDataSize) {
    if (scope == kAudioUnitScope_Global &&
        (id == kAudioUnitProperty_BypassEffect || id == kAudioUnitProperty_InPlaceProcessing)) {
        if (inDataSize < sizeof(UInt32)) return kAudioUnitErr_InvalidPropertyValue;
        UInt32 value;
        // Copied instead of cast, since a void pointer promises no alignment. Any nonzero value
        // switches on.
        std::memcpy(&value, inData, sizeof value);
        if (id == kAudioUnitProperty_InPlaceProcessing) {
            mProcessesInPlace.store(value != 0, std::memory_order_relaxed);
            return noErr;
        }
        // Coming out of bypass starts from a fresh state: no tail from before the bypass.
        if (value == 0 && ShouldBypassEffect() && IsInitialized()) Reset(kAudioUnitScope_Global, 0);
        // Stored after the test above, which needs the old value to tell leaving bypass from a
        // repeated 0.
        mBypassEffect.store(value != 0, std::memory_order_relaxed);
        return noErr;
    }
    return AUBase::SetProperty(id, scope, element, inData, inDataSize);
}

OSStatus AUEffectBase::Render(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& inTimeStamp,
                              UInt32 inNumberFrames) {
    if (!HasInput(0)) return kAudioUnitErr_NoConnection;
    // A failed pull ends the cycle before an output list is chosen or the effect's state moves on.
    if (const OSStatus status = PullInput(0, ioActionFlags, inTimeStamp, inNumberFrames)) return status;
    AudioBufferList& input = Input(0).Buffers().list();
    // Read once per cycle, because SetProperty may store a new value meanwhile and the choice of
    // list must agree with the bypass copy below.
    const bool inPlace = ProcessesInPlace();
    if (inPlace) {
        UseOutputList(input);
    } else {
        UseOutputList(Output(0).Buffers().prepare(inNumberFrames));
    }
    AudioBufferList& output = OutputList();

    if (ShouldBypassEffect()) {
        // The input passes through: shared in place, copied otherwise, and zeroed when the
        // upstream marked it silent and we own the output buffers.
        if (!inPlace) {
            const bool silent = ioActionFlags & kAudioUnitRenderAction_OutputIsSilence;
            const AudioBuffer* from = input.mBuffers;
            AudioBuffer* to = output.mBuffers;
            for (UInt32 channel = 0; channel < output.mNumberBuffers; ++channel) {
                if (silent)
                    std::memset(to[channel].mData, 0, inNumberFrames * sizeof(Float32));
                else
                    std::memcpy(to[channel].mData, from[channel].mData, inNumberFrames * sizeof(Float32));
            }
        }
        // The silence flag stays as the pull left it, since the output here is the input
        // unchanged.
        return noErr;
    }

    OSStatus status;
    if (HasScheduledParameters()) {
        // All slices share these flags, so what one slice changes the next one sees.
        CycleBuffers cycle{&input, &output, &ioActionFlags};
        status = ProcessForScheduledParams(inNumberFrames, &cycle);
    } else {
        status = ProcessBufferLists(ioActionFlags, input, output, inNumberFrames);
    }
    // The effect rings on after its input falls silent: its output is not silence.
    ioActionFlags &= ~AudioUnitRenderActionFlags{kAudioUnitRenderAction_OutputIsSilence};
    return status;
}

// The slice's half of Render: the userData must be the CycleBuffers made there. Only the list
// headers are rebuilt, with pointers into the cycle's own buffers, so the effect writes straight
// to the final output.
OSStatus AUEffectBase::ProcessScheduledSlice(void* userData, UInt32 sliceStart, UInt32 sliceFrames, UInt32) {
    const auto& cycle = *static_cast<CycleBuffers*>(userData);
    BufferListOnStack<maxChannels> input, output;
    offsetList(*cycle.input, sliceStart, sliceFrames, input);
    offsetList(*cycle.output, sliceStart, sliceFrames, output);
    return ProcessBufferLists(*cycle.flags, input.list(), output.list(), sliceFrames);
}

}  // namespace glimmerfold::au
