// The VST 2 plug-in driven through its AEffect record as a host drives it: random
// dispatcher calls (every opcode, index, value and option, with the pointer null or aimed
// at a buffer of the size a host would hand for that opcode, or of any size where the
// opcode names no buffer), parameters set to any float, chunks of any bytes and sizes,
// and processing calls of any length in both precisions, interleaved. Instances are
// created and closed along the way.

#include "fuzz_session.h"
#include "fuzz_signal.h"

#include "plugin_loader.h"
#include "vst/vst2/aeffect.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

VstPluginMainProc pluginMain = nullptr;

VstIntPtr hostVersion = kVstVersion;

VstIntPtr VST2_CALLBACK fuzzHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? hostVersion : 0;
}

[[noreturn]] void fail(const char* what) { fuzz::failCheck("vst fuzzer", what); }

// The smallest buffer a host hands with each opcode that writes text into it.
std::size_t textBufferSize(VstInt32 opcode) {
    switch (opcode) {
    case effGetProgramName:
    case effGetProgramNameIndexed: return kVstMaxProgNameLen + 1;
    case effGetParamLabel:
    case effGetParamDisplay:
    case effGetParamName: return kVstMaxParamStrLen + 1;
    case effGetEffectName: return kVstMaxEffectNameLen + 1;
    case effGetVendorString: return kVstMaxVendorStrLen + 1;
    case effGetProductString: return kVstMaxProductStrLen + 1;
    default: return 0;
    }
}

class Session {
public:
    explicit Session(FuzzedDataProvider& source) : data(source) {}
    ~Session() { close(); }

    void step() {
        if (!effect) {
            open();
            return;
        }
        switch (data.ConsumeIntegralInRange(0, 9)) {
        case 0: dispatch(); break;
        case 1: dispatch(); break;
        case 2: setParameter(); break;
        case 3: setChunk(); break;
        case 4: getChunk(); break;
        case 5: processFloat(); break;
        case 6: processDouble(); break;
        case 7: processDeprecated(); break;
        case 8: setSampleRate(); break;
        default:
            if (data.ConsumeIntegralInRange(0, 7) == 0) close();
            else processFloat();
            break;
        }
    }

private:
    void open() {
        hostVersion = data.ConsumeIntegralInRange(0, 15) == 0 ? 0 : kVstVersion;
        effect = pluginMain(fuzzHost);
        if ((effect != nullptr) != (hostVersion != 0)) fail("an instance exists exactly when the host gives its version");
        if (effect && (effect->magic != kEffectMagic || effect->numParams != 3 || effect->numInputs != 2 ||
                       effect->numOutputs != 2))
            fail("a fresh instance describes itself wrongly");
        trusted = true;
    }

    void close() {
        if (!effect) return;
        if (effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f) != 1) fail("effClose answers 1");
        effect = nullptr;
    }

    void dispatch() {
        VstInt32 opcode = data.ConsumeBool() ? data.ConsumeIntegralInRange<VstInt32>(0, 80)
                                             : data.ConsumeIntegral<VstInt32>();
        if (opcode == effClose) opcode = effGetVstVersion;  // closing is a step of its own
        const auto index = data.ConsumeBool() ? data.ConsumeIntegralInRange<VstInt32>(-1, 4)
                                              : data.ConsumeIntegral<VstInt32>();
        const auto value = data.ConsumeIntegral<VstIntPtr>();
        const float opt = fuzz::consumeParameter(data);

        std::vector<char> buffer;
        void* ptr = nullptr;
        if (data.ConsumeIntegralInRange(0, 4) != 0) {
            if (opcode == effCanDo || opcode == effSetProgramName || opcode == effString2Parameter) {
                // These read a text: any bytes, terminated.
                const std::string text = data.ConsumeRandomLengthString(80);
                buffer.assign(text.begin(), text.end());
                buffer.push_back('\0');
            } else if (const std::size_t least = textBufferSize(opcode)) {
                buffer.assign(least + data.ConsumeIntegralInRange<std::size_t>(0, 40), '\x5a');
            } else {
                // An opcode that names no buffer here: any size, any content.
                buffer.resize(data.ConsumeIntegralInRange<std::size_t>(0, 300));
                for (char& c : buffer) c = static_cast<char>(data.ConsumeIntegral<std::uint8_t>());
            }
            ptr = buffer.empty() ? nullptr : buffer.data();
        }
        if (opcode == effSetChunk || opcode == effGetChunk) return;  // need their own pointer types
        effect->dispatcher(effect, opcode, index, value, ptr, opt);
        // A text answer, where there is one, ends within its limit and writes nothing beyond.
        const std::size_t least = textBufferSize(opcode);
        if (least && ptr && std::count(buffer.begin(), buffer.end(), '\x5a') != static_cast<long>(buffer.size())) {
            if (std::memchr(buffer.data(), '\0', least) == nullptr) fail("a text answer is not terminated within its limit");
            if (std::any_of(buffer.begin() + static_cast<long>(least), buffer.end(), [](char c) { return c != '\x5a'; }))
                fail("a text answer wrote past its limit");
        }
    }

    void setParameter() {
        const auto index = data.ConsumeBool() ? data.ConsumeIntegralInRange<VstInt32>(-1, 3)
                                              : data.ConsumeIntegral<VstInt32>();
        const float value = fuzz::consumeParameter(data);
        effect->setParameter(effect, index, value);
        const float back = effect->getParameter(effect, index);
        if (index >= 0 && index < 3) {
            if (std::memcmp(&back, &value, sizeof value) != 0) fail("setParameter stores its value unchanged");
        } else if (back != 0.0f) {
            fail("getParameter answers 0 for an index that does not exist");
        }
    }

    void setChunk() {
        std::vector<std::uint8_t> block = data.ConsumeBytes<std::uint8_t>(data.ConsumeIntegralInRange(0, 24));
        const bool none = data.ConsumeIntegralInRange(0, 7) == 0;
        void* ptr = none || block.empty() ? nullptr : block.data();
        const VstIntPtr size = ptr ? static_cast<VstIntPtr>(block.size()) : data.ConsumeIntegral<VstIntPtr>();
        effect->dispatcher(effect, effSetChunk, data.ConsumeIntegralInRange(0, 1), size, ptr, 0.0f);
        for (VstInt32 i = 0; i < 3; ++i) {
            const float value = effect->getParameter(effect, i);
            if (ptr && block.size() >= 12 && !fuzz::inUnitRange(value)) fail("a restored chunk holds values outside 0..1");
        }
    }

    void getChunk() {
        if (data.ConsumeIntegralInRange(0, 7) == 0) {
            effect->dispatcher(effect, effGetChunk, 0, 0, nullptr, 0.0f);
            return;
        }
        void* block = nullptr;
        const VstIntPtr size = effect->dispatcher(effect, effGetChunk, data.ConsumeIntegralInRange(0, 1), 0, &block, 0.0f);
        if (size != 12 || !block) fail("getChunk hands out a 12-byte block");
        float values[3];
        std::memcpy(values, block, sizeof values);  // the whole block must be readable
        for (VstInt32 i = 0; i < 3; ++i) {
            const float current = effect->getParameter(effect, i);
            if (std::memcmp(&values[i], &current, sizeof current) != 0) fail("the chunk holds the current values");
        }
    }

    void setSampleRate() {
        const float rate = data.ConsumeBool() ? static_cast<float>(fuzz::consumeSampleRate(data))
                                              : fuzz::consumeParameter(data);
        effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, rate);
    }

    // The values the next block reads; one outside its range makes the rest of this
    // instance's life exempt from the finiteness check (the engine never forgets it fully).
    void noteParameters() {
        for (VstInt32 i = 0; i < 3; ++i)
            trusted = trusted && fuzz::inUnitRange(effect->getParameter(effect, i));
    }

    VstInt32 consumeFrames() { return data.ConsumeIntegralInRange<VstInt32>(-2, 1100); }

    template <class Sample, class Process>
    void processBlock(Process process) {
        noteParameters();
        const VstInt32 frames = consumeFrames();
        const std::size_t length = frames > 0 ? static_cast<std::size_t>(frames) : 0;
        std::vector<Sample> inL(length), inR(length), outL(length), outR(length);
        trusted = fuzz::fillSignal(data, inL.data(), inR.data(), length) && trusted;
        const bool inPlace = data.ConsumeBool();
        Sample* inputs[] = {inL.data(), inR.data()};
        Sample* outputs[] = {inPlace ? inL.data() : outL.data(), inPlace ? inR.data() : outR.data()};
        if (length == 0 && data.ConsumeBool()) {
            process(effect, nullptr, nullptr, frames);  // a host may pass no buffers with no frames
            return;
        }
        process(effect, inputs, outputs, frames);
        if (trusted) fuzz::requireFinite(outputs[0], outputs[1], length, "vst block");
    }

    void processFloat() { processBlock<float>(effect->processReplacing); }
    void processDouble() { processBlock<double>(effect->processDoubleReplacing); }

    void processDeprecated() {
        const VstInt32 frames = consumeFrames();
        const std::size_t length = frames > 0 ? static_cast<std::size_t>(frames) : 0;
        std::vector<float> inL(length, 0.25f), inR(length, -0.25f), outL(length, 0.5f), outR(length, -0.5f);
        float* inputs[] = {inL.data(), inR.data()};
        float* outputs[] = {outL.data(), outR.data()};
        effect->process(effect, inputs, outputs, frames);
        for (std::size_t i = 0; i < length; ++i)
            if (outL[i] != 0.5f || outR[i] != -0.5f) fail("the deprecated process call changed its outputs");
    }

    FuzzedDataProvider& data;
    AEffect* effect = nullptr;
    bool trusted = true;
};

}  // namespace

// The instrumented plug-in binary is opened once, before fuzzing starts, so that its
// coverage counts from the first input on.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static const glimmerfold::host::PluginLibrary library(GLIMMERFOLD_FUZZ_VST_PLUGIN);
    pluginMain = library.entry();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    return fuzz::runSession<Session>(bytes, size);
}
