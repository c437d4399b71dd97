#pragma once

// A host of our own for the Audio Unit: loads the unit's shared object, opens instances
// through either of its entry points exactly as a host does, and drives them through the
// same selectors. Reusable by every test that needs an opened unit.

#include "au/platform/component_manager.h"

#include <functional>
#include <memory>
#include <string>

namespace glimmerfold::au::test {

enum class Entry { componentManager, factory };
std::string entryName(Entry entry);

// The unit's two entry points, from its shared object, loaded once per process.
struct UnitLibrary {
    ComponentRoutine entry;
    AudioComponentFactoryFunction factory;
    static const UnitLibrary& get();
};

// What the input callback hands the unit: the next frames of two channel arrays.
struct InputFeed {
    const float* left = nullptr;
    const float* right = nullptr;
    AudioUnitRenderActionFlags flagsToSet = 0;  // e.g. output-is-silence, as an upstream may set
    std::function<void()> onPull;               // runs inside the unit's render call
    OSStatus pullStatus = noErr;                // what the callback answers
    int pulls = 0;
};

class UnitHost {
public:
    // Opens an instance; on failure returns null and stores the entry's status.
    static std::unique_ptr<UnitHost> open(Entry entry, OSStatus* status = nullptr);
    ~UnitHost();
    UnitHost(const UnitHost&) = delete;
    UnitHost& operator=(const UnitHost&) = delete;

    Entry entry() const { return mEntry; }
    AudioUnit unit() { return &mRecord; }
    OSStatus close();

    OSStatus version();
    OSStatus initialize();
    OSStatus uninitialize();
    OSStatus reset(AudioUnitScope scope = kAudioUnitScope_Global, AudioUnitElement element = 0);
    OSStatus getPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, UInt32* outSize,
                             Boolean* outWritable);
    OSStatus getProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, void* outData,
                         UInt32* ioSize);
    OSStatus setProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, const void* inData,
                         UInt32 inSize);
    OSStatus getParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                          AudioUnitParameterValue* outValue);
    OSStatus setParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                          AudioUnitParameterValue value, UInt32 bufferOffset = 0);
    OSStatus scheduleParameters(const AudioUnitParameterEvent* events, UInt32 count);
    OSStatus addPropertyListener(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc, void* userData);
    OSStatus removePropertyListener(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc);
    OSStatus removePropertyListenerWithUserData(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc,
                                                void* userData);
    OSStatus addRenderNotify(AURenderCallback proc, void* refCon);
    OSStatus removeRenderNotify(AURenderCallback proc, void* refCon);
    OSStatus render(AudioUnitRenderActionFlags* ioFlags, const AudioTimeStamp* timeStamp, UInt32 bus, UInt32 frames,
                    AudioBufferList* ioData);

    // Conveniences over the selectors above.
    template <class T>
    OSStatus get(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, T& value) {
        UInt32 size = sizeof(T);
        return getProperty(id, scope, element, &value, &size);
    }
    template <class T>
    OSStatus set(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, const T& value) {
        return setProperty(id, scope, element, &value, sizeof(T));
    }
    OSStatus setParameter(AudioUnitParameterID id, AudioUnitParameterValue value) {
        return setParameter(id, kAudioUnitScope_Global, 0, value);
    }
    OSStatus setStreamFormat(AudioUnitScope scope, double sampleRate, UInt32 channels);
    OSStatus setSampleRate(double sampleRate);  // both buses

    // Feeds the input bus from `feed` through a render callback.
    OSStatus useInputFeed();
    InputFeed& feed() { return mFeed; }
    // Renders one stereo block from inL/inR into outL/outR (host-supplied buffers) at sampleTime.
    OSStatus renderStereo(const float* inL, const float* inR, float* outL, float* outR, UInt32 frames,
                          double sampleTime, AudioUnitRenderActionFlags* ioFlags = nullptr);

private:
    explicit UnitHost(Entry entry);
    template <class... Args>
    OSStatus call(SInt16 selector, Args... args);
    static OSStatus feedCallback(void* refCon, AudioUnitRenderActionFlags* ioActionFlags,
                                 const AudioTimeStamp* timeStamp, UInt32 bus, UInt32 frames, AudioBufferList* ioData);

    Entry mEntry;
    OpaqueAudioComponent mComponent;
    ComponentInstanceRecord mRecord;
    bool mOpen = false;
    InputFeed mFeed;
};

AudioTimeStamp sampleTimeStamp(double sampleTime);

}  // namespace glimmerfold::au::test
