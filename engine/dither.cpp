#include "dither.h"

#include <cstdlib>

namespace glimmerfold {

namespace {
std::uint32_t drawSeedWord() {
    std::uint32_t word;
    do {
        word = 0u - static_cast<std::uint32_t>(std::rand());
    } while (word < seedFloor);
    return word;
}
}  // namespace

void seedDither(DitherState& dither) {
    dither.wordL = drawSeedWord();
    dither.wordR = drawSeedWord();
}

}  // namespace glimmerfold
