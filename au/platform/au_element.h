#pragma once

#include "audio_unit_types.h"
#include "buffer_list.h"

#include <atomic>
#include <memory>
#include <vector>

namespace glimmerfold::au {

// One element of a scope: its parameters, and for a bus also its stream format and buffers.
class AUElement {
public:
    AUElement();
    virtual ~AUElement() = default;

    // Parameter IDs 0 .. count - 1, each a 32-bit float read and written without a lock.
    void UseIndexedParameters(UInt32 count);
    UInt32 GetNumberOfParameters() const { return mParameterCount; }
    bool HasParameter(AudioUnitParameterID id) const { return id < mParameterCount; }
    AudioUnitParameterValue GetParameter(AudioUnitParameterID id) const {
        return mParameters[id].load(std::memory_order_relaxed);
    }
    void SetParameter(AudioUnitParameterID id, AudioUnitParameterValue value) {
        mParameters[id].store(value, std::memory_order_relaxed);
    }

    const AudioStreamBasicDescription& GetStreamFormat() const { return mFormat; }
    void SetStreamFormat(const AudioStreamBasicDescription& format);
    // The rate as the render thread reads it; a new format is set on the main thread.
    Float64 GetSampleRate() const { return mSampleRate.load(std::memory_order_relaxed); }
    UInt32 GetChannelCount() const { return mFormat.mChannelsPerFrame; }

    void AllocateBuffers(UInt32 maxFrames) { mBuffers.allocate(GetChannelCount(), maxFrames); }
    BufferListStorage& Buffers() { return mBuffers; }

private:
    std::unique_ptr<std::atomic<AudioUnitParameterValue>[]> mParameters;
    UInt32 mParameterCount = 0;
    AudioStreamBasicDescription mFormat;
    std::atomic<Float64> mSampleRate;
    BufferListStorage mBuffers;
};

// The canonical format: 32-bit float, packed, non-interleaved linear PCM.
AudioStreamBasicDescription canonicalFormat(Float64 sampleRate, UInt32 channels);
bool isCanonicalFormat(const AudioStreamBasicDescription& format);
// Every field but the reserved one equal.
bool sameFormat(const AudioStreamBasicDescription& a, const AudioStreamBasicDescription& b);

class AUScope {
public:
    void SetNumberOfElements(UInt32 count, class AUElementCreator& creator, AudioUnitScope scope);
    UInt32 GetNumberOfElements() const { return static_cast<UInt32>(mElements.size()); }
    AUElement* GetElement(AudioUnitElement element) const {
        return element < mElements.size() ? mElements[element].get() : nullptr;
    }

private:
    std::vector<std::unique_ptr<AUElement>> mElements;
};

// Makes the elements of a scope; the base class makes plain elements.
class AUElementCreator {
public:
    virtual ~AUElementCreator() = default;
    virtual std::unique_ptr<AUElement> CreateElement(AudioUnitScope scope, AudioUnitElement element);
};

}  // namespace glimmerfold::au
