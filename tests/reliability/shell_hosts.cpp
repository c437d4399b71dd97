/*
 * Turns the tests' requests into host calls on a VST 2 instance and on an Audio Unit. The Audio
 * Unit's set-up, parameter and scheduling calls go through require, which throws on a bad status,
 * while render hands its status back to the test. AuShell's constructor leaves the unit
 * initialised, and a rate change takes it down and up again. Its render overloads end in a single
 * one, which also keeps the running sample time.
 */
#include "shell_hosts.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace glimmerfold::reliability {

namespace {

// Any status but noErr becomes an exception, with text such as "setting Reso failed with status
// -50".
void require(OSStatus status, const char* what) {
    if (status == noErr) return;
    std::string message = what;
    message += " failed with status ";  // appended, not concatenated: GCC 12 warns falsely of overlap there
    message += std::to_string(status);
    throw std::runtime_error(message);
}

}  // namespace

const host::PluginLibrary& vstPlugin() {
    // Loaded by the first call and kept until the program ends, so instances can share it.
    static const host::PluginLibrary library(GLIMMERFOLD_VST_PLUGIN_PATH);
    return library;
}

VstShell::VstShell() : instance(std::make_unique<host::PluginInstance>(vstPlugin())) {}

void VstShell::setParameters(float select, float reso, float depth) const {
    instance->setParameter(0, select);
    instance->setParameter(1, reso);
    instance->setParameter(2, depth);
}

void VstShell::setSampleRate(float rate) const { instance->dispatch(effSetSampleRate, 0, 0, nullptr, rate); }

void VstShell::process(StereoBuffers<float>& audio, bool inPlace) const {
    // The input is copied into the output arrays, which then serve as both sides of the call. inL
    // and inR therefore keep the original signal for comparison. A test may have a probe armed
    // here, so the arrays must already be large enough for the copy.
    if (inPlace) {
        audio.outL = audio.inL;
        audio.outR = audio.inR;
    }
    float* inputs[] = {audio.inL.data(), audio.inR.data()};
    float* outputs[] = {audio.outL.data(), audio.outR.data()};
    instance->processReplacing(inPlace ? outputs : inputs, outputs, audio.frames());
}

void VstShell::process(StereoBuffers<double>& audio, bool inPlace) const {
    if (inPlace) {
        audio.outL = audio.inL;
        audio.outR = audio.inR;
    }
    double* inputs[] = {audio.inL.data(), audio.inR.data()};
    double* outputs[] = {audio.outL.data(), audio.outR.data()};
    instance->processDoubleReplacing(inPlace ? outputs : inputs, outputs, audio.frames());
}

// Processes a stretch of a longer stream; offset + frames must not exceed the buffers' length,
// which is not checked here.
void VstShell::process(StereoBuffers<float>& audio, int offset, int frames) const {
    float* inputs[] = {audio.inL.data() + offset, audio.inR.data() + offset};
    float* outputs[] = {audio.outL.data() + offset, audio.outR.data() + offset};
    instance->processReplacing(inputs, outputs, frames);
}

AuShell::AuShell(double sampleRate, std::uint32_t maximumFrames, unsigned seed) {
    OSStatus status = noErr;
    host = au::test::UnitHost::open(au::test::Entry::componentManager, &status);
    // Checked before host is first dereferenced.
    require(status, "opening the unit");
    require(host->useInputFeed(), "setting the input callback");
    require(host->set(kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, UInt32{maximumFrames}),
            "setting the maximum frames per slice");
    require(host->setSampleRate(sampleRate), "setting the sample rate");
    // Seeded directly before initialising, so that no other use of rand() comes between and shifts
    // the sequence.
    std::srand(seed);
    require(host->initialize(), "initialising the unit");
}

void AuShell::setParameters(float select, float reso, float depth) {
    require(host->setParameter(0, select), "setting Select");
    require(host->setParameter(1, reso), "setting Reso");
    require(host->setParameter(2, depth), "setting Depth");
}

// Neither the random generator nor sampleTime is restarted: both carry on from where they were.
void AuShell::changeSampleRate(double sampleRate) {
    require(host->uninitialize(), "uninitialising the unit");
    require(host->setSampleRate(sampleRate), "setting the sample rate");
    require(host->initialize(), "initialising the unit");
}

void AuShell::scheduleImmediate(std::initializer_list<ScheduledValue> events) {
    std::vector<AudioUnitParameterEvent> scheduled;
    for (const ScheduledValue& event : events) {
        AudioUnitParameterEvent e{};
        e.scope = kAudioUnitScope_Global;
        e.element = 0;
        e.parameter = event.parameter;
        e.eventType = kParameterEvent_Immediate;
        // Counted in frames from the start of the next render call.
        e.eventValues.immediate.bufferOffset = event.offset;
        e.eventValues.immediate.value = event.value;
        scheduled.push_back(e);
    }
    require(host->scheduleParameters(scheduled.data(), static_cast<UInt32>(scheduled.size())), "scheduling");
}

int AuShell::render(StereoBuffers<float>& audio) { return render(audio, 0, audio.frames()); }

int AuShell::render(StereoBuffers<float>& audio, int offset, int frames) {
    return render(audio.inL.data() + offset, audio.inR.data() + offset, audio.outL.data() + offset,
                  audio.outR.data() + offset, frames);
}

int AuShell::render(const float* inL, const float* inR, float* outL, float* outR, int frames) {
    const OSStatus status = host->renderStereo(inL, inR, outL, outR, static_cast<UInt32>(frames), sampleTime);
    // Advances even when the render fails. After calls of 512 and 64 frames from zero, the next
    // one starts at 576.
    sampleTime += frames;
    return status;
}

}  // namespace glimmerfold::reliability
