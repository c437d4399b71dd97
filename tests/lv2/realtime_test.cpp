// No heap call and no mutex lock inside run, whatever the host writes to the control ports:
// the counting forwarders of tests/reliability/realtime_probe.cpp stand in front of the
// allocator and the mutex functions of the whole process, the plug-in loaded by lilv included.

#include "lilv_plugin.h"

#include "../reliability/realtime_probe.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <vector>

namespace glimmerfold::lv2test {
namespace {

using reliability::RealtimeCounts;
using reliability::RealtimeProbe;

TEST(Lv2Realtime, RunAllocatesAndLocksNothing) {
    {
        // The probe must see what it is meant to catch here too, or its zero proves nothing.
        RealtimeProbe probe;
        void* volatile block = std::malloc(16);
        std::free(block);
        ASSERT_EQ(probe.counts().allocations, 1);
    }
    LilvPluginWorld host;
    ASSERT_NE(host.plugin(), nullptr);
    const Instance instance = host.instantiate(96000.0);
    ASSERT_TRUE(instance);
    std::vector<float> left(4096, 0.25f), right(4096, -0.125f);
    float controls[3] = {0.0f, 0.5f, 0.5f};
    lilv_instance_connect_port(instance.get(), 0, left.data());
    lilv_instance_connect_port(instance.get(), 1, right.data());
    lilv_instance_connect_port(instance.get(), 2, left.data());
    lilv_instance_connect_port(instance.get(), 3, right.data());
    for (std::uint32_t i = 0; i < 3; ++i) lilv_instance_connect_port(instance.get(), 4 + i, &controls[i]);
    lilv_instance_activate(instance.get());

    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Block {
        std::uint32_t frames;
        float select, reso, depth;
    };
    const Block blocks[] = {{1, 0.0f, 0.5f, 0.5f},  {4096, 16.0f, 1.0f, 1.0f}, {0, 3.0f, 0.2f, 0.7f},
                            {333, 3.0f, nan, 2.0f}, {64, nan, -1.0f, nan},     {4096, 40.0f, 0.9f, 0.1f}};
    RealtimeCounts counts;
    {
        RealtimeProbe probe;
        for (const Block& block : blocks) {
            controls[0] = block.select;
            controls[1] = block.reso;
            controls[2] = block.depth;
            lilv_instance_run(instance.get(), block.frames);
        }
        counts = probe.counts();
    }
    EXPECT_EQ(counts.allocations, 0);
    EXPECT_EQ(counts.releases, 0);
    EXPECT_EQ(counts.mutexLocks, 0);
    lilv_instance_deactivate(instance.get());
}

}  // namespace
}  // namespace glimmerfold::lv2test
