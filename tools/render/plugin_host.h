#pragma once

#include "stereo_processor.h"

#include <filesystem>
#include <string>
#include <vector>

struct AEffect;

namespace glimmerfold::render {

// A minimal VST 2 host for one plug-in binary: loads it through its exported entry point,
// switches it on at the file's rate and block size, and feeds it through processReplacing
// or processDoubleReplacing. Inputs and outputs other than two are mapped onto stereo.
class PluginHost : public StereoProcessor {
public:
    PluginHost(const std::filesystem::path& path, double sampleRate, int blockFrames, int precision);
    ~PluginHost() override;
    PluginHost(const PluginHost&) = delete;
    PluginHost& operator=(const PluginHost&) = delete;

    int uniqueId() const;
    void setParameter(int index, float value);
    // Starts processing: called once after the parameters are set.
    void switchOn();

    void process(const float* const inputs[2], float* const outputs[2], int frames) override;
    void process(const double* const inputs[2], double* const outputs[2], int frames) override;
    int latencyFrames() const override;

private:
    // The plug-in's own channels, sized to what it reports before every block (a plug-in
    // may change its inputs and outputs while running).
    template <class Sample>
    struct Channels {
        std::vector<std::vector<Sample>> in, out;
        std::vector<Sample*> inPointers, outPointers;
        void fit(int inputs, int outputs, int frames);
    };

    template <class Sample>
    void run(const Sample* const inputs[2], Sample* const outputs[2], int frames, Channels<Sample>& channels);
    std::intptr_t dispatch(int opcode, int index = 0, std::intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f);

    std::filesystem::path path_;
    void* library_ = nullptr;
    AEffect* effect_ = nullptr;
    bool on_ = false;
    int blockFrames_;
    Channels<float> floatChannels_;
    Channels<double> doubleChannels_;
};

}  // namespace glimmerfold::render
