// Sixty-four instances in one process, created and destroyed in random order on one
// thread while others process the rest: each instance's audio must equal that of a lone
// instance made with the same dither words (the same C library generator seed) and fed the
// same blocks. The sanitizer build's LeakSanitizer checks that closing frees everything.

#include "hosted_clap.h"
#include "shell_hosts.h"
#include "hosted_vst3.h"
#if defined(GLIMMERFOLD_WITH_LV2)
#include "hosted_lv2.h"
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace glimmerfold::reliability {
namespace {

constexpr int instanceCount = 64;
constexpr int workerCount = 3;
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr int framesPerInstance = 4096;
#else
constexpr int framesPerInstance = 16384;
#endif

struct Settings {
    float select, reso, depth;
};

// Each instance its own room, feedback, mix, block sizes and input.
struct InstancePlan {
    explicit InstancePlan(int i) : audio(framesPerInstance) {
        seed = 9000u + static_cast<unsigned>(i);
        std::mt19937 random(seed);
        settings = {static_cast<float>(i % 17), static_cast<float>(i % 5) / 4.0f, 0.25f + static_cast<float>(i % 4) / 4.0f};
        audio.fillNoise(seed, 0.5);
        for (int done = 0; done < framesPerInstance;) {
            const int frames = std::min(framesPerInstance - done, 1 + static_cast<int>(random() % 700));
            blocks.push_back(frames);
            done += frames;
        }
    }
    unsigned seed;
    Settings settings;
    StereoBuffers<float> audio;
    std::vector<int> blocks;
};

// How a test drives one kind of shell.
struct VstDriver {
    using Shell = VstShell;
    static std::unique_ptr<Shell> create(const InstancePlan& plan) {
        std::srand(plan.seed);
        auto shell = std::make_unique<Shell>();
        // "Select" in the VST 2 range: room k lies from k / 16.999 on.
        shell->setParameters((plan.settings.select + 0.5f) / 16.999f, plan.settings.reso, plan.settings.depth);
        return shell;
    }
    static void process(Shell& shell, StereoBuffers<float>& audio, int offset, int frames) {
        shell.process(audio, offset, frames);
    }
};

struct AuDriver {
    using Shell = AuShell;
    static std::unique_ptr<Shell> create(const InstancePlan& plan) {
        auto shell = std::make_unique<Shell>(44100.0, 1024, plan.seed);
        shell->setParameters(plan.settings.select, plan.settings.reso, plan.settings.depth);
        return shell;
    }
    static void process(Shell& shell, StereoBuffers<float>& audio, int offset, int frames) {
        ASSERT_EQ(shell.render(audio, offset, frames), 0);
    }
};

// The VST 3, CLAP and LV2 plug-ins take Select as the room number, as the Audio Unit does,
// and draw their dither words when they are activated.
template <class Format>
struct RoomNumberDriver {
    using Shell = Format;
    static std::unique_ptr<Shell> create(const InstancePlan& plan) {
        auto shell = std::make_unique<Shell>(44100.0, plan.seed);
        shell->setParameters(plan.settings.select, plan.settings.reso, plan.settings.depth);
        return shell;
    }
    static void process(Shell& shell, StereoBuffers<float>& audio, int offset, int frames) {
        ASSERT_TRUE(processAt(shell, audio, offset, frames));
    }
};

enum Phase : int { planned, live, finished, closed };

template <class Driver>
struct Slot {
    std::unique_ptr<typename Driver::Shell> shell;
    std::atomic<int> phase{planned};
    std::size_t nextBlock = 0;
    int offset = 0;
};

template <class Driver>
void runManyInstances() {
    std::vector<std::unique_ptr<InstancePlan>> plans;
    for (int i = 0; i < instanceCount; ++i) plans.push_back(std::make_unique<InstancePlan>(i));
    std::vector<Slot<Driver>> slots(instanceCount);

    // Workers: slot i belongs to worker i % workerCount; a few blocks of each live slot in turn.
    std::vector<std::thread> workers;
    for (int w = 0; w < workerCount; ++w) {
        workers.emplace_back([&, w] {
            for (int remaining = -1; remaining != 0;) {
                remaining = 0;
                for (int i = w; i < instanceCount; i += workerCount) {
                    Slot<Driver>& slot = slots[static_cast<std::size_t>(i)];
                    const int phase = slot.phase.load(std::memory_order_acquire);
                    if (phase == planned) ++remaining;
                    if (phase != live) continue;
                    InstancePlan& plan = *plans[static_cast<std::size_t>(i)];
                    for (int n = 0; n < 3 && slot.nextBlock < plan.blocks.size(); ++n) {
                        const int frames = plan.blocks[slot.nextBlock++];
                        Driver::process(*slot.shell, plan.audio, slot.offset, frames);
                        slot.offset += frames;
                    }
                    if (slot.nextBlock == plan.blocks.size()) slot.phase.store(finished, std::memory_order_release);
                    else ++remaining;
                }
                std::this_thread::yield();
            }
        });
    }

    // This thread: create in random order, and close finished instances in random order meanwhile.
    std::mt19937 random(77);
    std::vector<int> order(instanceCount);
    for (int i = 0; i < instanceCount; ++i) order[static_cast<std::size_t>(i)] = i;
    std::shuffle(order.begin(), order.end(), random);
    auto closeSomeFinished = [&](bool all) {
        std::vector<int> done;
        for (int i = 0; i < instanceCount; ++i)
            if (slots[static_cast<std::size_t>(i)].phase.load(std::memory_order_acquire) == finished) done.push_back(i);
        std::shuffle(done.begin(), done.end(), random);
        if (!all) done.resize(done.size() / 2);
        for (const int i : done) {
            Slot<Driver>& slot = slots[static_cast<std::size_t>(i)];
            slot.shell.reset();
            slot.phase.store(closed, std::memory_order_release);
        }
    };
    for (const int i : order) {
        Slot<Driver>& slot = slots[static_cast<std::size_t>(i)];
        slot.shell = Driver::create(*plans[static_cast<std::size_t>(i)]);
        slot.phase.store(live, std::memory_order_release);
        closeSomeFinished(false);
    }
    for (std::thread& worker : workers) worker.join();
    closeSomeFinished(true);

    // Each alone, from the same seed.
    for (int i = 0; i < instanceCount; ++i) {
        const InstancePlan& plan = *plans[static_cast<std::size_t>(i)];
        InstancePlan lone(i);
        auto shell = Driver::create(lone);
        int offset = 0;
        for (const int frames : lone.blocks) {
            Driver::process(*shell, lone.audio, offset, frames);
            offset += frames;
        }
        const bool same = std::memcmp(lone.audio.outL.data(), plan.audio.outL.data(), framesPerInstance * sizeof(float)) == 0 &&
                          std::memcmp(lone.audio.outR.data(), plan.audio.outR.data(), framesPerInstance * sizeof(float)) == 0;
        EXPECT_TRUE(same) << "instance " << i << " differs from a lone instance with the same dither words";
    }
}

TEST(ManyInstances, VstInstancesAmongOthersSoundAsIfAlone) { runManyInstances<VstDriver>(); }

TEST(ManyInstances, AudioUnitInstancesAmongOthersSoundAsIfAlone) { runManyInstances<AuDriver>(); }

TEST(ManyInstances, Vst3InstancesAmongOthersSoundAsIfAlone) { runManyInstances<RoomNumberDriver<HostedVst3>>(); }

TEST(ManyInstances, ClapInstancesAmongOthersSoundAsIfAlone) { runManyInstances<RoomNumberDriver<HostedClap>>(); }

#if defined(GLIMMERFOLD_WITH_LV2)
TEST(ManyInstances, Lv2InstancesAmongOthersSoundAsIfAlone) { runManyInstances<RoomNumberDriver<HostedLv2>>(); }
#endif

}  // namespace
}  // namespace glimmerfold::reliability
