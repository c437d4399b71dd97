// The instance used from two threads at once, as hosts do: process on the audio thread
// while the UI thread sets and reads parameters, saves and restores the state and asks for
// texts. Under ThreadSanitizer any unguarded sharing shows; everywhere the audio stays
// finite and every state read back is one the plug-in could have written.

#include "host_test_support.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace glimmerfold::vst3host {
namespace {

TEST(Threads, ProcessingWhileTheHostSetsSavesAndRestores) {
    Instance instance;
    instance.start(48000.0, kSample32, 256);
    std::atomic<bool> done{false};
    std::atomic<long> blocks{0};
    std::atomic<int> states{0};
    bool finite = true;

    std::thread audio([&] {
        std::vector<float> left(256), right(256);
        float* channels[2] = {left.data(), right.data()};
        AudioBusBuffers bus{};
        bus.numChannels = 2;
        bus.channelBuffers32 = channels;
        for (long block = 0; block < 400; ++block) {
            // Halfway, until the host thread has been round once: however the machine
            // schedules the threads, both then run at the same time.
            if (block == 200) {
                while (states.load() == 0) std::this_thread::sleep_for(std::chrono::microseconds(20));
            }
            for (std::size_t i = 0; i < left.size(); ++i) left[i] = right[i] = (i % 50 == 0) ? 0.5f : 0.0f;
            ParameterChanges changes;
            changes.queues.emplace_back(block % 3, std::vector<std::pair<int32, double>>{{int32(block % 256), double(block % 7) / 6.0}});
            if (block % 50 == 25) changes.queues.emplace_back(3, std::vector<std::pair<int32, double>>{{10, block % 100 < 50 ? 1.0 : 0.0}});
            ProcessData data{};
            data.symbolicSampleSize = kSample32;
            data.numSamples = 256;
            data.numInputs = data.numOutputs = 1;
            data.inputs = data.outputs = &bus;
            data.inputParameterChanges = &changes;
            instance.processor->process(data);
            for (std::size_t i = 0; i < left.size(); ++i) finite = finite && std::isfinite(left[i]) && std::isfinite(right[i]);
            blocks.fetch_add(1, std::memory_order_relaxed);
        }
        done = true;
    });

    while (!done) {
        for (ParamID id = 0; id < 4; ++id) {
            instance.controller->setParamNormalized(id, (states.load() % 5) / 4.0);
            String128 text{};
            instance.controller->getParamStringByValue(id, instance.controller->getParamNormalized(id), text);
        }
        MemoryStream saved;
        ASSERT_EQ(instance.component->getState(&saved), kResultOk);
        ASSERT_EQ(saved.bytes.size(), 21u);
        MemoryStream restore(saved.bytes);
        restore.readLimit = 5;
        ASSERT_EQ(instance.component->setState(&restore), kResultOk);
        restore.rewind();
        ASSERT_EQ(instance.controller->setComponentState(&restore), kResultOk);
        instance.processor->getTailSamples();
        ++states;
    }
    audio.join();
    EXPECT_EQ(blocks.load(), 400);
    EXPECT_TRUE(finite);
    EXPECT_GT(states.load(), 0);
}

}  // namespace
}  // namespace glimmerfold::vst3host
