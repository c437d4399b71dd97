// A VST 2 plug-in that talks, as some do: on loading, on every call of its dispatcher and on
// every block it prints to standard output and standard error, through the C library's
// buffers and straight to the descriptors. It passes the audio through unchanged and has
// one parameter, "Level". For the host's --quiet and for "-" as OUT, which its talk must
// not reach.
#include "stereo_test_effect.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

void talk(const char* what) {
    std::printf("chatty plug-in (stdout, buffered): %s\n", what);
    std::fprintf(stderr, "chatty plug-in (stderr, buffered): %s\n", what);
    char line[128];
    const int length = std::snprintf(line, sizeof line, "chatty plug-in (write): %s\n", what);
    if (::write(STDOUT_FILENO, line, static_cast<std::size_t>(length)) < 0 ||
        ::write(STDERR_FILENO, line, static_cast<std::size_t>(length)) < 0)
        return;
}

VstIntPtr VST2_CALLBACK dispatch(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void* ptr, float) {
    talk("dispatcher");
    char* text = static_cast<char*>(ptr);
    switch (opcode) {
    case effGetParamName: std::strcpy(text, "Level"); return 0;
    case effGetParamDisplay:
        std::snprintf(text, kVstMaxParamStrLen, "%.2f", static_cast<double>(stereo_test_effect::parameter));
        return 0;
    default: return 0;
    }
}

void VST2_CALLBACK processReplacing(AEffect*, float** inputs, float** outputs, VstInt32 frames) {
    talk("block");
    stereo_test_effect::passThrough(inputs, outputs, frames);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback) {
    talk("loaded");
    return stereo_test_effect::effect(dispatch, processReplacing, "tcht");
}
