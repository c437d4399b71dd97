/*
 * Answers the host's identity, category and capability opcodes through virtual methods that a
 * derived effect overrides, and hands the remaining opcodes to the base dispatcher.
 */
#include "audio_effect_x.h"

VstIntPtr AudioEffectX::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    char* const text = static_cast<char*>(ptr);
    switch (opcode) {
    case effCanBeAutomated:
        return canParameterBeAutomated(index) ? 1 : 0;
    case effGetPlugCategory:
        return getPlugCategory();
    case effGetEffectName:
        // A null text pointer answers 0 before the override runs, which is what lets an override
        // write to it unchecked.
        return text && getEffectName(text) ? 1 : 0;
    case effGetVendorString:
        return text && getVendorString(text) ? 1 : 0;
    case effGetProductString:
        return text && getProductString(text) ? 1 : 0;
    case effGetVendorVersion:
        return getVendorVersion();
    case effCanDo:
        return canDo(text);  // widened with its sign: -1 stays -1
    case effGetTailSize:
        return getGetTailSize();
    case effGetVstVersion:
        return getVstVersion();
    default:
        return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}

void AudioEffectX::resume() {
    // A local array, because canDo takes a non-const char*. An answer of 0 or -1 asks for no MIDI
    // unless the synth flag is set.
    char midiEvents[] = "receiveVstMidiEvent";
    if (canDo(midiEvents) == 1 || (effect.flags & effFlagsIsSynth) != 0) wantEvents();
}

VstPlugCategory AudioEffectX::getPlugCategory() {
    return (effect.flags & effFlagsIsSynth) != 0 ? kPlugCategSynth : kPlugCategUnknown;
}

void AudioEffectX::wantEvents() {
    if (host) host(&effect, audioMasterWantMidi, 0, 1, nullptr, 0.0f);
}
