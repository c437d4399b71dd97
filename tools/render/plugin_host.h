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
    int parameterCount() const;
    void setParameter(int index, float value);
    // Starts processing: called once after the parameters are set.
    void switchOn();

    void process(const float* const inputs[2], float* const outputs[2], int frames) override;
    void process(const double* const inputs[2], double* const outputs[2], int frames) override;
    int latencyFrames() const override;

private:
    template <class Sample>
    void run(const Sample* const inputs[2], Sample* const outputs[2], int frames, std::vector<std::vector<Sample>>& in,
             std::vector<std::vector<Sample>>& out);
    std::intptr_t dispatch(int opcode, int index = 0, std::intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f);

    std::filesystem::path path_;
    void* library_ = nullptr;
    AEffect* effect_ = nullptr;
    bool on_ = false;
    int blockFrames_;
    std::vector<std::vector<float>> inFloat_, outFloat_;
    std::vector<std::vector<double>> inDouble_, outDouble_;
    std::vector<float*> inPointersFloat_, outPointersFloat_;
    std::vector<double*> inPointersDouble_, outPointersDouble_;
};

}  // namespace glimmerfold::render
