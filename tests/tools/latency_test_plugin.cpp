// A small VST 2 plug-in unlike Glimmerfold, to show that the host loop copes with others:
// "Latency Test", one input and one output, 64 frames of latency, two parameters ("Gain"
// and "Decay"), 32-bit processing only. Once the host has set the sample rate and block
// size and switched it on it outputs y = gain * (input 64 frames ago) + decay * (previous y);
// before that 0.25.
#include "vst/vst2/aeffect.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Sets both the length of the delay line and the delay reported to the host, so the two cannot
// drift apart.
constexpr int latency = 64;

// One object per loaded instance. The AEffect handed to the host is a member, so it lives exactly
// as long as the rest, and its object pointer leads back here.
struct LatencyPlugin {
    AEffect effect{};
    float gain = 1.0f;
    float decay = 0.0f;
    float previous = 0.0f;
    bool rateSet = false, blockSet = false, on = false;
    std::array<float, latency> line{};
    int position = 0;
};

// Valid only once VSTPluginMain has stored the object pointer.
LatencyPlugin& of(AEffect* effect) { return *static_cast<LatencyPlugin*>(effect->object); }

VstIntPtr VST2_CALLBACK dispatch(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    LatencyPlugin& plugin = of(effect);
    char* text = static_cast<char*>(ptr);
    switch (opcode) {
    case effGetEffectName:
        std::strcpy(text, "Latency Test");
        return 1;
    case effGetParamName:
        std::strcpy(text, index == 0 ? "Gain" : "Decay");
        return 0;
    case effGetParamDisplay:
        std::snprintf(text, kVstMaxParamStrLen, "%.3f", static_cast<double>(index == 0 ? plugin.gain : plugin.decay));
        return 0;
    case effGetParamLabel:
        std::strcpy(text, index == 0 ? "x" : "");
        return 0;
    case effSetSampleRate:
        // Only whether the rate is positive is kept, not the rate itself; a later value of zero or
        // less makes the plug-in unready again.
        plugin.rateSet = opt > 0.0f;
        return 0;
    case effSetBlockSize:
        plugin.blockSet = value > 0;
        return 0;
    case effMainsChanged:
        plugin.on = value != 0;
        return 0;
    case effClose:
        // This also frees the AEffect the host holds, so the host must not use its pointer after
        // effClose.
        delete &plugin;
        return 1;
    default:
        return 0;
    }
}

void VST2_CALLBACK processReplacing(AEffect* effect, float** inputs, float** outputs, VstInt32 frames) {
    LatencyPlugin& plugin = of(effect);
    // Read once per call, so the whole block is either processed sound or the constant 0.25.
    const bool ready = plugin.rateSet && plugin.blockSet && plugin.on;
    for (VstInt32 i = 0; i < frames; ++i) {
        // The slot is read before it is overwritten, which makes the delay exactly 64 frames: the
        // input of frame 0 goes into slot 0 and comes out at frame 64. The first 64 frames read
        // zeros.
        const float delayed = plugin.line[static_cast<std::size_t>(plugin.position)];
        plugin.line[static_cast<std::size_t>(plugin.position)] = inputs[0][i];
        plugin.position = (plugin.position + 1) % latency;
        // Runs even while the plug-in is not ready, so the recursion and the delay line carry on
        // from earlier input. With gain 0.5 and decay 0.5, a single 1.0 gives 0.5, 0.25, 0.125.
        plugin.previous = delayed * plugin.gain + plugin.decay * plugin.previous;
        outputs[0][i] = ready ? plugin.previous : 0.25f;
    }
}

void VST2_CALLBACK setParameter(AEffect* effect, VstInt32 index, float value) {
    // Values are stored unclamped, and other indexes change nothing.
    if (index == 0) of(effect).gain = value;
    if (index == 1) of(effect).decay = value;
}

float VST2_CALLBACK getParameter(AEffect* effect, VstInt32 index) {
    return index == 0 ? of(effect).gain : index == 1 ? of(effect).decay : 0.0f;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback host) {
    // A host that answers 0 for its version is refused before anything is allocated.
    if (host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
    // The nothrow form turns failed allocation into a null return, so no exception crosses the C
    // entry point.
    auto* plugin = new (std::nothrow) LatencyPlugin;
    if (plugin == nullptr) return nullptr;
    AEffect& effect = plugin->effect;
    effect.magic = kEffectMagic;
    effect.dispatcher = dispatch;
    effect.setParameter = setParameter;
    effect.getParameter = getParameter;
    effect.processReplacing = processReplacing;
    effect.numParams = 2;
    effect.numInputs = 1;
    effect.numOutputs = 1;
    effect.flags = effFlagsCanReplacing;
    effect.initialDelay = latency;
    effect.uniqueID = vstFourCharCode("tlat");
    // Needed before the host's first call, since each callback that uses plug-in state reaches it
    // through this pointer.
    effect.object = plugin;
    return &effect;
}
