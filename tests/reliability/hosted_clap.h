#pragma once

// The CLAP plug-in binary as a host drives it: an instance made through clap_entry's
// factory, activated and started, fed the host's stereo buffers through process() with the
// parameter value events of the block, at its first frame.

#include "stereo_buffers.h"

#include "tests/clap/test_host.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace glimmerfold::reliability {

class HostedClap {
public:
    // Activated at `sampleRate` with the C library generator at `seed`, which gives its
    // dither words.
    explicit HostedClap(double sampleRate, unsigned seed = 1);
    ~HostedClap();
    HostedClap(const HostedClap&) = delete;
    HostedClap& operator=(const HostedClap&) = delete;
    clap_host::Instance& instance() { return *plugin; }

    // Select as the room number 0 to 16; all three reach the plug-in with the next block.
    void setParameters(float select, float reso, float depth);
    void setValue(int index, double value);
    // Stops, deactivates and activates again at the new rate (which restarts the engine).
    void changeSampleRate(double sampleRate);

    // One process() call; false when the plug-in answers with an error.
    template <class Sample>
    bool process(const Sample* inL, const Sample* inR, Sample* outL, Sample* outR, int frames);

private:
    void start(double sampleRate);
    void stop();

    clap_host::TestHost host;
    std::unique_ptr<clap_host::Instance> plugin;
    std::vector<clap_event_param_value_t> pending;
    std::int64_t steadyTime = 0;
};

}  // namespace glimmerfold::reliability
