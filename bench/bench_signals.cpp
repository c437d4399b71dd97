/*
 * Builds repeatable stereo test inputs, in float and in double, and maps each signal kind to its
 * name and back.
 */
#include "bench_signals.h"

#include <cmath>
#include <random>

namespace glimmerfold::bench {

StereoSignal makeSignal(Signal signal, std::size_t frames) {
    StereoSignal s;
    s.left.resize(frames);
    s.right.resize(frames);
    // The fixed seed gives noise and tail the same underlying samples, and repeats them in every
    // run.
    std::mt19937 random(12345);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    for (std::size_t i = 0; i < frames; ++i) {
        float l = 0.0f, r = 0.0f;
        if (signal != Signal::silence) {
            l = uniform(random);
            r = uniform(random);
        }
        if (signal == Signal::tail) {
            // 1 down to 1e-45 over the whole signal: passes 1.18e-23 halfway.
            const double fraction = static_cast<double>(i) / static_cast<double>(frames);
            // At about 0.84 of the signal the gain falls below 1.18e-38, the smallest normal
            // float, so the rest is subnormal or zero.
            const auto gain = static_cast<float>(std::pow(10.0, -45.0 * fraction));
            l *= gain;
            r *= gain;
        }
        s.left[i] = l;
        s.right[i] = r;
    }
    // Widening is exact, so the double form gets the very same values.
    s.leftDouble.assign(s.left.begin(), s.left.end());
    s.rightDouble.assign(s.right.begin(), s.right.end());
    return s;
}

std::string_view nameOf(Signal signal) {
    switch (signal) {
        case Signal::noise: return "noise";
        case Signal::silence: return "silence";
        case Signal::tail: return "tail";
    }
    return "?";
}

bool signalFromName(std::string_view name, Signal& signal) {
    for (Signal candidate : {Signal::noise, Signal::silence, Signal::tail}) {
        if (name == nameOf(candidate)) {
            signal = candidate;
            return true;
        }
    }
    // An unknown name leaves signal as it was.
    return false;
}

}  // namespace glimmerfold::bench
