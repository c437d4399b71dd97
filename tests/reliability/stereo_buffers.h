#pragma once

// The stereo buffers a host hands a plug-in: two input and two output channels.

#include <cstdint>
#include <vector>

namespace glimmerfold::reliability {

template <class Sample>
struct StereoBuffers {
    explicit StereoBuffers(int frames)
        : inL(static_cast<std::size_t>(frames)), inR(inL.size()), outL(inL.size()), outR(inL.size()) {}

    int frames() const { return static_cast<int>(inL.size()); }
    // Full-scale white noise, a different stream for each seed.
    void fillNoise(std::uint32_t seed, double level = 1.0);
    void fillSilence();

    std::vector<Sample> inL, inR, outL, outR;
};

// A shell's process(inL, inR, outL, outR, frames) over `frames` of the buffers from `offset` on.
template <class Shell, class Sample>
bool processAt(Shell& shell, StereoBuffers<Sample>& audio, int offset, int frames) {
    const auto at = static_cast<std::size_t>(offset);
    return shell.process(audio.inL.data() + at, audio.inR.data() + at, audio.outL.data() + at, audio.outR.data() + at,
                         frames);
}

}  // namespace glimmerfold::reliability
