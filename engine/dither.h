#pragma once

#include <cstdint>

namespace glimmerfold {

// The two xorshift words of one instance: the source of the input guard's
// replacement values and of the output dither. Never 0 once seeded.
struct DitherState {
    std::uint32_t wordL = 0;
    std::uint32_t wordR = 0;
};

inline constexpr double guardThreshold = 1.18e-23;
inline constexpr double guardScale = 1.18e-17;
inline constexpr double ditherCentre = 2147483647.0;
inline constexpr double ditherScale = 3.553e-44;
inline constexpr int exponentOffset = 62;
inline constexpr std::uint32_t seedFloor = 16386;
inline constexpr std::uint32_t separationWindow = 0x40000000u;

// One seed word from a generator of non-negative draws: the draw negated modulo 2^32,
// redrawn while below seedFloor (so a draw of 0 never seeds a word).
template <class Draw>
std::uint32_t seedWord(Draw&& draw) {
    std::uint32_t word;
    do {
        word = 0u - static_cast<std::uint32_t>(draw());
    } while (word < seedFloor);
    return word;
}

// Draws wordL, then wordR, from the C library's rand().
void seedDither(DitherState& dither);

// Near-silent input is replaced by a tiny positive value so the network never decays into denormals.
inline double guardInput(double sample, std::uint32_t word) {
    if (sample < guardThreshold && sample > -guardThreshold) return static_cast<double>(word) * guardScale;
    return sample;
}

inline void stepWord(std::uint32_t& word) {
    word ^= word << 13;
    word ^= word >> 17;
    word ^= word << 5;
}

// One frame's advance; the separation step keeps the two channels' dither from running close together.
// It applies to about half the frames at random, so it is chosen by a mask, not a branch.
inline void advanceWords(DitherState& dither, bool separate) {
    stepWord(dither.wordL);
    stepWord(dither.wordR);
    if (separate) {
        // wordL - wordR or wordR - wordL below the window: the difference lies strictly within
        // the window of 0, modulo 2^32, which one unsigned comparison finds.
        const std::uint32_t difference = dither.wordL - dither.wordR;
        const std::uint32_t close =
            0u - static_cast<std::uint32_t>(difference + (separationWindow - 1) < 2 * separationWindow - 1);
        std::uint32_t stepped = dither.wordR;
        stepWord(stepped);
        dither.wordR ^= (dither.wordR ^ stepped) & close;
    }
}

}  // namespace glimmerfold
