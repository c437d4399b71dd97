#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace glimmerfold::render {

// Wrong arguments: reported with a hint to --help, exit status 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class Mode { file, demo, atlas, listParameters, help, version };

// --param: a parameter named by its index, or by its name when the index is -1.
struct ParameterSetting {
    int index;
    std::string name;
    float value;
};

struct Options {
    Mode mode = Mode::file;
    std::string input;
    std::string output;  // the rendered file, or the atlas folder
    std::optional<int> room;
    std::optional<float> select;
    std::optional<float> reso;
    std::optional<float> depth;
    int precision = 32;
    std::optional<double> highpassHz;   // none: the input goes in untouched
    std::optional<double> tailSeconds;  // none: measured default, trimmed below -96 dBFS
    int blockFrames = 512;
    std::string format;      // empty: OUT's extension, then the input's format
    std::string sampleType;  // empty: the input's sample type where the format holds it
    unsigned seed = 1;       // the C library's own first sequence, as in a fresh host process
    bool dither = true;      // integer output of 16 bits and below
    std::string pluginPath;
    std::vector<ParameterSetting> pluginParameters;
    bool quiet = false;
};

// The arguments after the program name.
Options parseCommandLine(const std::vector<std::string>& arguments);

std::string usageText();
std::string versionText();

}  // namespace glimmerfold::render
