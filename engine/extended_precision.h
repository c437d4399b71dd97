#pragma once

namespace glimmerfold {

// sample + (ditherOffset * ditherScaleExtended) * 2^scaleExponent, each step rounded to
// nearest-even at a 64-bit significand as the x87 extended format does, and the sum then
// rounded to double. Integer arithmetic only, so every platform gives the same bits.
// ditherOffset is a whole number of magnitude at most 2^31 (a word minus 2147483647).
double extendedDitherSum(double sample, double ditherOffset, int scaleExponent);

}  // namespace glimmerfold
