/*
 * Loads a plug-in binary for the life of one object and resolves its clap_entry symbol, through
 * LoadLibraryA or dlopen by platform; the destructor unloads it, so a reference from entry() must
 * not outlive the object.
 */
#include "clap_library.h"

#include <stdexcept>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace glimmerfold::clap_host {

ClapLibrary::ClapLibrary(const std::string& path) : libraryPath(path) {
#if defined(_WIN32)
    std::string windowsPath = path;  // LoadLibrary wants backslashes in a path
    for (char& c : windowsPath)
        if (c == '/') c = '\\';
    HMODULE module = LoadLibraryA(windowsPath.c_str());
    if (!module) throw std::runtime_error("cannot load " + path + ": error " + std::to_string(GetLastError()));
    handle = module;
    clapEntry = reinterpret_cast<const clap_plugin_entry_t*>(GetProcAddress(module, "clap_entry"));
    // A constructor that throws never runs its destructor, so the library is released here, before
    // the throw below.
    if (!clapEntry) FreeLibrary(module);
#else
    // RTLD_NOW makes an unresolved symbol fail here rather than at its first call.
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) throw std::runtime_error("cannot load " + path + ": " + dlerror());
    clapEntry = static_cast<const clap_plugin_entry_t*>(dlsym(handle, "clap_entry"));
    if (!clapEntry) dlclose(handle);
#endif
    if (!clapEntry) throw std::runtime_error(path + " exports no clap_entry");
}

ClapLibrary::~ClapLibrary() {
#if defined(_WIN32)
    FreeLibrary(static_cast<HMODULE>(handle));
#else
    dlclose(handle);
#endif
}

}  // namespace glimmerfold::clap_host
