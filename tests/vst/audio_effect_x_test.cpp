// The base classes' own answers, seen through a bare effect that overrides almost nothing.

#include "vst/vst2/audio_effect_x.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

std::vector<VstInt32> hostOpcodes;

// Logs the opcode and answers 0 to everything, so the tests see what was asked and in which order.
VstIntPtr VST2_CALLBACK recordingHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    hostOpcodes.push_back(opcode);
    return 0;
}

class BareEffect : public AudioEffectX {
public:
    // One program and two parameters, which the defaults test reads back from the record.
    BareEffect(bool midi, bool synth) : AudioEffectX(recordingHost, 1, 2), takesMidi(midi) { isSynth(synth); }
    void processReplacing(float**, float**, VstInt32) override {}
    // Claims a single capability, and only when built with midi; a null text gets 0 like an
    // unknown one.
    VstInt32 canDo(char* text) override {
        return takesMidi && text && std::strcmp(text, "receiveVstMidiEvent") == 0 ? 1 : 0;
    }

private:
    bool takesMidi;
};

TEST(AudioEffectX, SwitchingOnAsksForMidiOnlyWhereItIsTaken) {
    struct Case {
        bool midi, synth, asks;
    };
    // The last case claims no MIDI through canDo, yet is expected to ask because it is a synth.
    for (const Case& c : {Case{false, false, false}, Case{true, false, true}, Case{false, true, true}}) {
        // Cleared before the effect is built, so a request made during construction would fail the
        // comparison too.
        hostOpcodes.clear();
        auto* effect = new BareEffect(c.midi, c.synth);
        effect->dispatcher(effMainsChanged, 0, 1, nullptr, 0.0f);
        EXPECT_EQ(hostOpcodes, c.asks ? std::vector<VstInt32>{audioMasterWantMidi} : std::vector<VstInt32>{})
            << "midi " << c.midi << ", synth " << c.synth;
        // The test never deletes the effect itself; effClose is the last call made on it.
        EXPECT_EQ(effect->dispatcher(effClose, 0, 0, nullptr, 0.0f), 1);
    }
}

TEST(AudioEffectX, DefaultsOfAnEffectThatOverridesNothing) {
    struct Case {
        VstInt32 opcode, index;
        VstIntPtr value, answer;
    };
    auto* effect = new BareEffect(false, false);
    char text[] = "plugAsSend";
    // Every opcode gets the same text pointer, so effGetEffectName answers 0 even with a buffer at
    // hand. Index 5 lies beyond the two parameters and still counts as automatable.
    for (const Case& c : {Case{effGetPlugCategory, 0, 0, kPlugCategUnknown}, Case{effGetVendorVersion, 0, 0, 0},
                          Case{effCanBeAutomated, 5, 0, 1}, Case{effGetTailSize, 0, 0, 0},
                          Case{effGetVstVersion, 0, 0, 2400}, Case{effGetProgram, 0, 0, 0},
                          Case{effGetEffectName, 0, 0, 0}}) {
        EXPECT_EQ(effect->dispatcher(c.opcode, c.index, c.value, text, 0.0f), c.answer) << "opcode " << c.opcode;
    }
    EXPECT_EQ(effect->dispatcher(effSetProgram, 0, 0, nullptr, 0.0f), 0);  // the one program there is
    EXPECT_EQ(effect->dispatcher(effSetProgram, 0, 1, nullptr, 0.0f), 0);  // beyond it: ignored
    EXPECT_EQ(effect->getProgram(), 0);
    // What the base holds before the host has set anything.
    EXPECT_EQ(effect->getSampleRate(), 44100.0f);
    EXPECT_EQ(effect->getBlockSize(), 1024);
    // The rate travels in the float argument, the block size in the value argument.
    effect->dispatcher(effSetSampleRate, 0, 0, nullptr, 96000.0f);
    effect->dispatcher(effSetBlockSize, 0, 64, nullptr, 0.0f);
    EXPECT_EQ(effect->getSampleRate(), 96000.0f);
    EXPECT_EQ(effect->getBlockSize(), 64);
    EXPECT_EQ(effect->getAeffect()->numPrograms, 1);
    EXPECT_EQ(effect->getAeffect()->numParams, 2);
    EXPECT_EQ(effect->getAeffect()->object, effect);
    effect->dispatcher(effClose, 0, 0, nullptr, 0.0f);
}

TEST(AudioEffectX, ASynthSaysSo) {
    auto* effect = new BareEffect(false, true);
    EXPECT_EQ(effect->dispatcher(effGetPlugCategory, 0, 0, nullptr, 0.0f), kPlugCategSynth);
    // Compared for equality, so being a synth must be the only flag set.
    EXPECT_EQ(effect->getAeffect()->flags, effFlagsIsSynth);
    effect->dispatcher(effClose, 0, 0, nullptr, 0.0f);
}

}  // namespace
