// What a host sees of a fresh instance: the entry point, the AEffect record, identity,
// capabilities, the base's own answers, and what the plug-in asks of the host.

#include "host_test_support.h"

#include "engine/engine_state.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace glimmerfold::host {
namespace {

// One question to the host. effect is null when it was asked before the instance had a record to
// pass.
struct HostCall {
    AEffect* effect;
    VstInt32 opcode;
};

// A host that records every question and answers the version query as told.
std::vector<HostCall> hostCalls;
// Shared by the whole test program, like hostCalls; the fixture below puts both back before each
// of its tests.
VstIntPtr versionAnswer = kVstVersion;

VstIntPtr VST2_CALLBACK recordingHost(AEffect* effect, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    hostCalls.push_back({effect, opcode});
    return opcode == audioMasterVersion ? versionAnswer : 0;
}

class RecordingHost : public ::testing::Test {
protected:
    void SetUp() override {
        hostCalls.clear();
        versionAnswer = kVstVersion;
    }
};

TEST(EntryPoint, MainIsTheSameFunctionAsVSTPluginMain) {
    const PluginLibrary& library = pluginUnderTest();
    // Checked first, as two missing symbols would both be null and compare equal.
    ASSERT_NE(library.symbol("main"), nullptr);
    EXPECT_EQ(library.symbol("main"), library.symbol("VSTPluginMain"));
}

TEST_F(RecordingHost, AHostWithoutAVersionGetsNoInstance) {
    // The entry point must ask once, take 0 for no usable host and give back null without asking
    // anything else.
    versionAnswer = 0;
    EXPECT_EQ(pluginUnderTest().entry()(recordingHost), nullptr);
    // An ASSERT, because the next lines index the first call.
    ASSERT_EQ(hostCalls.size(), 1u);
    EXPECT_EQ(hostCalls[0].effect, nullptr);
    EXPECT_EQ(hostCalls[0].opcode, audioMasterVersion);
}

TEST_F(RecordingHost, CreationAsksOnlyForTheVersionAndSwitchingOnAsksNothing) {
    PluginInstance plugin(pluginUnderTest(), recordingHost);
    ASSERT_EQ(hostCalls.size(), 1u);
    EXPECT_EQ(hostCalls[0].effect, nullptr);
    EXPECT_EQ(hostCalls[0].opcode, audioMasterVersion);
    plugin.dispatch(effOpen);
    plugin.dispatch(effMainsChanged, 0, 1);
    plugin.dispatch(effMainsChanged, 0, 0);
    plugin.dispatch(effMainsChanged, 0, 1);
    // Still the one version query from creation, after opening and after switching on, off and on
    // again.
    EXPECT_EQ(hostCalls.size(), 1u) << "no MIDI request, nothing else";
}

TEST(EffectRecord, HoldsTheIdentityOfAFreshInstance) {
    PluginInstance plugin(pluginUnderTest());
    const AEffect& e = *plugin.effect();
    EXPECT_EQ(e.magic, 0x56737450);  // 'VstP'
    EXPECT_EQ(e.numPrograms, 0);
    EXPECT_EQ(e.numParams, 3);
    EXPECT_EQ(e.numInputs, 2);
    EXPECT_EQ(e.numOutputs, 2);
    // 0x1000 + 0x20 + 0x10: in VST 2 these stand for double-precision replacing, program chunks
    // and replacing.
    EXPECT_EQ(e.flags, 0x1030);
    EXPECT_EQ(e.initialDelay, 0);
    EXPECT_EQ(e.uniqueID, 0x676C6D66);  // 'glmf'
    EXPECT_EQ(e.version, 1);
    EXPECT_NE(e.object, nullptr);
    EXPECT_NE(e.dispatcher, nullptr);
    EXPECT_NE(e.process, nullptr);
    EXPECT_NE(e.setParameter, nullptr);
    EXPECT_NE(e.getParameter, nullptr);
    EXPECT_NE(e.processReplacing, nullptr);
    EXPECT_NE(e.processDoubleReplacing, nullptr);
}

// The record read at the published byte offsets, without our struct's field names.
TEST(EffectRecord, FieldsLieAtThePublishedOffsets) {
    PluginInstance plugin(pluginUnderTest());
    const auto* bytes = reinterpret_cast<const unsigned char*>(plugin.effect());
    // Pointers in the record are 4 or 8 bytes wide, which moves every field after the first; each
    // offset is therefore given for both.
    const bool wide = sizeof(void*) == 8;
    // memcpy reads the bytes at any offset without needing an object of that type there.
    const auto int32At = [&](std::size_t offset) {
        std::int32_t v;
        std::memcpy(&v, bytes + offset, sizeof v);
        return v;
    };
    const auto pointerAt = [&](std::size_t offset) {
        void* p;
        std::memcpy(&p, bytes + offset, sizeof p);
        return p;
    };
    struct Field {
        std::size_t offset64, offset32;
        std::int32_t expected;
    };
    // On 64 bits the 4-byte magic is padded to 8 and four pointers follow, so numPrograms lies at
    // 8 + 4 x 8 = 40; on 32 bits there is no padding and it lies at 4 + 4 x 4 = 20.
    for (const Field& f : {Field{0, 0, 0x56737450}, Field{40, 20, 0}, Field{44, 24, 3}, Field{48, 28, 2},
                           Field{52, 32, 2}, Field{56, 36, 0x1030}, Field{80, 48, 0}, Field{112, 72, 0x676C6D66},
                           Field{116, 76, 1}}) {
        EXPECT_EQ(int32At(wide ? f.offset64 : f.offset32), f.expected) << "at offset " << f.offset64 << "/" << f.offset32;
    }
    EXPECT_EQ(pointerAt(wide ? 8 : 4), reinterpret_cast<void*>(plugin.effect()->dispatcher));
    EXPECT_EQ(pointerAt(wide ? 96 : 64), plugin.effect()->object);
    // The two processing pointers are neighbours: 120 + 8 = 128, or 80 + 4 = 84.
    EXPECT_EQ(pointerAt(wide ? 120 : 80), reinterpret_cast<void*>(plugin.effect()->processReplacing));
    EXPECT_EQ(pointerAt(wide ? 128 : 84), reinterpret_cast<void*>(plugin.effect()->processDoubleReplacing));
}

TEST(Dispatcher, AnswersEachOpcodeAsAHostExpects) {
    struct Case {
        const char* what;
        VstInt32 opcode, index;
        VstIntPtr value;
        float opt;
        VstIntPtr answer;
    };
    // The rows are sent in this order to a single instance, so their order is part of the test:
    // rate, block size and switching off come before open on purpose.
    const Case cases[] = {
        {"identify, sent by old hosts before open", effIdentify, 0, 0, 0.0f, 0x4E764566},  // 'NvEf'
        {"sample rate before open", effSetSampleRate, 0, 0, 48000.0f, 0},
        {"block size before open", effSetBlockSize, 0, 512, 0.0f, 0},
        {"switched off before ever on", effMainsChanged, 0, 0, 0.0f, 0},
        {"open", effOpen, 0, 0, 0.0f, 0},
        {"vendor version", effGetVendorVersion, 0, 0, 0.0f, 1000},
        {"category: effect", effGetPlugCategory, 0, 0, 0.0f, 1},
        {"interface version", effGetVstVersion, 0, 0, 0.0f, 2400},
        {"tail size", effGetTailSize, 0, 0, 0.0f, 0},
        {"current program", effGetProgram, 0, 0, 0.0f, 0},
        {"program 3 of none", effSetProgram, 0, 3, 0.0f, 0},
        {"Select automatable", effCanBeAutomated, 0, 0, 0.0f, 1},
        {"Reso automatable", effCanBeAutomated, 1, 0, 0.0f, 1},
        {"Depth automatable", effCanBeAutomated, 2, 0, 0.0f, 1},
        {"switched on", effMainsChanged, 0, 1, 0.0f, 0},
        {"no editor: rectangle", effEditGetRect, 0, 0, 0.0f, 0},
        {"no editor: open", effEditOpen, 0, 0, 0.0f, 0},
        {"no editor: idle", effEditIdle, 0, 0, 0.0f, 0},
        {"parameter properties", effGetParameterProperties, 0, 0, 0.0f, 0},
        {"process precision", effSetProcessPrecision, 0, 1, 0.0f, 0},
        {"start process", effStartProcess, 0, 0, 0.0f, 0},
        {"an opcode from the future", 100303, 0, 0, 0.0f, 0},
        {"another one", 100304, 7, -1, 1.0f, 0},
        {"a negative opcode", -5, 0, 0, 0.0f, 0},
        {"switched off", effMainsChanged, 0, 0, 0.0f, 0},
    };
    PluginInstance plugin(pluginUnderTest());
    // The pointer is null throughout, so none of these opcodes may need one to give its answer.
    for (const Case& c : cases) {
        EXPECT_EQ(plugin.dispatch(c.opcode, c.index, c.value, nullptr, c.opt), c.answer) << c.what;
    }
    // None of it touched the settings.
    EXPECT_EQ(plugin.getParameter(0), 0.0f);
    // The defaults of Reso and Depth. A program change or an unknown opcode that reset or
    // overwrote a parameter would show here.
    EXPECT_EQ(plugin.getParameter(1), 0.5f);
    EXPECT_EQ(plugin.getParameter(2), 0.5f);
    EXPECT_EQ(plugin.close(), 1) << "effClose";
}

TEST(Dispatcher, TextOpcodesWithoutABufferAnswerZero) {
    PluginInstance plugin(pluginUnderTest());
    // 12 is the length of a full chunk, so effSetChunk can refuse only because of the missing
    // pointer. The other opcodes are simply handed the same number.
    for (VstInt32 opcode : {effGetProgramName, effSetProgramName, effGetParamLabel, effGetParamDisplay,
                            effGetParamName, effGetEffectName, effGetVendorString, effGetProductString, effGetChunk,
                            effSetChunk}) {
        EXPECT_EQ(plugin.dispatch(opcode, 0, 12, nullptr), 0) << "opcode " << opcode;
    }
}

TEST(Identity, TextsFitTheirLimitsAndNothingIsWrittenPastThem) {
    struct Case {
        VstInt32 opcode;
        const char* text;
        std::size_t limit;
    };
    PluginInstance plugin(pluginUnderTest());
    for (const Case& c : {Case{effGetEffectName, "Glimmerfold", 32}, Case{effGetVendorString, "fennelcove", 64},
                          Case{effGetProductString, "fennelcove Glimmerfold", 64}}) {
        // A fresh buffer for each text, so that nothing left from the one before can hide a
        // missing or overlong write.
        HostBuffer buffer;
        EXPECT_EQ(plugin.dispatch(c.opcode, 0, 0, buffer.data()), 1) << c.text;
        EXPECT_TRUE(holdsText(buffer, c.text, c.limit));
    }
}

TEST(Identity, CanDoAnswersOnlyItsOwnThreeCapabilities) {
    struct Case {
        const char* text;
        VstIntPtr answer;
    };
    PluginInstance plugin(pluginUnderTest());
    // The match must be whole and case-sensitive: a capital letter, a missing end, an extra letter
    // and a trailing space all fail. -1 is a firm no, where 0 would mean that the plug-in does not
    // know.
    for (const Case& c : {Case{"plugAsSend", 1}, Case{"plugAsChannelInsert", 1}, Case{"x2in2out", 1},
                          Case{"receiveVstMidiEvent", -1}, Case{"", -1}, Case{"PlugAsSend", -1},
                          Case{"plugAsSendX", -1}, Case{"plugAs", -1}, Case{"x2in2out ", -1}}) {
        // The dispatcher takes a writable pointer, so the literal is copied first.
        std::string text = c.text;
        EXPECT_EQ(plugin.dispatch(effCanDo, 0, 0, text.data()), c.answer) << '"' << c.text << '"';
    }
    EXPECT_EQ(plugin.dispatch(effCanDo, 0, 0, nullptr), -1) << "no text at all";
}

TEST(Instances, EachSitsAtTheEngineStatesAlignment) {
    // The record's object is the instance, which holds the engine state; a plain operator new
    // hands a block this large out 16 bytes into a page.
    for (int round = 0; round < 3; ++round) {
        PluginInstance instance(pluginUnderTest());
        // The address must leave no remainder when divided by the alignment the engine state asks
        // for.
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(instance.effect()->object) % alignof(EngineState), 0u);
    }
}

TEST(Instances, EachIsItsOwnAndAllCloseCleanly) {
    PluginInstance first(pluginUnderTest());
    PluginInstance second(pluginUnderTest());
    // Neither the record nor the object behind it may be shared, or one host track would change
    // another's settings.
    EXPECT_NE(first.effect(), second.effect());
    EXPECT_NE(first.effect()->object, second.effect()->object);
    first.setParameter(1, 0.25f);
    EXPECT_EQ(second.getParameter(1), 0.5f);
    EXPECT_EQ(first.close(), 1);
    // Asked again after the first has closed: its end must leave the second one's settings intact.
    EXPECT_EQ(second.getParameter(1), 0.5f);
}

}  // namespace
}  // namespace glimmerfold::host
