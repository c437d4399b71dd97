#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace glimmerfold::bench {

// The inputs whose cost is compared: the per-frame cost must not depend on them.
enum class Signal { noise, silence, tail };

// Exponentially decaying noise from full scale down through the guard's threshold
// into float subnormals and silence: what the engine sees while a reverb tail dies away.
struct StereoSignal {
    std::vector<float> left, right;
    std::vector<double> leftDouble, rightDouble;
};

inline constexpr std::size_t signalFrames = 1 << 16;

StereoSignal makeSignal(Signal signal, std::size_t frames = signalFrames);

std::string_view nameOf(Signal signal);
// Returns false for a name that is none of the signals.
bool signalFromName(std::string_view name, Signal& signal);

}  // namespace glimmerfold::bench
