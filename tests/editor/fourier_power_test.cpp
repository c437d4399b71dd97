#include "editor/fourier_power.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace glimmerfold::editor {
namespace {

TEST(PowerSpectrum, ACosineOnABinHasAllItsPowerThere) {
    // x[i] = a cos(2π k0 i / n): X(k0) = a n / 2, nothing elsewhere below n/2.
    constexpr std::size_t n = 1024, k0 = 37;
    constexpr double a = 0.5;
    std::vector<double> left(n), right(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) left[i] = a * std::cos(2 * std::numbers::pi * double(k0 * i) / n);
    const PowerSpectrum spectrum = stereoPowerSpectrum(left.data(), right.data(), n, 48000);
    ASSERT_EQ(spectrum.power.size(), n / 2 + 1);
    EXPECT_DOUBLE_EQ(spectrum.binHz, 48000.0 / n);
    for (std::size_t k = 0; k <= n / 2; ++k)
        EXPECT_NEAR(spectrum.power[k], k == k0 ? a * a * n * n / 4 : 0.0, 1e-6) << k;
    // The same tone in the right channel adds the same power: the channels do not mix.
    const PowerSpectrum both = stereoPowerSpectrum(left.data(), left.data(), n, 48000);
    EXPECT_NEAR(both.power[k0], 2 * a * a * n * n / 4, 1e-6);
    EXPECT_NEAR(both.power[k0 + 1], 0.0, 1e-6);
}

TEST(PowerSpectrum, PadsToAPowerOfTwoAndKeepsTheEnergy) {
    // Parseval: the sum over all n bins of |X|² is n times the energy; bins 1 .. n/2 - 1 stand
    // for two each (the real channels' spectra are symmetric).
    std::vector<double> left(300), right(300);
    double energy = 0;
    for (std::size_t i = 0; i < left.size(); ++i) {
        left[i] = std::sin(0.3 * double(i)) * std::exp(-0.01 * double(i));
        right[i] = 0.25 * std::cos(1.7 * double(i));
        energy += left[i] * left[i] + right[i] * right[i];
    }
    const PowerSpectrum spectrum = stereoPowerSpectrum(left.data(), right.data(), left.size(), 44100);
    const std::size_t n = 512;
    ASSERT_EQ(spectrum.power.size(), n / 2 + 1);
    double total = spectrum.power[0] + spectrum.power[n / 2];
    for (std::size_t k = 1; k < n / 2; ++k) total += 2 * spectrum.power[k];
    EXPECT_NEAR(total, double(n) * energy, 1e-9 * double(n) * energy);
}

}  // namespace
}  // namespace glimmerfold::editor
