// The LV2 implementation of PluginHost, on lilv: a plug-in found by its bundle or its URI,
// its control input ports as the parameters, its audio ports fed 32-bit floats.
#include "plugin_host.h"

#include "command_line.h"
#include "stereo_channels.h"

#include "lv2/ports.h"
#include "plugin/identity.h"
#include "plugin/room_index.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace glimmerfold::render {

namespace {

// The URIs a plug-in asks to be mapped to numbers, numbered in order of asking from 1.
class UridMap {
public:
    // An id is the position in uris_ plus one, which keeps 0 free, the number LV2 reserves for "no
    // URID". Entries are only appended, so an id stays valid for the map's lifetime: the first URI
    // gets 1, the next 2, and asking for the first again gives 1.
    LV2_URID map(const char* uri) {
        const auto found = std::find(uris_.begin(), uris_.end(), uri);
        if (found != uris_.end()) return static_cast<LV2_URID>(found - uris_.begin() + 1);
        uris_.emplace_back(uri);
        return static_cast<LV2_URID>(uris_.size());
    }
    LV2_URID_Map* feature() { return &map_; }

private:
    // LV2 takes a plain C callback, so the object travels as the handle and is cast back here.
    static LV2_URID mapThunk(LV2_URID_Map_Handle handle, const char* uri) { return static_cast<UridMap*>(handle)->map(uri); }
    std::vector<std::string> uris_;
    // Holds this object's own address, so a UridMap must stay where it was built; a copy would
    // still map through the original.
    LV2_URID_Map map_{this, mapThunk};
};

// Owns one lilv node and frees it on every way out, exceptions included. The node may be null, as
// when a plug-in has no name; lilv_node_free accepts that.
struct Node {
    explicit Node(LilvNode* n) : node(n) {}
    ~Node() { lilv_node_free(node); }
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    LilvNode* node;
};

// An offline host: the URID map, blocks of a bounded length and the options saying which,
// so that plug-ins which require them load too.
class Lv2Plugin : public PluginHost {
public:
    // A bundle's folder, or nullptr and a URI to look for in the LV2 folders.
    Lv2Plugin(const std::filesystem::path* bundle, const std::string& uri);
    ~Lv2Plugin() override;
    // Not copyable: instance_ is an owning raw pointer, and the plug-in holds addresses inside
    // this object's buffers and URID map.
    Lv2Plugin(const Lv2Plugin&) = delete;
    Lv2Plugin& operator=(const Lv2Plugin&) = delete;

    std::string name() const override { return name_; }
    bool isGlimmerfold() const override { return uri_ == plugin::lv2Uri; }
    void setGlimmerfoldSettings(float select, float reso, float depth) override;
    std::vector<PluginParameter> parameters() override;
    void setParameter(int index, double value) override;
    void switchOn(double sampleRate, int blockFrames, int precision) override;

    void process(const float* const inputs[2], float* const outputs[2], int frames) override;
    void process(const double* const inputs[2], double* const outputs[2], int frames) override;
    int latencyFrames() const override;

private:
    // One control input port. Its place in controls_ is the parameter index callers use, while
    // port is the plug-in's own port index, which also selects the slot in values_.
    struct Control {
        std::uint32_t port;
        std::string name, symbol;
        float minimum, maximum;
        bool stepped;  // integer or toggled: values set through 0..1 land on whole numbers
    };

    void findPorts();
    bool portIs(const LilvPort* port, const char* uri) const;
    std::string valueText(const Control& control) const;

    struct WorldFree {
        void operator()(LilvWorld* world) const { lilv_world_free(world); }
    };
    std::unique_ptr<LilvWorld, WorldFree> world_{lilv_world_new()};
    // Belongs to world_ and is not freed separately.
    const LilvPlugin* plugin_ = nullptr;
    LilvInstance* instance_ = nullptr;
    std::string uri_, name_;
    UridMap urids_;
    std::vector<std::uint32_t> audioIn_, audioOut_;
    std::vector<Control> controls_;
    // Once switchOn has connected the ports, the plug-in reads and writes these floats directly,
    // so the vector must not be resized after that.
    std::vector<float> values_;  // every port's control value, by port index
    // UINT32_MAX means that the plug-in has no port reporting latency.
    std::uint32_t latencyPort_ = UINT32_MAX;
    // One buffer for each entry of audioIn_ and audioOut_, in the same order.
    std::vector<std::vector<float>> inBuffers_, outBuffers_;
    // Event ports: an empty sequence in, room for 64 kB of events out; 8-byte aligned, as atoms must be.
    struct AtomBuffer {
        std::vector<std::uint64_t> words = std::vector<std::uint64_t>(8192);
        bool input;
        LV2_Atom* atom() { return reinterpret_cast<LV2_Atom*>(words.data()); }
    };
    void emptyAtomBuffers();
    std::vector<AtomBuffer> atomBuffers_;
    int blockFrames_ = 0;
};

Lv2Plugin::Lv2Plugin(const std::filesystem::path* bundle, const std::string& uri) {
    if (bundle != nullptr) {
        // The closing slash matters: names inside a bundle are resolved against its URI, and
        // without the slash the last folder name would be replaced instead of extended.
        const std::string folder = std::filesystem::absolute(*bundle).string() + "/";
        LilvNode* bundleUri = lilv_new_file_uri(world_.get(), nullptr, folder.c_str());
        lilv_world_load_bundle(world_.get(), bundleUri);
        lilv_node_free(bundleUri);
        // Only this one bundle was loaded into the world, so the list holds its plug-ins and no
        // installed ones.
        const LilvPlugins* all = lilv_world_get_all_plugins(world_.get());
        if (lilv_plugins_size(all) == 0) {
            throw std::runtime_error(bundle->string() + ": an LV2 bundle without a plug-in");
        }
        // Rather than pick one silently, list the URIs, any of which the user can then name.
        if (lilv_plugins_size(all) > 1) {
            std::string list;
            LILV_FOREACH (plugins, i, all) list += "\n  " + std::string(lilv_node_as_uri(lilv_plugin_get_uri(lilv_plugins_get(all, i))));
            throw std::runtime_error(bundle->string() + ": the bundle holds several plug-ins; name one by its URI:" + list);
        }
        plugin_ = lilv_plugins_get(all, lilv_plugins_begin(all));
    } else {
        lilv_world_load_all(world_.get());
        const Node wanted(lilv_new_uri(world_.get(), uri.c_str()));
        plugin_ = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_.get()), wanted.node);
        if (plugin_ == nullptr) {
            throw std::runtime_error(uri + ": no LV2 plug-in of that URI in the LV2 folders");
        }
    }
    uri_ = lilv_node_as_uri(lilv_plugin_get_uri(plugin_));
    // lilv_plugin_get_name hands over a node to be freed, hence the Node; the URI node above stays
    // lilv's own and must not be freed.
    const Node name(lilv_plugin_get_name(plugin_));
    name_ = name.node != nullptr ? lilv_node_as_string(name.node) : uri_;
    // Comes last because it needs plugin_, and name_ for its error messages. If it throws, the
    // destructor does not run, but world_ is still freed as a finished member.
    findPorts();
}

// This body runs before the members are destroyed, so the world, the buffers and the URID map
// still exist while the plug-in shuts down. Deactivation has to precede freeing.
Lv2Plugin::~Lv2Plugin() {
    if (instance_ != nullptr) {
        lilv_instance_deactivate(instance_);
        lilv_instance_free(instance_);
    }
}

bool Lv2Plugin::portIs(const LilvPort* port, const char* uri) const {
    const Node node(lilv_new_uri(world_.get(), uri));
    return lilv_port_is_a(plugin_, port, node.node);
}

// Sorts the ports by kind, once, at construction: audio ports by direction, control inputs as
// parameters, the latency output by its index. Atom ports and optional ports of other kinds pass
// through and are connected in switchOn; a port of any other kind is refused.
void Lv2Plugin::findPorts() {
    const std::uint32_t count = lilv_plugin_get_num_ports(plugin_);
    std::vector<float> minimum(count), maximum(count), defaults(count);
    // lilv writes NaN for a bound or default the plug-in does not state, which is why each is
    // tested with isnan below.
    lilv_plugin_get_port_ranges_float(plugin_, minimum.data(), maximum.data(), defaults.data());
    values_.assign(count, 0.0f);
    const Node integer(lilv_new_uri(world_.get(), LV2_CORE__integer));
    const Node toggled(lilv_new_uri(world_.get(), LV2_CORE__toggled));
    const Node reportsLatency(lilv_new_uri(world_.get(), LV2_CORE__reportsLatency));
    const Node optional(lilv_new_uri(world_.get(), LV2_CORE__connectionOptional));
    for (std::uint32_t index = 0; index < count; ++index) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin_, index);
        const bool input = portIs(port, LV2_CORE__InputPort);
        const std::string symbol = lilv_node_as_string(lilv_port_get_symbol(plugin_, port));
        if (portIs(port, LV2_CORE__AudioPort)) {
            (input ? audioIn_ : audioOut_).push_back(index);
        } else if (portIs(port, LV2_CORE__ControlPort)) {
            // Output controls get a slot as well, since the plug-in needs somewhere to write them.
            values_[index] = std::isnan(defaults[index]) ? 0.0f : defaults[index];
            // Outputs are no parameters: only the one reporting latency is remembered, and none
            // reaches controls_.
            if (!input) {
                if (lilv_port_has_property(plugin_, port, reportsLatency.node)) latencyPort_ = index;
                continue;
            }
            const Node portName(lilv_port_get_name(plugin_, port));
            // With no stated bounds the range becomes 0 to 1, so setParameter then passes its
            // clamped value through unchanged.
            const float low = std::isnan(minimum[index]) ? 0.0f : minimum[index];
            const float high = std::isnan(maximum[index]) ? 1.0f : maximum[index];
            controls_.push_back({index, portName.node != nullptr ? lilv_node_as_string(portName.node) : symbol, symbol, low,
                                 high,
                                 lilv_port_has_property(plugin_, port, integer.node) ||
                                     lilv_port_has_property(plugin_, port, toggled.node)});
        } else if (!portIs(port, LV2_ATOM__AtomPort) && !lilv_port_has_property(plugin_, port, optional.node)) {
            throw std::runtime_error(name_ + ": port '" + symbol + "' is of a kind this host does not feed");
        }
    }
    // Audio inputs may be missing, but without an output there would be nothing to collect after a
    // run.
    if (audioOut_.empty()) throw std::runtime_error(name_ + ": the plug-in has no audio outputs");
}

// Gives the label of the scale point whose value equals the current one exactly, or else the
// number as %g prints it, such as 0.5 or 1e+06. If several points share the value, the last one
// visited wins.
std::string Lv2Plugin::valueText(const Control& control) const {
    const float value = values_[control.port];
    const LilvPort* port = lilv_plugin_get_port_by_index(plugin_, control.port);
    std::string text;
    if (LilvScalePoints* points = lilv_port_get_scale_points(plugin_, port)) {
        LILV_FOREACH (scale_points, i, points) {
            const LilvScalePoint* point = lilv_scale_points_get(points, i);
            if (lilv_node_as_float(lilv_scale_point_get_value(point)) == value)
                text = lilv_node_as_string(lilv_scale_point_get_label(point));
        }
        lilv_scale_points_free(points);
    }
    if (text.empty()) {
        std::array<char, 32> number{};
        std::snprintf(number.data(), number.size(), "%g", double(value));
        text = number.data();
    }
    return text;
}

// The index given out is the position in controls_, the same one setParameter expects. The text
// shows the value held now, so settings made earlier are reflected.
std::vector<PluginParameter> Lv2Plugin::parameters() {
    std::vector<PluginParameter> list;
    for (std::size_t i = 0; i < controls_.size(); ++i)
        list.push_back({static_cast<int>(i), controls_[i].name, valueText(controls_[i])});
    return list;
}

void Lv2Plugin::setParameter(int index, double value) {
    if (index < 0 || static_cast<std::size_t>(index) >= controls_.size())
        throw UsageError(name() + ": has " + std::to_string(controls_.size()) + " parameters; there is no parameter " +
                         std::to_string(index));
    const Control& control = controls_[static_cast<std::size_t>(index)];
    double plain = control.minimum + std::clamp(value, 0.0, 1.0) * (double(control.maximum) - control.minimum);
    if (control.stepped) plain = std::round(plain);
    // No call into the plug-in is needed: its port is connected to this slot, and it finds the
    // value at the next run. Before switchOn the value simply waits here.
    values_[control.port] = static_cast<float>(plain);
}

// Select is the room number here: the room the VST 2 value reaches.
void Lv2Plugin::setGlimmerfoldSettings(float select, float reso, float depth) {
    // These are plain port values, written without the 0 to 1 scaling of setParameter. The
    // assertion below ties their order to the parameter indices the loop passes to controlPort.
    const float values[] = {static_cast<float>(plugin::roomIndexFromSelect(select)), reso, depth};
    static_assert(plugin::selectIndex == 0 && plugin::resoIndex == 1 && plugin::depthIndex == 2);
    for (int i = 0; i < 3; ++i) {
        const std::uint32_t port = lv2::controlPort(i);
        const auto control = std::find_if(controls_.begin(), controls_.end(), [&](const Control& c) { return c.port == port; });
        // Both the port index and the symbol must match, so that another plug-in's control is not
        // overwritten just because it sits at the same index.
        if (control == controls_.end() || control->symbol != plugin::lv2PortSymbols[port])
            throw std::runtime_error(name() + ": not the ports of Glimmerfold");
        values_[port] = values[i];
    }
}

// Prepares the plug-in for process in a fixed order: check the required features, instantiate,
// connect every port, fill the event buffers, activate. LV2 wants the ports connected before the
// first run.
void Lv2Plugin::switchOn(double sampleRate, int blockFrames, int precision) {
    if (precision != 32) throw std::runtime_error(name() + ": LV2 plug-ins process 32-bit samples; use --precision 32");
    blockFrames_ = blockFrames;
    // Types and keys come from the same map the plug-in is given, so it gets equal numbers when it
    // asks for these URIs itself.
    const LV2_URID intType = urids_.map(LV2_ATOM__Int);
    const LV2_URID floatType = urids_.map(LV2_ATOM__Float);
    const std::int32_t frames = blockFrames;
    const float rate = static_cast<float>(sampleRate);
    // The entries point at the locals frames and rate instead of holding values. The zeroed last
    // entry ends the list.
    const LV2_Options_Option options[] = {
        {LV2_OPTIONS_INSTANCE, 0, urids_.map(LV2_BUF_SIZE__minBlockLength), sizeof(std::int32_t), intType, &frames},
        {LV2_OPTIONS_INSTANCE, 0, urids_.map(LV2_BUF_SIZE__maxBlockLength), sizeof(std::int32_t), intType, &frames},
        {LV2_OPTIONS_INSTANCE, 0, urids_.map(LV2_BUF_SIZE__nominalBlockLength), sizeof(std::int32_t), intType, &frames},
        {LV2_OPTIONS_INSTANCE, 0, urids_.map("http://lv2plug.in/ns/ext/parameters#sampleRate"), sizeof(float), floatType,
         &rate},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
    };
    const LV2_Feature mapFeature{LV2_URID__map, urids_.feature()};
    const LV2_Feature boundedFeature{LV2_BUF_SIZE__boundedBlockLength, nullptr};
    // The cast is needed because LV2_Feature carries its data as a non-const pointer.
    const LV2_Feature optionsFeature{LV2_OPTIONS__options, const_cast<LV2_Options_Option*>(options)};
    const LV2_Feature* features[] = {&mapFeature, &boundedFeature, &optionsFeature, nullptr};

    // Checked before instantiating, so that the error can name the missing feature instead of only
    // reporting that no instance was made.
    LilvNodes* required = lilv_plugin_get_required_features(plugin_);
    LILV_FOREACH (nodes, i, required) {
        const std::string feature = lilv_node_as_uri(lilv_nodes_get(required, i));
        // The last element is the null that ends the list for LV2; it is left out because the
        // comparison reads f->URI.
        const bool offered =
            std::any_of(std::begin(features), std::end(features) - 1, [&](const LV2_Feature* f) { return feature == f->URI; });
        if (!offered) {
            // The list has no owner object, so it is freed by hand before the throw. The message
            // stays valid because feature is a copy.
            lilv_nodes_free(required);
            throw std::runtime_error(name() + ": needs the host feature " + feature + ", which this host lacks");
        }
    }
    lilv_nodes_free(required);

    instance_ = lilv_plugin_instantiate(plugin_, sampleRate, features);
    if (instance_ == nullptr) throw std::runtime_error(name() + ": the plug-in made no instance");
    const auto size = static_cast<std::size_t>(blockFrames);
    // Sized before connecting, because the plug-in is given the raw addresses; resizing a buffer
    // later would leave it with stale ones.
    inBuffers_.assign(audioIn_.size(), std::vector<float>(size));
    outBuffers_.assign(audioOut_.size(), std::vector<float>(size));
    for (std::size_t i = 0; i < audioIn_.size(); ++i) lilv_instance_connect_port(instance_, audioIn_[i], inBuffers_[i].data());
    for (std::size_t i = 0; i < audioOut_.size(); ++i) lilv_instance_connect_port(instance_, audioOut_[i], outBuffers_[i].data());
    const std::uint32_t count = lilv_plugin_get_num_ports(plugin_);
    for (std::uint32_t index = 0; index < count; ++index) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin_, index);
        if (portIs(port, LV2_CORE__ControlPort)) {
            // Inputs and outputs alike use their slot in values_: setParameter writes there, and
            // latencyFrames reads there what the plug-in reported.
            lilv_instance_connect_port(instance_, index, &values_[index]);
        } else if (portIs(port, LV2_ATOM__AtomPort)) {
            // A later push_back may move the AtomBuffer objects, but the storage of words moves
            // along without changing address, so pointers already connected stay good.
            atomBuffers_.push_back({.input = portIs(port, LV2_CORE__InputPort)});
            lilv_instance_connect_port(instance_, index, atomBuffers_.back().atom());
        } else if (!portIs(port, LV2_CORE__AudioPort)) {
            // What remains is optional, since findPorts refused the rest; LV2 allows a null
            // connection for such ports.
            lilv_instance_connect_port(instance_, index, nullptr);
        }
    }
    // Readies the buffers for the first run; process does it again after each run for the next.
    emptyAtomBuffers();
    lilv_instance_activate(instance_);
}

// Before every block: no events in, the whole room for events out.
void Lv2Plugin::emptyAtomBuffers() {
    for (AtomBuffer& buffer : atomBuffers_) {
        buffer.atom()->type = urids_.map(buffer.input ? LV2_ATOM__Sequence : LV2_ATOM__Chunk);
        // The size leaves out the 8-byte atom header. An input states 8, the sequence body alone
        // with no events after it; an output states its capacity, 65536 - 8 = 65528. A run may
        // overwrite an output's header, so the capacity has to be restored each time.
        buffer.atom()->size = static_cast<std::uint32_t>(
            buffer.input ? sizeof(LV2_Atom_Sequence_Body) : buffer.words.size() * sizeof(std::uint64_t) - sizeof(LV2_Atom));
        if (buffer.input) std::memset(buffer.atom() + 1, 0, sizeof(LV2_Atom_Sequence_Body));
    }
}

// Copies the stereo input into the port buffers, runs the plug-in and gathers its outputs back to
// two channels. Needs switchOn first, and frames no larger than its blockFrames, the length of
// those buffers.
void Lv2Plugin::process(const float* const inputs[2], float* const outputs[2], int frames) {
    const auto count = static_cast<std::size_t>(frames);
    spreadStereo<float>(inputs, inBuffers_, count);
    lilv_instance_run(instance_, static_cast<std::uint32_t>(frames));
    collectStereo<float>(outBuffers_, outputs, count);
    emptyAtomBuffers();
}

// The interface demands this overload; switchOn already refuses any precision but 32.
void Lv2Plugin::process(const double* const[2], double* const[2], int) {
    throw std::runtime_error(name() + ": LV2 plug-ins process 32-bit samples; use --precision 32");
}

// What the plug-in's latency port says (it writes it when it runs).
int Lv2Plugin::latencyFrames() const {
    if (latencyPort_ == UINT32_MAX) return 0;
    const float latency = values_[latencyPort_];
    // NaN fails both comparisons and gives 0, as do negative values. The upper bound keeps the
    // conversion within int, whose limit is 2147483647; a fraction is cut off, so 64.7 gives 64.
    return latency > 0.0f && latency < 1e9f ? static_cast<int>(latency) : 0;
}

}  // namespace

// The constructor uses the pointer only while it runs, so path need not outlive the call.
std::unique_ptr<PluginHost> openLv2Plugin(const std::filesystem::path& path) { return std::make_unique<Lv2Plugin>(&path, ""); }

std::unique_ptr<PluginHost> openLv2PluginByUri(const std::string& uri) { return std::make_unique<Lv2Plugin>(nullptr, uri); }

// scheme:rest, the scheme a letter and then letters, digits, '+', '-' or '.'; a drive letter
// ("C:") is no scheme.
bool isUri(const std::string& text) {
    // Judges by form only. "C:\x" has its colon at 1 and fails, "urn:x" has it at 3 and passes,
    // and "a/b:c" fails on the slash. The unsigned char conversions matter because isalpha and
    // isalnum are undefined for negative values.
    const auto colon = text.find(':');
    if (colon == std::string::npos || colon < 2 || !std::isalpha(static_cast<unsigned char>(text[0]))) return false;
    return std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(colon), [](unsigned char c) {
        return std::isalnum(c) || c == '+' || c == '-' || c == '.';
    });
}

}  // namespace glimmerfold::render
