// Nothing of what may run on the audio thread allocates, releases or locks a mutex:
// process in both sample sizes with automation, bypass switches and flush calls, and
// setProcessing, counted inside the loaded binary by the reliability probe.

#include "host_test_support.h"

#include "realtime_probe.h"

namespace glimmerfold::vst3host {
namespace {

template <class Sample>
void processBlock(IAudioProcessor* processor, int32 sampleSize, std::vector<Sample>& audio, int32 frames,
                  ParameterChanges* changes) {
    Sample* channels[2] = {audio.data(), audio.data() + frames};
    AudioBusBuffers bus{};
    bus.numChannels = 2;
    if constexpr (sizeof(Sample) == 4) bus.channelBuffers32 = channels;
    else bus.channelBuffers64 = channels;
    ProcessData data{};
    data.symbolicSampleSize = sampleSize;
    data.numSamples = frames;
    data.numInputs = data.numOutputs = 1;
    data.inputs = data.outputs = &bus;
    data.inputParameterChanges = changes;
    processor->process(data);
}

TEST(Realtime, ProcessingAllocatesNothingAndLocksNothing) {
    constexpr int32 frames = 1024;
    for (const int32 sampleSize : {int32{kSample32}, int32{kSample64}}) {
        Instance instance;
        instance.start(48000.0, sampleSize, frames);
        std::vector<float> floats(2 * frames, 0.25f);
        std::vector<double> doubles(2 * frames, 0.25);
        // Every parameter moving in every block, more points than fit, the bypass toggling.
        std::vector<ParameterChanges> blocks(6);
        for (std::size_t b = 0; b < blocks.size(); ++b) {
            for (ParamID id = 0; id < 3; ++id) {
                std::vector<std::pair<int32, double>> points;
                for (int32 offset = 0; offset < frames; ++offset) points.emplace_back(offset, (offset % 97) / 96.0);
                blocks[b].queues.emplace_back(id, points);
            }
            blocks[b].queues.emplace_back(3, std::vector<std::pair<int32, double>>{{int32(b * 100), b % 2 ? 0.0 : 1.0}});
        }
        reliability::RealtimeCounts counts;
        {
            reliability::RealtimeProbe probe;
            instance.processor->setProcessing(1);
            for (ParameterChanges& changes : blocks) {
                if (sampleSize == kSample32) processBlock(instance.processor, sampleSize, floats, frames, &changes);
                else processBlock(instance.processor, sampleSize, doubles, frames, &changes);
            }
            ProcessData flush{};
            flush.symbolicSampleSize = sampleSize;
            flush.inputParameterChanges = &blocks[0];
            instance.processor->process(flush);
            instance.processor->setProcessing(0);
            counts = probe.counts();
        }
        EXPECT_EQ(counts.allocations, 0) << sampleSize;
        EXPECT_EQ(counts.releases, 0) << sampleSize;
        EXPECT_EQ(counts.mutexLocks, 0) << sampleSize;
    }
}

}  // namespace
}  // namespace glimmerfold::vst3host
