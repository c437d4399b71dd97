/*
 * Connects a CLAP host to the reverb: plain C functions find the ClapShell through plugin_data and
 * forward to its methods, and static tables offer them to the host as extensions. Parameter values
 * live in one set of atomics, which process loads at the start of a block and updates as events
 * take effect, while flush and loadState write to it through store. Until activate succeeds,
 * process returns an error and reset does nothing; a second activate is refused until deactivate.
 * Dither words for reset are drawn in activate and onMainThread and cross to the audio thread in
 * one atomic integer.
 */
#include "clap/clap_shell.h"

#include "clap/abi/latency.h"
#include "clap/abi/state.h"
#include "clap/abi/tail.h"
#include "plugin/identity.h"
#include "plugin/state.h"
#include "plugin/tail.h"
#include "plugin/value_text.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <string_view>

namespace glimmerfold::clap {

namespace {

using plugin::parameterCount;
using plugin::parameters;

// The identity's texts end in the NUL of their literals, so the descriptor points at them directly.
constexpr bool endsInNul(std::string_view text) { return text.data()[text.size()] == '\0'; }
// Reading past the end of a literal is no constant expression, so a text without its NUL fails the
// build rather than running on in the host.
static_assert(endsInNul(plugin::clapId) && endsInNul(plugin::effectName) && endsInNul(plugin::vendorName));

// No count goes with the list: the null pointer at the end is what stops the host's walk.
const char* const features[] = {CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, CLAP_PLUGIN_FEATURE_REVERB,
                                CLAP_PLUGIN_FEATURE_STEREO, nullptr};

const clap_plugin_descriptor_t pluginDescriptor = {
    CLAP_VERSION,       plugin::clapId.data(), plugin::effectName.data(), plugin::vendorName.data(), "", "", "",
    GLIMMERFOLD_VERSION, "",                   features,
};

// A parameter's ID is its index, for good: projects store it.
std::optional<int> indexOf(clap_id id) {
    // Compared as unsigned before the cast, so an ID such as 4294967295 is refused here and can't
    // turn into a negative index.
    if (id >= static_cast<clap_id>(parameterCount)) return std::nullopt;
    return static_cast<int>(id);
}

// A parameter value event, or nothing for any other event, one of another space or one
// for a parameter we do not have. Its offset is relative to the frame start.
std::optional<plugin::ParameterChange> parameterChange(const clap_event_header_t* header, std::int32_t start) {
    // The order counts: a type number has a meaning only within its space, and the size must cover
    // the whole value event before the header is read as one.
    if (!header || header->space_id != CLAP_CORE_EVENT_SPACE_ID || header->type != CLAP_EVENT_PARAM_VALUE ||
        header->size < sizeof(clap_event_param_value_t))
        return std::nullopt;
    const auto& event = *reinterpret_cast<const clap_event_param_value_t*>(header);
    const std::optional<int> index = indexOf(event.param_id);
    if (!index) return std::nullopt;
    // Taken in 64 bits, as an unsigned time past the int32 range would not fit: time 3000000000
    // with start 0 is cut to 2147483647 below.
    const std::int64_t offset = std::int64_t{header->time} - start;
    return plugin::ParameterChange{
        static_cast<std::int32_t>(std::min<std::int64_t>(offset, std::numeric_limits<std::int32_t>::max())), *index,
        plugin::valueInUse(*index, static_cast<float>(event.value))};
}

// Gives 0 for a null list or one without its functions, so a loop bounded by this count can call
// get without checks of its own.
std::uint32_t eventCount(const clap_input_events_t* events) {
    return events && events->size && events->get ? events->size(events) : 0;
}

// A block's parameter value events as changes, in the host's order, each read when the
// block reaches it: however many a block holds, nothing gathers them first.
class ParameterEvents {
public:
    // Holds a copy of the change it stands on, so the reference from operator* changes its content
    // with the next increment.
    class Iterator {
    public:
        // Settles at once, so begin() already stands on the first parameter change, or equals
        // end() if the list has none.
        Iterator(const clap_input_events_t* list, std::uint32_t at) : events(list), index(at) { settle(); }
        const plugin::ParameterChange& operator*() const { return change; }
        Iterator& operator++() {
            ++index;
            settle();
            return *this;
        }
        // Compares positions alone, which is enough for two iterators of the same list.
        bool operator==(const Iterator& other) const { return index == other.index; }

    private:
        // On the next parameter value event from index on, or at the end.
        void settle() {
            // With the events note, value, note, begin() settles on 1; the next increment tries 2,
            // finds no change and stops at 3, which is end(). The end iterator starts at the
            // count, so its loop reads nothing.
            for (const std::uint32_t count = eventCount(events); index < count; ++index) {
                const std::optional<plugin::ParameterChange> found = parameterChange(events->get(events, index), 0);
                if (!found) continue;
                change = *found;
                return;
            }
        }

        const clap_input_events_t* events;
        std::uint32_t index;
        plugin::ParameterChange change{};
    };

    explicit ParameterEvents(const clap_input_events_t* list) : events(list) {}
    Iterator begin() const { return {events, 0}; }
    Iterator end() const { return {events, eventCount(events)}; }

private:
    const clap_input_events_t* events;
};

// Copies text into a host buffer of that capacity, cut short if need be, always NUL-terminated.
bool copyText(std::string_view text, char* destination, std::size_t capacity) {
    if (!destination || capacity == 0) return false;
    // One byte is kept for the NUL: a capacity of 5 takes "Ster" from "Stereo In". A cut text
    // still counts as success; a null or empty buffer does not.
    const std::size_t length = std::min(text.size(), capacity - 1);
    std::memcpy(destination, text.data(), length);
    destination[length] = '\0';
    return true;
}

// The two channels of a port's buffer in the precision the host gave it, or null.
template <class Sample>
Sample* const* channelsOf(const clap_audio_buffer_t& buffer);
template <>
float* const* channelsOf<float>(const clap_audio_buffer_t& buffer) {
    // A buffer with both pointers set counts as neither precision, since each specialisation wants
    // the other pointer null.
    return buffer.data64 ? nullptr : buffer.data32;
}
template <>
double* const* channelsOf<double>(const clap_audio_buffer_t& buffer) {
    return buffer.data32 ? nullptr : buffer.data64;
}

// Fills channels only when both are there, and ignores channels beyond the second. On false the
// array keeps what it held.
template <class Sample>
bool stereoChannels(const clap_audio_buffer_t& buffer, Sample* channels[2]) {
    Sample* const* data = channelsOf<Sample>(buffer);
    if (!data || buffer.channel_count < 2 || !data[0] || !data[1]) return false;
    channels[0] = data[0];
    channels[1] = data[1];
    return true;
}

// What the plug-in's functions do with the instance behind the clap_plugin_t.
ClapShell& self(const clap_plugin_t* plugin) { return ClapShell::of(plugin); }

bool CLAP_ABI pluginInit(const clap_plugin_t* plugin) { return self(plugin).init(); }
void CLAP_ABI pluginDestroy(const clap_plugin_t* plugin) { self(plugin).destroy(); }
// The host's smallest and largest block sizes go unused: activate depends on the sample rate
// alone.
bool CLAP_ABI pluginActivate(const clap_plugin_t* plugin, double sampleRate, std::uint32_t, std::uint32_t) {
    return self(plugin).activate(sampleRate);
}
void CLAP_ABI pluginDeactivate(const clap_plugin_t* plugin) { self(plugin).deactivate(); }
bool CLAP_ABI pluginStartProcessing(const clap_plugin_t* plugin) { return self(plugin).startProcessing(); }
void CLAP_ABI pluginStopProcessing(const clap_plugin_t* plugin) { self(plugin).stopProcessing(); }
void CLAP_ABI pluginReset(const clap_plugin_t* plugin) { self(plugin).reset(); }
clap_process_status CLAP_ABI pluginProcess(const clap_plugin_t* plugin, const clap_process_t* block) {
    return block ? self(plugin).process(*block) : CLAP_PROCESS_ERROR;
}
const void* CLAP_ABI pluginGetExtension(const clap_plugin_t* plugin, const char* id);
void CLAP_ABI pluginOnMainThread(const clap_plugin_t* plugin) { self(plugin).onMainThread(); }

// The extensions, one static table each, alive as long as the library.
std::uint32_t CLAP_ABI portCount(const clap_plugin_t*, bool) { return 1; }
bool CLAP_ABI portInfo(const clap_plugin_t*, std::uint32_t index, bool isInput, clap_audio_port_info_t* info) {
    if (index != 0 || !info) return false;
    *info = {};
    info->id = 0;
    copyText(isInput ? "Stereo In" : "Stereo Out", info->name, sizeof info->name);
    // One precision for input and output, so a block is either all float or all double.
    info->flags = CLAP_AUDIO_PORT_IS_MAIN | CLAP_AUDIO_PORT_SUPPORTS_64BITS | CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE;
    info->channel_count = 2;
    info->port_type = CLAP_PORT_STEREO;
    info->in_place_pair = 0;  // the port of the other side, which has the same ID
    return true;
}
const clap_plugin_audio_ports_t audioPorts = {portCount, portInfo};

std::uint32_t CLAP_ABI parameterCountOf(const clap_plugin_t*) { return parameterCount; }
bool CLAP_ABI parameterInfo(const clap_plugin_t* plugin, std::uint32_t index, clap_param_info_t* info) {
    return info && self(plugin).getParameterInfo(index, *info);
}
bool CLAP_ABI parameterValue(const clap_plugin_t* plugin, clap_id id, double* value) {
    return value && self(plugin).getValue(id, *value);
}
bool CLAP_ABI parameterValueToText(const clap_plugin_t* plugin, clap_id id, double value, char* text,
                                   std::uint32_t capacity) {
    // Text and capacity pass through unchecked because copyText refuses a null buffer or a
    // capacity of 0.
    return self(plugin).valueToText(id, value, text, capacity);
}
bool CLAP_ABI parameterTextToValue(const clap_plugin_t* plugin, clap_id id, const char* text, double* value) {
    return text && value && self(plugin).textToValue(id, text, *value);
}
void CLAP_ABI parameterFlush(const clap_plugin_t* plugin, const clap_input_events_t* in, const clap_output_events_t* out) {
    self(plugin).flush(in, out);
}
const clap_plugin_params_t params = {parameterCountOf,     parameterInfo,        parameterValue,
                                     parameterValueToText, parameterTextToValue, parameterFlush};

bool CLAP_ABI stateSave(const clap_plugin_t* plugin, const clap_ostream_t* stream) {
    // With write checked here, saveState can call it straight away; stateLoad does the same for
    // read.
    return stream && stream->write && self(plugin).saveState(*stream);
}
bool CLAP_ABI stateLoad(const clap_plugin_t* plugin, const clap_istream_t* stream) {
    return stream && stream->read && self(plugin).loadState(*stream);
}
const clap_plugin_state_t state = {stateSave, stateLoad};

std::uint32_t CLAP_ABI noLatency(const clap_plugin_t*) { return 0; }
const clap_plugin_latency_t latency = {noLatency};

std::uint32_t CLAP_ABI tailLength(const clap_plugin_t* plugin) { return self(plugin).tail(); }
const clap_plugin_tail_t tail = {tailLength};

const void* CLAP_ABI pluginGetExtension(const clap_plugin_t*, const char* id) {
    if (!id) return nullptr;
    // As a view the ID is compared by its characters; two char pointers would be compared by
    // address, which differs between host and plug-in.
    const std::string_view wanted = id;
    if (wanted == CLAP_EXT_AUDIO_PORTS) return &audioPorts;
    if (wanted == CLAP_EXT_PARAMS) return &params;
    if (wanted == CLAP_EXT_STATE) return &state;
    if (wanted == CLAP_EXT_LATENCY) return &latency;
    if (wanted == CLAP_EXT_TAIL) return &tail;
#if GLIMMERFOLD_CLAP_EDITOR
    // An ID that matches none of the tables above is left to the editor to answer.
    return ClapGui::extension(wanted);
#else
    return nullptr;
#endif
}

// Both words travel in one integer so that a single atomic operation moves the pair. wordL 1 and
// wordR 2 give 0x0000000200000001; without widening wordR first, the shift by 32 would be
// undefined.
std::uint64_t packed(const DitherState& words) { return std::uint64_t{words.wordR} << 32 | words.wordL; }

DitherState unpacked(std::uint64_t words) {
    return {static_cast<std::uint32_t>(words), static_cast<std::uint32_t>(words >> 32)};
}

}  // namespace

const clap_plugin_descriptor_t& descriptor() { return pluginDescriptor; }

const clap_plugin_t* ClapShell::create(const clap_host_t* host) {
    // The version is checked before anything is allocated, so a refused host leaves nothing to
    // free.
    if (!host || !clap_version_is_compatible(host->clap_version)) return nullptr;
    // The nothrow form turns a failed allocation into null, as no exception may pass through the C
    // interface.
    ClapShell* instance = new (std::nothrow) ClapShell(host);
    return instance ? &instance->object : nullptr;
}

// object carries this as its plugin_data, which is how of() gets back from the C struct to the
// instance; the instance must therefore stay at its address until destroy.
ClapShell::ClapShell(const clap_host_t* clapHost)
    : object{&pluginDescriptor,     this,           pluginInit,    pluginDestroy,      pluginActivate,
             pluginDeactivate,      pluginStartProcessing,          pluginStopProcessing, pluginReset,
             pluginProcess,         pluginGetExtension,             pluginOnMainThread},
      host(clapHost) {}

// The host is first asked for its extensions here, not in the constructor, since CLAP forbids such
// calls during creation. Without the params extension hostParams stays null.
bool ClapShell::init() {
    if (host->get_extension)
        hostParams = static_cast<const clap_host_params_t*>(host->get_extension(host, CLAP_EXT_PARAMS));
    return true;
}

void ClapShell::destroy() {
    deactivate();  // a host that destroys an active instance gets it deactivated first
    // The clap_plugin_t is a member and goes with the instance, so nothing may use either after
    // this.
    delete this;
}

bool ClapShell::activate(double rate) {
    // Written as !(rate > 0.0) so that NaN is refused as well as zero and negative rates; the last
    // test refuses infinity.
    if (active || !(rate > 0.0) || rate > std::numeric_limits<double>::max()) return false;
    sampleRate = rate;
#if GLIMMERFOLD_CLAP_EDITOR
    userInterface.setSampleRate(rate);
#endif
    path.reset();  // fresh dither words from rand()
    // Comes after the reset, so the point kept is the engine in its cleared state and not with
    // sound from an earlier run.
    path.keepRestartPoint(cleared, path.words());
    // A second pair, apart from the words the engine now runs on, so that the first reset finds
    // one waiting.
    DitherState spare;
    seedDither(spare);
    spareDither.store(packed(spare), std::memory_order_release);
    active = true;
    return true;
}

void ClapShell::deactivate() { active = false; }

void ClapShell::onMainThread() {
    // Draws the words that the last reset used up.
    if (spareDither.load(std::memory_order_acquire) != 0) return;
    DitherState spare;
    seedDither(spare);
    spareDither.store(packed(spare), std::memory_order_release);
}

bool ClapShell::startProcessing() { return active; }

void ClapShell::stopProcessing() {}

void ClapShell::reset() {
    if (!active) return;
    // The state activate made, with fresh words drawn on the main thread; should two resets
    // come before the host lets the main thread draw new ones, the words run on.
    const DitherState running = path.words();
    // Takes the pair and leaves 0 in one step, so no pair serves two resets.
    const std::uint64_t spare = spareDither.exchange(0, std::memory_order_acq_rel);
    path.restart(spare != 0 ? unpacked(spare) : running);
    // Asks only when a pair was taken. Say activate left pair A: the first reset takes A and asks,
    // a second one before the callback finds 0, keeps the running words and relies on the request
    // already made.
    if (spare != 0 && host->request_callback) host->request_callback(host);
}

void ClapShell::store(int index, float value) {
    values.store(index, plugin::valueInUse(index, value));
}

clap_process_status ClapShell::process(const clap_process_t& block) {
    if (!active) return CLAP_PROCESS_ERROR;
    // Limited before the cast, as a count above 2147483647 would come out negative.
    const auto frames = static_cast<std::int32_t>(
        std::min<std::uint32_t>(block.frames_count, std::numeric_limits<std::int32_t>::max()));

    // Both ports in one precision, two channels each; a block of no frames needs none.
    float* in32[2] = {};
    float* out32[2] = {};
    double* in64[2] = {};
    double* out64[2] = {};
    const bool ports = block.audio_inputs && block.audio_outputs && block.audio_inputs_count >= 1 &&
                       block.audio_outputs_count >= 1;
    // Input and output must both pass in the same precision: float in with double out makes both
    // single and twice false, and the block counts as having no usable audio.
    const bool single = ports && stereoChannels(block.audio_inputs[0], in32) && stereoChannels(block.audio_outputs[0], out32);
    const bool twice =
        ports && !single && stereoChannels(block.audio_inputs[0], in64) && stereoChannels(block.audio_outputs[0], out64);
    const bool audio = frames > 0 && (single || twice);
    // The host may hand over the mask with bits set, which would declare the output channels
    // constant.
    if (audio) block.audio_outputs[0].constant_mask = 0;

    // Parameter changes at their frames: the block runs in pieces between them, and each
    // value is kept as it applies.
    plugin::BlockValues v{values.loadAll()};
    const ParameterEvents changes(block.in_events);
    // Writes past store() because parameterChange has already put the value through valueInUse.
    const auto keep = [this](const plugin::ParameterChange& change) { values.store(change.index, change.value); };
    // The last branch hands on the events with no frames and no buffers, so that parameter changes
    // aren't tied to usable audio.
    if (audio && single)
        path.run(plugin::StereoBuffers<float>{{in32[0], in32[1]}, {out32[0], out32[1]}}, frames, sampleRate, v, changes,
                 keep);
    else if (audio)
        path.run(plugin::StereoBuffers<double>{{in64[0], in64[1]}, {out64[0], out64[1]}}, frames, sampleRate, v,
                 changes, keep);
    else
        path.run(plugin::StereoBuffers<float>{}, 0, sampleRate, v, changes, keep);
#if GLIMMERFOLD_CLAP_EDITOR
    userInterface.pushGestures(block.out_events);
#endif
    // Zero frames are a valid block even without ports, while 64 frames with a mono input are an
    // error. The tail status has the host ask tail() how long to go on after the input falls
    // silent.
    return frames == 0 || audio ? CLAP_PROCESS_TAIL : CLAP_PROCESS_ERROR;
}

void ClapShell::flush(const clap_input_events_t* events, [[maybe_unused]] const clap_output_events_t* out) {
    // Nothing is rendered here, so the events' times don't matter: the values are stored in list
    // order, the last one for a parameter stands, and the next process loads them.
    const std::uint32_t count = eventCount(events);
    for (std::uint32_t i = 0; i < count; ++i)
        if (const auto change = parameterChange(events->get(events, i), 0)) store(change->index, change->value);
#if GLIMMERFOLD_CLAP_EDITOR
    userInterface.pushGestures(out);
#endif
}

std::uint32_t ClapShell::tail() const {
    // CLAP takes a tail of INT32_MAX or more as infinite, so a long finite one stops one short of
    // it. Before the first activate the result is for 44100 Hz.
    return static_cast<std::uint32_t>(
        std::min<std::int64_t>(plugin::tailSamples(sampleRate), std::numeric_limits<std::int32_t>::max() - 1));
}

bool ClapShell::getParameterInfo(std::uint32_t index, clap_param_info_t& info) const {
    if (index >= static_cast<std::uint32_t>(parameterCount)) return false;
    const plugin::ParameterInfo& parameter = parameters[index];
    // Clears the cookie and the module path too, which aren't set below; events are matched by
    // param_id, so no cookie is needed.
    info = {};
    info.id = index;
    info.flags = CLAP_PARAM_IS_AUTOMATABLE;
    if (parameter.stepCount > 0) info.flags |= CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_ENUM;
    copyText(parameter.name, info.name, sizeof info.name);
    info.min_value = parameter.minimum;
    info.max_value = parameter.maximum;
    info.default_value = parameter.defaultValue;
    return true;
}

bool ClapShell::getValue(clap_id id, double& value) const {
    const std::optional<int> index = indexOf(id);
    if (!index) return false;
    // Automation shows here as well, because process writes each change back to values as it
    // applies.
    value = values.load(*index);
    return true;
}

bool ClapShell::valueToText(clap_id id, double value, char* text, std::uint32_t capacity) const {
    const std::optional<int> index = indexOf(id);
    if (!index) return false;
    // Making the text can allocate, and bad_alloc must not reach the host through a C function.
    // The text lives until copyText has copied it.
    try {
        return copyText(plugin::valueText(*index, static_cast<float>(value)), text, capacity);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool ClapShell::textToValue(clap_id id, const char* text, double& value) const {
    const std::optional<int> index = indexOf(id);
    if (!index) return false;
    const std::optional<float> parsed = plugin::valueFromText(*index, text);
    // value is left untouched when the text can't be read.
    if (!parsed) return false;
    value = *parsed;
    return true;
}

bool ClapShell::saveState(const clap_ostream_t& stream) const {
    const auto data = plugin::encodeState(values.loadAll());
    std::size_t written = 0;
    // A host may take fewer bytes than offered: of 40 it might take 16, and the next round offers
    // the remaining 24.
    while (written < data.size()) {
        const std::int64_t moved = stream.write(&stream, data.data() + written, data.size() - written);
        // Zero counts as failure too, as a stream that takes nothing would keep the loop going for
        // good.
        if (moved <= 0) return false;
        // Limited to what was offered, so written can't pass the size and make the unsigned
        // subtraction wrap.
        written += std::min(static_cast<std::size_t>(moved), data.size() - written);
    }
    return true;
}

bool ClapShell::loadState(const clap_istream_t& stream) {
    const std::optional<plugin::ParameterValues> loaded =
        plugin::readState([&](unsigned char* destination, std::size_t size) {
            return stream.read(&stream, destination, size);
        });
    // The whole state is read before the first store, so one that can't be read leaves every value
    // as it was.
    if (!loaded) return false;
    for (int index = 0; index < parameterCount; ++index) store(index, (*loaded)[static_cast<std::size_t>(index)]);
    // Comes after the stores, so a host that asks for the values during the call gets the loaded
    // ones.
    if (hostParams && hostParams->rescan) hostParams->rescan(host, CLAP_PARAM_RESCAN_VALUES);
    return true;
}

}  // namespace glimmerfold::clap
