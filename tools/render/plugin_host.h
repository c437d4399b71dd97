#pragma once

#include "stereo_processor.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace glimmerfold::render {

struct PluginParameter {
    int index;
    std::string name;
    std::string valueText;  // the current value as the plug-in writes it, with its unit
};

// One plug-in of any format, hosted for an offline render: loaded, its parameters listed and
// set, then switched on and fed stereo blocks. Each format implements it in its own file
// (vst2_plugin.cpp, ...); openPlugin() picks the format from the path.
class PluginHost : public StereoProcessor {
public:
    // The plug-in's own name where it gives one, else its file's; messages name it.
    virtual std::string name() const = 0;
    // Our own reverb in this format, whose tail the built-in measurements describe.
    virtual bool isGlimmerfold() const = 0;
    // For isGlimmerfold() only: the built-in engine's settings (Select 0..1 as the VST 2
    // plug-in takes it, Reso, Depth), given in the format's own terms so the output is the
    // engine's to the bit.
    virtual void setGlimmerfoldSettings(float select, float reso, float depth) = 0;
    virtual std::vector<PluginParameter> parameters() = 0;
    // value 0..1 across the parameter's range; an index it does not have is a UsageError.
    virtual void setParameter(int index, double value) = 0;
    // Starts processing at this rate with blocks of at most blockFrames, in 32-bit floats or
    // 64-bit doubles (precision 32 or 64). Called once, after the parameters are set; a
    // plug-in that cannot process that precision throws with a message saying so.
    virtual void switchOn(double sampleRate, int blockFrames, int precision) = 0;
};

// Loads the plug-in at path, or, for a bare name that is no file here, the first one of that
// name in the folders of its format (the user's setting, e.g. VST_PATH, then the standard ones,
// with their vendor sub-folders); formats are tried VST 2, CLAP, VST 3, LV2, and a note on
// standard error names the one taken when several have the name.
std::unique_ptr<PluginHost> openPlugin(const std::string& pathOrName);

// Where a bare name is looked for, in order: for messages and --help.
std::vector<std::filesystem::path> pluginSearchFolders();

// The index of the parameter of that name (letter case aside), or -1.
int parameterIndex(PluginHost& plugin, const std::string& name);

}  // namespace glimmerfold::render
