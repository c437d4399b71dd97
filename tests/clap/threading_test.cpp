// The audio thread processes, takes parameter events and resets while the main thread
// reads and sets values, asks texts, saves and loads the state and answers the plug-in's
// callbacks: nothing may race (ThreadSanitizer's build runs this), every value read stays
// in its range and the audio stays finite.

#include "test_host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace glimmerfold::clap_host {
namespace {

TEST(Threads, AudioThreadAndMainThreadTogether) {
    TestHost host;
    Instance instance(host);
    ASSERT_TRUE(instance.activate(48000.0, 1, 256));
    const auto& params = instance.extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
    const auto& state = instance.extension<clap_plugin_state_t>(CLAP_EXT_STATE);
    const auto& tail = instance.extension<clap_plugin_tail_t>(CLAP_EXT_TAIL);
    std::atomic<bool> done{false};
    bool finite = true;

    std::thread audio([&] {
        ASSERT_TRUE(instance.startProcessing());
        std::vector<float> left(256), right(256);
        float* channels[2] = {left.data(), right.data()};
        clap_audio_buffer_t buffer{channels, nullptr, 2, 0, 0};
        for (int block = 0; block < 300; ++block) {
            for (std::size_t i = 0; i < left.size(); ++i) left[i] = right[i] = block % 7 == 0 && i < 8 ? 0.5f : 0.0f;
            EventList events;
            events.addParameter(17, 0, double(block % 17));
            events.addParameter(101, 1, (block % 10) / 10.0);
            clap_process_t process{};
            process.steady_time = block * 256;
            process.frames_count = 256;
            process.audio_inputs = &buffer;
            process.audio_outputs = &buffer;
            process.audio_inputs_count = process.audio_outputs_count = 1;
            process.in_events = events.list();
            process.out_events = refusingOutputEvents();
            instance.process(process);
            for (const float sample : left) finite = finite && std::isfinite(sample);
            if (block % 25 == 24) instance.reset();
        }
        instance.stopProcessing();
        done = true;
    });

    int answered = 0;
    OutputStream saved;
    ASSERT_TRUE(state.save(instance.plugin(), saved.stream()));
    while (!done) {
        for (clap_id id = 0; id < 3; ++id) {
            const double value = instance.value(id);
            EXPECT_GE(value, 0.0);
            EXPECT_LE(value, id == 0 ? 16.0 : 1.0);
            char text[32];
            EXPECT_TRUE(params.value_to_text(instance.plugin(), id, value, text, sizeof text));
        }
        InputStream again(saved.bytes, 3);
        EXPECT_TRUE(state.load(instance.plugin(), again.stream()));
        OutputStream current;
        EXPECT_TRUE(state.save(instance.plugin(), current.stream()));
        EXPECT_GT(tail.get(instance.plugin()), 0u);
        if (host.log.callbacksRequested > answered) {
            ++answered;
            instance.onMainThread();
        }
    }
    audio.join();
    instance.deactivate();
    EXPECT_TRUE(finite);
    EXPECT_TRUE(host.log.ruleBreaks.empty());
    // How many resets found fresh words depends on the threads' timing; the first one did.
    EXPECT_GE(host.log.callbacksRequested, 1);
}

}  // namespace
}  // namespace glimmerfold::clap_host
