#pragma once

#include "au_element.h"
#include "component_base.h"
#include "core_foundation.h"
#include "parameter_schedule.h"

#include <array>
#include <atomic>
#include <vector>

namespace glimmerfold::au {

// The Audio Unit protocol: scopes and elements, properties, parameters and their
// scheduling, initialisation, reset, saved state and the render call. A unit derives
// from it (through AUEffectBase) and overrides the virtual operations it needs.
class AUBase : public ComponentBase, public AUElementCreator {
public:
    static constexpr UInt32 defaultMaxFramesPerSlice = 1156;
    // Far beyond any host's slice; a larger request would only tie up memory at Initialize.
    static constexpr UInt32 largestMaxFramesPerSlice = 1u << 20;

    AUBase(AudioComponentInstance instance, UInt32 inputBuses, UInt32 outputBuses);
    ~AUBase() override;

    void PostConstructor() override;
    void PreDestructor() override;

    // Makes the scopes' elements; a unit may call it from its constructor to set parameters.
    void CreateElements();

    // --- what a unit overrides ---
    virtual OSStatus Initialize() { return noErr; }
    virtual void Cleanup() {}
    virtual OSStatus Reset(AudioUnitScope scope, AudioUnitElement element);
    virtual OSStatus GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                     UInt32& outDataSize, bool& outWritable);
    virtual OSStatus GetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, void* outData);
    virtual OSStatus SetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                 const void* inData, UInt32 inDataSize);
    virtual OSStatus GetParameterInfo(AudioUnitScope scope, AudioUnitParameterID id, AudioUnitParameterInfo& info);
    virtual OSStatus GetParameterValueStrings(AudioUnitScope scope, AudioUnitParameterID id, CFArrayRef* outStrings);
    virtual Float64 GetLatency() { return 0.0; }
    virtual Float64 GetTailTime() { return 0.0; }
    virtual bool SupportsTail() { return false; }
    virtual UInt32 SupportedNumChannels(const AUChannelInfo** outInfo);
    // Whether a bus's stream format (and with it its sample rate) may change now.
    virtual bool StreamFormatWritable(AudioUnitScope scope, AudioUnitElement element) = 0;
    virtual OSStatus SaveState(CFPropertyListRef* outData);
    virtual OSStatus RestoreState(CFPropertyListRef data);
    virtual OSStatus Render(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& inTimeStamp,
                            UInt32 inNumberFrames);

    // --- parameters, inputs and formats, for the unit's own use ---
    AudioUnitParameterValue GetParameter(AudioUnitParameterID id) const;
    void SetParameter(AudioUnitParameterID id, AudioUnitParameterValue value);
    Float64 GetSampleRate() const { return Output(0).GetSampleRate(); }
    AUElement* Globals() const { return mGlobal.GetElement(0); }
    AUElement& Input(AudioUnitElement element) const { return *mInput.GetElement(element); }
    AUElement& Output(AudioUnitElement element) const { return *mOutput.GetElement(element); }
    bool IsInitialized() const { return mInitialized.load(std::memory_order_relaxed); }
    bool HasInput(AudioUnitElement element) const;
    OSStatus PullInput(AudioUnitElement element, AudioUnitRenderActionFlags& ioActionFlags,
                       const AudioTimeStamp& inTimeStamp, UInt32 inNumberFrames);
    UInt32 GetMaxFramesPerSlice() const { return mMaxFramesPerSlice.load(std::memory_order_relaxed); }

    // --- the selectors, reached through either entry point ---
    OSStatus DoInitialize();
    OSStatus DoUninitialize();
    OSStatus DoReset(AudioUnitScope scope, AudioUnitElement element);
    OSStatus DispatchGetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                     UInt32* outDataSize, Boolean* outWritable);
    OSStatus DispatchGetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, void* outData,
                                 UInt32* ioDataSize);
    OSStatus DispatchSetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                 const void* inData, UInt32 inDataSize);
    OSStatus DispatchGetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                                  AudioUnitParameterValue* outValue);
    OSStatus DispatchSetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                                  AudioUnitParameterValue value, UInt32 bufferOffset);
    OSStatus ScheduleParameters(const AudioUnitParameterEvent* events, UInt32 count);
    OSStatus AddPropertyListener(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc, void* userData);
    OSStatus RemovePropertyListener(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc, void* userData,
                                    bool matchUserData);
    OSStatus AddRenderNotify(AURenderCallback proc, void* refCon);
    OSStatus RemoveRenderNotify(AURenderCallback proc, void* refCon);
    OSStatus DoRender(AudioUnitRenderActionFlags* ioActionFlags, const AudioTimeStamp* inTimeStamp,
                      UInt32 inOutputBusNumber, UInt32 inNumberFrames, AudioBufferList* ioData);

#if GLIMMERFOLD_AU_COMPONENT_MANAGER
    GLIMMERFOLD_COMPONENT_MANAGER_BEGIN
    // The Component Manager's calls other than open, for an instance already made.
    static OSStatus ComponentEntryDispatch(ComponentParameters* params, AUBase* unit);
    GLIMMERFOLD_COMPONENT_MANAGER_END
#endif

protected:
    // Skips a render whose sample time repeats the last one, so the state never advances twice.
    OSStatus RenderBus(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& inTimeStamp,
                       UInt32 inNumberFrames);
    // Runs the cycle's scheduled events and calls ProcessScheduledSlice once per slice.
    virtual OSStatus ProcessScheduledSlice(void* userData, UInt32 sliceStart, UInt32 sliceFrames, UInt32 cycleFrames);
    OSStatus ProcessForScheduledParams(UInt32 inNumberFrames, void* userData);
    bool HasScheduledParameters() const { return !mSchedule.empty(); }

    // The list the output bus hands back to the host: its own memory or, in place, the input's.
    void UseOutputList(AudioBufferList& list) { mOutputList = &list; }
    AudioBufferList& OutputList() { return *mOutputList; }

private:
    AUElement* Element(AudioUnitScope scope, AudioUnitElement element) const;
    OSStatus CheckScopeAndElement(AudioUnitScope scope, AudioUnitElement element) const;
    OSStatus SetStreamFormatOf(AudioUnitScope scope, AudioUnitElement element,
                               const AudioStreamBasicDescription& format);
    OSStatus RemovePropertyValue(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element);
    OSStatus DeliverOutput(AudioBufferList& ioData, UInt32 frames);
    void PropertyChanged(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element);
    void SetScheduledValue(const AudioUnitParameterEvent& event, AudioUnitParameterValue value);
    void NotifyRender(AudioUnitRenderActionFlags flags, const AudioTimeStamp& timeStamp, UInt32 bus, UInt32 frames,
                      AudioBufferList* ioData);

    struct PropertyListener {
        AudioUnitPropertyID id;
        AudioUnitPropertyListenerProc proc;
        void* userData;
    };
    // Read on the render thread while the main thread may add or remove one: each slot's
    // callback is published after its reference, and a free slot holds a null callback.
    struct RenderNotify {
        std::atomic<AURenderCallback> proc{nullptr};
        std::atomic<void*> refCon{nullptr};
    };
    static constexpr std::size_t maxRenderNotifies = 8;

    AUScope mGlobal, mInput, mOutput;
    UInt32 mInputBusCount, mOutputBusCount;
    bool mElementsCreated = false;
    std::atomic<bool> mInitialized{false};
    std::atomic<UInt32> mMaxFramesPerSlice{defaultMaxFramesPerSlice};
    std::atomic<OSStatus> mLastRenderError{noErr};
    HostCallbackInfo mHostCallbacks{};
    Float64 mLastRenderSampleTime = -1.0;
    AURenderCallbackStruct mInputCallback{};
    AudioUnitConnection mInputConnection{};
    ParameterSchedule mSchedule;
    AudioBufferList* mOutputList = nullptr;
    std::vector<PropertyListener> mPropertyListeners;
    std::array<RenderNotify, maxRenderNotifies> mRenderNotifies;
};

}  // namespace glimmerfold::au
