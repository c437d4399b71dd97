// No heap call and no mutex lock inside any processing call of either shell: the plug-in
// binaries are loaded as a host loads them, with the counting forwarders of
// realtime_probe.cpp in front of the allocator and the mutex functions.

#include "realtime_probe.h"
#include "shell_hosts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <ostream>
#include <vector>

namespace glimmerfold::reliability {
namespace {

::testing::AssertionResult nothingCounted(const RealtimeCounts& counts) {
    // The tests call this after their probe has gone out of scope, so building the failure text
    // cannot add to the counts it reports.
    if (counts.allocations == 0 && counts.releases == 0 && counts.mutexLocks == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << counts.allocations << " allocations, " << counts.releases
                                         << " releases, " << counts.mutexLocks << " mutex locks";
}

// The probe must see what it is meant to catch, or a zero from it proves nothing.
TEST(RealtimeProbe, CountsHeapAndMutexCallsOfItsOwnThread) {
    std::mutex mutex;
    // Declared outside the probe's scope so that the copy outlives it and the checks run disarmed.
    RealtimeCounts counts;
    {
        RealtimeProbe probe;
        // Through volatile pointers, so the compiler cannot drop the pairs as unused.
        int* volatile number = new int(1);
        delete number;
        void* volatile block = std::malloc(16);
        std::free(block);
        mutex.lock();
        mutex.unlock();
        // Counts whether or not it gets the mutex; the result only decides whether there is
        // something to unlock.
        const bool locked = mutex.try_lock();
        if (locked) mutex.unlock();
        counts = probe.counts();
    }
    // new and malloc make two allocations, delete and free two releases, lock and try_lock two
    // mutex calls. The unlocks add nothing.
    EXPECT_EQ(counts.allocations, 2);
    EXPECT_EQ(counts.releases, 2);
    EXPECT_EQ(counts.mutexLocks, 2);
}

// A host that cannot name its interface version gets no instance, and nothing is allocated for it.
TEST(Resources, VstEntryRefusedByTheHostAllocatesNothing) {
    // Answers 0 to every request, including the one for the host's interface version.
    const audioMasterCallback refusingHost = [](AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float) -> VstIntPtr {
        return 0;
    };
    // Fetched before the probe is armed, because the first vstPlugin() call loads the library, and
    // that work would be counted.
    const VstPluginMainProc entry = vstPlugin().entry();
    AEffect* effect = nullptr;
    RealtimeCounts counts;
    {
        RealtimeProbe probe;
        effect = entry(refusingHost);
        counts = probe.counts();
    }
    EXPECT_EQ(effect, nullptr);
    EXPECT_TRUE(nothingCounted(counts));
}

// One processing call: its length, buffer layout, precision and the Select value set before it.
struct BlockCase {
    int frames;
    bool inPlace;
    float select;  // a new value changes the room at the start of the block
    bool doublePrecision;
};

// Lets SCOPED_TRACE name the failing case in words.
std::ostream& operator<<(std::ostream& out, const BlockCase& c) {
    return out << c.frames << " frames, " << (c.inPlace ? "in place" : "separate") << ", Select " << c.select
               << (c.doublePrecision ? ", 64-bit" : ", 32-bit");
}

// One shell runs these in order, so each row starts from the state the last one left. Select stays
// at 0.75 from the 1-frame row to the 333-frame row, so the latter runs without a new value. The
// zero-frame rows bring a new Select with no audio to process.
const BlockCase vstBlocks[] = {
    {1, false, 0.0f, false},   {64, true, 0.0f, false},    {512, false, 0.5f, false}, {4096, false, 1.0f, false},
    {0, false, 0.25f, false},  {1, false, 0.75f, true},    {333, true, 0.75f, true},  {4096, false, 0.1f, true},
    {0, false, 0.9f, true},
};

TEST(RealtimeSafety, VstProcessingCallsNeitherAllocateNorLock) {
    VstShell shell;
    for (const BlockCase& block : vstBlocks) {
        SCOPED_TRACE(::testing::Message() << block);
        shell.setParameters(block.select, 0.7f, 0.6f);
        // Buffers are made and filled before arming, since their own allocations would otherwise
        // be counted against the plug-in.
        StereoBuffers<float> floats(block.frames);
        StereoBuffers<double> doubles(block.frames);
        floats.fillNoise(3);
        doubles.fillNoise(4);
        RealtimeCounts counts;
        {
            RealtimeProbe probe;
            if (block.doublePrecision) shell.process(doubles, block.inPlace);
            else shell.process(floats, block.inPlace);
            counts = probe.counts();
        }
        EXPECT_TRUE(nothingCounted(counts));
    }
}

TEST(RealtimeSafety, VstParameterCallsFromTheAudioThreadNeitherAllocateNorLock) {
    VstShell shell;
    RealtimeCounts counts;
    {
        RealtimeProbe probe;
        // Indices 0 to 2 are the three parameters; -1 and 3 lie just outside, so the paths for
        // unknown indices are measured too.
        for (int index = -1; index <= 3; ++index) {
            shell.effect()->setParameter(shell.effect(), index, 0.3f);
            static_cast<void>(shell.effect()->getParameter(shell.effect(), index));
        }
        counts = probe.counts();
    }
    EXPECT_TRUE(nothingCounted(counts));
}

TEST(RealtimeSafety, AudioUnitRenderCallsNeitherAllocateNorLock) {
    AuShell shell(44100.0, 4096);
    // The largest size equals the maximum the shell was opened with, so the longest permitted
    // render is covered.
    const int sizes[] = {1, 64, 512, 1156, 4096};
    for (const int frames : sizes) {
        // Select is a room number here, not a 0..1 value: the first room, one between and the
        // last.
        for (const float select : {0.0f, 7.0f, 16.0f}) {
            SCOPED_TRACE(::testing::Message() << frames << " frames, Select " << select);
            shell.setParameters(select, 0.7f, 0.6f);
            StereoBuffers<float> audio(frames);
            audio.fillNoise(5);
            RealtimeCounts counts;
            {
                RealtimeProbe probe;
                // The assertion runs while armed, so it must not allocate when it passes. If it
                // fails it returns from the test, and the probe's destructor still disarms the
                // thread.
                ASSERT_EQ(shell.render(audio), 0);
                counts = probe.counts();
            }
            EXPECT_TRUE(nothingCounted(counts));
        }
    }
}

TEST(RealtimeSafety, AudioUnitParameterCallsFromTheRenderThreadNeitherAllocateNorLock) {
    AuShell shell(44100.0, 1024);
    au::test::UnitHost& unit = shell.unit();
    RealtimeCounts counts;
    {
        RealtimeProbe probe;
        // Ids 0 to 2 are the parameters and 3 is one past them. The id type is unsigned, so there
        // is no -1 case as in the VST test. Statuses are ignored because only the counts matter.
        for (AudioUnitParameterID id = 0; id <= 3; ++id) {
            unit.setParameter(id, kAudioUnitScope_Global, 0, 0.3f);
            AudioUnitParameterValue value = 0;
            unit.getParameter(id, kAudioUnitScope_Global, 0, &value);
        }
        counts = probe.counts();
    }
    EXPECT_TRUE(nothingCounted(counts));
}

TEST(RealtimeSafety, AudioUnitRenderSlicedAtScheduledEventsNeitherAllocatesNorLocks) {
    AuShell shell(48000.0, 4096);
    StereoBuffers<float> audio(1024);
    audio.fillNoise(6);
    // From the second cycle on, Select starts at the 12 left by the cycle before, so the event at
    // frame 100 is a real change each time.
    for (int cycle = 0; cycle < 4; ++cycle) {
        // Scheduled before arming, as this call builds a vector. Cutting 1024 frames at offsets
        // 100, 300, 301 and 900 gives slices of 100, 200, 1, 599 and 124 frames, so a one-frame
        // slice is included.
        shell.scheduleImmediate({{0, 100, 3.0f}, {1, 300, 0.9f}, {2, 301, 0.2f}, {0, 900, 12.0f}});
        RealtimeCounts counts;
        {
            RealtimeProbe probe;
            ASSERT_EQ(shell.render(audio), 0);
            counts = probe.counts();
        }
        EXPECT_TRUE(nothingCounted(counts)) << "cycle " << cycle;
    }
}

}  // namespace
}  // namespace glimmerfold::reliability
