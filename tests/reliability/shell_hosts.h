#pragma once

// Both plug-in binaries as a host holds them: the VST 2 plug-in opened through its entry
// point and driven through its AEffect record, the Audio Unit opened through its component
// entry and driven through its selectors; with the stereo buffers a host hands them.

#include "plugin_loader.h"
#include "stereo_buffers.h"
#include "unit_host.h"

#include <cstdint>
#include <initializer_list>
#include <memory>

namespace glimmerfold::reliability {

// The VST 2 plug-in binary built beside the tests, loaded once.
const host::PluginLibrary& vstPlugin();

// An instance of it.
class VstShell {
public:
    VstShell();
    AEffect* effect() const { return instance->effect(); }

    void setParameters(float select, float reso, float depth) const;
    void setSampleRate(float rate) const;
    // One processReplacing / processDoubleReplacing call over the whole buffers; in place
    // hands the input arrays as the outputs too (the result is then in outL/outR all the same).
    void process(StereoBuffers<float>& audio, bool inPlace = false) const;
    void process(StereoBuffers<double>& audio, bool inPlace = false) const;
    void process(StereoBuffers<float>& audio, int offset, int frames) const;

private:
    std::unique_ptr<host::PluginInstance> instance;
};

struct ScheduledValue {
    std::uint32_t parameter;
    std::uint32_t offset;
    float value;
};

// The Audio Unit built beside the tests, opened, fed from host arrays and initialised
// with the C library generator at `seed`, which gives its dither words.
class AuShell {
public:
    AuShell(double sampleRate, std::uint32_t maximumFrames, unsigned seed = 1);
    au::test::UnitHost& unit() { return *host; }

    void setParameters(float select, float reso, float depth);
    // Uninitialises, sets the rate on both buses and initialises again (which resets the engine).
    void changeSampleRate(double sampleRate);
    void scheduleImmediate(std::initializer_list<ScheduledValue> events);
    // One render call over the whole buffers, at the next sample time; the unit's status.
    int render(StereoBuffers<float>& audio);
    int render(StereoBuffers<float>& audio, int offset, int frames);
    int render(const float* inL, const float* inR, float* outL, float* outR, int frames);

private:
    std::unique_ptr<au::test::UnitHost> host;
    double sampleTime = 0.0;
};

}  // namespace glimmerfold::reliability
