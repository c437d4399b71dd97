#pragma once

#include "audio_unit_types.h"

#include <cstddef>
#include <memory>

namespace glimmerfold::au {

// A non-interleaved buffer list of a fixed channel count, with sample memory of its own.
// Allocated when the unit initialises; handing it out for a render allocates nothing.
class BufferListStorage {
public:
    void allocate(UInt32 channels, UInt32 maxFrames);
    UInt32 channels() const { return mChannels; }

    // Points every buffer at its own memory, sized for this many frames.
    AudioBufferList& prepare(UInt32 frames);
    AudioBufferList& list() { return *mList; }

private:
    UInt32 mChannels = 0;
    UInt32 mMaxFrames = 0;
    std::unique_ptr<std::byte[]> mListBytes;
    std::unique_ptr<Float32[]> mSamples;
    AudioBufferList* mList = nullptr;
};

// Room for the list header and this many buffers, for lists built on the stack.
template <UInt32 maxBuffers>
struct BufferListOnStack {
    UInt32 mNumberBuffers = 0;
    AudioBuffer mBuffers[maxBuffers]{};
    AudioBufferList& list() { return *reinterpret_cast<AudioBufferList*>(this); }
};

inline std::size_t bufferListBytes(UInt32 buffers) {
    return offsetof(AudioBufferList, mBuffers) + sizeof(AudioBuffer) * (buffers == 0 ? 1 : buffers);
}

}  // namespace glimmerfold::au
