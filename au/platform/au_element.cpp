/*
 * Defines the one stream format the buses work with, 32-bit float with a separate buffer per
 * channel, and the elements and scopes that hold it. A new element starts with that format at
 * 44100 Hz in stereo, and SetStreamFormat replaces it later without checking it. A scope grows by
 * asking its creator for elements one at a time.
 */
#include "au_element.h"

#include <cmath>

namespace glimmerfold::au {

AudioStreamBasicDescription canonicalFormat(Float64 sampleRate, UInt32 channels) {
    AudioStreamBasicDescription format{};
    format.mSampleRate = sampleRate;
    format.mFormatID = kAudioFormatLinearPCM;
    // Non-interleaved, so the byte counts below describe one channel: they stay 4 whether there
    // are 2 channels or 8.
    format.mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked | kAudioFormatFlagIsNonInterleaved;
    format.mBytesPerPacket = sizeof(Float32);
    format.mFramesPerPacket = 1;
    format.mBytesPerFrame = sizeof(Float32);
    format.mChannelsPerFrame = channels;
    format.mBitsPerChannel = 8 * sizeof(Float32);
    return format;
}

bool isCanonicalFormat(const AudioStreamBasicDescription& format) {
    const AudioFormatFlags required = kAudioFormatFlagIsFloat | kAudioFormatFlagIsNonInterleaved;
    // Extra flags are tolerated, and packing is proved by the sizes: 32 bits in 4 bytes leaves no
    // padding.
    return format.mFormatID == kAudioFormatLinearPCM && (format.mFormatFlags & required) == required &&
           (format.mFormatFlags & kAudioFormatFlagIsBigEndian) == 0 && format.mBitsPerChannel == 32 &&
           format.mBytesPerFrame == 4 && format.mBytesPerPacket == 4 && format.mFramesPerPacket == 1 &&
           format.mChannelsPerFrame >= 1 && std::isfinite(format.mSampleRate) && format.mSampleRate > 0.0;
}

bool sameFormat(const AudioStreamBasicDescription& a, const AudioStreamBasicDescription& b) {
    // Compared field by field, leaving out the reserved member, so stray bytes there cannot make
    // equal formats differ.
    return a.mSampleRate == b.mSampleRate && a.mFormatID == b.mFormatID && a.mFormatFlags == b.mFormatFlags &&
           a.mBytesPerPacket == b.mBytesPerPacket && a.mFramesPerPacket == b.mFramesPerPacket &&
           a.mBytesPerFrame == b.mBytesPerFrame && a.mChannelsPerFrame == b.mChannelsPerFrame &&
           a.mBitsPerChannel == b.mBitsPerChannel;
}

AUElement::AUElement() : mFormat(canonicalFormat(44100.0, 2)), mSampleRate(44100.0) {}

void AUElement::UseIndexedParameters(UInt32 count) {
    auto parameters = std::make_unique<std::atomic<AudioUnitParameterValue>[]>(count);
    // Valid ids run from 0 to count - 1. Calling this again drops the earlier values.
    for (UInt32 id = 0; id < count; ++id) parameters[id].store(0.0f, std::memory_order_relaxed);
    mParameters = std::move(parameters);
    mParameterCount = count;
}

void AUElement::SetStreamFormat(const AudioStreamBasicDescription& format) {
    mFormat = format;
    // Kept in step with mFormat, as an atomic copy that can be read without touching the whole
    // struct.
    mSampleRate.store(format.mSampleRate, std::memory_order_relaxed);
}

void AUScope::SetNumberOfElements(UInt32 count, AUElementCreator& creator, AudioUnitScope scope) {
    while (mElements.size() < count) mElements.push_back(creator.CreateElement(scope, GetNumberOfElements()));
    // Matters only when shrinking: going from 3 to 1 drops the last two, while element 0 keeps its
    // settings.
    mElements.resize(count);
}

std::unique_ptr<AUElement> AUElementCreator::CreateElement(AudioUnitScope, AudioUnitElement) {
    return std::make_unique<AUElement>();
}

}  // namespace glimmerfold::au
