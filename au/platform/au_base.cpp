/*
 * Carries out what a host asks of an Audio Unit, such as properties, parameters, listeners,
 * initialization and rendering, and leaves the sound to virtual methods. Host calls enter through
 * the Dispatch and Do methods, which check the arguments so that the overridable methods behind
 * them can rely on a valid scope, element and buffer. The elements must be created before anything
 * else, and DoInitialize must allocate the buffers before DoRender accepts a call. A render
 * notifies the host, runs Render, delivers the output, sets any scheduled values left over and
 * notifies again.
 */
#include "au_base.h"

#include "flush_denormals.h"
#if GLIMMERFOLD_AU_COMPONENT_MANAGER
#include "component_arguments.h"
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace glimmerfold::au {

namespace {

// Each buffer carries one channel of Float32, so a channel's size in bytes is its frames times
// this: 512 frames take 2048 bytes.
constexpr UInt32 sampleBytes = sizeof(Float32);

// Copies bytes instead of assigning through a cast pointer, so the target needs no particular
// alignment. T must be trivially copyable.
template <class T>
void writeValue(void* data, const T& value) {
    std::memcpy(data, &value, sizeof value);
}

// The reading counterpart. The caller must already know that data holds at least sizeof(T) bytes,
// which SetProperty checks case by case.
template <class T>
T readValue(const void* data) {
    T value;
    std::memcpy(&value, data, sizeof value);
    return value;
}

}  // namespace

// Only records the bus counts. The elements come from CreateElements, and until it has run nothing
// may use the global, input or output elements.
AUBase::AUBase(AudioComponentInstance instance, UInt32 inputBuses, UInt32 outputBuses)
    : ComponentBase(instance), mInputBusCount(inputBuses), mOutputBusCount(outputBuses) {}

AUBase::~AUBase() = default;

// Makes the elements for a subclass whose constructor has not done so itself.
void AUBase::PostConstructor() { CreateElements(); }

// Runs while the object is still whole. Once the destructors have started, a virtual call no
// longer reaches the subclass.
void AUBase::PreDestructor() { DoUninitialize(); }

void AUBase::CreateElements() {
    // A repeated call changes nothing, so parameter values set since the first one survive.
    if (mElementsCreated) return;
    mGlobal.SetNumberOfElements(1, *this, kAudioUnitScope_Global);
    mInput.SetNumberOfElements(mInputBusCount, *this, kAudioUnitScope_Input);
    mOutput.SetNumberOfElements(mOutputBusCount, *this, kAudioUnitScope_Output);
    mElementsCreated = true;
}

// There is no signal state at this level to clear; DoReset handles the render time itself.
OSStatus AUBase::Reset(AudioUnitScope, AudioUnitElement) { return noErr; }

OSStatus AUBase::GetParameterInfo(AudioUnitScope, AudioUnitParameterID, AudioUnitParameterInfo&) {
    return kAudioUnitErr_InvalidParameter;
}

OSStatus AUBase::GetParameterValueStrings(AudioUnitScope, AudioUnitParameterID, CFArrayRef*) {
    // GetPropertyInfo passes this status on, so a unit without value names appears not to have the
    // property at all.
    return kAudioUnitErr_InvalidProperty;
}

// Zero means the unit states no layouts, and GetPropertyInfo then reports the property as invalid.
UInt32 AUBase::SupportedNumChannels(const AUChannelInfo**) { return 0; }

// The short form for the unit's own use: global scope, no checks. Hosts come through
// DispatchGetParameter, which checks scope, element and ID.
AudioUnitParameterValue AUBase::GetParameter(AudioUnitParameterID id) const { return Globals()->GetParameter(id); }

void AUBase::SetParameter(AudioUnitParameterID id, AudioUnitParameterValue value) {
    Globals()->SetParameter(id, value);
}

// Gives null for a scope outside these three, and callers take null to mean a missing element too.
// Check the result, or call CheckScopeAndElement first, before using it.
AUElement* AUBase::Element(AudioUnitScope scope, AudioUnitElement element) const {
    switch (scope) {
    case kAudioUnitScope_Global: return mGlobal.GetElement(element);
    case kAudioUnitScope_Input: return mInput.GetElement(element);
    case kAudioUnitScope_Output: return mOutput.GetElement(element);
    default: return nullptr;
    }
}

OSStatus AUBase::CheckScopeAndElement(AudioUnitScope scope, AudioUnitElement element) const {
    // Global, input and output are 0, 1 and 2, and the type is unsigned, so one comparison refuses
    // every other scope.
    if (scope > kAudioUnitScope_Output) return kAudioUnitErr_InvalidScope;
    if (!Element(scope, element)) return kAudioUnitErr_InvalidElement;
    return noErr;
}

// The gate for both reading and writing: it decides whether a property exists for this scope and
// element, how large its value is and whether it may be set. GetProperty and SetProperty leave
// these checks to it, so a new property needs a case here as well as there.
OSStatus AUBase::GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                 UInt32& outDataSize, bool& outWritable) {
    // For the parameter descriptions the element number is the parameter ID.
    const bool elementIsParameter =
        id == kAudioUnitProperty_ParameterInfo || id == kAudioUnitProperty_ParameterValueStrings;
    if (scope > kAudioUnitScope_Output) return kAudioUnitErr_InvalidScope;
    // A description of parameter 2 in the global scope therefore passes, although that scope has
    // only element 0.
    if (!elementIsParameter && !Element(scope, element)) return kAudioUnitErr_InvalidElement;
    const bool global = scope == kAudioUnitScope_Global;
    const bool bus = scope == kAudioUnitScope_Input || scope == kAudioUnitScope_Output;
    // Read-only unless a case below says otherwise.
    outWritable = false;
    switch (id) {
    case kAudioUnitProperty_ClassInfo:
        if (!global) return kAudioUnitErr_InvalidScope;
        // The value is a reference to the property list, so the size is that of one pointer,
        // however large the state is.
        outDataSize = sizeof(CFPropertyListRef);
        outWritable = true;
        return noErr;
    case kAudioUnitProperty_MakeConnection:
    case kAudioUnitProperty_SetRenderCallback:
        // The global scope names the one input bus too.
        if (!global && scope != kAudioUnitScope_Input) return kAudioUnitErr_InvalidScope;
        outDataSize =
            id == kAudioUnitProperty_MakeConnection ? sizeof(AudioUnitConnection) : sizeof(AURenderCallbackStruct);
        outWritable = true;
        return noErr;
    case kAudioUnitProperty_SampleRate:
    case kAudioUnitProperty_StreamFormat:
        if (!bus) return kAudioUnitErr_InvalidScope;
        outDataSize = id == kAudioUnitProperty_SampleRate ? sizeof(Float64) : sizeof(AudioStreamBasicDescription);
        // Depends on the bus and not on the property alone. Even when this is false,
        // DispatchSetProperty lets a format through so that an unchanged one can be accepted.
        outWritable = StreamFormatWritable(scope, element);
        return noErr;
    case kAudioUnitProperty_ParameterList:
        // Four bytes per ID, so three parameters give 12. The element is known to exist, because
        // this property was not exempt from the check above.
        outDataSize = Element(scope, element)->GetNumberOfParameters() * sizeof(AudioUnitParameterID);
        return noErr;
    case kAudioUnitProperty_ParameterInfo: outDataSize = sizeof(AudioUnitParameterInfo); return noErr;
    case kAudioUnitProperty_ElementCount: outDataSize = sizeof(UInt32); return noErr;
    case kAudioUnitProperty_Latency:
    case kAudioUnitProperty_TailTime:
        if (!global) return kAudioUnitErr_InvalidScope;
        // A unit without a tail hides the property instead of answering zero.
        if (id == kAudioUnitProperty_TailTime && !SupportsTail()) return kAudioUnitErr_InvalidProperty;
        outDataSize = sizeof(Float64);
        return noErr;
    case kAudioUnitProperty_SupportedNumChannels: {
        if (!global) return kAudioUnitErr_InvalidScope;
        // Null asks for the count alone, so overrides must accept it.
        const UInt32 count = SupportedNumChannels(nullptr);
        if (count == 0) return kAudioUnitErr_InvalidProperty;
        outDataSize = count * sizeof(AUChannelInfo);
        return noErr;
    }
    case kAudioUnitProperty_MaximumFramesPerSlice:
        if (!global) return kAudioUnitErr_InvalidScope;
        outDataSize = sizeof(UInt32);
        outWritable = true;
        return noErr;
    case kAudioUnitProperty_LastRenderError:
        if (!global) return kAudioUnitErr_InvalidScope;
        outDataSize = sizeof(OSStatus);
        return noErr;
    case kAudioUnitProperty_HostCallbacks:
        if (!global) return kAudioUnitErr_InvalidScope;
        outDataSize = sizeof(HostCallbackInfo);
        outWritable = true;
        return noErr;
    case kAudioUnitProperty_ParameterValueStrings:
        // Null asks only whether the parameter has value names. An override that has them must
        // return noErr here without writing through the pointer.
        if (const OSStatus status = GetParameterValueStrings(scope, element, nullptr)) return status;
        outDataSize = sizeof(CFArrayRef);
        return noErr;
    default: return kAudioUnitErr_InvalidProperty;
    }
}

// Expects that GetPropertyInfo has accepted the same arguments and that outData has room for the
// size it gave. The target can be null for the two parameter descriptions, where the element
// number is an ID, and those cases do not use it.
OSStatus AUBase::GetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, void* outData) {
    AUElement* target = Element(scope, element);
    switch (id) {
    // The property list passes to the caller, who must release it; DispatchGetProperty does so
    // when it cannot hand it on.
    case kAudioUnitProperty_ClassInfo: return SaveState(static_cast<CFPropertyListRef*>(outData));
    case kAudioUnitProperty_MakeConnection: writeValue(outData, mInputConnection); return noErr;
    case kAudioUnitProperty_SetRenderCallback: writeValue(outData, mInputCallback); return noErr;
    case kAudioUnitProperty_SampleRate: writeValue(outData, target->GetSampleRate()); return noErr;
    case kAudioUnitProperty_StreamFormat: writeValue(outData, target->GetStreamFormat()); return noErr;
    case kAudioUnitProperty_ParameterList: {
        auto* ids = static_cast<std::byte*>(outData);
        // IDs are the indices from 0 up, written at byte offsets 0, 4, 8 and so on.
        for (AudioUnitParameterID p = 0; p < target->GetNumberOfParameters(); ++p) writeValue(ids + p * sizeof p, p);
        return noErr;
    }
    case kAudioUnitProperty_ParameterInfo:
        return GetParameterInfo(scope, element, *static_cast<AudioUnitParameterInfo*>(outData));
    case kAudioUnitProperty_ElementCount: {
        // The last branch can stand for output because other scopes were refused earlier.
        const AUScope& which = scope == kAudioUnitScope_Global  ? mGlobal
                               : scope == kAudioUnitScope_Input ? mInput
                                                                : mOutput;
        writeValue(outData, which.GetNumberOfElements());
        return noErr;
    }
    case kAudioUnitProperty_Latency: writeValue(outData, GetLatency()); return noErr;
    case kAudioUnitProperty_TailTime: writeValue(outData, GetTailTime()); return noErr;
    case kAudioUnitProperty_SupportedNumChannels: {
        const AUChannelInfo* info = nullptr;
        const UInt32 count = SupportedNumChannels(&info);
        // Still null when the unit states no layouts, and there is then nothing to copy.
        if (!info) return kAudioUnitErr_InvalidProperty;
        std::memcpy(outData, info, count * sizeof(AUChannelInfo));
        return noErr;
    }
    case kAudioUnitProperty_MaximumFramesPerSlice: writeValue(outData, GetMaxFramesPerSlice()); return noErr;
    case kAudioUnitProperty_LastRenderError:
        // Reading it clears it, so a host sees each failure once.
        writeValue(outData, mLastRenderError.exchange(noErr, std::memory_order_relaxed));
        return noErr;
    case kAudioUnitProperty_HostCallbacks: writeValue(outData, mHostCallbacks); return noErr;
    case kAudioUnitProperty_ParameterValueStrings:
        return GetParameterValueStrings(scope, element, static_cast<CFArrayRef*>(outData));
    default: return kAudioUnitErr_InvalidProperty;
    }
}

OSStatus AUBase::SetStreamFormatOf(AudioUnitScope scope, AudioUnitElement element,
                                   const AudioStreamBasicDescription& format) {
    AUElement* target = Element(scope, element);
    // The order of the three tests matters. An unsupported format is refused even if the bus could
    // change, and an unchanged one must succeed before the writability test gets the chance to
    // refuse it.
    if (!isCanonicalFormat(format)) return kAudioUnitErr_FormatNotSupported;
    // Hosts set the format a bus already has at any time; that changes nothing.
    if (sameFormat(format, target->GetStreamFormat())) return noErr;
    if (!StreamFormatWritable(scope, element)) return kAudioUnitErr_PropertyNotWritable;
    target->SetStreamFormat(format);
    return noErr;
}

// The size has not been compared with the property's own size before this point, so each case that
// reads a fixed type checks it first. Scope, element and the presence of data were checked by
// DispatchSetProperty.
OSStatus AUBase::SetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, const void* inData,
                             UInt32 inDataSize) {
    // Only too few bytes are refused; extra ones are ignored.
    const auto tooShort = [&](std::size_t size) { return inDataSize < size; };
    switch (id) {
    case kAudioUnitProperty_ClassInfo:
        if (tooShort(sizeof(CFPropertyListRef))) return kAudioUnitErr_InvalidPropertyValue;
        return RestoreState(readValue<CFPropertyListRef>(inData));
    case kAudioUnitProperty_MakeConnection:
        if (tooShort(sizeof(AudioUnitConnection))) return kAudioUnitErr_InvalidPropertyValue;
        mInputConnection = readValue<AudioUnitConnection>(inData);
        // The bus has one source at a time, so setting a connection drops the callback and the
        // case below does the reverse. PullInput prefers a callback, and one left behind here
        // would hide the new connection.
        mInputCallback = {};
        return noErr;
    case kAudioUnitProperty_SetRenderCallback:
        if (tooShort(sizeof(AURenderCallbackStruct))) return kAudioUnitErr_InvalidPropertyValue;
        mInputCallback = readValue<AURenderCallbackStruct>(inData);
        mInputConnection = {};
        return noErr;
    case kAudioUnitProperty_SampleRate: {
        if (tooShort(sizeof(Float64))) return kAudioUnitErr_InvalidPropertyValue;
        // Starts from the present format so that only the rate changes: a stereo bus moved from
        // 44100 to 48000 stays stereo. The result then passes the same tests as a full format.
        AudioStreamBasicDescription format = Element(scope, element)->GetStreamFormat();
        format.mSampleRate = readValue<Float64>(inData);
        return SetStreamFormatOf(scope, element, format);
    }
    case kAudioUnitProperty_StreamFormat:
        if (tooShort(sizeof(AudioStreamBasicDescription))) return kAudioUnitErr_InvalidPropertyValue;
        return SetStreamFormatOf(scope, element, readValue<AudioStreamBasicDescription>(inData));
    case kAudioUnitProperty_HostCallbacks:
        // Older hosts hand over fewer of the callbacks; the rest stay null.
        mHostCallbacks = {};
        // The smaller size also cuts off a record longer than the one known here, so the copy
        // stays inside the member.
        std::memcpy(&mHostCallbacks, inData, std::min<std::size_t>(inDataSize, sizeof mHostCallbacks));
        return noErr;
    case kAudioUnitProperty_MaximumFramesPerSlice: {
        if (tooShort(sizeof(UInt32))) return kAudioUnitErr_InvalidPropertyValue;
        const auto frames = readValue<UInt32>(inData);
        // A slice of no frames is useless, and the upper bound limits how much memory a host can
        // make DoInitialize allocate.
        if (frames == 0 || frames > largestMaxFramesPerSlice) return kAudioUnitErr_InvalidPropertyValue;
        // The buffers are allocated at Initialize; resizing them under a render is not safe.
        if (IsInitialized()) return kAudioUnitErr_Initialized;
        // Relaxed order is enough for a number that stands alone; no other data is published
        // through it.
        mMaxFramesPerSlice.store(frames, std::memory_order_relaxed);
        return noErr;
    }
    default: return kAudioUnitErr_InvalidProperty;
    }
}

// Either kind of source counts. A host disconnects the bus by setting a callback or connection
// whose fields are null.
bool AUBase::HasInput(AudioUnitElement element) const {
    return element < mInputBusCount && (mInputCallback.inputProc || mInputConnection.sourceAudioUnit);
}

// On success the element's buffer list holds inNumberFrames samples for every channel. On failure
// its contents must not be used.
OSStatus AUBase::PullInput(AudioUnitElement element, AudioUnitRenderActionFlags& ioActionFlags,
                           const AudioTimeStamp& inTimeStamp, UInt32 inNumberFrames) {
    if (!HasInput(element)) return kAudioUnitErr_NoConnection;
    AudioBufferList& list = Input(element).Buffers().prepare(inNumberFrames);
    // Kept from before the call, because the source receives the list itself and can change the
    // count in it.
    const UInt32 channels = list.mNumberBuffers;
    const OSStatus status = mInputCallback.inputProc
                                ? mInputCallback.inputProc(mInputCallback.inputProcRefCon, &ioActionFlags, &inTimeStamp,
                                                           element, inNumberFrames, &list)
                                : AudioUnitRender(mInputConnection.sourceAudioUnit, &ioActionFlags, &inTimeStamp,
                                                  mInputConnection.sourceOutputNumber, inNumberFrames, &list);
    if (status != noErr) return status;
    // The upstream may hand back buffers of its own; they must still hold the whole slice.
    if (list.mNumberBuffers != channels) return paramErr;
    const AudioBuffer* buffers = list.mBuffers;
    // Each channel is checked by itself: for 512 frames a buffer of 2044 bytes is one sample short
    // and fails the pull.
    for (UInt32 channel = 0; channel < channels; ++channel)
        if (!buffers[channel].mData || buffers[channel].mDataByteSize < inNumberFrames * sampleBytes) return paramErr;
    return noErr;
}

OSStatus AUBase::Render(AudioUnitRenderActionFlags&, const AudioTimeStamp&, UInt32) { return noErr; }

OSStatus AUBase::RenderBus(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& inTimeStamp,
                           UInt32 inNumberFrames) {
    // A host may pull several output buses, or one bus twice, for the same moment. The repeat
    // skips processing, which would advance the state again, and leaves the earlier output in
    // place for DeliverOutput.
    if (inTimeStamp.mSampleTime == mLastRenderSampleTime) return noErr;
    const OSStatus status = Render(ioActionFlags, inTimeStamp, inNumberFrames);
    // Recorded only on success, so a retry at the same time after a failure renders again.
    if (status == noErr) mLastRenderSampleTime = inTimeStamp.mSampleTime;
    return status;
}

OSStatus AUBase::ProcessScheduledSlice(void*, UInt32, UInt32, UInt32) { return noErr; }

void AUBase::SetScheduledValue(const AudioUnitParameterEvent& event, AudioUnitParameterValue value) {
    // The element is used unchecked because ScheduleParameters refuses events whose scope, element
    // or parameter does not exist.
    Element(event.scope, event.element)->SetParameter(event.parameter, value);
}

// Renders one cycle in slices around the scheduled changes. The schedule calls the first function
// with values to set and the second with stretches of frames to render; userData goes through to
// ProcessScheduledSlice untouched.
OSStatus AUBase::ProcessForScheduledParams(UInt32 inNumberFrames, void* userData) {
    OSStatus result = noErr;
    mSchedule.run(
        inNumberFrames, [this](const auto& event, auto value) { SetScheduledValue(event, value); },
        [&](UInt32 sliceStart, UInt32 sliceFrames) {
            // The first error is kept and later slices are skipped, but the schedule still runs
            // on, so the remaining values are set.
            if (result == noErr) result = ProcessScheduledSlice(userData, sliceStart, sliceFrames, inNumberFrames);
        });
    // Emptied here so that DoRender does not set the same values a second time after the render.
    mSchedule.clear();
    return result;
}

OSStatus AUBase::DeliverOutput(AudioBufferList& ioData, UInt32 frames) {
    AudioBufferList& rendered = OutputList();
    AudioBuffer* to = ioData.mBuffers;
    const AudioBuffer* from = rendered.mBuffers;
    for (UInt32 channel = 0; channel < rendered.mNumberBuffers; ++channel) {
        // The host left the memory to the unit, so it gets a pointer to the unit's own buffer and
        // nothing is copied. Later renders reuse that buffer.
        if (!to[channel].mData) {
            to[channel].mData = from[channel].mData;
        } else if (to[channel].mData != from[channel].mData) {
            // The rendered buffer may hold less than the host asked for; the rest becomes silence.
            // With 512 frames wanted and 1600 bytes rendered, 400 samples are copied and 112 are
            // set to zero. When both pointers are already equal, this branch is not entered.
            const UInt32 available = std::min(frames, from[channel].mDataByteSize / sampleBytes);
            auto* out = static_cast<Float32*>(to[channel].mData);
            std::memcpy(out, from[channel].mData, available * sampleBytes);
            std::fill(out + available, out + frames, 0.0f);
        }
        to[channel].mDataByteSize = frames * sampleBytes;
    }
    return noErr;
}

// A call refused by the checks at the top returns without notifying anyone, without recording a
// render error and with the scheduled events still waiting. Once the first notification is sent,
// every path reaches the last one.
OSStatus AUBase::DoRender(AudioUnitRenderActionFlags* ioActionFlags, const AudioTimeStamp* inTimeStamp,
                          UInt32 inOutputBusNumber, UInt32 inNumberFrames, AudioBufferList* ioData) {
    if (!IsInitialized()) return kAudioUnitErr_Uninitialized;
    if (inOutputBusNumber >= mOutputBusCount) return kAudioUnitErr_InvalidElement;
    // The buffers were allocated for this many frames, so a larger slice would not fit them.
    if (inNumberFrames > GetMaxFramesPerSlice()) return kAudioUnitErr_TooManyFramesToProcess;
    if (!inTimeStamp || !ioData) return paramErr;
    // The flags are optional: a host that passes none renders with none set.
    AudioUnitRenderActionFlags noFlags = 0;
    if (!ioActionFlags) ioActionFlags = &noFlags;
    // The host's list: one buffer per channel, all supplied by the host or all left to us.
    // The channel count the buffers were made for; the format itself belongs to the main thread.
    const UInt32 channels = Output(inOutputBusNumber).Buffers().channels();
    // Extra buffers are allowed and left alone; too few would make the loops below read past the
    // list.
    if (ioData->mNumberBuffers < channels) return paramErr;
    const AudioBuffer* hostBuffers = ioData->mBuffers;
    // The first buffer decides which kind of list this is, and the loop refuses one that mixes
    // supplied and missing memory.
    const bool hostSupplies = channels > 0 && hostBuffers[0].mData;
    for (UInt32 channel = 0; channel < channels; ++channel) {
        if (bool(hostBuffers[channel].mData) != hostSupplies) return paramErr;
        if (hostSupplies && hostBuffers[channel].mDataByteSize < inNumberFrames * sampleBytes) return paramErr;
    }

    NotifyRender(*ioActionFlags | kAudioUnitRenderAction_PreRender, *inTimeStamp, inOutputBusNumber, inNumberFrames,
                 ioData);
    OSStatus status;
    {
        // Limited to the unit's own processing, so the notification callbacks before and after run
        // in the host's floating-point mode.
        const ScopedFlushDenormals flushDenormals;
        status = RenderBus(*ioActionFlags, *inTimeStamp, inNumberFrames);
    }
    // Skipped after a failed render, which leaves the host's buffers as they were.
    if (status == noErr) status = DeliverOutput(*ioData, inNumberFrames);
    // Success does not overwrite the stored value, so an earlier failure stays until the host
    // reads it.
    if (status != noErr) mLastRenderError.store(status, std::memory_order_relaxed);
    // Events this cycle did not render (bypassed, repeated or failed) still set their values.
    if (!mSchedule.empty()) {
        // The empty second function means no audio is produced; the run only carries the values
        // through to their parameters.
        mSchedule.run(
            inNumberFrames, [this](const auto& event, auto value) { SetScheduledValue(event, value); },
            [](UInt32, UInt32) {});
        mSchedule.clear();
    }
    // Sent after a failure too, with the error flag added, so each first notification is matched
    // by a last one.
    NotifyRender(*ioActionFlags | kAudioUnitRenderAction_PostRender |
                     (status == noErr ? 0 : AudioUnitRenderActionFlags{kAudioUnitRenderAction_PostRenderError}),
                 *inTimeStamp, inOutputBusNumber, inNumberFrames, ioData);
    return status;
}

// Calling it on an initialized unit does nothing. The subclass goes first, and if it fails no
// buffers are allocated and the unit stays uninitialized, so the host can try again.
OSStatus AUBase::DoInitialize() {
    if (IsInitialized()) return noErr;
    if (const OSStatus status = Initialize()) return status;
    const UInt32 maxFrames = GetMaxFramesPerSlice();
    for (UInt32 bus = 0; bus < mInputBusCount; ++bus) Input(bus).AllocateBuffers(maxFrames);
    for (UInt32 bus = 0; bus < mOutputBusCount; ++bus) Output(bus).AllocateBuffers(maxFrames);
    // Points into bus 0, so the unit must have at least one output bus. It is taken after the
    // allocation so that it refers to the buffers now in use.
    mOutputList = &Output(0).Buffers().list();
    // Set last, since this flag is what lets DoRender past its first check and what locks the
    // slice size.
    mInitialized.store(true, std::memory_order_relaxed);
    return noErr;
}

// Succeeds without doing anything on a unit that is not initialized, which lets PreDestructor call
// it in any state.
OSStatus AUBase::DoUninitialize() {
    if (IsInitialized()) {
        Cleanup();
        mInitialized.store(false, std::memory_order_relaxed);
    }
    return noErr;
}

OSStatus AUBase::DoReset(AudioUnitScope scope, AudioUnitElement element) {
    // Forgets the last render time, or a host that resets and renders the same moment again would
    // get the old output. It is done here and not in Reset because subclasses override Reset
    // without calling the base.
    mLastRenderSampleTime = -1.0;
    return Reset(scope, element);
}

OSStatus AUBase::DispatchGetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                         UInt32* outDataSize, Boolean* outWritable) {
    // Worked out in locals because either of the host's pointers may be null.
    UInt32 size = 0;
    bool writable = false;
    const OSStatus status = GetPropertyInfo(id, scope, element, size, writable);
    // Written when the call fails too: hosts that read them regardless find 0 and false.
    if (status != noErr) {
        size = 0;
        writable = false;
    }
    if (outDataSize) *outDataSize = size;
    if (outWritable) *outWritable = writable;
    return status;
}

// Copies as much of the answer as fits the host's buffer and reports that length. A failed read
// leaves the host's size as it was.
OSStatus AUBase::DispatchGetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                     void* outData, UInt32* ioDataSize) {
    if (!ioDataSize) return paramErr;
    // No buffer asks for the size the answer needs.
    if (!outData) return DispatchGetPropertyInfo(id, scope, element, ioDataSize, nullptr);
    // A buffer of no bytes can hold no answer.
    if (*ioDataSize == 0) return paramErr;
    UInt32 size = 0;
    bool writable = false;
    if (const OSStatus status = GetPropertyInfo(id, scope, element, size, writable)) return status;
    // Answer into memory of the full size, starting from what the host's record holds, so a
    // short host buffer is never overrun and fields the answer leaves alone stay the host's.
    std::vector<std::max_align_t> local(size / sizeof(std::max_align_t) + 1);
    // A host offering 64 bytes for a Float64 gets 8 and is told 8; one offering 4 gets the first 4
    // bytes.
    const UInt32 copied = std::min(*ioDataSize, size);
    std::memcpy(local.data(), outData, copied);
    if (const OSStatus status = GetProperty(id, scope, element, local.data())) {
        // A parameter description that fails still carries the flags the unit wrote first.
        if (id == kAudioUnitProperty_ParameterInfo) std::memcpy(outData, local.data(), copied);
        return status;
    }
    // Part of a reference is of no use to the host, and the host could not release it. The
    // property list just made is therefore released here, or it would leak.
    if (id == kAudioUnitProperty_ClassInfo && copied < size) {
        CFRelease(readValue<CFPropertyListRef>(local.data()));
        return kAudioUnitErr_InvalidPropertyValue;
    }
    std::memcpy(outData, local.data(), copied);
    *ioDataSize = copied;
    return noErr;
}

OSStatus AUBase::DispatchSetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                     const void* inData, UInt32 inDataSize) {
    // No data and no size take the value back; either one alone is a malformed call.
    if (!inData && inDataSize == 0) return RemovePropertyValue(id, scope, element);
    if (!inData || inDataSize == 0) return paramErr;
    UInt32 size = 0;
    bool writable = false;
    // Refuses an unknown property, scope or element before SetProperty looks up the element and
    // uses it unchecked.
    if (const OSStatus status = GetPropertyInfo(id, scope, element, size, writable)) return status;
    // A format may be set to the one it has even while it is not writable (SetStreamFormatOf).
    const bool format = id == kAudioUnitProperty_StreamFormat || id == kAudioUnitProperty_SampleRate;
    if (!writable && !format) return kAudioUnitErr_PropertyNotWritable;
    const OSStatus status = SetProperty(id, scope, element, inData, inDataSize);
    // Listeners hear of every successful call, including one that sets the format a bus already
    // has.
    if (status == noErr) PropertyChanged(id, scope, element);
    return status;
}

OSStatus AUBase::RemovePropertyValue(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element) {
    // Only the host's callbacks can be taken back; every other value stays until replaced.
    if (id != kAudioUnitProperty_HostCallbacks) return kAudioUnitErr_InvalidPropertyValue;
    if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
    const HostCallbackInfo none{};
    // Compares the whole record with an empty one, so listeners are told only if a callback was
    // really set.
    if (std::memcmp(&mHostCallbacks, &none, sizeof none) != 0) {
        mHostCallbacks = none;
        PropertyChanged(id, scope, element);
    }
    return noErr;
}

OSStatus AUBase::AddPropertyListener(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc, void* userData) {
    if (!proc) return paramErr;
    // The same registration made twice is kept twice and called twice.
    mPropertyListeners.push_back({id, proc, userData});
    return noErr;
}

// With matchUserData false, every registration of this function for the property goes, whatever
// its user data. Finding none also counts as success.
OSStatus AUBase::RemovePropertyListener(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc, void* userData,
                                        bool matchUserData) {
    std::erase_if(mPropertyListeners, [&](const PropertyListener& listener) {
        return listener.id == id && listener.proc == proc && (!matchUserData || listener.userData == userData);
    });
    return noErr;
}

void AUBase::PropertyChanged(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element) {
    // A copy: a listener may add or remove listeners while it is told.
    const std::vector<PropertyListener> listeners = mPropertyListeners;
    // Because of the copy, a listener removed during this loop is still told about this change.
    for (const PropertyListener& listener : listeners)
        if (listener.id == id) listener.proc(listener.userData, GetComponentInstance(), id, scope, element);
}

OSStatus AUBase::AddRenderNotify(AURenderCallback proc, void* refCon) {
    if (!proc) return paramErr;
    // The same function and refCon pair takes one slot only, so adding it again succeeds without a
    // second call per render.
    for (RenderNotify& slot : mRenderNotifies) {
        if (slot.proc.load(std::memory_order_acquire) == proc && slot.refCon.load(std::memory_order_relaxed) == refCon)
            return noErr;
    }
    for (RenderNotify& slot : mRenderNotifies) {
        if (slot.proc.load(std::memory_order_acquire)) continue;
        // The refCon goes in first and the function is then published with release order.
        // NotifyRender loads the function with acquire order, so once it sees the function it also
        // sees the matching refCon. Swapping the two stores would break that.
        slot.refCon.store(refCon, std::memory_order_relaxed);
        slot.proc.store(proc, std::memory_order_release);
        return noErr;
    }
    // Every slot is taken. Their number is fixed, so the audio thread can walk them without a
    // lock.
    return kAudioUnitErr_CannotDoInCurrentContext;
}

OSStatus AUBase::RemoveRenderNotify(AURenderCallback proc, void* refCon) {
    for (RenderNotify& slot : mRenderNotifies) {
        // Clearing the function is enough to free the slot; the old refCon is ignored until the
        // slot is filled again.
        if (slot.proc.load(std::memory_order_acquire) == proc && slot.refCon.load(std::memory_order_relaxed) == refCon)
            slot.proc.store(nullptr, std::memory_order_release);
    }
    return noErr;
}

void AUBase::NotifyRender(AudioUnitRenderActionFlags flags, const AudioTimeStamp& timeStamp, UInt32 bus, UInt32 frames,
                          AudioBufferList* ioData) {
    for (RenderNotify& slot : mRenderNotifies) {
        const AURenderCallback proc = slot.proc.load(std::memory_order_acquire);
        // Removal leaves gaps, so an empty slot does not mean the end.
        if (!proc) continue;
        // Each callback gets its own copy, so a flag it changes affects neither the next callback
        // nor the render.
        AudioUnitRenderActionFlags notifyFlags = flags;
        proc(slot.refCon.load(std::memory_order_relaxed), &notifyFlags, &timeStamp, bus, frames, ioData);
    }
}

OSStatus AUBase::DispatchGetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                                      AudioUnitParameterValue* outValue) {
    if (!outValue) return paramErr;
    if (const OSStatus status = CheckScopeAndElement(scope, element)) return status;
    const AUElement* target = Element(scope, element);
    // Checked by ID so that an unknown parameter gives an error and leaves the host's value
    // untouched.
    if (!target->HasParameter(id)) return kAudioUnitErr_InvalidParameter;
    *outValue = target->GetParameter(id);
    return noErr;
}

// The last argument, a frame offset, is ignored: the value takes effect at once. Changes at a
// given frame go through ScheduleParameters.
OSStatus AUBase::DispatchSetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                                      AudioUnitParameterValue value, UInt32) {
    // No host means to send a value that is not a number; the parameter keeps the one it has.
    if (!std::isfinite(value)) return kAudioUnitErr_InvalidParameterValue;
    if (const OSStatus status = CheckScopeAndElement(scope, element)) return status;
    AUElement* target = Element(scope, element);
    if (!target->HasParameter(id)) return kAudioUnitErr_InvalidParameter;
    target->SetParameter(id, value);
    return noErr;
}

// Every event is checked before the first is queued, so a refused call leaves the schedule as it
// was. These checks are also what lets SetScheduledValue use the element directly.
OSStatus AUBase::ScheduleParameters(const AudioUnitParameterEvent* events, UInt32 count) {
    if (count == 0) return noErr;
    if (!events) return paramErr;
    // One value that is not a number refuses the whole call, as one that cannot be set does.
    const bool finite = std::all_of(events, events + count, [](const AudioUnitParameterEvent& event) {
        if (event.eventType == kParameterEvent_Immediate) return std::isfinite(event.eventValues.immediate.value);
        if (event.eventType == kParameterEvent_Ramped)
            return std::isfinite(event.eventValues.ramp.startValue) && std::isfinite(event.eventValues.ramp.endValue);
        // An event of another type passes here because its value fields are unknown; the loop
        // below refuses it by type.
        return true;
    });
    if (!finite) return kAudioUnitErr_InvalidParameterValue;
    for (UInt32 i = 0; i < count; ++i) {
        const AudioUnitParameterEvent& event = events[i];
        if (const OSStatus status = CheckScopeAndElement(event.scope, event.element)) return status;
        if (!Element(event.scope, event.element)->HasParameter(event.parameter)) return kAudioUnitErr_InvalidParameter;
        if (event.eventType != kParameterEvent_Immediate && event.eventType != kParameterEvent_Ramped) return paramErr;
    }
    // A schedule that does not take the batch makes the whole call fail, and the host learns that
    // from the status.
    if (!mSchedule.add(events, count)) return kAudioUnitErr_CannotDoInCurrentContext;
    return noErr;
}

#if GLIMMERFOLD_AU_COMPONENT_MANAGER
GLIMMERFOLD_COMPONENT_MANAGER_BEGIN

namespace {

// Binds the parameter block so that the dispatch below need only name each argument's type and
// position.
struct Arguments {
    const ComponentParameters* params;
    template <class T>
    T get(std::size_t index) const {
        return componentArgument<T>(params, index);
    }
};

// Keep in step with the switch in ComponentEntryDispatch, or hosts will be told that a working
// call is missing. Opening is listed although that switch has no case for it, as no unit exists
// yet at that point.
bool isKnownSelector(SInt16 selector) {
    switch (selector) {
    case kComponentOpenSelect:
    case kComponentCloseSelect:
    case kComponentCanDoSelect:
    case kComponentVersionSelect:
    case kAudioUnitInitializeSelect:
    case kAudioUnitUninitializeSelect:
    case kAudioUnitGetPropertyInfoSelect:
    case kAudioUnitGetPropertySelect:
    case kAudioUnitSetPropertySelect:
    case kAudioUnitGetParameterSelect:
    case kAudioUnitSetParameterSelect:
    case kAudioUnitResetSelect:
    case kAudioUnitRenderSelect:
    case kAudioUnitScheduleParametersSelect:
    case kAudioUnitAddPropertyListenerSelect:
    case kAudioUnitRemovePropertyListenerSelect:
    case kAudioUnitRemovePropertyListenerWithUserDataSelect:
    case kAudioUnitAddRenderNotifySelect:
    case kAudioUnitRemoveRenderNotifySelect: return true;
    default: return false;
    }
}

}  // namespace

// Turns one Component Manager call into a method call on the unit. Arguments are numbered from 0
// in the order of the method's parameters, and each type must match what the host passed, because
// the block itself carries no type information.
OSStatus AUBase::ComponentEntryDispatch(ComponentParameters* params, AUBase* unit) {
    if (!params) return paramErr;
    // Answered before the unit is checked, since it concerns the component and not an instance.
    // The result is 1 or 0 and not an error code.
    if (params->what == kComponentCanDoSelect) return isKnownSelector(componentArgument<SInt16>(params, 0)) ? 1 : 0;
    if (!unit) return badComponentInstance;
    // The caller is C code, so no exception may leave this function; each is turned into a status
    // at the end.
    try {
        const Arguments args{params};
        switch (params->what) {
        case kComponentCloseSelect:
            // Has to come before the delete, while the subclass can still clean up. After the
            // delete the unit is not touched again.
            unit->PreDestructor();
            delete unit;
            return noErr;
        case kComponentVersionSelect: return unit->Version();
        case kAudioUnitInitializeSelect: return unit->DoInitialize();
        case kAudioUnitUninitializeSelect: return unit->DoUninitialize();
        case kAudioUnitGetPropertyInfoSelect:
            return unit->DispatchGetPropertyInfo(args.get<AudioUnitPropertyID>(0), args.get<AudioUnitScope>(1),
                                                 args.get<AudioUnitElement>(2), args.get<UInt32*>(3),
                                                 args.get<Boolean*>(4));
        case kAudioUnitGetPropertySelect:
            return unit->DispatchGetProperty(args.get<AudioUnitPropertyID>(0), args.get<AudioUnitScope>(1),
                                             args.get<AudioUnitElement>(2), args.get<void*>(3), args.get<UInt32*>(4));
        case kAudioUnitSetPropertySelect:
            return unit->DispatchSetProperty(args.get<AudioUnitPropertyID>(0), args.get<AudioUnitScope>(1),
                                             args.get<AudioUnitElement>(2), args.get<const void*>(3),
                                             args.get<UInt32>(4));
        case kAudioUnitGetParameterSelect:
            return unit->DispatchGetParameter(args.get<AudioUnitParameterID>(0), args.get<AudioUnitScope>(1),
                                              args.get<AudioUnitElement>(2), args.get<AudioUnitParameterValue*>(3));
        case kAudioUnitSetParameterSelect:
            return unit->DispatchSetParameter(args.get<AudioUnitParameterID>(0), args.get<AudioUnitScope>(1),
                                              args.get<AudioUnitElement>(2), args.get<AudioUnitParameterValue>(3),
                                              args.get<UInt32>(4));
        case kAudioUnitResetSelect: return unit->DoReset(args.get<AudioUnitScope>(0), args.get<AudioUnitElement>(1));
        case kAudioUnitRenderSelect:
            return unit->DoRender(args.get<AudioUnitRenderActionFlags*>(0), args.get<const AudioTimeStamp*>(1),
                                  args.get<UInt32>(2), args.get<UInt32>(3), args.get<AudioBufferList*>(4));
        case kAudioUnitScheduleParametersSelect:
            return unit->ScheduleParameters(args.get<const AudioUnitParameterEvent*>(0), args.get<UInt32>(1));
        case kAudioUnitAddPropertyListenerSelect:
            return unit->AddPropertyListener(args.get<AudioUnitPropertyID>(0),
                                             args.get<AudioUnitPropertyListenerProc>(1), args.get<void*>(2));
        case kAudioUnitRemovePropertyListenerSelect:
            // This older call carries no user data, so it removes every registration of the
            // function for that property.
            return unit->RemovePropertyListener(args.get<AudioUnitPropertyID>(0),
                                                args.get<AudioUnitPropertyListenerProc>(1), nullptr, false);
        case kAudioUnitRemovePropertyListenerWithUserDataSelect:
            return unit->RemovePropertyListener(args.get<AudioUnitPropertyID>(0),
                                                args.get<AudioUnitPropertyListenerProc>(1), args.get<void*>(2), true);
        case kAudioUnitAddRenderNotifySelect:
            return unit->AddRenderNotify(args.get<AURenderCallback>(0), args.get<void*>(1));
        case kAudioUnitRemoveRenderNotifySelect:
            return unit->RemoveRenderNotify(args.get<AURenderCallback>(0), args.get<void*>(1));
        // Reached by any selector without a case, which gives the host an error instead of a false
        // success.
        default: return badComponentSelector;
        }
    } catch (...) {
        return statusFromCurrentException();
    }
}

GLIMMERFOLD_COMPONENT_MANAGER_END
#endif

}  // namespace glimmerfold::au
