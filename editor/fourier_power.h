#pragma once

// The power spectrum of a stereo response for the room's picture, by a radix-2 transform of
// the response padded with zeros (the plug-ins link no FFT library).

#include <cstddef>
#include <vector>

namespace glimmerfold::editor {

struct PowerSpectrum {
    std::vector<double> power;  // |L(k)|² + |R(k)|², k = 0 .. n/2 of an n-point transform
    double binHz;               // sample rate / n
};

// n: the smallest power of two at least `frames`.
PowerSpectrum stereoPowerSpectrum(const double* left, const double* right, std::size_t frames, double sampleRate);

}  // namespace glimmerfold::editor
