#pragma once

namespace glimmerfold::render {

// A stereo effect the render loop drives block by block: the built-in engine or a plug-in.
// Outputs never alias inputs. Frames per call never exceed the block size it was made for.
class StereoProcessor {
public:
    virtual ~StereoProcessor() = default;
    virtual void process(const float* const inputs[2], float* const outputs[2], int frames) = 0;
    virtual void process(const double* const inputs[2], double* const outputs[2], int frames) = 0;
    // Frames by which the output lags the input; the render loop takes them back out.
    virtual int latencyFrames() const { return 0; }
};

}  // namespace glimmerfold::render
