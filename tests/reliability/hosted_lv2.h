#pragma once

// The LV2 plug-in as a host drives it: found by lilv in the bundle, instantiated at its
// sample rate, its ports connected to the host's buffers and control values before each
// run().

#include "stereo_buffers.h"

#include "tests/lv2/lilv_plugin.h"

#include <array>

namespace glimmerfold::reliability {

class HostedLv2 {
public:
    // Instantiated at `sampleRate` with the C library generator at `seed`, which gives its
    // dither words, and activated.
    explicit HostedLv2(double sampleRate, unsigned seed = 1);
    ~HostedLv2();
    HostedLv2(const HostedLv2&) = delete;
    HostedLv2& operator=(const HostedLv2&) = delete;

    // Select as the room number 0 to 16: the control ports' values from the next run on.
    void setParameters(float select, float reso, float depth) { controls = {select, reso, depth}; }
    void setValue(int index, float value) { controls[static_cast<std::size_t>(index)] = value; }
    // The rate is the instance's for its life: a new instance, as hosts make one, from the
    // same seed.
    void changeSampleRate(double sampleRate);

    // One run() call; true, as LV2 gives a host no answer (the other shells' hosts get one).
    bool process(const float* inL, const float* inR, float* outL, float* outR, int frames);

private:
    unsigned seed;
    lv2test::Instance instance;
    std::array<float, 3> controls{0.0f, 0.5f, 0.5f};
};

}  // namespace glimmerfold::reliability
