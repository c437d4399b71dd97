/*
 * Seeds the dither from std::rand, whose sequence the whole process shares.
 */
#include "dither.h"

#include <cstdlib>

namespace glimmerfold {

void seedDither(DitherState& dither) {
    dither.wordL = seedWord(std::rand);
    dither.wordR = seedWord(std::rand);
}

}  // namespace glimmerfold
