// No heap call and no mutex lock in anything the plug-in does on the audio thread: the
// binary is loaded as a host loads it, with the counting forwarders of
// tests/reliability/realtime_probe.cpp in front of the allocator and the mutex functions.

#include "test_host.h"

#include "realtime_probe.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace glimmerfold::clap_host {
namespace {

using reliability::RealtimeCounts;
using reliability::RealtimeProbe;

::testing::AssertionResult nothingCounted(const RealtimeCounts& counts) {
    if (counts.allocations == 0 && counts.releases == 0 && counts.mutexLocks == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << counts.allocations << " allocations, " << counts.releases << " releases, "
                                         << counts.mutexLocks << " mutex locks";
}

// The probe must see what it is meant to catch, or a zero from it proves nothing.
TEST(RealtimeProbe, SeesAllocationsAndLocks) {
    std::mutex mutex;
    RealtimeCounts counts;
    {
        RealtimeProbe probe;
        int* volatile number = new int(1);
        delete number;
        mutex.lock();
        mutex.unlock();
        counts = probe.counts();
    }
    EXPECT_EQ(counts.allocations, 1);
    EXPECT_EQ(counts.releases, 1);
    EXPECT_EQ(counts.mutexLocks, 1);
}

TEST(Realtime, AudioThreadCallsAllocateAndLockNothing) {
    TestHost host;
    Instance instance(host);
    ASSERT_TRUE(instance.activate(48000.0));
    const auto& params = instance.extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
    const auto& tail = instance.extension<clap_plugin_tail_t>(CLAP_EXT_TAIL);

    std::vector<float> left(4096, 0.1f), right(4096, -0.1f);
    std::vector<double> wideLeft(4096, 0.1), wideRight(4096, -0.1);
    float* floats[2] = {left.data(), right.data()};
    double* doubles[2] = {wideLeft.data(), wideRight.data()};
    EventList changes;  // every block changes the room, at frames inside it, and more than one pass gathers
    for (std::uint32_t i = 0; i < 200; ++i) changes.addParameter(i * 17, i % 3, i % 3 == 0 ? double(i % 17) : 0.3);
    EventList flushed;
    flushed.addParameter(0, 0, 12.0);
    clap_audio_buffer_t in32{floats, nullptr, 2, 0, 0}, in64{nullptr, doubles, 2, 0, 0};
    const auto block = [&](std::uint32_t frames, const clap_audio_buffer_t& buffers, clap_audio_buffer_t& out) {
        clap_process_t process{};
        process.steady_time = -1;
        process.frames_count = frames;
        process.audio_inputs = &buffers;
        process.audio_outputs = &out;
        process.audio_inputs_count = process.audio_outputs_count = 1;
        process.in_events = changes.list();
        process.out_events = refusingOutputEvents();
        return process;
    };
    clap_audio_buffer_t out32 = in32, out64 = in64;  // in place
    const clap_process_t blocks[] = {block(4096, in32, out32), block(1, in32, out32), block(0, in32, out32),
                                     block(4096, in64, out64), block(333, in64, out64)};

    for (int round = 0; round < 2; ++round) {  // the second round after the engine has run
        RealtimeCounts counts;
        {
            const AudioThreadScope audio;
            RealtimeProbe probe;
            instance.plugin()->start_processing(instance.plugin());
            for (const clap_process_t& process : blocks) instance.plugin()->process(instance.plugin(), &process);
            instance.plugin()->reset(instance.plugin());
            instance.plugin()->reset(instance.plugin());  // the second without fresh words
            params.flush(instance.plugin(), flushed.list(), refusingOutputEvents());
            tail.get(instance.plugin());
            instance.plugin()->stop_processing(instance.plugin());
            counts = probe.counts();
        }
        EXPECT_TRUE(nothingCounted(counts)) << "round " << round;
        instance.onMainThread();
    }
    instance.deactivate();
}

}  // namespace
}  // namespace glimmerfold::clap_host
