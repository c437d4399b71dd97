/*
 * Carries a stereo signal as two double vectors with their rate.
 */
#pragma once

#include <vector>

namespace glimmerfold::render {

struct StereoSignal {
    double sampleRate = 44100.0;
    std::vector<double> left;
    std::vector<double> right;
};

}  // namespace glimmerfold::render
