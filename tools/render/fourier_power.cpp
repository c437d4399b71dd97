#include "fourier_power.h"

#include <cmath>
#include <complex>
#include <memory>
#include <new>
#include <numbers>

#include <kiss_fft.h>

namespace glimmerfold::render {

namespace {

using Plan = std::unique_ptr<kiss_fft_state, decltype(&kiss_fft_free)>;

Plan makePlan(int size, bool inverse) {
    Plan plan(kiss_fft_alloc(size, inverse ? 1 : 0, nullptr, nullptr), &kiss_fft_free);
    if (!plan) throw std::bad_alloc();
    return plan;
}

kiss_fft_cpx toCpx(std::complex<double> z) {
    return {static_cast<kiss_fft_scalar>(z.real()), static_cast<kiss_fft_scalar>(z.imag())};
}
std::complex<double> fromCpx(kiss_fft_cpx z) { return {z.r, z.i}; }

}  // namespace

std::vector<double> stereoPowerSpectrum(const std::vector<double>& left, const std::vector<double>& right) {
    const std::size_t n = left.size();
    std::vector<double> power(n / 2 + 1, 0.0);
    if (n == 0) return power;

    // nk = (n² + k² - (k - n)²) / 2 turns the transform into a convolution with the chirp
    // e^(iπm²/n), done as a product of transforms of a length with only small factors.
    const auto m = static_cast<std::size_t>(kiss_fft_next_fast_size(static_cast<int>(2 * n - 1)));
    std::vector<std::complex<double>> chirp(n);
    for (std::size_t i = 0; i < n; ++i) {
        const auto square = static_cast<unsigned long long>(i) * i % (2 * n);  // exact, so the angle is
        chirp[i] = std::polar(1.0, std::numbers::pi * static_cast<double>(square) / static_cast<double>(n));
    }
    // Both channels at once, as the real and imaginary parts of one signal.
    std::vector<kiss_fft_cpx> a(m, kiss_fft_cpx{0, 0}), b(m, kiss_fft_cpx{0, 0});
    for (std::size_t i = 0; i < n; ++i) {
        a[i] = toCpx(std::complex<double>(left[i], right[i]) * std::conj(chirp[i]));
        b[i] = toCpx(chirp[i]);
        if (i > 0) b[m - i] = b[i];
    }
    std::vector<kiss_fft_cpx> aSpectrum(m), bSpectrum(m), product(m), convolved(m);
    const Plan forward = makePlan(static_cast<int>(m), false);
    const Plan inverse = makePlan(static_cast<int>(m), true);
    kiss_fft(forward.get(), a.data(), aSpectrum.data());
    kiss_fft(forward.get(), b.data(), bSpectrum.data());
    for (std::size_t k = 0; k < m; ++k) product[k] = toCpx(fromCpx(aSpectrum[k]) * fromCpx(bSpectrum[k]));
    kiss_fft(inverse.get(), product.data(), convolved.data());

    std::vector<double> both(n);  // |Z(k)|² of the packed signal
    for (std::size_t k = 0; k < n; ++k)
        both[k] = std::norm(std::conj(chirp[k]) * fromCpx(convolved[k]) / static_cast<double>(m));
    // Z = L + iR with L, R real: |L(k)|² + |R(k)|² = (|Z(k)|² + |Z(n-k)|²) / 2.
    for (std::size_t k = 0; k < power.size(); ++k) power[k] = (both[k] + both[(n - k) % n]) / 2.0;
    return power;
}

}  // namespace glimmerfold::render
