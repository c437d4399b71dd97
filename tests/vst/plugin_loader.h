#pragma once

// Loads a VST 2 plug-in binary the way a host does: open the library, find the exported
// entry, create instances through it and talk to them only through their AEffect record.
// Shared by the host tests, the fuzzer, the threading tests and the render tool.

#include "vst/vst2/aeffect.h"

#include <string>

namespace glimmerfold::host {

// Answers the version query with 2400 and every other question with 0.
VstIntPtr VST2_CALLBACK quietHost(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                  float opt);

// An opened plug-in binary. Throws std::runtime_error, with the reason, when the file
// cannot be loaded or exports no VSTPluginMain.
class PluginLibrary {
public:
    explicit PluginLibrary(const std::string& path);
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    VstPluginMainProc entry() const { return mainEntry; }
    // Any exported function by name, or null.
    void* symbol(const char* name) const;

private:
    void* handle = nullptr;
    VstPluginMainProc mainEntry = nullptr;
};

// One instance made through the entry point; closed with effClose when destroyed.
// Throws std::runtime_error when the entry point answers null.
class PluginInstance {
public:
    explicit PluginInstance(const PluginLibrary& library, audioMasterCallback host = quietHost);
    ~PluginInstance();
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    AEffect* effect() const { return aeffect; }
    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f) const;
    void setParameter(VstInt32 index, float value) const { aeffect->setParameter(aeffect, index, value); }
    float getParameter(VstInt32 index) const { return aeffect->getParameter(aeffect, index); }
    void processReplacing(float** inputs, float** outputs, VstInt32 frames) const {
        aeffect->processReplacing(aeffect, inputs, outputs, frames);
    }
    void processDoubleReplacing(double** inputs, double** outputs, VstInt32 frames) const {
        aeffect->processDoubleReplacing(aeffect, inputs, outputs, frames);
    }
    // Sends effClose now and returns its answer; the destructor then does nothing.
    VstIntPtr close();

private:
    AEffect* aeffect = nullptr;
};

}  // namespace glimmerfold::host
