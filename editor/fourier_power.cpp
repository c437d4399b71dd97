#include "fourier_power.h"

#include <algorithm>
#include <bit>
#include <complex>
#include <numbers>
#include <utility>

namespace glimmerfold::editor {

namespace {

// In place, iterative, decimation in time; data.size() a power of two.
void transform(std::vector<std::complex<double>>& data) {
    const std::size_t n = data.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(data[i], data[j]);
    }
    for (std::size_t length = 2; length <= n; length <<= 1) {
        const std::complex<double> step = std::polar(1.0, -2.0 * std::numbers::pi / double(length));
        for (std::size_t start = 0; start < n; start += length) {
            std::complex<double> w = 1.0;
            for (std::size_t k = 0; k < length / 2; ++k) {
                const std::complex<double> a = data[start + k], b = data[start + k + length / 2] * w;
                data[start + k] = a + b;
                data[start + k + length / 2] = a - b;
                w *= step;
            }
        }
    }
}

}  // namespace

PowerSpectrum stereoPowerSpectrum(const double* left, const double* right, std::size_t frames, double sampleRate) {
    const std::size_t n = std::bit_ceil(std::max<std::size_t>(frames, 1));
    // Both channels at once, as the real and imaginary parts of one signal: Z = L + iR, and
    // |L(k)|² + |R(k)|² = (|Z(k)|² + |Z(n - k)|²) / 2.
    std::vector<std::complex<double>> z(n);
    for (std::size_t i = 0; i < frames; ++i) z[i] = {left[i], right[i]};
    transform(z);
    PowerSpectrum spectrum{std::vector<double>(n / 2 + 1), sampleRate / double(n)};
    for (std::size_t k = 0; k <= n / 2; ++k) spectrum.power[k] = (std::norm(z[k]) + std::norm(z[(n - k) % n])) / 2;
    return spectrum;
}

}  // namespace glimmerfold::editor
