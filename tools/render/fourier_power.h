#pragma once

#include <vector>

namespace glimmerfold::render {

// |L(k)|^2 + |R(k)|^2 of the n-point discrete Fourier transforms of two channels of n
// samples, for k = 0 .. n/2, whatever n is: Bluestein's chirp transform on power-of-small-
// primes FFTs (kissfft, in float), so a length with a large prime factor costs no more than
// any other. Float keeps about six digits: far more than figures printed to a tenth of a
// hertz and a hundredth of a decibel need.
std::vector<double> stereoPowerSpectrum(const std::vector<double>& left, const std::vector<double>& right);

}  // namespace glimmerfold::render
