// The module's exports: GetPluginFactory everywhere, and the entry and exit functions each
// platform's hosts call around it. The effect needs no set-up at load or unload.

#include "vst3/factory.h"

#if defined(_WIN32)
#define VST3_EXPORT __declspec(dllexport)  // linked with --kill-at: undecorated names on x86
#else
#define VST3_EXPORT __attribute__((visibility("default")))
#endif

using glimmerfold::vst3::IPluginFactory;

extern "C" {

VST3_EXPORT IPluginFactory* PLUGIN_API GetPluginFactory() {
    IPluginFactory* factory = &glimmerfold::vst3::pluginFactory();
    factory->addRef();  // the caller's reference, which it releases
    return factory;
}

#if defined(_WIN32)
VST3_EXPORT bool InitDll() { return true; }
VST3_EXPORT bool ExitDll() { return true; }
#elif defined(__APPLE__)
VST3_EXPORT bool bundleEntry(void* /*bundle*/) { return true; }
VST3_EXPORT bool bundleExit() { return true; }
#else
VST3_EXPORT bool ModuleEntry(void* /*sharedLibraryHandle*/) { return true; }
VST3_EXPORT bool ModuleExit() { return true; }
#endif

}  // extern "C"
