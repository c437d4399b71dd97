/*
 * Lays out one sample block as a separate plane per channel behind an AudioBufferList. allocate
 * has to run first; prepare then resets every pointer and size without allocating.
 */
#include "buffer_list.h"

#include <algorithm>
#include <new>

namespace glimmerfold::au {

void BufferListStorage::allocate(UInt32 channels, UInt32 maxFrames) {
    // Both blocks are obtained before any member changes, so a throwing allocation leaves the old
    // buffers in place.
    auto listBytes = std::make_unique<std::byte[]>(bufferListBytes(channels));
    auto samples = std::make_unique<Float32[]>(static_cast<std::size_t>(channels) * maxFrames);
    mListBytes = std::move(listBytes);
    mSamples = std::move(samples);
    mList = new (mListBytes.get()) AudioBufferList;
    mList->mNumberBuffers = channels;
    mChannels = channels;
    mMaxFrames = maxFrames;
    prepare(0);
}

AudioBufferList& BufferListStorage::prepare(UInt32 frames) {
    // Requests beyond the allocated length are shortened to it.
    frames = std::min(frames, mMaxFrames);
    AudioBuffer* buffers = mList->mBuffers;
    for (UInt32 channel = 0; channel < mChannels; ++channel) {
        buffers[channel].mNumberChannels = 1;
        buffers[channel].mDataByteSize = frames * static_cast<UInt32>(sizeof(Float32));
        // Planes lie mMaxFrames apart whatever the request: with 512, channel 1 starts at sample
        // 512 even for 64 frames.
        buffers[channel].mData = mSamples.get() + static_cast<std::size_t>(channel) * mMaxFrames;
    }
    mList->mNumberBuffers = mChannels;
    return *mList;
}

}  // namespace glimmerfold::au
