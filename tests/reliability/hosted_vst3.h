#pragma once

// The VST 3 plug-in binary as a host drives it: an instance made through the module's
// factory, set up and activated, fed the host's stereo buffers through process() with the
// parameter changes of the block in its IParameterChanges, at the block's first frame.

#include "stereo_buffers.h"

#include "tests/vst3/host_test_support.h"

#include <functional>
#include <memory>
#include <vector>

namespace glimmerfold::reliability {

class HostedVst3 {
public:
    // Activated at `sampleRate` in one precision with the C library generator at `seed`,
    // which gives its dither words.
    explicit HostedVst3(double sampleRate, unsigned seed = 1, vst3::int32 sampleSize = vst3::kSample32);
    vst3host::Instance& instance() { return *plugin; }

    // Select as the room number 0 to 16; all three reach the plug-in with the next block.
    void setParameters(float select, float reso, float depth);
    void setNormalized(vst3::ParamID id, double normalized);
    // Runs `handOver` when the next process() call first asks for the block's changes.
    void onHandOver(std::function<void()> handOver) { pending.onHandOver = std::move(handOver); }
    // Deactivates, sets the new rate up and activates again (which restarts the engine).
    void changeSampleRate(double sampleRate);

    // One process() call; false when the plug-in refuses it.
    template <class Sample>
    bool process(const Sample* inL, const Sample* inR, Sample* outL, Sample* outR, int frames);

private:
    std::unique_ptr<vst3host::Instance> plugin;
    vst3::int32 precision;
    vst3host::ParameterChanges pending;
};

}  // namespace glimmerfold::reliability
