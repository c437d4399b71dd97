// A VST 2 plug-in that goes wrong in its tenth block: with parameter 0 below 0.5 it crashes,
// otherwise it says "stalled" on standard output and stalls for good. Either way the host's
// temporary file must still go.
#include "stereo_test_effect.h"

#include <csignal>
#include <unistd.h>

namespace {

int blocks = 0;

VstIntPtr VST2_CALLBACK dispatch(AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float) { return 0; }

void VST2_CALLBACK processReplacing(AEffect*, float** inputs, float** outputs, VstInt32 frames) {
    if (++blocks == 10) {
        if (stereo_test_effect::parameter < 0.5f) std::raise(SIGSEGV);
        static const char said[] = "stalled\n";
        if (::write(STDOUT_FILENO, said, sizeof said - 1) < 0) std::raise(SIGSEGV);
        for (;;) ::pause();
    }
    stereo_test_effect::passThrough(inputs, outputs, frames);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback) {
    return stereo_test_effect::effect(dispatch, processReplacing, "tmis");
}
