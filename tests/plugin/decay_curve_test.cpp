#include "plugin/decay_curve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace glimmerfold::plugin {
namespace {

TEST(DecayCurve, AnExponentialDecayFallsSixtyDecibelsInItsT60) {
    // Amplitude 10^(-3 n / N) in both channels: the energy from frame n on is 10^(-6 n / N)
    // of the total (a geometric series; exact for an endless one, near enough for 50 N
    // frames), so the curve is -60 n / N dB and reaches -60 dB at frame N.
    const std::size_t decayFrames = 441;
    std::vector<double> left(50 * decayFrames), right(50 * decayFrames);
    for (std::size_t n = 0; n < left.size(); ++n) left[n] = right[n] = std::pow(10.0, -3.0 * double(n) / decayFrames);
    const std::vector<double> curve = energyDecayCurve(left.data(), right.data(), left.size());
    for (const std::size_t n : {std::size_t{0}, std::size_t{100}, decayFrames, 3 * decayFrames})
        EXPECT_NEAR(curve[n], -60.0 * double(n) / decayFrames, 1e-6) << n;
    // The rounding of the amplitudes may leave frame 441 a hair above -60 dB.
    EXPECT_NEAR(t60Seconds(curve, 44100), 0.01, 1.5 / 44100);
}

TEST(DecayCurve, SilenceHasNoCurveAndNoDecayTime) {
    const std::vector<double> zeros(100, 0.0);
    const std::vector<double> curve = energyDecayCurve(zeros.data(), zeros.data(), zeros.size());
    EXPECT_TRUE(std::isinf(curve[0]) && curve[0] < 0);
    EXPECT_LT(t60Seconds(energyDecayCurve(zeros.data(), zeros.data(), 0), 44100), 0.0);
    const std::vector<double> flat(100, 0.5);
    EXPECT_LT(t60Seconds(energyDecayCurve(flat.data(), flat.data(), 1), 44100), 0.0);
}

TEST(DecayCurve, TheAudiblePartEndsAtTheLastFrameAtOrAboveMinus96Decibels) {
    const double quiet = std::pow(10.0, -96.0 / 20) * 0.999, loud = std::pow(10.0, -96.0 / 20) * 1.001;
    const struct {
        std::vector<double> left, right;
        std::size_t expected;
    } cases[] = {
        {{0.5, quiet, quiet}, {0, 0, 0}, 1},
        {{0.5, 0, quiet}, {0, loud, -quiet}, 2},
        {{0.5, 0, -loud}, {0, 0, 0}, 3},
        {{quiet, quiet}, {quiet, 0}, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(audibleFrames(c.left.data(), c.right.data(), c.left.size()), c.expected);
}

}  // namespace
}  // namespace glimmerfold::plugin
