/*
 * Opens one Audio Unit instance through either of its two entry points and sends it selectors.
 * Each request goes through one dispatcher, `call`, which packs the arguments into a component
 * record for the first entry point, or looks up a method in the plug-in's interface for the
 * second. `mRecord` links these parts: `open` fills in its entry routine or interface, and the
 * calls after that read them back. An instance must have opened before a request is sent, and
 * `close` ends its use. For audio, `useInputFeed` has to install the callback before
 * `renderStereo` can pass input through the shared `mFeed`.
 */
#include "unit_host.h"

#include "au/platform/component_arguments.h"
#include "plugin/identity.h"

#include <dlfcn.h>

#include <cstring>
#include <stdexcept>

namespace glimmerfold::au::test {

std::string entryName(Entry entry) { return entry == Entry::componentManager ? "ComponentManager" : "Factory"; }

// The static is built on the first call and shared from then on. If the lambda throws, it stays
// unbuilt and the next call tries again. The handle is not closed, so the two function pointers
// stay good until the process ends.
const UnitLibrary& UnitLibrary::get() {
    static const UnitLibrary library = [] {
        // RTLD_NOW resolves the functions the unit needs at load, so a missing one fails here and
        // not in the middle of a test. RTLD_LOCAL keeps the unit's symbols from resolving those of
        // libraries loaded later.
        void* handle = dlopen(GLIMMERFOLD_AU_UNIT_PATH, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            std::string message = "cannot load the unit: ";
            message += dlerror();  // appended, not concatenated: GCC 12 warns falsely of overlap there
            throw std::runtime_error(message);
        }
        UnitLibrary loaded{reinterpret_cast<ComponentRoutine>(dlsym(handle, "GlimmerfoldEntry")),
                           reinterpret_cast<AudioComponentFactoryFunction>(dlsym(handle, "GlimmerfoldFactory"))};
        if (!loaded.entry || !loaded.factory) throw std::runtime_error("the unit lacks an entry point");
        return loaded;
    }();
    return library;
}

// The flag marks the sample time as the one valid field; the rest stay zero and unmarked.
AudioTimeStamp sampleTimeStamp(double sampleTime) {
    AudioTimeStamp timeStamp{};
    timeStamp.mSampleTime = sampleTime;
    timeStamp.mFlags = kAudioTimeStampSampleTimeValid;
    return timeStamp;
}

// `mRecord` points at the sibling member `mComponent`, so a host must stay at its address. The
// deleted copies rule out moves too, and `open` hands out a pointer.
UnitHost::UnitHost(Entry entry)
    : mEntry(entry), mComponent{{plugin::auType, plugin::auSubtype, plugin::auManufacturer, 0, 0}} {
    mRecord.component = &mComponent;
}

std::unique_ptr<UnitHost> UnitHost::open(Entry entry, OSStatus* status) {
    // The constructor is private, so std::make_unique could not reach it.
    std::unique_ptr<UnitHost> host(new UnitHost(entry));
    const UnitLibrary& library = UnitLibrary::get();
    OSStatus result;
    if (entry == Entry::componentManager) {
        host->mRecord.entry = library.entry;
        ComponentCall openCall(kComponentOpenSelect, host->unit());
        // Open gets a null storage argument; the later calls pass `mRecord.storage`.
        result = library.entry(openCall.record(), nullptr);
    } else {
        const AudioComponentDescription description = host->mComponent.description;
        // A null interface from the factory is answered as memFullErr, without a call to Open.
        host->mRecord.plugIn = static_cast<AudioComponentPlugInInterface*>(library.factory(&description));
        // A failed open has freed the interface: there is nothing to close.
        result = host->mRecord.plugIn ? host->mRecord.plugIn->Open(host->mRecord.plugIn, host->unit()) : memFullErr;
    }
    if (status) *status = result;
    if (result != noErr) return nullptr;
    // Set only after a successful open. A host dropped on the failure path above is destroyed with
    // `mOpen` false, so its destructor sends no close.
    host->mOpen = true;
    return host;
}

UnitHost::~UnitHost() { close(); }

// A second close does nothing and answers noErr. A test can therefore close by hand to see the
// status, which the destructor discards, and the destructor then finds nothing left to do.
OSStatus UnitHost::close() {
    if (!mOpen) return noErr;
    mOpen = false;
    if (mEntry == Entry::componentManager) {
        ComponentCall closeCall(kComponentCloseSelect, unit());
        return mRecord.entry(closeCall.record(), mRecord.storage);
    }
    return mRecord.plugIn->Close(mRecord.plugIn);
}

// Args are deduced from what the wrappers below pass and become the signature of the method called
// on the factory path. Each wrapper's parameter types must therefore match the selector's method
// exactly: `reset` calls an OSStatus (*)(void*, AudioUnitScope, AudioUnitElement). Call it on an
// open instance, since `mOpen` is not checked here.
template <class... Args>
OSStatus UnitHost::call(SInt16 selector, Args... args) {
    if (mEntry == Entry::componentManager) {
        ComponentCall record(selector, unit(), args...);
        return mRecord.entry(record.record(), mRecord.storage);
    }
    const AudioComponentMethod method = mRecord.plugIn->Lookup(selector);
    // A selector without a method is answered here, as there is no function to call.
    if (!method) return badComponentSelector;
    return reinterpret_cast<OSStatus (*)(void*, Args...)>(method)(mRecord.plugIn, args...);
}

OSStatus UnitHost::version() { return call(kComponentVersionSelect); }
OSStatus UnitHost::initialize() { return call(kAudioUnitInitializeSelect); }
OSStatus UnitHost::uninitialize() { return call(kAudioUnitUninitializeSelect); }
OSStatus UnitHost::reset(AudioUnitScope scope, AudioUnitElement element) {
    return call(kAudioUnitResetSelect, scope, element);
}

OSStatus UnitHost::getPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                   UInt32* outSize, Boolean* outWritable) {
    return call(kAudioUnitGetPropertyInfoSelect, id, scope, element, outSize, outWritable);
}

OSStatus UnitHost::getProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, void* outData,
                               UInt32* ioSize) {
    return call(kAudioUnitGetPropertySelect, id, scope, element, outData, ioSize);
}

OSStatus UnitHost::setProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                               const void* inData, UInt32 inSize) {
    return call(kAudioUnitSetPropertySelect, id, scope, element, inData, inSize);
}

OSStatus UnitHost::getParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                                AudioUnitParameterValue* outValue) {
    return call(kAudioUnitGetParameterSelect, id, scope, element, outValue);
}

OSStatus UnitHost::setParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                                AudioUnitParameterValue value, UInt32 bufferOffset) {
    return call(kAudioUnitSetParameterSelect, id, scope, element, value, bufferOffset);
}

OSStatus UnitHost::scheduleParameters(const AudioUnitParameterEvent* events, UInt32 count) {
    return call(kAudioUnitScheduleParametersSelect, events, count);
}

OSStatus UnitHost::addPropertyListener(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc, void* userData) {
    return call(kAudioUnitAddPropertyListenerSelect, id, proc, userData);
}

OSStatus UnitHost::removePropertyListener(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc) {
    return call(kAudioUnitRemovePropertyListenerSelect, id, proc);
}

OSStatus UnitHost::removePropertyListenerWithUserData(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc,
                                                      void* userData) {
    return call(kAudioUnitRemovePropertyListenerWithUserDataSelect, id, proc, userData);
}

OSStatus UnitHost::addRenderNotify(AURenderCallback proc, void* refCon) {
    return call(kAudioUnitAddRenderNotifySelect, proc, refCon);
}

OSStatus UnitHost::removeRenderNotify(AURenderCallback proc, void* refCon) {
    return call(kAudioUnitRemoveRenderNotifySelect, proc, refCon);
}

OSStatus UnitHost::render(AudioUnitRenderActionFlags* ioFlags, const AudioTimeStamp* timeStamp, UInt32 bus,
                          UInt32 frames, AudioBufferList* ioData) {
    return call(kAudioUnitRenderSelect, ioFlags, timeStamp, bus, frames, ioData);
}

// Describes 32-bit float with one buffer per channel. Because the channels are not interleaved, a
// frame is 4 bytes whatever `channels` is: stereo still has 4, not 8.
OSStatus UnitHost::setStreamFormat(AudioUnitScope scope, double sampleRate, UInt32 channels) {
    AudioStreamBasicDescription format{};
    format.mSampleRate = sampleRate;
    format.mFormatID = kAudioFormatLinearPCM;
    format.mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked | kAudioFormatFlagIsNonInterleaved;
    format.mBytesPerPacket = 4;
    format.mFramesPerPacket = 1;
    format.mBytesPerFrame = 4;
    format.mChannelsPerFrame = channels;
    format.mBitsPerChannel = 32;
    return set(kAudioUnitProperty_StreamFormat, scope, 0, format);
}

OSStatus UnitHost::setSampleRate(double sampleRate) {
    // If the input scope refuses the rate, its status is returned and the output scope is left as
    // it was.
    if (const OSStatus status = set(kAudioUnitProperty_SampleRate, kAudioUnitScope_Input, 0, sampleRate)) return status;
    return set(kAudioUnitProperty_SampleRate, kAudioUnitScope_Output, 0, sampleRate);
}

OSStatus UnitHost::feedCallback(void* refCon, AudioUnitRenderActionFlags* ioActionFlags, const AudioTimeStamp*, UInt32,
                                UInt32 frames, AudioBufferList* ioData) {
    auto& feed = *static_cast<InputFeed*>(refCon);
    ++feed.pulls;
    // Runs before the status, flags and channel pointers are read, so the hook can still change
    // them for this very pull.
    if (feed.onPull) feed.onPull();
    // A failing pull has been counted, but it writes no samples and does not advance the feed.
    if (feed.pullStatus != noErr) return feed.pullStatus;
    *ioActionFlags |= feed.flagsToSet;
    AudioBuffer* buffers = ioData->mBuffers;
    const float* channels[2] = {feed.left, feed.right};
    for (UInt32 channel = 0; channel < 2 && channel < ioData->mNumberBuffers; ++channel) {
        // A null channel is fed as silence, and its pointer stays null.
        if (channels[channel]) {
            std::memcpy(buffers[channel].mData, channels[channel], frames * sizeof(float));
            channels[channel] += frames;
        } else {
            std::memset(buffers[channel].mData, 0, frames * sizeof(float));
        }
    }
    // Storing the advanced pointers lets several pulls in one render follow on: after a pull of
    // 512 frames, the next starts at sample 512.
    feed.left = channels[0];
    feed.right = channels[1];
    return noErr;
}

OSStatus UnitHost::useInputFeed() {
    // The unit is given the address of `mFeed`. The destructor closes the unit in its body, before
    // the members are destroyed, so the feed outlives the instance.
    const AURenderCallbackStruct callback{&feedCallback, &mFeed};
    return set(kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, callback);
}

OSStatus UnitHost::renderStereo(const float* inL, const float* inR, float* outL, float* outR, UInt32 frames,
                                double sampleTime, AudioUnitRenderActionFlags* ioFlags) {
    // Each call rewinds the feed to the arrays given, which must hold as many frames as the unit
    // pulls.
    mFeed.left = inL;
    mFeed.right = inR;
    // AudioBufferList declares an array of one buffer, so this struct repeats its layout with room
    // for two. Each buffer holds one channel of `frames` * 4 bytes.
    struct {
        UInt32 mNumberBuffers;
        AudioBuffer mBuffers[2];
    } output{2, {{1, frames * 4, outL}, {1, frames * 4, outR}}};
    // Stands in when the caller passes no flags, so that the unit gets a valid pointer either way.
    AudioUnitRenderActionFlags flags = 0;
    const AudioTimeStamp timeStamp = sampleTimeStamp(sampleTime);
    return render(ioFlags ? ioFlags : &flags, &timeStamp, 0, frames, reinterpret_cast<AudioBufferList*>(&output));
}

}  // namespace glimmerfold::au::test
