/*
 * Filters both channels in place with one set of coefficients and a separate memory per channel,
 * which carries over between calls, so a signal may be split into blocks of any size.
 */
#include "input_highpass.h"

#include <cmath>
#include <numbers>

namespace glimmerfold::render {

InputHighPass::InputHighPass(double cutoffHz, double sampleRate) {
    const double w = 2.0 * std::numbers::pi * cutoffHz / sampleRate;
    const double alpha = std::sin(w) / (2.0 * std::numbers::sqrt2 / 2.0);  // Q = 1/sqrt(2)
    const double cosine = std::cos(w);
    const double a0 = 1.0 + alpha;
    // b0 + b1 + b2 is zero, so a constant input settles to zero output.
    b0_ = (1.0 + cosine) / 2.0 / a0;
    b1_ = -(1.0 + cosine) / a0;
    b2_ = b0_;
    a1_ = -2.0 * cosine / a0;
    a2_ = (1.0 - alpha) / a0;
}

template <class Sample>
void InputHighPass::filter(Sample* samples, int frames, Memory& m) const {
    for (int i = 0; i < frames; ++i) {
        const double x = samples[i];
        const double y = b0_ * x + b1_ * m.x1 + b2_ * m.x2 - a1_ * m.y1 - a2_ * m.y2;
        // The older values must move first, or x2 and y2 would receive the new sample. y is
        // remembered in double, before any rounding to float.
        m.x2 = m.x1;
        m.x1 = x;
        m.y2 = m.y1;
        m.y1 = y;
        samples[i] = static_cast<Sample>(y);
    }
}

void InputHighPass::process(float* left, float* right, int frames) {
    filter(left, frames, left_);
    filter(right, frames, right_);
}

void InputHighPass::process(double* left, double* right, int frames) {
    filter(left, frames, left_);
    filter(right, frames, right_);
}

}  // namespace glimmerfold::render
