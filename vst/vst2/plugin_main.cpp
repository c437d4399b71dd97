// The exported entry of the plug-in binary: the host calls VSTPluginMain (or main, the
// same function under its older name) once per instance it wants.

#include "audio_effect.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

// The module handle of this DLL, for code that needs its own resources or path.
void* vstModuleHandle = nullptr;

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD /*reason*/, LPVOID /*reserved*/) {
    vstModuleHandle = module;
    return TRUE;
}

#define VST2_EXPORT  // the exports are listed in the module-definition file
#else
#define VST2_EXPORT __attribute__((visibility("default")))
#endif

extern "C" VST2_EXPORT AEffect* VST2_CALLBACK VSTPluginMain(audioMasterCallback audioMaster) {
    // A host that cannot say which interface version it speaks gets nothing.
    if (!audioMaster || audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
    AudioEffect* instance = createEffectInstance(audioMaster);
    return instance ? instance->getAeffect() : nullptr;
}

#if !defined(_WIN32)
// The older name of the entry, at the same address.
extern "C" VST2_EXPORT AEffect* vstPluginMainOldName(audioMasterCallback audioMaster) __asm__("main")
    __attribute__((alias("VSTPluginMain")));
#endif
