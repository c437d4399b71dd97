/*
 * Feeds a plug-in one block per process() call, with the parameter changes gathered in pending
 * since the call before. The plug-in gets them by pointer, so they are cleared only once the call
 * is over. A rate change keeps the instance, its precision and any changes still waiting.
 */
#include "hosted_vst3.h"

#include <cstdlib>
#include <type_traits>

namespace glimmerfold::reliability {

using namespace vst3;

namespace {
constexpr int32 largestBlock = 8192;
}

HostedVst3::HostedVst3(double sampleRate, unsigned seed, int32 sampleSize)
    : plugin(std::make_unique<vst3host::Instance>()), precision(sampleSize) {
    std::srand(seed);
    plugin->start(sampleRate, sampleSize, largestBlock);
}

void HostedVst3::setParameters(float select, float reso, float depth) {
    // Select's 17 steps: room k is k / 16 of the normalized range.
    setNormalized(0, double(select) / 16.0);
    setNormalized(1, reso);
    setNormalized(2, depth);
}

void HostedVst3::setNormalized(ParamID id, double normalized) {
    // One queue per parameter, as hosts hand them; a later point at the same frame wins.
    for (vst3host::ParamValueQueue& queue : pending.queues) {
        if (queue.parameter != id) continue;
        // Appended, not replaced: 0.2 then 0.7 leaves both points at frame 0 in that order.
        queue.values.emplace_back(0, normalized);
        return;
    }
    pending.queues.emplace_back(id, std::vector<std::pair<int32, double>>{{0, normalized}});
}

void HostedVst3::changeSampleRate(double sampleRate) {
    // Processing goes off before the component goes inactive, and both precede start(), since VST
    // 3 allows a new setup only while inactive.
    plugin->processor->setProcessing(0);
    plugin->component->setActive(0);
    plugin->start(sampleRate, precision, largestBlock);
}

template <class Sample>
bool HostedVst3::process(const Sample* inL, const Sample* inR, Sample* outL, Sample* outR, int frames) {
    Sample* ins[2] = {const_cast<Sample*>(inL), const_cast<Sample*>(inR)};
    Sample* outs[2] = {outL, outR};
    AudioBusBuffers inBus{}, outBus{};
    inBus.numChannels = outBus.numChannels = 2;
    if constexpr (std::is_same_v<Sample, float>) {
        inBus.channelBuffers32 = ins;
        outBus.channelBuffers32 = outs;
    } else {
        inBus.channelBuffers64 = ins;
        outBus.channelBuffers64 = outs;
    }
    ProcessData data{};
    data.processMode = kRealtime;
    // Follows the buffer type, not precision, so callers must use the type that matches the size
    // given at construction.
    data.symbolicSampleSize = std::is_same_v<Sample, float> ? kSample32 : kSample64;
    data.numSamples = frames;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    data.inputParameterChanges = &pending;
    const bool accepted = plugin->processor->process(data) == kResultOk;
    // Cleared whether or not the block was accepted, so a refused block's changes are not sent
    // again.
    pending.queues.clear();
    pending.onHandOver = nullptr;
    return accepted;
}

template bool HostedVst3::process(const float*, const float*, float*, float*, int);
template bool HostedVst3::process(const double*, const double*, double*, double*, int);

}  // namespace glimmerfold::reliability
