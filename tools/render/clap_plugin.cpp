// The CLAP implementation of PluginHost: a .clap binary loaded through its clap_entry, the
// first plug-in of its factory made and fed through process, in 32-bit or 64-bit buffers.
// Parameters are set through params.flush before processing starts.
#include "plugin_host.h"

#include "command_line.h"
#include "stereo_channels.h"

#include "clap/abi/audio_ports.h"
#include "clap/abi/entry.h"
#include "clap/abi/latency.h"
#include "clap/abi/params.h"
#include "clap/abi/plugin.h"
#include "clap/abi/process.h"
#include "plugin/identity.h"
#include "plugin/parameters.h"
#include "plugin/room_index.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <type_traits>

#include <dlfcn.h>

namespace glimmerfold::render {

namespace {

// An offline host: one thread is its main and its audio thread; callbacks the plug-in
// asks for run after the block in which it asked.
struct HostState {
    // Set by hostRequestCallback and taken by run after a block. A request made during the
    // plug-in's init therefore waits until the first block is done.
    bool callbackRequested = false;
};

// The plug-in is offered no host extensions, and the restart and process requests below are
// accepted without effect.
const void* CLAP_ABI hostGetExtension(const clap_host_t*, const char*) { return nullptr; }
void CLAP_ABI hostRequestRestart(const clap_host_t*) {}
void CLAP_ABI hostRequestProcess(const clap_host_t*) {}
void CLAP_ABI hostRequestCallback(const clap_host_t* host) {
    static_cast<HostState*>(host->host_data)->callbackRequested = true;
}

// A list of the parameter value events given to flush.
struct ValueEvents {
    std::vector<clap_event_param_value_t> events;
    // The list carries this object's own address as its context, so a ValueEvents must stay where
    // it was built: a copy's list would still point at the original.
    clap_input_events_t list{this, size, get};
    static std::uint32_t CLAP_ABI size(const clap_input_events_t* list) {
        return static_cast<std::uint32_t>(static_cast<const ValueEvents*>(list->ctx)->events.size());
    }
    static const clap_event_header_t* CLAP_ABI get(const clap_input_events_t* list, std::uint32_t index) {
        const auto& events = static_cast<const ValueEvents*>(list->ctx)->events;
        // The header is the first member of the value event, so the plug-in can cast this pointer
        // back to the full event once it has read the type. The pointer holds until the vector
        // grows.
        return index < events.size() ? &events[index].header : nullptr;
    }
};

// Answering false tells the plug-in that its event was not taken, so whatever it sends out during
// flush or process is dropped.
bool CLAP_ABI refusePush(const clap_output_events_t*, const clap_event_header_t*) { return false; }
const clap_output_events_t noOutputEvents{nullptr, refusePush};

// What process receives as input events: parameter changes travel through flush instead, so a
// block never carries any.
struct EmptyEvents {
    static std::uint32_t CLAP_ABI size(const clap_input_events_t*) { return 0; }
    static const clap_event_header_t* CLAP_ABI get(const clap_input_events_t*, std::uint32_t) { return nullptr; }
};
const clap_input_events_t noInputEvents{nullptr, EmptyEvents::size, EmptyEvents::get};

// Ports of other widths than two are mapped onto stereo.
class ClapPlugin : public PluginHost {
public:
    explicit ClapPlugin(const std::filesystem::path& path);
    ~ClapPlugin() override;
    ClapPlugin(const ClapPlugin&) = delete;
    ClapPlugin& operator=(const ClapPlugin&) = delete;

    std::string name() const override;
    bool isGlimmerfold() const override { return plugin_->desc->id && plugin::clapId == plugin_->desc->id; }
    void setGlimmerfoldSettings(float select, float reso, float depth) override {
        // Select is the room number here: the room the VST 2 value picks.
        setPlain(plugin::selectIndex, plugin::roomIndexFromSelect(select));
        // These two values are passed on unscaled, unlike setParameter, which stretches its value
        // over the parameter's range.
        setPlain(plugin::resoIndex, reso);
        setPlain(plugin::depthIndex, depth);
    }
    std::vector<PluginParameter> parameters() override;
    void setParameter(int index, double value) override;
    void switchOn(double sampleRate, int blockFrames, int precision) override;

    void process(const float* const inputs[2], float* const outputs[2], int frames) override;
    void process(const double* const inputs[2], double* const outputs[2], int frames) override;
    int latencyFrames() const override { return latency_; }

private:
    template <class Sample>
    struct Channels {
        std::vector<std::vector<Sample>> in, out;
        // Addresses of the sample buffers above, in the array-of-pointers form CLAP expects. They
        // must be rebuilt whenever the buffers are reallocated.
        std::vector<Sample*> inPointers, outPointers;
        void fit(std::uint32_t inputs, std::uint32_t outputs, int frames);
    };

    void fail(const std::string& reason);
    std::vector<clap_param_info_t> parameterInfos() const;
    // Throws a UsageError for an index the plug-in does not have.
    clap_param_info_t parameterInfo(int index) const;
    void setPlain(int index, double value);
    std::uint32_t channelCount(bool input) const;
    template <class Sample>
    void run(const Sample* const inputs[2], Sample* const outputs[2], int frames, Channels<Sample>& channels);

    std::filesystem::path path_;
    void* library_ = nullptr;
    const clap_plugin_entry_t* entry_ = nullptr;
    HostState hostState_;
    // Points at hostState_, and the plug-in is given the address of host_ itself, so both must
    // stay in place for as long as the plug-in lives. The deleted copy operations help to
    // guarantee that.
    clap_host_t host_{CLAP_VERSION,      &hostState_,        "glimmerfold-render", "fennelcove", "",
                      GLIMMERFOLD_VERSION, hostGetExtension,   hostRequestRestart, hostRequestProcess,
                      hostRequestCallback};
    const clap_plugin_t* plugin_ = nullptr;
    const clap_plugin_params_t* params_ = nullptr;
    const clap_plugin_audio_ports_t* ports_ = nullptr;
    // True only once activate and start_processing have both succeeded; the destructor relies on
    // it to know whether there is anything to stop.
    bool on_ = false;
    // The largest block promised to the plug-in in activate, and the length of each channel
    // buffer, so no call to process may pass more frames than this.
    int blockFrames_ = 0;
    int latency_ = 0;
    std::uint32_t inputChannels_ = 0, outputChannels_ = 0;
    std::int64_t steadyTime_ = 0;
    Channels<float> floatChannels_;
    Channels<double> doubleChannels_;
};

template <class Extension>
const Extension* extensionOf(const clap_plugin_t* plugin, const char* id) {
    return static_cast<const Extension*>(plugin->get_extension(plugin, id));
}

ClapPlugin::ClapPlugin(const std::filesystem::path& path) : path_(path) {
    const std::string name = path.string();
    // RTLD_NOW makes a library with unresolved symbols fail here, with a message, rather than in
    // the middle of a render.
    library_ = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library_ == nullptr) throw std::runtime_error(name + ": cannot load plug-in: " + ::dlerror());
    entry_ = static_cast<const clap_plugin_entry_t*>(::dlsym(library_, "clap_entry"));
    // Until init has succeeded there is nothing to deinit, so this failure and the next only close
    // the library. Later ones go through fail, which also calls deinit.
    if (entry_ == nullptr || !clap_version_is_compatible(entry_->clap_version) || !entry_->init) {
        ::dlclose(library_);
        throw std::runtime_error(name + ": not a CLAP plug-in of a version this program hosts (no clap_entry)");
    }
    if (!entry_->init(name.c_str())) {
        ::dlclose(library_);
        throw std::runtime_error(name + ": the plug-in's entry failed to start");
    }
    const auto* factory = static_cast<const clap_plugin_factory_t*>(entry_->get_factory(CLAP_PLUGIN_FACTORY_ID));
    if (factory == nullptr || factory->get_plugin_count(factory) == 0) fail("the library holds no plug-in");
    const clap_plugin_descriptor_t* descriptor = factory->get_plugin_descriptor(factory, 0);
    if (descriptor == nullptr || descriptor->id == nullptr) fail("the library's first plug-in has no description");
    plugin_ = factory->create_plugin(factory, &host_, descriptor->id);
    if (plugin_ == nullptr) fail("the plug-in made no instance");
    if (!plugin_->init(plugin_)) {
        plugin_->destroy(plugin_);
        // The instance is already destroyed; clearing the pointer keeps fail from destroying it a
        // second time.
        plugin_ = nullptr;
        fail("the plug-in's init failed");
    }
    // Extensions are queried after init has succeeded. Either pointer may be null, which the
    // methods below treat as no parameters or no ports.
    params_ = extensionOf<clap_plugin_params_t>(plugin_, CLAP_EXT_PARAMS);
    ports_ = extensionOf<clap_plugin_audio_ports_t>(plugin_, CLAP_EXT_AUDIO_PORTS);
    inputChannels_ = channelCount(true);
    outputChannels_ = channelCount(false);
    // A plug-in without inputs is accepted, since run then passes no input bus, but without
    // outputs there would be nothing to collect.
    if (outputChannels_ == 0) fail("the plug-in has no audio outputs");
}

ClapPlugin::~ClapPlugin() {
    // Teardown mirrors the start: stop processing, deactivate, destroy, deinit, unload. plugin_
    // cannot be null here, because the constructor throws when it gets no instance.
    if (on_) {
        plugin_->stop_processing(plugin_);
        plugin_->deactivate(plugin_);
    }
    plugin_->destroy(plugin_);
    entry_->deinit();
    ::dlclose(library_);
}

// For the constructor only, after the entry's init: the destructor does not run when a constructor
// throws, so this does its cleanup. It never returns, so callers need no return after it.
void ClapPlugin::fail(const std::string& reason) {
    if (plugin_ != nullptr) plugin_->destroy(plugin_);
    entry_->deinit();
    ::dlclose(library_);
    throw std::runtime_error(path_.string() + ": " + reason);
}

std::string ClapPlugin::name() const {
    const char* own = plugin_->desc->name;
    // A missing or empty name falls back to the file's: "/x/Room.clap" gives "Room".
    return own != nullptr && own[0] != '\0' ? std::string(own) : path_.stem().string();
}

// The first port of a side: the main one.
std::uint32_t ClapPlugin::channelCount(bool input) const {
    if (ports_ == nullptr || ports_->count(plugin_, input) == 0) return 0;
    clap_audio_port_info_t info{};
    return ports_->get(plugin_, 0, input, &info) ? info.channel_count : 0;
}

std::vector<clap_param_info_t> ClapPlugin::parameterInfos() const {
    std::vector<clap_param_info_t> infos;
    // Without the params extension the list is empty, so parameterInfo throws for every index and
    // parameters loops zero times. That is why their users can call through params_ without
    // testing it.
    const std::uint32_t count = params_ != nullptr ? params_->count(plugin_) : 0;
    for (std::uint32_t index = 0; index < count; ++index) {
        clap_param_info_t info{};
        // A parameter whose info is refused is left out and later ones move up: if the second of
        // three fails, the third gets index 1. Listing and setting both use this list, so their
        // indices agree.
        if (params_->get_info(plugin_, index, &info)) infos.push_back(info);
    }
    return infos;
}

std::vector<PluginParameter> ClapPlugin::parameters() {
    std::vector<PluginParameter> list;
    const std::vector<clap_param_info_t> infos = parameterInfos();
    for (std::size_t index = 0; index < infos.size(); ++index) {
        const clap_param_info_t& info = infos[index];
        std::array<char, 256> text{};
        // The default stands in when get_value fails without writing a value.
        double value = info.default_value;
        params_->get_value(plugin_, info.id, &value);
        if (!params_->value_to_text(plugin_, info.id, value, text.data(), text.size())) text[0] = '\0';
        // Guarantees an end to the text even if the plug-in filled all 256 characters. The name
        // below is bounded by strnlen for the same reason.
        text.back() = '\0';
        list.push_back({static_cast<int>(index), std::string(info.name, strnlen(info.name, CLAP_NAME_SIZE)), text.data()});
    }
    return list;
}

clap_param_info_t ClapPlugin::parameterInfo(int index) const {
    const std::vector<clap_param_info_t> infos = parameterInfos();
    // The sign is tested first, because a negative index cast to size_t would become a huge number
    // and give a misleading comparison.
    if (index < 0 || static_cast<std::size_t>(index) >= infos.size())
        throw UsageError(name() + ": has " + std::to_string(infos.size()) + " parameters; there is no parameter " +
                         std::to_string(index));
    return infos[static_cast<std::size_t>(index)];
}

// A plain value for the parameter at that index, handed over through flush.
void ClapPlugin::setPlain(int index, double value) {
    // The index is only a position in our list; the plug-in knows the parameter by its id, and the
    // cookie is handed back exactly as it was given.
    const clap_param_info_t info = parameterInfo(index);
    ValueEvents changes;
    clap_event_param_value_t event{};
    event.header = {sizeof event, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
    event.param_id = info.id;
    event.cookie = info.cookie;
    event.note_id = -1;
    // In CLAP, -1 is a wildcard, so the value applies to the parameter as a whole and not to one
    // note, port, channel or key.
    event.port_index = event.channel = event.key = -1;
    event.value = value;
    changes.events.push_back(event);
    // The events live on this stack frame, so the plug-in can read them only during the call.
    params_->flush(plugin_, &changes.list, &noOutputEvents);
}

void ClapPlugin::setParameter(int index, double value) {
    const clap_param_info_t info = parameterInfo(index);
    // Maps 0 to the minimum and 1 to the maximum in a straight line: 0.25 on a range of -12 to 12
    // gives -12 + 0.25 * 24 = -6.
    setPlain(index, info.min_value + value * (info.max_value - info.min_value));
}

void ClapPlugin::switchOn(double sampleRate, int blockFrames, int precision) {
    // Tested before activate, so a refusal leaves nothing to undo.
    if (precision == 64) {
        clap_audio_port_info_t info{};
        if (ports_ == nullptr || !ports_->get(plugin_, 0, false, &info) || !(info.flags & CLAP_AUDIO_PORT_SUPPORTS_64BITS))
            throw std::runtime_error(name() + ": the plug-in cannot process 64-bit samples; use --precision 32");
    }
    blockFrames_ = blockFrames;
    // The minimum of 1 allows blocks shorter than blockFrames, such as the last one of a file.
    if (!plugin_->activate(plugin_, sampleRate, 1, static_cast<std::uint32_t>(blockFrames)))
        throw std::runtime_error(name() + ": the plug-in refused to start at " + std::to_string(sampleRate) + " Hz");
    if (!plugin_->start_processing(plugin_)) {
        // on_ is still false, so the destructor would not deactivate the plug-in; it has to happen
        // here.
        plugin_->deactivate(plugin_);
        throw std::runtime_error(name() + ": the plug-in refused to start processing");
    }
    on_ = true;
    // Read after activation, since a plug-in's latency may depend on the sample rate. The cap of
    // 2^30 keeps the unsigned count within int: 0xFFFFFFFF would otherwise turn into -1.
    if (const auto* latency = extensionOf<clap_plugin_latency_t>(plugin_, CLAP_EXT_LATENCY))
        latency_ = static_cast<int>(std::min<std::uint32_t>(latency->get(plugin_), 1u << 30));
}

template <class Sample>
void ClapPlugin::Channels<Sample>::fit(std::uint32_t inputs, std::uint32_t outputs, int frames) {
    const auto sized = [frames](std::vector<std::vector<Sample>>& buffers, std::vector<Sample*>& pointers,
                                std::uint32_t count) {
        // Only the channel count is compared, not the length, so a later call with more frames
        // would not enlarge the buffers. After the first block this returns at once, and buffers
        // and pointers stay as they are. A count of 0 matches from the start and allocates
        // nothing.
        if (buffers.size() == count) return;
        buffers.assign(count, std::vector<Sample>(static_cast<std::size_t>(frames)));
        pointers.clear();
        for (auto& buffer : buffers) pointers.push_back(buffer.data());
    };
    sized(in, inPointers, inputs);
    sized(out, outPointers, outputs);
}

template <class Sample>
void ClapPlugin::run(const Sample* const inputs[2], Sample* const outputs[2], int frames, Channels<Sample>& channels) {
    // Sized by the maximum block and not by frames: if a short block came first, its length would
    // otherwise be kept for the longer ones after it.
    channels.fit(inputChannels_, outputChannels_, blockFrames_);
    auto& in = channels.in;
    const auto count = static_cast<std::size_t>(frames);
    spreadStereo<Sample>(inputs, in, count);
    clap_audio_buffer_t input{}, output{};
    // Only the pointer for this sample type is set; the other stays null from the empty
    // initializer, which shows the plug-in which width is in use.
    if constexpr (std::is_same_v<Sample, float>) {
        input.data32 = channels.inPointers.data();
        output.data32 = channels.outPointers.data();
    } else {
        input.data64 = channels.inPointers.data();
        output.data64 = channels.outPointers.data();
    }
    input.channel_count = inputChannels_;
    output.channel_count = outputChannels_;
    clap_process_t block{};
    block.steady_time = steadyTime_;
    block.frames_count = static_cast<std::uint32_t>(frames);
    // A plug-in without input channels gets a bus count of 0 and a null pointer, not a bus with
    // zero channels.
    block.audio_inputs = in.empty() ? nullptr : &input;
    block.audio_outputs = &output;
    block.audio_inputs_count = in.empty() ? 0 : 1;
    block.audio_outputs_count = 1;
    block.in_events = &noInputEvents;
    block.out_events = &noOutputEvents;
    // Only an error ends the render. The other statuses, such as sleep or tail, are ignored, and
    // the next block is processed as usual.
    if (plugin_->process(plugin_, &block) == CLAP_PROCESS_ERROR)
        throw std::runtime_error(name() + ": the plug-in failed to process a block");
    // Counts the frames handed over so far, so each block's steady time is where the one before
    // ended: with blocks of 512 they are 0, 512, 1024.
    steadyTime_ += frames;
    if (hostState_.callbackRequested) {
        // Cleared before the call, so that a new request made inside on_main_thread is kept and
        // served after the next block.
        hostState_.callbackRequested = false;
        plugin_->on_main_thread(plugin_);
    }
    collectStereo<Sample>(channels.out, outputs, count);
}

void ClapPlugin::process(const float* const inputs[2], float* const outputs[2], int frames) {
    // Each sample width has its own buffers, so the two overloads share run without converting
    // samples; precision given to switchOn must match the overload used.
    run(inputs, outputs, frames, floatChannels_);
}

void ClapPlugin::process(const double* const inputs[2], double* const outputs[2], int frames) {
    run(inputs, outputs, frames, doubleChannels_);
}

}  // namespace

std::unique_ptr<PluginHost> openClapPlugin(const std::filesystem::path& path) {
    // The constructor does all the loading, so the caller gets either a ready plug-in that it owns
    // or an exception, never null.
    return std::make_unique<ClapPlugin>(path);
}

}  // namespace glimmerfold::render
