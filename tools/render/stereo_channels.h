#pragma once

// How a stereo file meets a hosted plug-in's own channels, in every format: a mono effect
// hears the middle of the stereo signal and inputs past the second hear silence; a mono
// output goes to both sides and outputs past the second are not heard.

#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

namespace glimmerfold::render {

template <class Sample>
void spreadStereo(const Sample* const stereo[2], std::span<std::vector<Sample>> inputs, std::size_t frames) {
    if (inputs.size() == 1) {
        for (std::size_t i = 0; i < frames; ++i) inputs[0][i] = (stereo[0][i] + stereo[1][i]) * Sample(0.5);
        return;
    }
    for (std::size_t c = 0; c < inputs.size(); ++c) {
        if (c < 2) std::copy_n(stereo[c], frames, inputs[c].begin());
        else std::fill_n(inputs[c].begin(), frames, Sample(0));
    }
}

template <class Sample>
void collectStereo(std::span<const std::vector<Sample>> outputs, Sample* const stereo[2], std::size_t frames) {
    std::copy_n(outputs[0].begin(), frames, stereo[0]);
    std::copy_n(outputs[outputs.size() > 1 ? 1 : 0].begin(), frames, stereo[1]);
}

}  // namespace glimmerfold::render
