#pragma once

// What the small stereo test plug-ins share: one parameter (index 0) kept in a float, audio
// passed through unchanged, and the effect record that VSTPluginMain hands out.
#include "vst/vst2/aeffect.h"

namespace stereo_test_effect {

inline float parameter = 0.0f;

inline void VST2_CALLBACK setParameter(AEffect*, VstInt32 index, float value) {
    if (index == 0) parameter = value;
}
inline float VST2_CALLBACK getParameter(AEffect*, VstInt32 index) { return index == 0 ? parameter : 0.0f; }

inline void passThrough(float** inputs, float** outputs, VstInt32 frames) {
    for (VstInt32 i = 0; i < frames; ++i) {
        outputs[0][i] = inputs[0][i];
        outputs[1][i] = inputs[1][i];
    }
}

inline AEffect* effect(AEffectDispatcherProc dispatch, AEffectProcessProc process, const char (&id)[5]) {
    static AEffect record{};
    record.magic = kEffectMagic;
    record.dispatcher = dispatch;
    record.setParameter = setParameter;
    record.getParameter = getParameter;
    record.processReplacing = process;
    record.numParams = 1;
    record.numInputs = 2;
    record.numOutputs = 2;
    record.flags = effFlagsCanReplacing;
    record.uniqueID = vstFourCharCode(id);
    return &record;
}

}  // namespace stereo_test_effect
