// The bundle through lilv, the reference LV2 host library: what a host reads of it, and its
// audio against the engine's float form called directly, bit for bit.

#include "lilv_plugin.h"

#include "engine/engine_state.h"
#include "engine/process_block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <filesystem>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace glimmerfold::lv2test {
namespace {

// Examines the plug-in as lilv presents it, from two sides. The descriptive tests compare the
// bundle's identity, ports, ranges, labels and editor entry with fixed expectations. The audio
// tests run an instance beside an EngineState called directly, with equal input and equal block
// lengths, and compare the samples by their bits. Both sides take their dither words from rand(),
// so a test seeds it once for the plug-in and again, with the same number, for the engine; the
// order of seeding, instantiating, activating and reset() therefore matters.
constexpr const char* lv2Core = "http://lv2plug.in/ns/lv2core#";

std::string core(const char* name) { return std::string(lv2Core) + name; }

class Lv2Bundle : public ::testing::Test {
protected:
    // The fatal assertion ends a test here if lilv did not find the plug-in, so the test bodies
    // can use plugin() without checking it.
    void SetUp() override { ASSERT_NE(host.plugin(), nullptr) << uri << " not found in LV2_PATH"; }
    const LilvPlugin* plugin() const { return host.plugin(); }
    bool portIs(const LilvPort* port, const char* cls) const {
        // The string and the node are temporaries that live until the whole expression ends, so
        // they are still valid while lilv compares the class.
        return lilv_port_is_a(plugin(), port, host.node(core(cls).c_str()).get());
    }
    LilvPluginWorld host;
};

// Takes ownership of the list and frees it, after copying each URI into a string. It must be given
// a list that the caller owns, and the list may not be used afterwards.
std::vector<std::string> uris(LilvNodes* nodes) {
    std::vector<std::string> found;
    LILV_FOREACH (nodes, i, nodes) found.emplace_back(lilv_node_as_uri(lilv_nodes_get(nodes, i)));
    lilv_nodes_free(nodes);
    return found;
}

TEST_F(Lv2Bundle, IdentityClassVersionAndFeatures) {
    EXPECT_TRUE(lilv_plugin_verify(plugin()));
    const Node name(lilv_plugin_get_name(plugin()));
    EXPECT_STREQ(lilv_node_as_string(name.get()), "Glimmerfold");
    const Node author(lilv_plugin_get_author_name(plugin()));
    ASSERT_TRUE(author);
    EXPECT_STREQ(lilv_node_as_string(author.get()), "fennelcove");
    const Node uriNode = host.node(uri);
    // Asks the world for the triple itself: this plug-in has the type ReverbPlugin.
    EXPECT_TRUE(lilv_world_ask(host.world(), uriNode.get(), host.node(LILV_NS_RDF "type").get(),
                               host.node(core("ReverbPlugin").c_str()).get()));
    EXPECT_TRUE(std::string(lilv_node_as_uri(lilv_plugin_get_bundle_uri(plugin()))).ends_with("/Glimmerfold.lv2/"));

    // No feature may be required, so a host that offers none can still load the plug-in.
    EXPECT_TRUE(uris(lilv_plugin_get_required_features(plugin())).empty());
    EXPECT_EQ(uris(lilv_plugin_get_optional_features(plugin())), std::vector<std::string>{core("hardRTCapable")});
    // Without inPlaceBroken a host may connect an input and an output port to the same buffer,
    // which the in-place streams further down do.
    EXPECT_FALSE(lilv_plugin_has_feature(plugin(), host.node(core("inPlaceBroken").c_str()).get()));

    // Version 1.0.0: both parts doubled, so that LV2 hosts take it for a stable release.
    const Node minor(lilv_world_get(host.world(), uriNode.get(), host.node(core("minorVersion").c_str()).get(), nullptr));
    const Node micro(lilv_world_get(host.world(), uriNode.get(), host.node(core("microVersion").c_str()).get(), nullptr));
    // Both nodes must exist before they are read as integers, so a missing version ends the test
    // here.
    ASSERT_TRUE(minor && micro);
    EXPECT_EQ(lilv_node_as_int(minor.get()), 200);
    EXPECT_EQ(lilv_node_as_int(micro.get()), 0);
}

// The editor's UI, where the build made one (its file name, else empty): an X11 UI in a
// binary of its own in the plug-in's bundle, so installs and packages carry it along.
TEST_F(Lv2Bundle, NamesTheEditorUiBesideThePlugin) {
    const std::string_view expected = GLIMMERFOLD_LV2_UI_BINARY;
    LilvUIs* uis = lilv_plugin_get_uis(plugin());
    // An empty expected name stands for a build without an editor, and the bundle must then list
    // no UI at all.
    ASSERT_EQ(lilv_uis_size(uis), expected.empty() ? 0u : 1u);
    if (!expected.empty()) {
        // The UI belongs to the list, so the list is freed only after the last use of ui and of
        // the URIs taken from it.
        const LilvUI* ui = lilv_uis_get(uis, lilv_uis_begin(uis));
        EXPECT_STREQ(lilv_node_as_uri(lilv_ui_get_uri(ui)), "urn:fennelcove:glimmerfold:ui");
        EXPECT_TRUE(lilv_ui_is_a(ui, host.node("http://lv2plug.in/ns/extensions/ui#X11UI").get()));
        const auto path = [](const LilvNode* fileUri) {
            // lilv allocates the parsed path, so it is copied into a filesystem path before
            // lilv_free returns the memory.
            char* parsed = lilv_file_uri_parse(lilv_node_as_uri(fileUri), nullptr);
            const std::filesystem::path found(parsed);
            lilv_free(parsed);
            return found;
        };
        const std::filesystem::path binary = path(lilv_ui_get_binary_uri(ui));
        EXPECT_EQ(binary.filename(), expected);
        EXPECT_TRUE(std::filesystem::is_regular_file(binary)) << binary;
        // equivalent compares the directories themselves rather than their spelling, so two
        // different paths to one directory still pass.
        EXPECT_TRUE(std::filesystem::equivalent(binary.parent_path(), path(lilv_plugin_get_library_uri(plugin())).parent_path()));
    }
    lilv_uis_free(uis);
}

TEST_F(Lv2Bundle, PortsInOrderWithRangesDefaultsAndRoomNames) {
    struct Expected {
        const char* symbol;
        const char* name;
        bool audio, input;
        float minimum, maximum, defaultValue;
        bool integer;
    };
    // A row's position is its port index, the same index the audio tests pass to
    // lilv_instance_connect_port. The ranges of the audio rows are placeholders that are not
    // compared.
    const Expected expected[] = {
        {"in_left", "Left In", true, true, 0, 0, 0, false},
        {"in_right", "Right In", true, true, 0, 0, 0, false},
        {"out_left", "Left Out", true, false, 0, 0, 0, false},
        {"out_right", "Right Out", true, false, 0, 0, 0, false},
        {"select", "Select", false, true, 0.0f, 16.0f, 0.0f, true},
        {"reso", "Reso", false, true, 0.0f, 1.0f, 0.5f, false},
        {"depth", "Depth", false, true, 0.0f, 1.0f, 0.5f, false},
    };
    ASSERT_EQ(lilv_plugin_get_num_ports(plugin()), 7u);
    // lilv writes one float per port into each array, audio ports included, so all three need room
    // for 7.
    std::vector<float> minimum(7), maximum(7), defaults(7);
    lilv_plugin_get_port_ranges_float(plugin(), minimum.data(), maximum.data(), defaults.data());
    const Node integer = host.node(core("integer").c_str());
    for (std::uint32_t i = 0; i < 7; ++i) {
        SCOPED_TRACE(expected[i].symbol);
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin(), i);
        EXPECT_STREQ(lilv_node_as_string(lilv_port_get_symbol(plugin(), port)), expected[i].symbol);
        const Node name(lilv_port_get_name(plugin(), port));
        EXPECT_STREQ(lilv_node_as_string(name.get()), expected[i].name);
        EXPECT_EQ(portIs(port, "AudioPort"), expected[i].audio);
        EXPECT_EQ(portIs(port, "ControlPort"), !expected[i].audio);
        EXPECT_EQ(portIs(port, "InputPort"), expected[i].input);
        EXPECT_EQ(portIs(port, "OutputPort"), !expected[i].input);
        EXPECT_EQ(lilv_port_has_property(plugin(), port, integer.get()), expected[i].integer);
        // Audio ports have no range or scale points to compare, so the rest of the loop is for the
        // controls.
        if (expected[i].audio) continue;
        EXPECT_EQ(minimum[i], expected[i].minimum);
        EXPECT_EQ(maximum[i], expected[i].maximum);
        EXPECT_EQ(defaults[i], expected[i].defaultValue);
        LilvScalePoints* points = lilv_port_get_scale_points(plugin(), port);
        // Keyed by value, the points compare equal in whatever order the bundle lists them.
        std::map<float, std::string> named;
        LILV_FOREACH (scale_points, p, points) {
            const LilvScalePoint* point = lilv_scale_points_get(points, p);
            named[lilv_node_as_float(lilv_scale_point_get_value(point))] =
                lilv_node_as_string(lilv_scale_point_get_label(point));
        }
        // The labels were copied into the map as strings, so freeing the points leaves named
        // intact.
        lilv_scale_points_free(points);
        if (!expected[i].integer) {
            // The ends and quarters, with the share in whole percent: Reso 0.64 x (1 - (1 - r)^2)
            // fed back, Depth 1 - (1 - d)^2 wet.
            const std::map<float, std::string> shares =
                expected[i].name == std::string_view("Reso")
                    ? std::map<float, std::string>{{0.0f, "0 (0 % feedback)"}, {0.25f, "0.25 (28 % feedback)"},
                                                   {0.5f, "0.5 (48 % feedback)"}, {0.75f, "0.75 (60 % feedback)"},
                                                   {1.0f, "1 (64 % feedback)"}}
                    : std::map<float, std::string>{{0.0f, "0 (0 % wet)"}, {0.25f, "0.25 (44 % wet)"},
                                                   {0.5f, "0.5 (75 % wet)"}, {0.75f, "0.75 (94 % wet)"},
                                                   {1.0f, "1 (100 % wet)"}};
            // Comparing whole maps also catches a missing or surplus point. For example, Reso 0.75
            // gives 0.64 x (1 - 0.0625) = 0.60, hence 60 %, and Depth 0.25 gives 1 - 0.5625 =
            // 0.4375, shown as 44 %.
            EXPECT_EQ(named, shares) << expected[i].name;
            continue;
        }
        // The size is checked before the lookups, since operator[] adds an empty entry for a value
        // that is missing. With 17 entries and all of 0 to 16 found, no other value can be named.
        ASSERT_EQ(named.size(), 17u);
        for (int room = 0; room <= 16; ++room) EXPECT_EQ(named[float(room)], "Room " + std::to_string(room));
    }
}

// The plug-in and the engine fed the same stream side by side.
struct Stream {
    double rate;
    bool inPlace;
    // Control values as the host writes them, and what the engine must take from them.
    float select, reso, depth;
    // The room the engine gets for select: the fraction is cut off and the result held in 0 to 16,
    // so 2.9 gives 2 and 40 gives 16.
    std::int32_t room;
    // The values the plug-in must arrive at from reso and depth. They are written out rather than
    // computed, so the test does not repeat the plug-in's own clamping.
    float engineReso, engineDepth;
    // From a third of the stream on.
    float laterSelect;
    std::int32_t laterRoom;
};

// GoogleTest prints a parameter through this operator, so a failing stream is named by its
// settings instead of its raw bytes.
std::ostream& operator<<(std::ostream& out, const Stream& s) {
    return out << s.rate << " Hz, " << (s.inPlace ? "in place" : "separate") << ", Select " << s.select << " then "
               << s.laterSelect << ", Reso " << s.reso << ", Depth " << s.depth;
}

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// The first four rows hold values within the ranges, which pass through unchanged. In the last
// three, NaN becomes the port's default (0 for Select, 0.5 for Reso and Depth), and infinities and
// values outside a range become its nearer end: Depth 7 gives 1, Reso at minus infinity gives 0,
// Select -3 gives room 0. Select 16.99 gives room 16.
const Stream streams[] = {
    {44100.0, false, 0.0f, 0.5f, 0.5f, 0, 0.5f, 0.5f, 16.0f, 16},
    {48000.0, true, 5.0f, 1.0f, 1.0f, 5, 1.0f, 1.0f, 9.0f, 9},
    {96000.0, false, 16.0f, 0.0f, 0.3f, 16, 0.0f, 0.3f, 3.0f, 3},
    {192000.0, true, 11.0f, 0.8f, 0.9f, 11, 0.8f, 0.9f, 12.0f, 12},
    // What a host may write that the engine must not take as it is.
    {48000.0, false, 2.9f, nan, 7.0f, 2, 0.5f, 1.0f, 40.0f, 16},
    {44100.0, true, nan, -inf, -0.25f, 0, 0.0f, 0.0f, -3.0f, 0},
    {96000.0, false, inf, inf, nan, 16, 1.0f, 0.5f, 16.99f, 16},
};

class Lv2Audio : public Lv2Bundle, public ::testing::WithParamInterface<Stream> {};

::testing::AssertionResult sameBits(const std::vector<float>& actual, const std::vector<float>& expected,
                                    std::size_t frames, std::size_t at) {
    // Comparing bit patterns tells 0.0 from -0.0 and lets equal NaNs match, neither of which a
    // float comparison does. The offset at turns the index within a block into the frame of the
    // stream.
    for (std::size_t i = 0; i < frames; ++i)
        if (std::bit_cast<std::uint32_t>(actual[i]) != std::bit_cast<std::uint32_t>(expected[i]))
            return ::testing::AssertionFailure() << "frame " << at + i << ": " << actual[i] << " instead of " << expected[i];
    return ::testing::AssertionSuccess();
}

// Blocks of 1 to 4096 frames, a room change after a third of the stream and a restart
// (deactivate, activate: a fresh engine with new dither words) after two thirds.
TEST_P(Lv2Audio, EqualsTheEngineBitForBit) {
    const Stream s = GetParam();
    constexpr std::size_t total = 40000;
    constexpr unsigned seed = 77, restartSeed = 1234;

    // The instance draws its dither words from rand() while it is made. Seeding again with the
    // same number right before reset() gives the engine the same words; another draw in between
    // would set the two apart.
    std::srand(seed);
    const Instance instance = host.instantiate(s.rate);
    ASSERT_TRUE(instance);
    auto engine = std::make_unique<EngineState>();
    std::srand(seed);
    reset(*engine);

    // The ports point at these floats and the plug-in reads them from there, so a later write to
    // controls[0] changes Select without connecting again.
    float controls[3] = {s.select, s.reso, s.depth};
    // The engine has input buffers of its own because an in-place run overwrites inL and inR. Each
    // buffer holds 4096 frames, the largest block drawn.
    std::vector<float> inL(4096), inR(4096), outL(4096), outR(4096), refInL(4096), refInR(4096), refL(4096), refR(4096);
    lilv_instance_connect_port(instance.get(), 0, inL.data());
    lilv_instance_connect_port(instance.get(), 1, inR.data());
    lilv_instance_connect_port(instance.get(), 2, s.inPlace ? inL.data() : outL.data());
    lilv_instance_connect_port(instance.get(), 3, s.inPlace ? inR.data() : outR.data());
    for (std::uint32_t i = 0; i < 3; ++i) lilv_instance_connect_port(instance.get(), 4 + i, &controls[i]);
    lilv_instance_activate(instance.get());

    // The noise has its own generator, so it repeats from one test run to the next and takes
    // nothing from rand(), whose sequence decides the dither words.
    std::mt19937 random(static_cast<unsigned>(s.rate) + (s.inPlace ? 1 : 0));
    std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
    std::uniform_int_distribution<int> blockSize(1, 4096);
    // The first five blocks are fixed so that every stream meets the shortest and longest lengths,
    // one directly after the other; the drawn lengths begin with the sixth.
    const int firstBlocks[] = {1, 4096, 2, 1, 4095};
    std::int32_t room = s.room;
    bool changed = false, restarted = false;
    std::size_t blocks = 0;
    for (std::size_t done = 0; done < total;) {
        // The last block is cut to what is left, so the stream ends at exactly 40000 frames.
        const std::size_t frames =
            std::min<std::size_t>(total - done, blocks < std::size(firstBlocks) ? firstBlocks[blocks] : blockSize(random));
        ++blocks;
        // Changes fall on block boundaries: the room changes at the first block that starts at
        // frame 13333 or later. As a block has at most 4096 frames, that is no later than frame
        // 17428.
        if (!changed && done >= total / 3) {
            controls[0] = s.laterSelect;
            room = s.laterRoom;
            changed = true;
        }
        // The restart comes at the first block from frame 26666 on, at the latest at 30761, so it
        // happens in every stream and leaves thousands of frames to compare after it. The room
        // change has been made by then, and the controls keep their values.
        if (!restarted && done >= 2 * total / 3) {
            lilv_instance_deactivate(instance.get());
            std::srand(restartSeed);
            lilv_instance_activate(instance.get());
            // Activating after a deactivation draws new words, so the seed is set again for the
            // engine's reset(), as at the start.
            std::srand(restartSeed);
            reset(*engine);
            restarted = true;
        }
        for (std::size_t i = 0; i < frames; ++i) {
            // Both inputs are written before the plug-in runs, since an in-place run replaces inL
            // and inR with output.
            refInL[i] = inL[i] = sample(random);
            refInR[i] = inR[i] = sample(random);
        }
        lilv_instance_run(instance.get(), static_cast<std::uint32_t>(frames));
        processBlock(*engine, refInL.data(), refInR.data(), refL.data(), refR.data(), static_cast<std::int32_t>(frames),
                     {s.rate, room, s.engineReso, s.engineDepth}, FloatOutputStage::finishFrameFloat);
        // In place, the plug-in's output is in the input buffers. The fatal assertion stops at the
        // first block that differs, as later blocks would differ in its wake.
        ASSERT_TRUE(sameBits(s.inPlace ? inL : outL, refL, frames, done)) << "left";
        ASSERT_TRUE(sameBits(s.inPlace ? inR : outR, refR, frames, done)) << "right";
        done += frames;
    }
    lilv_instance_deactivate(instance.get());
}

INSTANTIATE_TEST_SUITE_P(RatesRoomsBlocks, Lv2Audio, ::testing::ValuesIn(streams));

// A run of no frames reads nothing and writes nothing, with every port disconnected; the
// stream goes on afterwards as if it had not happened.
TEST_F(Lv2Bundle, RunOfNoFramesTouchesNoBuffer) {
    std::srand(5);
    const Instance instance = host.instantiate(48000.0);
    ASSERT_TRUE(instance);
    auto engine = std::make_unique<EngineState>();
    std::srand(5);
    reset(*engine);
    lilv_instance_activate(instance.get());

    float controls[3] = {7.0f, 0.9f, 0.6f};
    // The two channels hold different constants, so exchanged inputs would not go unnoticed.
    std::vector<float> inL(256, 0.25f), inR(256, -0.5f), outL(256), outR(256), refL(256), refR(256);
    // With false every port, control ports included, is set to null, so a run that touched a
    // buffer would dereference a null pointer.
    auto connect = [&](bool connected) {
        lilv_instance_connect_port(instance.get(), 0, connected ? inL.data() : nullptr);
        lilv_instance_connect_port(instance.get(), 1, connected ? inR.data() : nullptr);
        lilv_instance_connect_port(instance.get(), 2, connected ? outL.data() : nullptr);
        lilv_instance_connect_port(instance.get(), 3, connected ? outR.data() : nullptr);
        for (std::uint32_t i = 0; i < 3; ++i) lilv_instance_connect_port(instance.get(), 4 + i, connected ? &controls[i] : nullptr);
    };
    // The engine is called for the blocks of 256 frames alone. If an empty run moved the plug-in's
    // state on, the next full block would no longer match.
    for (int block = 0; block < 3; ++block) {
        connect(true);
        lilv_instance_run(instance.get(), 256);
        processBlock(*engine, inL.data(), inR.data(), refL.data(), refR.data(), 256, {48000.0, 7, 0.9f, 0.6f},
                     FloatOutputStage::finishFrameFloat);
        ASSERT_TRUE(sameBits(outL, refL, 256, 0));
        ASSERT_TRUE(sameBits(outR, refR, 256, 0));
        connect(false);
        lilv_instance_run(instance.get(), 0);
    }
    lilv_instance_deactivate(instance.get());
}

// A fresh instance has the dither words of its instantiation, whatever the host draws from
// rand() before activating it; each later activation draws new ones.
TEST_F(Lv2Bundle, FirstActivationKeepsTheWordsLaterOnesDrawNew) {
    // The input is silent, so the dither words are what sets one seed's output apart from
    // another's.
    std::vector<float> in(512, 0.0f), out(512), first(512);
    // Connects the audio ports and renders 512 frames. Both inputs share one buffer, the left
    // output goes to the given vector and the right one to out, which is not compared.
    auto render = [&](LilvInstance* instance, std::vector<float>& into) {
        lilv_instance_connect_port(instance, 0, in.data());
        lilv_instance_connect_port(instance, 1, in.data());
        lilv_instance_connect_port(instance, 2, into.data());
        lilv_instance_connect_port(instance, 3, out.data());
        lilv_instance_run(instance, 512);
    };
    float controls[3] = {0.0f, 0.5f, 0.5f};
    std::srand(9);
    const Instance instance = host.instantiate(44100.0);
    ASSERT_TRUE(instance);
    for (std::uint32_t i = 0; i < 3; ++i) lilv_instance_connect_port(instance.get(), 4 + i, &controls[i]);
    // A different seed between making and activating the instance: if the first activation drew
    // words, they would come from seed 10 and not match the engine seeded with 9.
    std::srand(10);
    lilv_instance_activate(instance.get());
    render(instance.get(), first);

    auto engine = std::make_unique<EngineState>();
    std::vector<float> expected(512), other(512);
    std::srand(9);
    reset(*engine);
    processBlock(*engine, in.data(), in.data(), expected.data(), other.data(), 512, {44100.0, 0, 0.5f, 0.5f},
                 FloatOutputStage::finishFrameFloat);
    EXPECT_TRUE(sameBits(first, expected, 512, 0)) << "the first activation drew new words";

    lilv_instance_deactivate(instance.get());
    // The second activation must draw from seed 11 and start from a cleared engine. Old words or
    // leftovers of the first render would both show against the freshly reset engine.
    std::srand(11);
    lilv_instance_activate(instance.get());
    render(instance.get(), first);
    std::srand(11);
    reset(*engine);
    processBlock(*engine, in.data(), in.data(), expected.data(), other.data(), 512, {44100.0, 0, 0.5f, 0.5f},
                 FloatOutputStage::finishFrameFloat);
    EXPECT_TRUE(sameBits(first, expected, 512, 0)) << "a restart kept the old engine";
    lilv_instance_deactivate(instance.get());
}

}  // namespace
}  // namespace glimmerfold::lv2test
