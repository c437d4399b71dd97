#pragma once

#include "au_base.h"

#include <atomic>

namespace glimmerfold::au {

// An effect: one input bus and one output bus with the same channel count, rendered by
// ProcessBufferLists, in place by default, with a bypass that passes the input through.
class AUEffectBase : public AUBase {
public:
    explicit AUEffectBase(AudioComponentInstance instance, bool inProcessesInPlace = true);

    OSStatus Initialize() override;
    OSStatus GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                             UInt32& outDataSize, bool& outWritable) override;
    OSStatus GetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                         void* outData) override;
    OSStatus SetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, const void* inData,
                         UInt32 inDataSize) override;
    OSStatus Render(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& inTimeStamp,
                    UInt32 inNumberFrames) override;

    // The effect's whole processing of one cycle or slice.
    virtual OSStatus ProcessBufferLists(AudioUnitRenderActionFlags& ioActionFlags, const AudioBufferList& inBuffer,
                                        AudioBufferList& outBuffer, UInt32 inFramesToProcess) = 0;
    virtual bool ShouldBypassEffect() { return mBypassEffect.load(std::memory_order_relaxed); }
    // Hosts uninitialise an effect before they change its formats.
    bool StreamFormatWritable(AudioUnitScope, AudioUnitElement) override { return !IsInitialized(); }
    bool ProcessesInPlace() const { return mProcessesInPlace.load(std::memory_order_relaxed); }

protected:
    OSStatus ProcessScheduledSlice(void* userData, UInt32 sliceStart, UInt32 sliceFrames, UInt32 cycleFrames) override;

private:
    std::atomic<bool> mProcessesInPlace;
    std::atomic<bool> mBypassEffect{false};
};

}  // namespace glimmerfold::au
