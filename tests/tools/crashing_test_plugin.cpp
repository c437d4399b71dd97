// A VST 2 plug-in that crashes in its tenth block: the host's temporary file must still go.
#include "vst/vst2/aeffect.h"

#include <csignal>

namespace {

// Counts calls for as long as the library stays loaded, and is not reset by VSTPluginMain.
int blocks = 0;

VstIntPtr VST2_CALLBACK dispatch(AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float) { return 0; }

void VST2_CALLBACK processReplacing(AEffect*, float** inputs, float** outputs, VstInt32 frames) {
    // The increment comes first, so nine blocks pass through and the tenth raises the signal
    // before writing any output.
    if (++blocks == 10) std::raise(SIGSEGV);
    for (VstInt32 i = 0; i < frames; ++i) {
        outputs[0][i] = inputs[0][i];
        outputs[1][i] = inputs[1][i];
    }
}

void VST2_CALLBACK setParameter(AEffect*, VstInt32, float) {}
float VST2_CALLBACK getParameter(AEffect*, VstInt32) { return 0.0f; }

// Static storage: each call of VSTPluginMain returns this same object, and dispatch frees nothing
// on closing. numParams stays zero.
AEffect effect{};

}  // namespace

extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback) {
    effect.magic = kEffectMagic;
    effect.dispatcher = dispatch;
    effect.setParameter = setParameter;
    effect.getParameter = getParameter;
    effect.processReplacing = processReplacing;
    effect.numInputs = 2;
    effect.numOutputs = 2;
    effect.flags = effFlagsCanReplacing;
    effect.uniqueID = vstFourCharCode("tcra");
    return &effect;
}
