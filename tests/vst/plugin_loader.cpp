/*
 * Opens a plug-in binary and runs instances of it through its exported entry function, with one
 * set of system calls for Windows and one for other platforms behind the same three helpers.
 * PluginLibrary keeps the open handle and the entry point; PluginInstance calls that entry with a
 * host callback and then reaches the plug-in through the AEffect it gets back. The functions in
 * that record live in the loaded binary, so a library has to outlive its instances.
 */
#include "plugin_loader.h"

#include <stdexcept>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace glimmerfold::host {

namespace {

#if defined(_WIN32)
void* openLibrary(const std::string& path, std::string& error) {
    std::string windowsPath = path;  // LoadLibrary wants backslashes in a path
    for (char& c : windowsPath)
        if (c == '/') c = '\\';
    HMODULE module = LoadLibraryA(windowsPath.c_str());
    if (!module) error = "LoadLibrary failed with error " + std::to_string(GetLastError());
    return reinterpret_cast<void*>(module);
}
void* findSymbol(void* handle, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}
void closeLibrary(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }
#else
void* openLibrary(const std::string& path, std::string& error) {
    // RTLD_NOW resolves the binary's undefined functions here, so a missing one fails the load
    // instead of a later call.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) error = dlerror();
    return handle;
}
void* findSymbol(void* handle, const char* name) { return dlsym(handle, name); }
void closeLibrary(void* handle) { dlclose(handle); }
#endif

}  // namespace

VstIntPtr VST2_CALLBACK quietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? kVstVersion : 0;
}

PluginLibrary::PluginLibrary(const std::string& path) {
    std::string error;
    handle = openLibrary(path, error);
    if (!handle) throw std::runtime_error("cannot load " + path + ": " + error);
    mainEntry = reinterpret_cast<VstPluginMainProc>(findSymbol(handle, "VSTPluginMain"));
    if (!mainEntry) {
        // The destructor does not run for an object whose constructor throws, so the handle is
        // closed here.
        closeLibrary(handle);
        throw std::runtime_error(path + " exports no VSTPluginMain");
    }
}

PluginLibrary::~PluginLibrary() { closeLibrary(handle); }

void* PluginLibrary::symbol(const char* name) const { return findSymbol(handle, name); }

PluginInstance::PluginInstance(const PluginLibrary& library, audioMasterCallback host)
    : aeffect(library.entry()(host)) {
    if (!aeffect) throw std::runtime_error("the plug-in's entry point made no instance");
}

PluginInstance::~PluginInstance() { close(); }

VstIntPtr PluginInstance::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) const {
    return aeffect->dispatcher(aeffect, opcode, index, value, ptr, opt);
}

VstIntPtr PluginInstance::close() {
    if (!aeffect) return 0;
    const VstIntPtr answer = dispatch(effClose);
    // Dropping the pointer makes a second close(), such as the destructor's, return 0 without
    // sending effClose again. dispatch() must not be called after this.
    aeffect = nullptr;
    return answer;
}

}  // namespace glimmerfold::host
