// What a host meets before it has an instance: clap_entry, the factory, the descriptor,
// create_plugin and get_extension, with the requests the plug-in must refuse.

#include "test_host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace glimmerfold::clap_host {
namespace {

// Follows the count of inits: factoryUnderTest holds one and the two below make three. Two deinits
// leave one, so the same factory still comes back; the third leaves none and get_factory must
// answer null. The test ends at a count of one, as it began.
TEST(Entry, VersionInitCountingAndFactoryIds) {
    const clap_plugin_entry_t& entry = libraryUnderTest().entry();
    EXPECT_EQ(entry.clap_version.major, 1u);
    EXPECT_TRUE(clap_version_is_compatible(entry.clap_version));
    ASSERT_NE(entry.init, nullptr);
    ASSERT_NE(entry.deinit, nullptr);
    ASSERT_NE(entry.get_factory, nullptr);

    factoryUnderTest();  // initialised once for the program
    const char* path = libraryUnderTest().path().c_str();
    // A host and a wrapper in one process both initialise: each init counts, and the
    // factory stays until the last deinit.
    EXPECT_TRUE(entry.init(path));
    EXPECT_TRUE(entry.init(path));
    // Among these are near misses of the factory's ID, cut short, made longer and in capitals, so
    // a match by prefix or without regard to case would show here.
    for (const char* unknown : {"clap.preset-discovery-factory/2", "clap.plugin-factory.x", "clap.plugin-", "",
                                "CLAP.PLUGIN-FACTORY"})
        EXPECT_EQ(entry.get_factory(unknown), nullptr) << unknown;
    EXPECT_EQ(entry.get_factory(nullptr), nullptr);
    const void* factory = entry.get_factory(CLAP_PLUGIN_FACTORY_ID);
    ASSERT_NE(factory, nullptr);
    entry.deinit();
    entry.deinit();
    EXPECT_EQ(entry.get_factory(CLAP_PLUGIN_FACTORY_ID), factory);
    entry.deinit();
    EXPECT_EQ(entry.get_factory(CLAP_PLUGIN_FACTORY_ID), nullptr) << "the factory outlived the last deinit";
    // Puts back the init that factoryUnderTest made; later tests take its factory without
    // initialising again.
    EXPECT_TRUE(entry.init(path));
    EXPECT_EQ(entry.get_factory(CLAP_PLUGIN_FACTORY_ID), factory);
}

TEST(Factory, OneDescriptorWithTheIdentity) {
    const clap_plugin_factory_t& factory = factoryUnderTest();
    ASSERT_EQ(factory.get_plugin_count(&factory), 1u);
    // With one descriptor, index 1 is the first past the end. 0xFFFFFFFF becomes -1 in a signed
    // int, which a signed check of index < count would let through.
    EXPECT_EQ(factory.get_plugin_descriptor(&factory, 1), nullptr);
    EXPECT_EQ(factory.get_plugin_descriptor(&factory, 0xFFFFFFFFu), nullptr);
    const clap_plugin_descriptor_t* descriptor = factory.get_plugin_descriptor(&factory, 0);
    ASSERT_NE(descriptor, nullptr);
    EXPECT_TRUE(clap_version_is_compatible(descriptor->clap_version));
    // Projects name the plug-in by its ID: written out here on purpose.
    EXPECT_STREQ(descriptor->id, "com.fennelcove.glimmerfold");
    EXPECT_STREQ(descriptor->name, "Glimmerfold");
    EXPECT_STREQ(descriptor->vendor, "fennelcove");
    EXPECT_STREQ(descriptor->version, "1.0.0");
    for (const char* text : {descriptor->url, descriptor->manual_url, descriptor->support_url, descriptor->description})
        EXPECT_NE(text, nullptr) << "optional texts are empty rather than null";
    std::vector<std::string> features;
    ASSERT_NE(descriptor->features, nullptr);
    // The list carries no length: a null pointer ends it, and the loop relies on that.
    for (const char* const* feature = descriptor->features; *feature; ++feature) features.emplace_back(*feature);
    EXPECT_EQ(features, (std::vector<std::string>{"audio-effect", "reverb", "stereo"}));
}

TEST(Factory, CreatesOnlyForItsIdAndACompatibleHost) {
    const clap_plugin_factory_t& factory = factoryUnderTest();
    TestHost host;
    // One character short, one too many, and the display name in place of the ID: a comparison
    // over the shorter length would accept the first two.
    for (const char* id : {"com.fennelcove.glimmerfol", "com.fennelcove.glimmerfold2", "", "Glimmerfold"})
        EXPECT_EQ(factory.create_plugin(&factory, host.host(), id), nullptr) << id;
    EXPECT_EQ(factory.create_plugin(&factory, host.host(), nullptr), nullptr);
    EXPECT_EQ(factory.create_plugin(&factory, nullptr, "com.fennelcove.glimmerfold"), nullptr);
    // A copy, so that only the version changes and host itself stays compatible. Major 0 is what
    // clap_version_is_compatible turns down.
    clap_host_t development = *host.host();
    development.clap_version = {0, 19, 0};
    EXPECT_EQ(factory.create_plugin(&factory, &development, "com.fennelcove.glimmerfold"), nullptr);
    clap_host_t later = *host.host();
    later.clap_version = {1, 9, 0};  // any 1.x has the same interface
    // Made by the factory directly, with no Instance around it, so the test has to destroy it
    // itself, and before later goes out of scope.
    const clap_plugin_t* plugin = factory.create_plugin(&factory, &later, "com.fennelcove.glimmerfold");
    ASSERT_NE(plugin, nullptr);
    // The copy in later keeps the callbacks and host_data of host, so a query made through it
    // would be counted in this log.
    EXPECT_EQ(host.log.extensionQueries, 0) << "create_plugin must not call the host";
    // Compared by address: the instance has to point at the factory's own descriptor, and an equal
    // copy would fail.
    EXPECT_EQ(plugin->desc, factory.get_plugin_descriptor(&factory, 0));
    for (auto function : {reinterpret_cast<const void*>(plugin->init), reinterpret_cast<const void*>(plugin->destroy),
                          reinterpret_cast<const void*>(plugin->activate), reinterpret_cast<const void*>(plugin->deactivate),
                          reinterpret_cast<const void*>(plugin->start_processing),
                          reinterpret_cast<const void*>(plugin->stop_processing), reinterpret_cast<const void*>(plugin->reset),
                          reinterpret_cast<const void*>(plugin->process), reinterpret_cast<const void*>(plugin->get_extension),
                          reinterpret_cast<const void*>(plugin->on_main_thread)})
        EXPECT_NE(function, nullptr);
    plugin->destroy(plugin);  // never initialised: a host may give up on it at once
}

TEST(Instance, InitAsksTheHostAndExtensionsAreTheOnesItHas) {
    TestHost host;
    Instance instance(host);
    EXPECT_GT(host.log.extensionQueries, 0) << "init is where host extensions are looked up";
    const clap_plugin_t* plugin = instance.plugin();
    std::vector<const char*> has = {CLAP_EXT_AUDIO_PORTS, CLAP_EXT_PARAMS, CLAP_EXT_STATE, CLAP_EXT_LATENCY, CLAP_EXT_TAIL};
    // Holds near misses too: clap.audio-port is a known ID cut short and clap.params.draft one
    // made longer, so get_extension must compare whole strings. clap.thread-check is an extension
    // that hosts offer, not plug-ins.
    std::vector<const char*> hasNot = {"clap.render", "clap.state-context/2", "clap.note-ports", "clap.audio-ports-config",
                                       "clap.params.draft", "clap.audio-port", "", "clap.thread-check"};
    // The editor where the binary carries it, and on Linux what the host runs it with (on
    // Windows and macOS its window runs itself).
    (GLIMMERFOLD_CLAP_EDITOR ? has : hasNot).push_back(CLAP_EXT_GUI);
#if defined(_WIN32) || defined(__APPLE__)
    constexpr bool hostRunsEditor = false;
#else
    constexpr bool hostRunsEditor = GLIMMERFOLD_CLAP_EDITOR;
#endif
    // Each ID lands in one of the two lists, so a build without the editor checks that they are
    // refused instead of leaving them out.
    for (const char* id : {CLAP_EXT_TIMER_SUPPORT, CLAP_EXT_POSIX_FD_SUPPORT}) (hostRunsEditor ? has : hasNot).push_back(id);
    for (const char* id : has) EXPECT_NE(plugin->get_extension(plugin, id), nullptr) << id;
    for (const char* id : hasNot) EXPECT_EQ(plugin->get_extension(plugin, id), nullptr) << id;
    EXPECT_EQ(plugin->get_extension(plugin, nullptr), nullptr);
}

#if defined(__APPLE__) && GLIMMERFOLD_CLAP_EDITOR
// The macOS gui short of a parent (that needs a window): an embedded Cocoa view and nothing
// else, 640 x 420 logical pixels whatever scale a host sends, made and destroyed.
TEST(Instance, GuiIsAnEmbeddedCocoaViewSizedInPoints) {
    TestHost host;
    Instance instance(host);
    const auto& gui = instance.extension<clap_plugin_gui_t>(CLAP_EXT_GUI);
    const clap_plugin_t* plugin = instance.plugin();
    EXPECT_TRUE(gui.is_api_supported(plugin, CLAP_WINDOW_API_COCOA, false));
    for (const auto& [api, floating] : {std::pair{"cocoa", true}, std::pair{"x11", false}, std::pair{"win32", false},
                                        std::pair{"uikit", false}, std::pair{"", false}})
        EXPECT_FALSE(gui.is_api_supported(plugin, api, floating)) << api << floating;
    // Both start at the values not expected, so the checks fail unless the call writes them.
    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE(gui.get_preferred_api(plugin, &api, &floating));
    EXPECT_STREQ(api, "cocoa");
    EXPECT_FALSE(floating);
    ASSERT_TRUE(gui.create(plugin, CLAP_WINDOW_API_COCOA, false));
    // The system scales logical sizes itself on macOS, so the scale is refused, and the size asked
    // for next must not have doubled to 1280 x 840.
    EXPECT_FALSE(gui.set_scale(plugin, 2.0));
    std::uint32_t width = 0, height = 0;
    ASSERT_TRUE(gui.get_size(plugin, &width, &height));
    EXPECT_EQ(width, 640u);
    EXPECT_EQ(height, 420u);
    const clap_window_t none{CLAP_WINDOW_API_COCOA, {nullptr}};
    EXPECT_FALSE(gui.set_parent(plugin, &none));
    EXPECT_FALSE(gui.show(plugin));
    gui.destroy(plugin);
    EXPECT_FALSE(gui.get_size(plugin, &width, &height));
}
#endif

TEST(Instance, HostWithoutExtensionsIsServedToo) {
    TestHost host;
    // Set before the Instance exists, because init is when the plug-in looks up the host's
    // extensions.
    host.offersParams = false;
    Instance instance(host);
    const auto& state = instance.extension<clap_plugin_state_t>(CLAP_EXT_STATE);
    OutputStream saved;
    ASSERT_TRUE(state.save(instance.plugin(), saved.stream()));
    InputStream again(saved.bytes);
    // A load changes parameter values, which a plug-in normally reports through the host's params
    // extension; with none on offer it still has to succeed.
    EXPECT_TRUE(state.load(instance.plugin(), again.stream()));
}

TEST(AudioPorts, OneStereoInputAndOutputThatMayShareBuffers) {
    TestHost host;
    Instance instance(host);
    const auto& ports = instance.extension<clap_plugin_audio_ports_t>(CLAP_EXT_AUDIO_PORTS);
    clap_audio_port_info_t info[2];
    for (const bool input : {true, false}) {
        SCOPED_TRACE(input ? "input" : "output");
        ASSERT_EQ(ports.count(instance.plugin(), input), 1u);
        clap_audio_port_info_t& port = info[input ? 0 : 1];
        // Filled with a nonzero pattern so that a field get leaves unwritten shows: without a
        // terminator written by the plug-in, the name would hold no zero byte.
        std::memset(&port, 0xA5, sizeof port);
        ASSERT_TRUE(ports.get(instance.plugin(), 0, input, &port));
        EXPECT_NE(std::memchr(port.name, 0, sizeof port.name), nullptr) << "name not terminated";
        EXPECT_GT(std::strlen(port.name), 0u);
        EXPECT_EQ(port.flags & CLAP_AUDIO_PORT_IS_MAIN, CLAP_AUDIO_PORT_IS_MAIN);
        EXPECT_EQ(port.flags & CLAP_AUDIO_PORT_SUPPORTS_64BITS, CLAP_AUDIO_PORT_SUPPORTS_64BITS);
        EXPECT_EQ(port.channel_count, 2u);
        EXPECT_STREQ(port.port_type, "stereo");
        clap_audio_port_info_t untouched;
        std::memset(&untouched, 0x5A, sizeof untouched);
        EXPECT_FALSE(ports.get(instance.plugin(), 1, input, &untouched));
        EXPECT_FALSE(ports.get(instance.plugin(), 0, input, nullptr));
    }
    // The pairing has to hold from both sides: each port names the other's ID, which tells the
    // host it may pass one buffer for both.
    EXPECT_EQ(info[0].in_place_pair, info[1].id);
    EXPECT_EQ(info[1].in_place_pair, info[0].id);
}

TEST(LatencyAndTail, NoLatencyAndTheTailAtTheRate) {
    TestHost host;
    Instance instance(host);
    const auto& latency = instance.extension<clap_plugin_latency_t>(CLAP_EXT_LATENCY);
    const auto& tail = instance.extension<clap_plugin_tail_t>(CLAP_EXT_TAIL);
    // 20,000 network ticks: a tick every 2 samples below 88.2 kHz, 3 up to 176.4 kHz, 5 at 192 kHz.
    struct Case {
        double rate;
        std::uint32_t tail;
    };
    // The tail is 20,000 times the samples per tick: 20,000 x 2 = 40000 at 44100 and 48000 alike,
    // x 3 = 60000 at 96000, x 5 = 100000 at 192000.
    for (const Case c : {Case{44100.0, 40000}, Case{48000.0, 40000}, Case{96000.0, 60000}, Case{192000.0, 100000}}) {
        ASSERT_TRUE(instance.activate(c.rate));
        EXPECT_EQ(latency.get(instance.plugin()), 0u) << c.rate;
        EXPECT_EQ(tail.get(instance.plugin()), c.tail) << c.rate;
        {
            // CLAP allows tail.get on both the main and the audio thread. The inner block ends the
            // scope before deactivate, which belongs to the main thread.
            const AudioThreadScope audio;
            EXPECT_EQ(tail.get(instance.plugin()), c.tail) << c.rate << " from the audio thread";
        }
        instance.deactivate();
    }
}

TEST(Lifecycle, RefusesWhatItsStateForbids) {
    TestHost host;
    Instance instance(host);
    // All zero apart from steady_time, where -1 means the host has none: no buffers and no event
    // lists, so process must refuse before it reads them.
    clap_process_t block{};
    block.steady_time = -1;
    EXPECT_EQ(instance.process(block), CLAP_PROCESS_ERROR) << "processing before activate";
    EXPECT_FALSE(instance.startProcessing()) << "start_processing before activate";
    // NaN fails every ordered comparison, so a check for rate <= 0 would let it pass, as it would
    // infinity. The refusals must leave the plug-in inactive, or the activate below would fail.
    for (const double rate : {0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
        EXPECT_FALSE(instance.activate(rate)) << rate;
    ASSERT_TRUE(instance.activate(44100.0));
    EXPECT_FALSE(instance.activate(48000.0)) << "activate while active";
    EXPECT_TRUE(instance.startProcessing());
    instance.stopProcessing();
    instance.deactivate();
    EXPECT_EQ(instance.process(block), CLAP_PROCESS_ERROR) << "processing after deactivate";
    ASSERT_TRUE(instance.activate(48000.0));
    // Destroyed while active by ~Instance: the plug-in deactivates itself first.
}

}  // namespace
}  // namespace glimmerfold::clap_host
