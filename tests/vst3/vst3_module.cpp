/*
 * Wraps the two platform families' library calls in small helpers, so that the constructor,
 * destructor and symbol lookup share one flow. The constructor looks up the factory, entry and
 * exit functions before it calls any of them, so a binary that lacks a required one is refused
 * before its entry function runs. A constructor that throws gets no destructor call, so its
 * failure paths unload the library themselves. The path helper is separate: it works out where a
 * bundle keeps its binary without checking that the file exists, which is left to loading.
 */
#include "vst3_module.h"

#include <stdexcept>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#include <sys/stat.h>
#endif

namespace glimmerfold::vst3host {

namespace {

using GetFactoryProc = IPluginFactory*(PLUGIN_API*)();
using ExitProc = bool (*)();

#if defined(_WIN32)
using EntryProc = bool (*)();
constexpr const char* entryName = "InitDll";
constexpr const char* exitName = "ExitDll";
// A library without these two exports still loads here, which is why the entry and exit pointers
// are tested for null before each call.
constexpr bool entryRequired = false;
#elif defined(__APPLE__)
using EntryProc = bool (*)(void*);  // takes the CFBundleRef, which an effect does not read
constexpr const char* entryName = "bundleEntry";
constexpr const char* exitName = "bundleExit";
constexpr bool entryRequired = true;
#else
using EntryProc = bool (*)(void*);
constexpr const char* entryName = "ModuleEntry";
constexpr const char* exitName = "ModuleExit";
constexpr bool entryRequired = true;
#endif

void* open(const std::string& path) {
#if defined(_WIN32)
    return LoadLibraryA(path.c_str());
#else
    return dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
#endif
}

void close(void* handle) {
#if defined(_WIN32)
    FreeLibrary(static_cast<HMODULE>(handle));
#else
    dlclose(handle);
#endif
}

std::string lastError() {
#if defined(_WIN32)
    return "error " + std::to_string(GetLastError());
#else
    const char* error = dlerror();
    return error ? error : "unknown error";
#endif
}

}  // namespace

Vst3Module::Vst3Module(const std::string& binaryPath) {
    handle = open(binaryPath);
    if (!handle) throw std::runtime_error("cannot load " + binaryPath + ": " + lastError());
    const auto getFactory = reinterpret_cast<GetFactoryProc>(symbol("GetPluginFactory"));
    const auto entry = reinterpret_cast<EntryProc>(symbol(entryName));
    const auto exit = reinterpret_cast<ExitProc>(symbol(exitName));
    const auto fail = [&](const std::string& why) {
        close(handle);
        throw std::runtime_error(binaryPath + ": " + why);
    };
    if (!getFactory) fail("exports no GetPluginFactory");
    if (entryRequired && (!entry || !exit)) fail(std::string("exports no ") + entryName + " or " + exitName);
#if defined(_WIN32)
    if (entry && !entry()) fail("InitDll failed");
#elif defined(__APPLE__)
    if (!entry(nullptr)) fail("bundleEntry failed");
#else
    if (!entry(handle)) fail("ModuleEntry failed");
#endif
    pluginFactory = getFactory();
    if (!pluginFactory) {
        // The entry has already succeeded at this point, so the exit function must balance it
        // before fail unloads the library.
        if (exit) exit();
        fail("GetPluginFactory answered null");
    }
}

Vst3Module::~Vst3Module() {
    // The factory's code lives in the library, so it is released while the library is still loaded
    // and before the exit function runs.
    pluginFactory->release();
    if (const auto exit = reinterpret_cast<ExitProc>(symbol(exitName))) exit();
    close(handle);
}

void* Vst3Module::symbol(const char* name) const {
#if defined(_WIN32)
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
#else
    return dlsym(handle, name);
#endif
}

std::string bundleBinary(const std::string& bundlePath) {
#if defined(_WIN32)
    const DWORD attributes = GetFileAttributesA(bundlePath.c_str());
    const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
#else
    struct stat status {};
    const bool folder = stat(bundlePath.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
#endif
    if (!folder) return bundlePath;
    std::string bundle = bundlePath;
    while (bundle.size() > 1 && (bundle.back() == '/' || bundle.back() == '\\')) bundle.pop_back();
    const std::size_t nameStart = bundle.find_last_of("/\\") + 1;  // 0 when there is no separator
    const std::string name = bundle.substr(nameStart);
    // With no dot, rfind gives npos and the whole name is the stem. On 64-bit x86 Linux,
    // "/plugins/Foo.vst3/" loses its last slash, nameStart is 9, the stem is "Foo", and the result
    // is "/plugins/Foo.vst3/Contents/x86_64-linux/Foo.so".
    const std::string stem = name.substr(0, name.rfind('.'));
#if defined(_WIN32)
    const char* architecture = sizeof(void*) == 8 ? "x86_64-win" : "x86-win";
    return bundle + "/Contents/" + architecture + "/" + stem + ".vst3";
#elif defined(__APPLE__)
    return bundle + "/Contents/MacOS/" + stem;
#else
#if defined(__aarch64__)
    const char* architecture = "aarch64-linux";
#elif defined(__x86_64__)
    const char* architecture = "x86_64-linux";
#else
    const char* architecture = "i386-linux";
#endif
    return bundle + "/Contents/" + architecture + "/" + stem + ".so";
#endif
}

}  // namespace glimmerfold::vst3host
