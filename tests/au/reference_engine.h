#pragma once

// The engine linked in directly, run as the unit is meant to run it: the float form with
// the extended-precision output, under flush-to-zero and denormals-are-zero.

#include "engine/engine_state.h"
#include "engine/process_block.h"

#include <cstdint>
#include <memory>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace glimmerfold::au::test {

struct Stereo {
    std::vector<float> left, right;
    explicit Stereo(std::size_t frames = 0) : left(frames), right(frames) {}
    std::size_t frames() const { return left.size(); }
};

class ReferenceEngine {
public:
    ReferenceEngine() : state(std::make_unique<EngineState>()) {}
    void reset() { glimmerfold::reset(*state); }
    void process(const float* inL, const float* inR, float* outL, float* outR, std::int32_t frames, double sampleRate,
                 std::int32_t roomIndex, float reso, float depth) {
#if defined(__x86_64__) || defined(__i386__)
        const unsigned saved = _mm_getcsr();
        _mm_setcsr(saved | 0x8040u);  // flush to zero, denormals are zero
#endif
        processBlock(*state, inL, inR, outL, outR, frames, {sampleRate, roomIndex, reso, depth},
                     FloatOutputStage::finishFrameFloatExtended);
#if defined(__x86_64__) || defined(__i386__)
        _mm_setcsr(saved);
#endif
    }
    const EngineState& engine() const { return *state; }

private:
    std::unique_ptr<EngineState> state;
};

// A deterministic test signal: noise from a 32-bit LCG with an impulse at the start.
inline Stereo testSignal(std::size_t frames, std::uint32_t seed) {
    Stereo signal(frames);
    std::uint32_t x = seed;
    for (std::size_t i = 0; i < frames; ++i) {
        x = x * 1664525u + 1013904223u;
        signal.left[i] = static_cast<float>(static_cast<std::int32_t>(x)) * 0x1p-33f;
        x = x * 1664525u + 1013904223u;
        signal.right[i] = static_cast<float>(static_cast<std::int32_t>(x)) * 0x1p-33f;
    }
    if (frames > 0) signal.left[0] = signal.right[0] = 1.0f;
    return signal;
}

}  // namespace glimmerfold::au::test
