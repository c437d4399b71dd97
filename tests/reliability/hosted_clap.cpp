/*
 * Drives an activated plug-in block by block: parameter writes queue up as events until process()
 * hands them over along with the caller's channel pointers, wrapped as one stereo bus each way.
 * Construction and destruction use the same start and stop steps as a rate change, which keeps the
 * instance, the queued events and the running sample position.
 */
#include "hosted_clap.h"

#include <cstdlib>
#include <stdexcept>
#include <type_traits>

namespace glimmerfold::reliability {

namespace {
constexpr std::uint32_t largestBlock = 8192;
}

HostedClap::HostedClap(double sampleRate, unsigned seed) : plugin(std::make_unique<clap_host::Instance>(host)) {
    // Seeded after the instance is made and before activation, so rand() calls during creation
    // leave the sequence activation sees untouched.
    std::srand(seed);
    start(sampleRate);
}

HostedClap::~HostedClap() { stop(); }

void HostedClap::start(double sampleRate) {
    if (!plugin->activate(sampleRate, 1, largestBlock)) throw std::runtime_error("activate failed");
    if (!plugin->startProcessing()) throw std::runtime_error("start_processing failed");
}

void HostedClap::stop() {
    // CLAP allows deactivation only once processing has stopped.
    plugin->stopProcessing();
    plugin->deactivate();
}

void HostedClap::setParameters(float select, float reso, float depth) {
    setValue(0, select);
    setValue(1, reso);
    setValue(2, depth);
}

void HostedClap::setValue(int index, double value) {
    pending.push_back(clap_host::parameterEvent(0, static_cast<clap_id>(index), value));
}

void HostedClap::changeSampleRate(double sampleRate) {
    stop();
    start(sampleRate);
}

template <class Sample>
bool HostedClap::process(const Sample* inL, const Sample* inR, Sample* outL, Sample* outR, int frames) {
    Sample* ins[2] = {const_cast<Sample*>(inL), const_cast<Sample*>(inR)};
    Sample* outs[2] = {outL, outR};
    clap_audio_buffer_t input{}, output{};
    input.channel_count = output.channel_count = 2;
    // The pointer for the other precision stays null from the value initialization.
    if constexpr (std::is_same_v<Sample, float>) {
        input.data32 = ins;
        output.data32 = outs;
    } else {
        input.data64 = ins;
        output.data64 = outs;
    }
    clap_host::EventList events;
    for (const clap_event_param_value_t& event : pending) events.add(&event.header);
    pending.clear();
    clap_process_t block{};
    block.steady_time = steadyTime;
    block.frames_count = static_cast<std::uint32_t>(frames);
    block.audio_inputs = &input;
    block.audio_outputs = &output;
    block.audio_inputs_count = block.audio_outputs_count = 1;
    block.in_events = events.list();
    block.out_events = clap_host::refusingOutputEvents();
    // Counts on even after an error; blocks of 512 and 256 frames put the next one at 768.
    steadyTime += frames;
    return plugin->process(block) != CLAP_PROCESS_ERROR;
}

template bool HostedClap::process(const float*, const float*, float*, float*, int);
template bool HostedClap::process(const double*, const double*, double*, double*, int);

}  // namespace glimmerfold::reliability
