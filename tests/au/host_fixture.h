#pragma once

// Shared pieces of the host tests: every test runs once through each entry point, and
// renders go block by block through the unit and through the reference engine alike.

#include "plugin/identity.h"
#include "plugin/room_index.h"
#include "reference_engine.h"
#include "unit_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace glimmerfold::au::test {

struct Settings {
    double sampleRate = 44100.0;
    float select = 0.0f, reso = 0.5f, depth = 0.5f;
};

inline void applySettings(UnitHost& host, const Settings& settings) {
    EXPECT_EQ(host.setParameter(0, settings.select), noErr);
    EXPECT_EQ(host.setParameter(1, settings.reso), noErr);
    EXPECT_EQ(host.setParameter(2, settings.depth), noErr);
}

// Stores `value` as parameter `id` the one way that takes any bits, a class-info restore:
// the unit's own saved state with that value's bits in its "data".
inline OSStatus restoreParameter(UnitHost& host, AudioUnitParameterID id, float value) {
    CFPropertyListRef saved = nullptr;
    if (const OSStatus status = host.get(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, saved)) return status;
    CFMutableDictionaryRef state =
        CFDictionaryCreateMutableCopy(kCFAllocatorDefault, 0, static_cast<CFDictionaryRef>(saved));
    CFRelease(saved);
    const auto data = static_cast<CFDataRef>(CFDictionaryGetValue(state, CFSTR("data")));
    std::vector<std::uint8_t> bytes(CFDataGetBytePtr(data), CFDataGetBytePtr(data) + CFDataGetLength(data));
    // Scope, element and count, then (ID, value bits) per parameter, big-endian.
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 4; ++i) bytes.at(12 + 8 * id + 4 + i) = static_cast<std::uint8_t>(bits >> (24 - 8 * i));
    CFDataRef patched = CFDataCreate(kCFAllocatorDefault, bytes.data(), static_cast<CFIndex>(bytes.size()));
    CFDictionarySetValue(state, CFSTR("data"), patched);
    CFRelease(patched);
    const CFPropertyListRef restored = state;
    const OSStatus status = host.set(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, restored);
    CFRelease(state);
    return status;
}

class EachEntry : public ::testing::TestWithParam<Entry> {
protected:
    std::unique_ptr<UnitHost> open() {
        OSStatus status = noErr;
        auto host = UnitHost::open(GetParam(), &status);
        EXPECT_EQ(status, noErr);
        return host;
    }

    // Opened, fed from the host's arrays, set up and initialised with the generator at `seed`.
    std::unique_ptr<UnitHost> openInitialized(unsigned seed, const Settings& settings = {}) {
        auto host = open();
        if (!host) return host;
        EXPECT_EQ(host->useInputFeed(), noErr);
        EXPECT_EQ(host->setSampleRate(settings.sampleRate), noErr);
        applySettings(*host, settings);
        std::srand(seed);
        EXPECT_EQ(host->initialize(), noErr);
        return host;
    }
};

#define GLIMMERFOLD_FOR_EACH_ENTRY(Suite)                                                                \
    INSTANTIATE_TEST_SUITE_P(Entries, Suite, ::testing::Values(Entry::componentManager, Entry::factory), \
                             [](const auto& test) { return entryName(test.param); })

// Renders `in` from frame `start` through the unit in blocks of the given sizes, from `sampleTime` on.
inline Stereo renderUnit(UnitHost& host, const Stereo& in, const std::vector<UInt32>& blocks, double& sampleTime,
                         std::size_t start = 0) {
    Stereo out(in.frames());
    std::size_t at = start;
    for (const UInt32 frames : blocks) {
        EXPECT_EQ(host.renderStereo(in.left.data() + at, in.right.data() + at, out.left.data() + at,
                                    out.right.data() + at, frames, sampleTime),
                  noErr);
        // Every call gets a new time stamp, also an empty one: a repeated stamp renders nothing.
        sampleTime += frames ? frames : 1;
        at += frames;
    }
    return out;
}

inline Stereo renderReference(ReferenceEngine& engine, const Stereo& in, const std::vector<UInt32>& blocks,
                              const Settings& settings, std::size_t start = 0) {
    Stereo out(in.frames());
    std::size_t at = start;
    for (const UInt32 frames : blocks) {
        engine.process(in.left.data() + at, in.right.data() + at, out.left.data() + at, out.right.data() + at,
                       static_cast<std::int32_t>(frames), settings.sampleRate, plugin::truncateToInt32(settings.select),
                       settings.reso, settings.depth);
        at += frames;
    }
    return out;
}

inline std::size_t total(const std::vector<UInt32>& blocks) {
    std::size_t sum = 0;
    for (const UInt32 frames : blocks) sum += frames;
    return sum;
}

// Bit-for-bit equality of two renders over [from, to).
inline ::testing::AssertionResult sameBits(const Stereo& a, const Stereo& b, std::size_t from = 0,
                                           std::size_t to = static_cast<std::size_t>(-1)) {
    to = std::min({to, a.frames(), b.frames()});
    for (std::size_t i = from; i < to; ++i) {
        if (std::memcmp(&a.left[i], &b.left[i], sizeof(float)) != 0 ||
            std::memcmp(&a.right[i], &b.right[i], sizeof(float)) != 0)
            return ::testing::AssertionFailure() << "frame " << i << ": " << a.left[i] << ", " << a.right[i]
                                                 << " against " << b.left[i] << ", " << b.right[i];
    }
    return ::testing::AssertionSuccess();
}

}  // namespace glimmerfold::au::test
