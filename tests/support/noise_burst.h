#pragma once

// A test signal for the plug-in host tests: a burst of half-scale noise (1500 frames of a
// fixed linear congruential sequence) followed by silence, so that most blocks run in the tail.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace glimmerfold::test {

struct NoiseBurst {
    std::vector<double> left, right;
    explicit NoiseBurst(std::size_t frames) : left(frames, 0.0), right(frames, 0.0) {
        std::uint32_t state = 12345;
        const auto next = [&] {
            state = state * 1664525u + 1013904223u;
            return static_cast<double>(state >> 8) / 8388608.0 - 1.0;  // -1 .. 1
        };
        for (std::size_t i = 0; i < frames && i < 1500; ++i) {
            left[i] = 0.5 * next();
            right[i] = 0.5 * next();
        }
    }
};

}  // namespace glimmerfold::test
