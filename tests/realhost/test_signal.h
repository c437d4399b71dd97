#pragma once

// The stereo burst that the real-host check plays into the plug-in: the same formula as
// in glimmerfold_test_signal.lua, which the host runs, so both sides know every sample.

#include <cstdint>

namespace glimmerfold::realhost {

inline constexpr std::int64_t burstFrames = 4800;

inline float testSignalLeft(std::int64_t frame) {
    if (frame < 0 || frame >= burstFrames) return 0.0f;
    return static_cast<float>(static_cast<double>((frame * 7919) % 2003) / 2003.0 - 0.5);
}

inline float testSignalRight(std::int64_t frame) {
    if (frame < 0 || frame >= burstFrames) return 0.0f;
    return static_cast<float>(static_cast<double>((frame * 104729) % 3001) / 3001.0 - 0.5);
}

}  // namespace glimmerfold::realhost
