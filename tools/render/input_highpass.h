#pragma once

namespace glimmerfold::render {

// --highpass: a second-order Butterworth high-pass (the bilinear-transform biquad) on both
// input channels, computed in double whatever the render's precision. Removes a DC offset
// and infrasound before the reverb, whose wet path inverts and amplifies them.
class InputHighPass {
public:
    InputHighPass(double cutoffHz, double sampleRate);
    void process(float* left, float* right, int frames);
    void process(double* left, double* right, int frames);

private:
    struct Memory {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    };
    template <class Sample>
    void filter(Sample* samples, int frames, Memory& memory) const;

    double b0_, b1_, b2_, a1_, a2_;
    Memory left_, right_;
};

}  // namespace glimmerfold::render
