#pragma once

// Loads a VST 3 binary the way a host does: open the library, find GetPluginFactory and
// the platform's entry and exit functions, call the entry, take the factory; on close
// release the factory, call the exit and unload. Shared by the host test and the tools.

#include "vst3/abi/base.h"

#include <string>

namespace glimmerfold::vst3host {

using namespace glimmerfold::vst3;

class Vst3Module {
public:
    // Throws std::runtime_error, with the reason, when the file cannot be loaded, lacks one
    // of the required exports, or its entry function or GetPluginFactory fails.
    explicit Vst3Module(const std::string& binaryPath);
    ~Vst3Module();
    Vst3Module(const Vst3Module&) = delete;
    Vst3Module& operator=(const Vst3Module&) = delete;

    IPluginFactory* factory() const { return pluginFactory; }
    // Any exported function by name, or null.
    void* symbol(const char* name) const;

private:
    void* handle = nullptr;
    IPluginFactory* pluginFactory = nullptr;
};

// The binary inside a bundle for this platform (Contents/x86_64-linux/NAME.so and so on); a
// path that is no folder is taken as the binary itself.
std::string bundleBinary(const std::string& bundlePath);

}  // namespace glimmerfold::vst3host
