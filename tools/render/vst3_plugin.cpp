// The VST 3 implementation of PluginHost: a bundle's binary loaded through its exports
// (ModuleEntry, GetPluginFactory), its first audio effect class made, the controller found
// on the component or made from its class, and blocks fed through process().
#include "plugin_host.h"

#include "command_line.h"
#include "stereo_channels.h"

#include "plugin/identity.h"
#include "plugin/room_index.h"
#include "vst3/abi/vst.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <type_traits>

#include <dlfcn.h>

namespace glimmerfold::render {

namespace {

using namespace glimmerfold::vst3;

// Host objects live as long as the plug-in and are never deleted through their counts.
template <class Interface>
class HostObject : public Interface {
public:
    // Answers for the base interface and the one implemented, and nothing else. The pointer is
    // cleared on refusal, as callers may test it instead of the result.
    tresult PLUGIN_API queryInterface(const TUID queried, void** obj) override {
        if (FUnknown::iid.matches(queried) || Interface::iid.matches(queried)) {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    // The count is constant: these objects are members or locals of the host, so a plug-in's
    // release must not destroy them.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

class HostApplication final : public HostObject<IHostApplication> {
public:
    tresult PLUGIN_API getName(String128 name) override {
        const std::string_view text = "glimmerfold-render";
        // Filling all 128 units first also supplies the terminating zero after the copied text.
        std::fill_n(name, 128, char16{0});
        std::copy(text.begin(), text.end(), name);
        return kResultOk;
    }
    // The host makes no objects for plug-ins, so a request for one, such as a message, is refused
    // with a null pointer.
    tresult PLUGIN_API createInstance(TUID, TUID, void** obj) override {
        *obj = nullptr;
        return kNotImplemented;
    }
};

// The component's state handed to the controller, as hosts do after creating both.
class MemoryStream final : public HostObject<IBStream> {
public:
    std::vector<unsigned char> bytes;
    // Where the next read starts; it never passes bytes.size(), which keeps the subtraction in
    // read from wrapping.
    std::size_t position = 0;
    tresult PLUGIN_API read(void* buffer, int32 numBytes, int32* numBytesRead) override {
        // Gives what is left when more is asked: with 10 bytes and position 8, a request for 4
        // returns 2. At the end it returns 0 bytes and still kResultOk, so the count is what tells
        // the reader. A negative request counts as 0.
        const std::size_t n = std::min(static_cast<std::size_t>(std::max(numBytes, 0)), bytes.size() - position);
        std::memcpy(buffer, bytes.data() + position, n);
        position += n;
        if (numBytesRead) *numBytesRead = static_cast<int32>(n);
        return kResultOk;
    }
    tresult PLUGIN_API write(void* buffer, int32 numBytes, int32* numBytesWritten) override {
        const auto* from = static_cast<const unsigned char*>(buffer);
        // Appends at the end and leaves position alone. The constructor relies on this: after
        // getState has written, setComponentState reads from the first byte without a seek between
        // them.
        bytes.insert(bytes.end(), from, from + std::max(numBytes, 0));
        if (numBytesWritten) *numBytesWritten = std::max(numBytes, 0);
        return kResultOk;
    }
    tresult PLUGIN_API seek(int64 pos, int32 mode, int64* result) override {
        // A mode other than set or current counts from the end.
        const int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? int64(position) : int64(bytes.size());
        // Clamped to the stored bytes, which keeps the rule for position: in a stream of 10, -4
        // from the end gives 6 and +5 from the end gives 10.
        position = static_cast<std::size_t>(std::clamp<int64>(base + pos, 0, int64(bytes.size())));
        if (result) *result = int64(position);
        return kResultOk;
    }
    tresult PLUGIN_API tell(int64* pos) override {
        if (pos) *pos = int64(position);
        return kResultOk;
    }
};

// The values set before processing, delivered at the start of the first block.
class ParameterQueue final : public HostObject<IParamValueQueue> {
public:
    ParameterQueue(ParamID id, ParamValue value) : id_(id), value_(value) {}
    ParamID PLUGIN_API getParameterId() override { return id_; }
    int32 PLUGIN_API getPointCount() override { return 1; }
    // The single point sits at offset 0, so the value holds from the first sample of the block.
    tresult PLUGIN_API getPoint(int32 index, int32& sampleOffset, ParamValue& value) override {
        if (index != 0) return kResultFalse;
        sampleOffset = 0;
        value = value_;
        return kResultTrue;
    }
    // The queue is input for the plug-in, which may not add to it; index -1 goes with the refusal.
    tresult PLUGIN_API addPoint(int32, ParamValue, int32& index) override {
        index = -1;
        return kResultFalse;
    }

private:
    ParamID id_;
    ParamValue value_;
};

class ParameterChanges final : public HostObject<IParameterChanges> {
public:
    // getParameterData hands out pointers into this vector, so it must not change while the
    // plug-in is processing. setParameter and run alter it only between calls to process.
    std::vector<ParameterQueue> queues;
    int32 PLUGIN_API getParameterCount() override { return static_cast<int32>(queues.size()); }
    IParamValueQueue* PLUGIN_API getParameterData(int32 index) override {
        return index >= 0 && index < getParameterCount() ? &queues[static_cast<std::size_t>(index)] : nullptr;
    }
    IParamValueQueue* PLUGIN_API addParameterData(const ParamID&, int32& index) override {
        index = -1;
        return nullptr;
    }
};

// Stops at a zero or at the limit, so a text that fills its array needs no terminator. Each UTF-16
// unit outside ASCII becomes one question mark, hence two for a surrogate pair.
std::string ascii(const char16* units, std::size_t limit) {
    std::string text;
    for (std::size_t i = 0; i < limit && units[i] != 0; ++i) text.push_back(units[i] < 0x80 ? char(units[i]) : '?');
    return text;
}

// A pointer returned from here carries its own reference, which the caller has to release; null
// means the object is null or lacks the interface.
template <class Interface>
Interface* queryOf(FUnknown* object) {
    void* found = nullptr;
    if (object == nullptr || object->queryInterface(Interface::iid.data(), &found) != kResultOk) return nullptr;
    return static_cast<Interface*>(found);
}

// The binary inside the bundle for this machine; a plain file is the binary itself.
std::filesystem::path bundleBinary(const std::filesystem::path& bundle) {
    // The error code keeps a missing path from throwing here; it counts as a plain file, and
    // dlopen then reports the failure.
    std::error_code error;
    if (!std::filesystem::is_directory(bundle, error)) return bundle;
#if defined(__aarch64__)
    const char* architecture = "aarch64-linux";
#elif defined(__x86_64__)
    const char* architecture = "x86_64-linux";
#else
    const char* architecture = "i386-linux";
#endif
    // Reverb.vst3 on x86_64 gives Reverb.vst3/Contents/x86_64-linux/Reverb.so, so the binary has
    // to share the bundle's stem.
    return bundle / "Contents" / architecture / (bundle.stem().string() + ".so");
}

// A bus's buffers: the host supplies every bus, each with as many channels as it has.
template <class Sample>
struct BusSet {
    // The channels of all buses lie one after another. The pointers lead into them, and each bus
    // leads into the pointers, so changing either vector outside fit would leave the level above
    // it dangling.
    std::vector<std::vector<Sample>> channels;
    std::vector<Sample*> pointers;
    std::vector<AudioBusBuffers> buses;
    // Counts of 2 and 1 make three channels: the first bus starts at pointer 0 and the second at
    // pointer 2. A bus with a count of 0 keeps its place in the list but takes no channel. Each
    // channel holds a full block.
    void fit(const std::vector<int32>& counts, int frames) {
        std::size_t total = 0;
        for (const int32 count : counts) total += static_cast<std::size_t>(count);
        channels.assign(total, std::vector<Sample>(static_cast<std::size_t>(frames)));
        pointers.clear();
        for (auto& channel : channels) pointers.push_back(channel.data());
        buses.assign(counts.size(), AudioBusBuffers{});
        std::size_t next = 0;
        for (std::size_t b = 0; b < counts.size(); ++b) {
            buses[b].numChannels = counts[b];
            // Taken only after the pointer list is complete, since a push_back could have moved
            // it.
            Sample** first = pointers.data() + next;
            if constexpr (std::is_same_v<Sample, float>) buses[b].channelBuffers32 = first;
            else buses[b].channelBuffers64 = first;
            next += static_cast<std::size_t>(counts[b]);
        }
    }
};

class Vst3Plugin : public PluginHost {
public:
    explicit Vst3Plugin(const std::filesystem::path& path);
    ~Vst3Plugin() override;
    Vst3Plugin(const Vst3Plugin&) = delete;
    Vst3Plugin& operator=(const Vst3Plugin&) = delete;

    std::string name() const override { return name_; }
    bool isGlimmerfold() const override { return glimmerfold_; }
    // Maps Select to a room index and passes that as a normalized value in sixteenths, so index 4
    // becomes 0.25. Reso and Depth go on unchanged, apart from the clamp in setParameter.
    void setGlimmerfoldSettings(float select, float reso, float depth) override {
        // Select as the VST 2 plug-in reads it, given as the room it picks.
        setParameter(0, double(plugin::roomIndexFromSelect(select)) / 16.0);
        setParameter(1, reso);
        setParameter(2, depth);
    }
    std::vector<PluginParameter> parameters() override;
    void setParameter(int index, double value) override;
    void switchOn(double sampleRate, int blockFrames, int precision) override;

    void process(const float* const inputs[2], float* const outputs[2], int frames) override {
        run(inputs, outputs, frames, floatInputs_, floatOutputs_);
    }
    void process(const double* const inputs[2], double* const outputs[2], int frames) override {
        run(inputs, outputs, frames, doubleInputs_, doubleOutputs_);
    }
    int latencyFrames() const override { return static_cast<int>(processor_->getLatencySamples()); }

private:
    template <class Sample>
    void run(const Sample* const inputs[2], Sample* const outputs[2], int frames, BusSet<Sample>& in,
             BusSet<Sample>& out);
    std::vector<int32> channelCounts(BusDirection direction) const;
    ParameterInfo info(int index) const;
    [[noreturn]] void fail(const std::string& reason);

    // Names the plug-in in errors while it loads; from switchOn on, messages use name_.
    std::string path_;
    std::string name_;
    void* library_ = nullptr;
    IPluginFactory* factory_ = nullptr;
    IComponent* component_ = nullptr;
    IAudioProcessor* processor_ = nullptr;
    IEditController* controller_ = nullptr;
    // True when the controller was made from its own class. Only then is it terminated by itself;
    // a controller that is the component ends with the component's terminate.
    bool separateController_ = false;
    bool glimmerfold_ = false;
    bool on_ = false;
    int32 sampleSize_ = kSample32;
    // A member, because the plug-in may keep the pointer given to initialize until terminate,
    // which the destructor calls before members are destroyed.
    HostApplication host_;
    ParameterChanges pending_;
    BusSet<float> floatInputs_, floatOutputs_;
    BusSet<double> doubleInputs_, doubleOutputs_;
};

// Takes the destructor's place for the constructor, which never runs it after throwing. Every
// pointer not yet obtained must be null, as that is how this tells what to give back. It releases
// in the reverse order of creation and unloads the code last.
void Vst3Plugin::fail(const std::string& reason) {
    if (controller_ && separateController_) {
        controller_->terminate();
        controller_->release();
    } else if (controller_) {
        controller_->release();
    }
    if (processor_) processor_->release();
    if (component_) {
        component_->terminate();
        component_->release();
    }
    if (factory_) factory_->release();
    if (const auto exit = reinterpret_cast<bool (*)()>(::dlsym(library_, "ModuleExit"))) exit();
    ::dlclose(library_);
    throw std::runtime_error(path_ + ": " + reason);
}

// Runs from the library to its factory, the first effect class, the component, the processor and
// the controller. Each step needs the one before it, and a failure goes through fail, which undoes
// what has been reached.
Vst3Plugin::Vst3Plugin(const std::filesystem::path& path) : path_(path.string()), name_(path.stem().string()) {
    const std::string binary = bundleBinary(path).string();
    library_ = ::dlopen(binary.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library_ == nullptr) throw std::runtime_error(path_ + ": cannot load plug-in: " + ::dlerror());
    // ModuleEntry has to be called before the factory is asked for; it receives the handle from
    // dlopen.
    const auto entry = reinterpret_cast<bool (*)(void*)>(::dlsym(library_, "ModuleEntry"));
    const auto getFactory = reinterpret_cast<IPluginFactory* (*)()>(::dlsym(library_, "GetPluginFactory"));
    if (getFactory == nullptr || entry == nullptr) fail("not a VST 3 plug-in (no GetPluginFactory or ModuleEntry)");
    if (!entry(library_)) fail("the plug-in's ModuleEntry failed");
    factory_ = getFactory();
    if (factory_ == nullptr) fail("the plug-in gave no factory");

    PClassInfo effect{};
    bool found = false;
    // Stops at the first audio effect class and leaves its description in effect, from which the
    // name and class id are taken below. Further effects in the same binary are not reached.
    for (int32 index = 0; index < factory_->countClasses() && !found; ++index)
        found = factory_->getClassInfo(index, &effect) == kResultOk && effect.category == kVstAudioEffectClass;
    if (!found) fail("the plug-in has no audio effect class");
    // The name is a fixed array, so its length is bounded by the array in case no terminator is
    // found.
    name_ = std::string(effect.name, strnlen(effect.name, sizeof effect.name));
    // Recognised by class id, so a renamed bundle is still known.
    glimmerfold_ = Uid::fromText(plugin::vst3ClassId).matches(effect.cid);

    void* object = nullptr;
    if (factory_->createInstance(effect.cid, IComponent::iid.data(), &object) != kResultOk || object == nullptr)
        fail("the plug-in made no instance");
    component_ = static_cast<IComponent*>(object);
    if (component_->initialize(&host_) != kResultOk) {
        // A component that did not initialize must not be terminated. It is released here and set
        // to null, so fail does neither again.
        component_->release();
        component_ = nullptr;
        fail("the plug-in's component did not initialize");
    }
    // Another interface of the same component, with a reference of its own that is released
    // separately.
    processor_ = queryOf<IAudioProcessor>(component_);
    if (processor_ == nullptr) fail("the plug-in's component is no audio processor");
    // Some plug-ins implement the controller on the component itself. Where this query finds none,
    // the component names the class to make it from.
    controller_ = queryOf<IEditController>(component_);
    if (controller_ == nullptr) {
        TUID controllerClass{};
        object = nullptr;
        if (component_->getControllerClassId(controllerClass) != kResultOk ||
            factory_->createInstance(controllerClass, IEditController::iid.data(), &object) != kResultOk || !object)
            fail("the plug-in has no edit controller");
        controller_ = static_cast<IEditController*>(object);
        // Set before initialize, so that fail treats this controller as a separate object.
        separateController_ = true;
        if (controller_->initialize(&host_) != kResultOk) fail("the plug-in's controller did not initialize");
    }
    // The controller learns the component's values, as hosts do after creating both.
    MemoryStream state;
    // A component that gives no state is accepted; the controller then keeps its own starting
    // values.
    if (component_->getState(&state) == kResultOk) controller_->setComponentState(&state);
}

// Stops processing before deactivating, the reverse of switchOn. The interfaces go before the
// component is terminated, then the factory, then ModuleExit, and the library last, since all of
// these calls run its code.
Vst3Plugin::~Vst3Plugin() {
    if (on_) {
        processor_->setProcessing(0);
        component_->setActive(0);
    }
    if (separateController_) controller_->terminate();
    controller_->release();
    processor_->release();
    component_->terminate();
    component_->release();
    factory_->release();
    if (const auto exit = reinterpret_cast<bool (*)()>(::dlsym(library_, "ModuleExit"))) exit();
    ::dlclose(library_);
}

// Throws instead of returning an empty record, whose id of 0 could belong to a different
// parameter.
ParameterInfo Vst3Plugin::info(int index) const {
    ParameterInfo parameter{};
    if (controller_->getParameterInfo(index, parameter) != kResultOk)
        throw std::runtime_error(name_ + ": gives no information on its parameter " + std::to_string(index));
    return parameter;
}

// Values are read from the controller, so those given to setParameter show up here even before a
// block has been processed.
std::vector<PluginParameter> Vst3Plugin::parameters() {
    std::vector<PluginParameter> list;
    for (int index = 0; index < controller_->getParameterCount(); ++index) {
        const ParameterInfo parameter = info(index);
        String128 text{};
        controller_->getParamStringByValue(parameter.id, controller_->getParamNormalized(parameter.id), text);
        std::string value = ascii(text, 128);
        const std::string units = ascii(parameter.units, 128);
        if (!units.empty()) value += " " + units;
        list.push_back({index, ascii(parameter.title, 128), value});
    }
    return list;
}

// Updates both halves of the plug-in: the controller at once, and the processor through pending_
// with the next block.
void Vst3Plugin::setParameter(int index, double value) {
    const int count = controller_->getParameterCount();
    if (index < 0 || index >= count)
        throw UsageError(name_ + ": has " + std::to_string(count) + " parameters; there is no parameter " +
                         std::to_string(index));
    // Index and id are different numbers: the caller counts positions, while the controller's
    // values and the queues go by id.
    const ParamID id = info(index).id;
    // VST 3 values are normalized, so 1.5 is taken as 1 and -0.2 as 0.
    const double normalized = std::clamp(value, 0.0, 1.0);
    controller_->setParamNormalized(id, normalized);
    auto queue = std::find_if(pending_.queues.begin(), pending_.queues.end(),
                              [id](ParameterQueue& q) { return q.getParameterId() == id; });
    // One queue per parameter: setting the same one twice before a block replaces the value, so
    // only the last is delivered.
    if (queue != pending_.queues.end()) *queue = ParameterQueue(id, normalized);
    else pending_.queues.emplace_back(id, normalized);
}

std::vector<int32> Vst3Plugin::channelCounts(BusDirection direction) const {
    std::vector<int32> counts;
    for (int32 bus = 0; bus < component_->getBusCount(kAudio, direction); ++bus) {
        BusInfo info{};
        // A bus that gives no information counts as having 0 channels instead of being left out,
        // so that positions here still match the plug-in's bus numbers.
        counts.push_back(component_->getBusInfo(kAudio, direction, bus, info) == kResultOk ? info.channelCount : 0);
    }
    return counts;
}

// The order matters: arrangements and bus activation come before setupProcessing, and this before
// setActive and setProcessing. Buffers are fitted in between, once the channel counts are settled.
// Must be called before process.
void Vst3Plugin::switchOn(double sampleRate, int blockFrames, int precision) {
    sampleSize_ = precision == 64 ? kSample64 : kSample32;
    if (processor_->canProcessSampleSize(sampleSize_) != kResultTrue)
        throw std::runtime_error(name_ + (precision == 64 ? ": the plug-in cannot process 64-bit samples; use --precision 32"
                                                          : ": the plug-in cannot process 32-bit samples; try --precision 64"));
    SpeakerArrangement stereo[2] = {SpeakerArr::kStereo, SpeakerArr::kStereo};
    processor_->setBusArrangements(&stereo[0], 1, &stereo[1], 1);  // a plug-in that refuses keeps its own
    // Buses beyond the first are activated too, since run supplies buffers for every one of them.
    for (const BusDirection direction : {kInput, kOutput})
        for (int32 bus = 0; bus < component_->getBusCount(kAudio, direction); ++bus)
            component_->activateBus(kAudio, direction, bus, 1);
    // The block size is the largest a call to process may bring; shorter blocks are allowed. Mode
    // and sample size have to match what run puts into each block's data.
    ProcessSetup setup{kOffline, sampleSize_, blockFrames, sampleRate};
    if (processor_->setupProcessing(setup) != kResultOk)
        throw std::runtime_error(name_ + ": the plug-in refuses to process at this rate and block size");
    // Asked after setBusArrangements, because the plug-in may have kept its own layout. run reads
    // the first channel of the first output bus without a further check.
    if (channelCounts(kOutput).empty() || channelCounts(kOutput)[0] < 1)
        throw std::runtime_error(name_ + ": the plug-in has no audio outputs");
    // Both sample types are fitted, though only the one matching sampleSize_ is accepted by the
    // plug-in. Unlike the VST 2 host, this sizes the buffers once, not before every block.
    floatInputs_.fit(channelCounts(kInput), blockFrames);
    floatOutputs_.fit(channelCounts(kOutput), blockFrames);
    doubleInputs_.fit(channelCounts(kInput), blockFrames);
    doubleOutputs_.fit(channelCounts(kOutput), blockFrames);
    if (component_->setActive(1) != kResultOk) throw std::runtime_error(name_ + ": the plug-in did not switch on");
    processor_->setProcessing(1);
    // Set last: if a step above throws, the destructor does not stop what never started.
    on_ = true;
}

// Spreads the stereo input over the first input bus, has the plug-in fill the host's buffers, and
// collects stereo from the first output bus. Frames must not exceed the block size given to
// switchOn, which is the length of every buffer.
template <class Sample>
void Vst3Plugin::run(const Sample* const inputs[2], Sample* const outputs[2], int frames, BusSet<Sample>& in,
                     BusSet<Sample>& out) {
    const auto count = static_cast<std::size_t>(frames);
    // Cleared for every block, since a plug-in may have written into its input buffers;
    // spreadStereo below refills the first bus only.
    for (auto& channel : in.channels) std::fill_n(channel.begin(), count, Sample(0));
    // Makes an output that the plug-in leaves untouched silent instead of a repeat of the last
    // block.
    for (auto& channel : out.channels) std::fill_n(channel.begin(), count, Sample(0));
    // The main buses are the first; the others stay silent and unheard.
    if (!in.buses.empty())
        spreadStereo<Sample>(inputs, std::span(in.channels).first(static_cast<std::size_t>(in.buses[0].numChannels)), count);

    // Starts out all zero, so whatever is not set below reaches the plug-in as null or 0.
    ProcessData data{};
    data.processMode = kOffline;
    data.symbolicSampleSize = sampleSize_;
    data.numSamples = frames;
    data.numInputs = static_cast<int32>(in.buses.size());
    data.numOutputs = static_cast<int32>(out.buses.size());
    // An instrument without input buses gets a null pointer along with its count of 0.
    data.inputs = in.buses.empty() ? nullptr : in.buses.data();
    data.outputs = out.buses.data();
    data.inputParameterChanges = &pending_;
    if (processor_->process(data) != kResultOk) throw std::runtime_error(name_ + ": the plug-in failed to process");
    // Cleared only after the block succeeded, so each value is delivered once; later blocks carry
    // an empty list until setParameter is called again.
    pending_.queues.clear();

    // A first bus with one channel goes to both sides. Channels past its second and all other
    // buses are dropped.
    collectStereo<Sample>(std::span(out.channels).first(static_cast<std::size_t>(out.buses[0].numChannels)), outputs,
                          count);
}

}  // namespace

// Loads and initializes the plug-in, throwing on failure; the caller still has to call switchOn
// before the first block.
std::unique_ptr<PluginHost> openVst3Plugin(const std::filesystem::path& path) {
    return std::make_unique<Vst3Plugin>(path);
}

}  // namespace glimmerfold::render
