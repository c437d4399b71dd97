// The VST 2 implementation of PluginHost: a binary loaded through its exported entry point
// and fed through processReplacing or processDoubleReplacing.
#include "plugin_host.h"

#include "command_line.h"
#include "stereo_channels.h"

#include "plugin/identity.h"
#include "plugin/parameters.h"
#include "vst/vst2/aeffect.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include <dlfcn.h>

namespace glimmerfold::render {

namespace {

// Answers an offline host gives to the questions plug-ins commonly ask.
constexpr VstIntPtr processLevelOffline = 4;
constexpr VstIntPtr automationOff = 1;
constexpr VstIntPtr languageEnglish = 1;
constexpr VstIntPtr processPrecision64 = 1;

// What the callback reports before the plug-in's record exists (one plug-in per process).
struct HostSettings {
    // These defaults answer a plug-in that asks while its entry point runs; switchOn replaces both
    // values later.
    float sampleRate = 44100.0f;
    VstIntPtr blockFrames = 512;
};
// A global because the callback is a plain function without a pointer of the host's own to find
// settings through.
HostSettings hostSettings;

// The record is left unnamed and unread, since a plug-in may call in here before its entry point
// has returned one. Opcodes not handled get 0.
VstIntPtr VST2_CALLBACK hostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void* ptr, float) {
    switch (opcode) {
    case audioMasterVersion:
        return kVstVersion;
    case audioMasterGetSampleRate:
        // The rate travels as an integer return value, so a fraction is dropped: 44100.5 is
        // reported as 44100.
        return static_cast<VstIntPtr>(hostSettings.sampleRate);
    case audioMasterGetBlockSize:
        return hostSettings.blockFrames;
    case audioMasterGetCurrentProcessLevel:
        return processLevelOffline;
    case audioMasterGetAutomationState:
        return automationOff;
    case audioMasterGetVendorString:
        // The call passes no buffer size, so these texts have to stay short; the longer one below
        // takes 19 bytes with its terminator.
        if (ptr != nullptr) std::strcpy(static_cast<char*>(ptr), "fennelcove");
        return 1;
    case audioMasterGetProductString:
        if (ptr != nullptr) std::strcpy(static_cast<char*>(ptr), "glimmerfold-render");
        return 1;
    case audioMasterGetVendorVersion:
        return 1000;
    case audioMasterGetLanguage:
        return languageEnglish;
    case audioMasterGetTime:  // no transport: a null time record
    default:
        return 0;
    }
}

// Inputs and outputs other than two are mapped onto stereo.
class Vst2Plugin : public PluginHost {
public:
    explicit Vst2Plugin(const std::filesystem::path& path);
    ~Vst2Plugin() override;
    Vst2Plugin(const Vst2Plugin&) = delete;
    Vst2Plugin& operator=(const Vst2Plugin&) = delete;

    std::string name() const override;
    bool isGlimmerfold() const override { return static_cast<std::uint32_t>(effect_->uniqueID) == plugin::vst2UniqueId; }
    // Goes through the range check of setParameter, so a plug-in with too few parameters ends in a
    // UsageError. Select is passed on as it is, while the VST 3 host turns it into a room first.
    void setGlimmerfoldSettings(float select, float reso, float depth) override {
        setParameter(plugin::selectIndex, select);
        setParameter(plugin::resoIndex, reso);
        setParameter(plugin::depthIndex, depth);
    }
    std::vector<PluginParameter> parameters() override;
    void setParameter(int index, double value) override;
    void switchOn(double sampleRate, int blockFrames, int precision) override;

    void process(const float* const inputs[2], float* const outputs[2], int frames) override;
    void process(const double* const inputs[2], double* const outputs[2], int frames) override;
    // A negative delay counts as none, so that the render loop is never told to take back fewer
    // than zero frames.
    int latencyFrames() const override { return std::max(effect_->initialDelay, 0); }

private:
    // The plug-in's own channels, sized to what it reports before every block (a plug-in
    // may change its inputs and outputs while running).
    template <class Sample>
    struct Channels {
        std::vector<std::vector<Sample>> in, out;
        // Each pointer leads to the data of the buffer with the same index above; fit renews them
        // whenever it replaces the buffers.
        std::vector<Sample*> inPointers, outPointers;
        void fit(int inputs, int outputs, int frames);
    };

    template <class Sample>
    void run(const Sample* const inputs[2], Sample* const outputs[2], int frames, Channels<Sample>& channels);
    std::intptr_t dispatch(int opcode, int index = 0, std::intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f);
    // A text the plug-in writes into a buffer; generously sized, as many overrun the limits.
    std::string text(int opcode, int index = 0);

    std::filesystem::path path_;
    void* library_ = nullptr;
    AEffect* effect_ = nullptr;
    // Set at the end of switchOn, so the destructor stops processing only where it was started.
    bool on_ = false;
    int blockFrames_ = 0;
    Channels<float> floatChannels_;
    Channels<double> doubleChannels_;
};

// A constructor that throws runs no destructor, so each failure after dlopen has to unload the
// library itself.
Vst2Plugin::Vst2Plugin(const std::filesystem::path& path) : path_(path) {
    const std::string name = path.string();
    // RTLD_NOW makes an unresolved symbol fail here, with a message, instead of in the middle of a
    // render; RTLD_LOCAL keeps the plug-in's symbols from serving libraries loaded later.
    library_ = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library_ == nullptr) throw std::runtime_error(name + ": cannot load plug-in: " + ::dlerror());
    void* entry = ::dlsym(library_, "VSTPluginMain");
    // The entry point's older name, tried only when the usual one is absent.
    if (entry == nullptr) entry = ::dlsym(library_, "main");
    if (entry == nullptr) {
        ::dlclose(library_);
        throw std::runtime_error(name + ": not a VST 2 plug-in (no VSTPluginMain)");
    }
    VstPluginMainProc pluginMain = nullptr;
    // dlsym gives an object pointer; its bytes are copied into the function pointer, which works
    // only when both have the same size.
    static_assert(sizeof(pluginMain) == sizeof(entry));
    std::memcpy(&pluginMain, &entry, sizeof(entry));
    effect_ = pluginMain(hostCallback);
    // Closes the instance before unloading the code it runs in. effect_ must be either null or a
    // record whose dispatcher can be called.
    const auto fail = [&](const std::string& reason) {
        if (effect_ != nullptr) dispatch(effClose);
        ::dlclose(library_);
        throw std::runtime_error(name + ": " + reason);
    };
    if (effect_ == nullptr) fail("the plug-in made no instance");
    if (effect_->magic != kEffectMagic || effect_->dispatcher == nullptr) {
        // Without the right magic or a dispatcher there is nothing to send effClose to; null makes
        // fail skip it.
        effect_ = nullptr;
        fail("the plug-in's record is not a VST 2 effect");
    }
    // collectStereo reads the first output unconditionally, so a plug-in without one is turned
    // away here, and run checks again before each block.
    if (effect_->numOutputs < 1) fail("the plug-in has no audio outputs");
    dispatch(effOpen);
}

// Undoes switchOn in reverse, then closes the instance. The library goes last because every
// dispatch runs code inside it.
Vst2Plugin::~Vst2Plugin() {
    if (on_) {
        dispatch(effStopProcess);
        dispatch(effMainsChanged, 0, 0);
    }
    dispatch(effClose);
    ::dlclose(library_);
}

std::intptr_t Vst2Plugin::dispatch(int opcode, int index, std::intptr_t value, void* ptr, float opt) {
    return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

// The buffer starts zeroed, so an opcode the plug-in ignores yields an empty string. The last byte
// is set to zero afterwards, which ends a text that filled all 256 bytes.
std::string Vst2Plugin::text(int opcode, int index) {
    std::array<char, 256> buffer{};
    dispatch(opcode, index, 0, buffer.data());
    buffer.back() = '\0';
    return buffer.data();
}

// Calls the dispatcher directly because dispatch is not const. A plug-in that gives no name goes
// by its file's: reverb.so becomes "reverb".
std::string Vst2Plugin::name() const {
    std::array<char, 256> buffer{};
    effect_->dispatcher(effect_, effGetEffectName, 0, 0, buffer.data(), 0.0f);
    buffer.back() = '\0';
    return buffer[0] != '\0' ? std::string(buffer.data()) : path_.stem().string();
}

std::vector<PluginParameter> Vst2Plugin::parameters() {
    std::vector<PluginParameter> list;
    for (int index = 0; index < effect_->numParams; ++index) {
        std::string value = text(effGetParamDisplay, index);
        const std::string label = text(effGetParamLabel, index);
        if (!label.empty()) value += " " + label;
        list.push_back({index, text(effGetParamName, index), value});
    }
    return list;
}

// The index is checked first because the plug-in's own function is called directly with it, and it
// may be used there unchecked.
void Vst2Plugin::setParameter(int index, double value) {
    if (index < 0 || index >= effect_->numParams)
        throw UsageError(name() + ": has " + std::to_string(effect_->numParams) + " parameters; there is no parameter " +
                         std::to_string(index));
    effect_->setParameter(effect_, index, static_cast<float>(value));
}

// Rate, block size and precision are set while the plug-in is off, then it is switched on and
// processing starts. Has to run before process, which sizes its buffers by the block size stored
// here.
void Vst2Plugin::switchOn(double sampleRate, int blockFrames, int precision) {
    // Both the flag and the function pointer are required: the flag is the plug-in's promise, the
    // pointer is what run calls.
    if (precision == 32 && (!(effect_->flags & effFlagsCanReplacing) || effect_->processReplacing == nullptr))
        throw std::runtime_error(name() + ": the plug-in cannot process 32-bit replacing; try --precision 64");
    if (precision == 64 &&
        (!(effect_->flags & effFlagsCanDoubleReplacing) || effect_->processDoubleReplacing == nullptr))
        throw std::runtime_error(name() + ": the plug-in cannot process 64-bit samples; use --precision 32");
    // Stored before the first dispatch, so that a plug-in asking back through the callback during
    // these calls hears the new values.
    hostSettings = {static_cast<float>(sampleRate), blockFrames};
    blockFrames_ = blockFrames;
    if (precision == 64) dispatch(effSetProcessPrecision, 0, processPrecision64);
    dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(sampleRate));
    dispatch(effSetBlockSize, 0, blockFrames);
    dispatch(effMainsChanged, 0, 1);
    dispatch(effStartProcess);
    on_ = true;
}

template <class Sample>
void Vst2Plugin::Channels<Sample>::fit(int inputs, int outputs, int frames) {
    // Nothing is allocated while the channel count stays the same. When it changes, say from 2 to
    // 4, assign replaces all the buffers, so the old pointers are dropped and collected afresh.
    const auto sized = [frames](std::vector<std::vector<Sample>>& buffers, std::vector<Sample*>& pointers, int count) {
        if (buffers.size() == static_cast<std::size_t>(count)) return;
        buffers.assign(static_cast<std::size_t>(count), std::vector<Sample>(static_cast<std::size_t>(frames)));
        pointers.clear();
        for (auto& buffer : buffers) pointers.push_back(buffer.data());
    };
    sized(in, inPointers, inputs);
    sized(out, outPointers, outputs);
}

template <class Sample>
void Vst2Plugin::run(const Sample* const inputs[2], Sample* const outputs[2], int frames, Channels<Sample>& channels) {
    if (effect_->numOutputs < 1) throw std::runtime_error(name() + ": the plug-in stopped having outputs");
    // Sized by the full block, not by this call's frames: with blocks of 512, a last one of 100
    // uses the same buffers. A negative input count is taken as none, and spreadStereo then writes
    // nothing.
    channels.fit(std::max(effect_->numInputs, 0), effect_->numOutputs, blockFrames_);
    auto& in = channels.in;
    auto& out = channels.out;
    const auto count = static_cast<std::size_t>(frames);
    spreadStereo<Sample>(inputs, in, count);
    // Zeroed so that an output the plug-in leaves unwritten is silent instead of repeating the
    // previous block.
    for (auto& channel : out) std::fill_n(channel.begin(), count, Sample(0));

    // Chosen at compile time, as each function accepts only its own sample type. switchOn has
    // checked the pointer for the chosen precision, so process must be called with that same type.
    if constexpr (std::is_same_v<Sample, float>)
        effect_->processReplacing(effect_, channels.inPointers.data(), channels.outPointers.data(), frames);
    else
        effect_->processDoubleReplacing(effect_, channels.inPointers.data(), channels.outPointers.data(), frames);

    // Output goes through the plug-in's own buffers because its channel count may differ from two;
    // a single output is copied to both sides.
    collectStereo<Sample>(out, outputs, count);
}

void Vst2Plugin::process(const float* const inputs[2], float* const outputs[2], int frames) {
    run(inputs, outputs, frames, floatChannels_);
}

void Vst2Plugin::process(const double* const inputs[2], double* const outputs[2], int frames) {
    run(inputs, outputs, frames, doubleChannels_);
}

}  // namespace

std::unique_ptr<PluginHost> openVst2Plugin(const std::filesystem::path& path) {
    return std::make_unique<Vst2Plugin>(path);
}

}  // namespace glimmerfold::render
