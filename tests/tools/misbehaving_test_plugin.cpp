// A VST 2 plug-in that goes wrong in its tenth block: with parameter 0 below 0.5 it crashes,
// otherwise it says "stalled" on standard output and stalls for good. Either way the host's
// temporary file must still go.
#include "vst/vst2/aeffect.h"

#include <csignal>
#include <unistd.h>

namespace {

int blocks = 0;
float stall = 0.0f;

VstIntPtr VST2_CALLBACK dispatch(AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float) { return 0; }

void VST2_CALLBACK processReplacing(AEffect*, float** inputs, float** outputs, VstInt32 frames) {
    if (++blocks == 10) {
        if (stall < 0.5f) std::raise(SIGSEGV);
        static const char said[] = "stalled\n";
        if (::write(STDOUT_FILENO, said, sizeof said - 1) < 0) std::raise(SIGSEGV);
        for (;;) ::pause();
    }
    for (VstInt32 i = 0; i < frames; ++i) {
        outputs[0][i] = inputs[0][i];
        outputs[1][i] = inputs[1][i];
    }
}

void VST2_CALLBACK setParameter(AEffect*, VstInt32 index, float value) {
    if (index == 0) stall = value;
}
float VST2_CALLBACK getParameter(AEffect*, VstInt32 index) { return index == 0 ? stall : 0.0f; }

AEffect effect{};

}  // namespace

extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback) {
    effect.magic = kEffectMagic;
    effect.dispatcher = dispatch;
    effect.setParameter = setParameter;
    effect.getParameter = getParameter;
    effect.processReplacing = processReplacing;
    effect.numParams = 1;
    effect.numInputs = 2;
    effect.numOutputs = 2;
    effect.flags = effFlagsCanReplacing;
    effect.uniqueID = vstFourCharCode("tmis");
    return &effect;
}
