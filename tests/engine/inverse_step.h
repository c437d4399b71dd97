#pragma once

#include "engine/dither.h"

#include <cstdint>

namespace glimmerfold::testing {

// Undoes word ^= word << shift (or >> shift) by repeated substitution, independent of stepWord.
inline std::uint32_t undoXorShiftLeft(std::uint32_t y, int shift) {
    std::uint32_t x = y;
    for (int i = 0; i < 32 / shift + 1; ++i) x = y ^ (x << shift);
    return x;
}
inline std::uint32_t undoXorShiftRight(std::uint32_t y, int shift) {
    std::uint32_t x = y;
    for (int i = 0; i < 32 / shift + 1; ++i) x = y ^ (x >> shift);
    return x;
}

// The word that one generator step turns into `word`.
inline std::uint32_t wordBeforeStep(std::uint32_t word) {
    return undoXorShiftLeft(undoXorShiftRight(undoXorShiftLeft(word, 5), 17), 13);
}

// Dither words that a frame's advance turns into (left, right). The two targets must lie
// at least 2^30 apart both ways, so that no separation step intervenes.
inline DitherState wordsBeforeFrame(std::uint32_t left, std::uint32_t right) {
    return DitherState{wordBeforeStep(left), wordBeforeStep(right)};
}

}  // namespace glimmerfold::testing
