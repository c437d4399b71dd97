// The bundle's editor UI as an LV2 host shows it: lilv finds it from the plug-in's
// description, the test loads the binary the description names, opens the UI into a window
// of its own on an Xvfb, reads back what the server shows, plays the user with XTest and
// records what reaches the host through write_function and ui:touch.

#include "lilv_plugin.h"

#include "editor/editor.h"
#include "editor/editor_drawing.h"
#include "tests/editor/seen_editor.h"
#include "tests/editor/window_pixels.h"
#include "tests/editor/xvfb_server.h"

#include <gtest/gtest.h>

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <poll.h>

namespace glimmerfold::lv2test {
namespace {

using editor::Layout;
using editor::PixelBuffer;
using editor::packed;
using editor::test::roomFill;
namespace palette = editor::palette;

// The control ports, by the index the description gives them (tests/lv2/lilv_host_test.cpp
// checks the description itself).
constexpr std::uint32_t selectPort = 4, resoPort = 5, depthPort = 6;

// What reaches the host, in order: touch begin and end, and each value written.
struct HostEvent {
    enum class Kind { touchBegin, value, touchEnd };
    Kind kind;
    std::uint32_t port;
    float value = 0.0f;
    bool operator==(const HostEvent&) const = default;
};
using Kind = HostEvent::Kind;

std::ostream& operator<<(std::ostream& out, const HostEvent& e) {
    const char* kinds[] = {"touch begin", "value", "touch end"};
    return out << kinds[int(e.kind)] << " port " << e.port << " " << e.value;
}

// One server for the whole program: starting Xvfb is the slow part.
editor::test::XvfbServer& server() {
    static editor::test::XvfbServer instance;
    return instance;
}

// The host's side of the UI: its features and what it was told.
struct Host {
    std::vector<HostEvent> events;
    int badWrites = 0;  // a size other than one float, or a protocol other than 0
    std::optional<std::pair<int, int>> reportedSize;
    std::vector<std::string> uris;

    static void write(LV2UI_Controller controller, std::uint32_t port, std::uint32_t size, std::uint32_t protocol,
                      const void* buffer) {
        auto* host = static_cast<Host*>(controller);
        if (size != sizeof(float) || protocol != 0) {
            ++host->badWrites;
            return;
        }
        float value;
        std::memcpy(&value, buffer, sizeof value);
        host->events.push_back({Kind::value, port, value});
    }
    static void touch(LV2UI_Feature_Handle handle, std::uint32_t port, bool grabbed) {
        static_cast<Host*>(handle)->events.push_back({grabbed ? Kind::touchBegin : Kind::touchEnd, port});
    }
    static int resize(LV2UI_Feature_Handle handle, int width, int height) {
        static_cast<Host*>(handle)->reportedSize = {width, height};
        return 0;
    }
    static LV2_URID map(LV2_URID_Map_Handle handle, const char* uri) {
        auto& uris = static_cast<Host*>(handle)->uris;
        for (std::size_t i = 0; i < uris.size(); ++i)
            if (uris[i] == uri) return LV2_URID(i + 1);
        uris.emplace_back(uri);
        return LV2_URID(uris.size());
    }
};

// What the host offers when it opens the UI.
struct Offer {
    bool parent = true;
    bool touch = true;
    float sampleRate = 48000.0f;
    std::optional<float> scale;
    std::optional<std::string> title;
};

class Lv2Ui : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(server().display().empty()) << "Xvfb did not start";
        // The UI opens the display the host's window is on, as named in the environment.
        setenv("DISPLAY", server().display().c_str(), 1);
        host_ = XOpenDisplay(server().display().c_str());
        ASSERT_NE(host_, nullptr);
        parent_ = XCreateSimpleWindow(host_, DefaultRootWindow(host_), 0, 0, 1400, 900, 0, 0, 0);
        XMapWindow(host_, parent_);
        XSync(host_, False);

        ASSERT_NE(lilv_.plugin(), nullptr) << "the bundle is not in LV2_PATH";
        uis_ = lilv_plugin_get_uis(lilv_.plugin());
        ASSERT_EQ(lilv_uis_size(uis_), 1u);
        ui_ = lilv_uis_get(uis_, lilv_uis_begin(uis_));
        const char* binaryUri = lilv_node_as_uri(lilv_ui_get_binary_uri(ui_));
        char* binary = lilv_file_uri_parse(binaryUri, nullptr);
        binaryPath_ = binary;
        lilv_free(binary);
        library_ = dlopen(binaryPath_.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library_, nullptr) << dlerror();
        const auto entry = reinterpret_cast<const LV2UI_Descriptor* (*)(std::uint32_t)>(dlsym(library_, "lv2ui_descriptor"));
        ASSERT_NE(entry, nullptr);
        const char* uiUri = lilv_node_as_uri(lilv_ui_get_uri(ui_));
        for (std::uint32_t i = 0; const LV2UI_Descriptor* d = entry(i); ++i)
            if (!std::strcmp(d->URI, uiUri)) descriptor_ = d;
        ASSERT_NE(descriptor_, nullptr) << "the binary has no UI " << uiUri;
        ASSERT_NE(descriptor_->extension_data, nullptr);
        idle_ = static_cast<const LV2UI_Idle_Interface*>(descriptor_->extension_data(LV2_UI__idleInterface));
        ASSERT_NE(idle_, nullptr);
    }
    void TearDown() override {
        close();
        if (library_) dlclose(library_);
        if (uis_) lilv_uis_free(uis_);
        if (!host_) return;
        XDestroyWindow(host_, parent_);
        XCloseDisplay(host_);
    }

    // Instantiates the UI as a host does; false if it refused.
    bool open(const Offer& offer = {}) {
        sampleRate_ = offer.sampleRate;
        scale_ = offer.scale.value_or(1.0f);
        resizeFeature_ = {&hostSide_, Host::resize};
        touchFeature_ = {&hostSide_, Host::touch};
        map_ = {&hostSide_, Host::map};
        const LV2_URID floatType = Host::map(&hostSide_, LV2_ATOM__Float);
        options_.clear();
        options_.push_back({LV2_OPTIONS_INSTANCE, 0, Host::map(&hostSide_, LV2_PARAMETERS__sampleRate), sizeof(float),
                            floatType, &sampleRate_});
        if (offer.scale)
            options_.push_back({LV2_OPTIONS_INSTANCE, 0, Host::map(&hostSide_, LV2_UI__scaleFactor), sizeof(float),
                                floatType, &scale_});
        if (offer.title) {
            title_ = *offer.title;
            options_.push_back({LV2_OPTIONS_INSTANCE, 0, Host::map(&hostSide_, LV2_UI__windowTitle),
                                std::uint32_t(title_.size() + 1), Host::map(&hostSide_, LV2_ATOM__String),
                                title_.c_str()});
        }
        options_.push_back({LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr});

        features_ = {{LV2_UI__resize, &resizeFeature_},
                     {LV2_UI__idleInterface, nullptr},
                     {LV2_URID__map, &map_},
                     {LV2_OPTIONS__options, options_.data()}};
        if (offer.parent) features_.push_back({LV2_UI__parent, reinterpret_cast<void*>(std::uintptr_t(parent_))});
        if (offer.touch) features_.push_back({LV2_UI__touch, &touchFeature_});
        std::vector<const LV2_Feature*> list;
        for (const LV2_Feature& f : features_) list.push_back(&f);
        list.push_back(nullptr);

        LV2UI_Widget widget = nullptr;
        handle_ = descriptor_->instantiate(descriptor_, uri, bundleDirectory().c_str(), Host::write, &hostSide_,
                                           &widget, list.data());
        window_ = Window(reinterpret_cast<std::uintptr_t>(widget));
        return handle_ != nullptr;
    }
    void close() {
        if (handle_) descriptor_->cleanup(handle_);
        handle_ = nullptr;
    }

    std::string bundleDirectory() const { return std::filesystem::path(binaryPath_).parent_path().string() + "/"; }

    void portEvent(std::uint32_t port, float value, std::uint32_t format = 0) {
        descriptor_->port_event(handle_, port, sizeof value, format, &value);
    }

    // The host's UI thread: idle calls about 20 ms apart until `done`; false if it never came.
    // Each idle must say the UI is open unless `mayClose`; the last answer is kept.
    bool runUntil(const std::function<bool()>& done, bool mayClose = false) {
        for (int round = 0; round < 500; ++round) {
            XSync(host_, False);
            lastIdle_ = idle_->idle(handle_);
            if (!mayClose) {
                EXPECT_EQ(lastIdle_, 0);
            }
            if (done()) return true;
            poll(nullptr, 0, 20);
        }
        return false;
    }

    PixelBuffer screen() { return editor::test::windowPixels(host_, window_); }

    // The core drawing the same values at the same rate and scale, every picture measured.
    PixelBuffer coreImage(float select, float reso, float depth) {
        editor::Editor reference(scale_, sampleRate_);
        reference.input().setValue(plugin::selectIndex, select);
        reference.input().setValue(plugin::resoIndex, reso);
        reference.input().setValue(plugin::depthIndex, depth);
        while (reference.busy()) {
            reference.idle();
            reference.paint();
        }
        return reference.pixels();
    }

    void pointerTo(float x, float y) {
        int rootX = 0, rootY = 0;
        Window child;
        XTranslateCoordinates(host_, window_, DefaultRootWindow(host_), int(x), int(y), &rootX, &rootY, &child);
        XTestFakeMotionEvent(host_, DefaultScreen(host_), rootX, rootY, CurrentTime);
    }
    void button(unsigned number, bool press) { XTestFakeButtonEvent(host_, number, press, CurrentTime); }

    // Idles until the host has seen a touch end (or, without touch, `count` events).
    std::vector<HostEvent> gestureSeen(std::size_t count) {
        runUntil([&] {
            const auto& e = hostSide_.events;
            return e.size() >= count && (e.back().kind == Kind::touchEnd || e.size() == count);
        });
        return std::exchange(hostSide_.events, {});
    }

    Display* host_ = nullptr;
    Window parent_ = 0;
    LilvPluginWorld lilv_;
    LilvUIs* uis_ = nullptr;
    const LilvUI* ui_ = nullptr;
    std::string binaryPath_;
    void* library_ = nullptr;
    const LV2UI_Descriptor* descriptor_ = nullptr;
    const LV2UI_Idle_Interface* idle_ = nullptr;

    Host hostSide_;
    float sampleRate_ = 0, scale_ = 1;
    std::string title_;
    LV2UI_Resize resizeFeature_{};
    LV2UI_Touch touchFeature_{};
    LV2_URID_Map map_{};
    std::vector<LV2_Options_Option> options_;
    std::vector<LV2_Feature> features_;
    LV2UI_Handle handle_ = nullptr;
    Window window_ = 0;
    int lastIdle_ = 0;
};

TEST_F(Lv2Ui, RequiresNothingAndOffersTheIdleAndShowInterfaces) {
    // Hosts with and without a window to embed it in can open it; it wants idle calls (its
    // class and binary: lilv_host_test).
    const LilvNode* subject = lilv_ui_get_uri(ui_);
    lilv_world_load_resource(lilv_.world(), subject);
    const auto objects = [&](const char* predicate) {
        std::vector<std::string> found;
        LilvNodes* nodes = lilv_world_find_nodes(lilv_.world(), subject, lilv_.node(predicate).get(), nullptr);
        LILV_FOREACH (nodes, i, nodes) found.emplace_back(lilv_node_as_uri(lilv_nodes_get(nodes, i)));
        lilv_nodes_free(nodes);
        std::sort(found.begin(), found.end());
        return found;
    };
    EXPECT_TRUE(objects(LV2_CORE__requiredFeature).empty());
    EXPECT_EQ(objects(LV2_CORE__extensionData), (std::vector<std::string>{LV2_UI__idleInterface, LV2_UI__showInterface}));
    const std::vector<std::string> optional = objects(LV2_CORE__optionalFeature);
    for (const char* feature :
         {LV2_UI__parent, LV2_UI__idleInterface, LV2_UI__resize, LV2_UI__touch, LV2_OPTIONS__options, LV2_URID__map})
        EXPECT_TRUE(std::binary_search(optional.begin(), optional.end(), feature)) << feature;
    EXPECT_NE(descriptor_->extension_data(LV2_UI__showInterface), nullptr);
}

TEST_F(Lv2Ui, WithoutTheHostsWindowShowsAWindowOfItsOwn) {
    const std::string title = "Glimmerfold on bus 2";
    ASSERT_TRUE(open({.parent = false, .touch = true, .sampleRate = 48000.0f, .scale = std::nullopt, .title = title}));
    const auto* show = static_cast<const LV2UI_Show_Interface*>(descriptor_->extension_data(LV2_UI__showInterface));
    ASSERT_NE(show, nullptr);
    const Window frame = window_;
    const auto mapState = [&] {
        XWindowAttributes attributes{};
        XGetWindowAttributes(host_, frame, &attributes);
        return attributes.map_state;
    };
    // A top-level window, named as the host asks, of the editor's size, hidden until shown.
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    XQueryTree(host_, frame, &root, &parent, &children, &count);
    ASSERT_EQ(count, 1u);
    window_ = children[0];  // the editor's own window inside it, whose pixels the tests read
    XFree(children);
    EXPECT_EQ(parent, root);
    char* name = nullptr;
    ASSERT_TRUE(XFetchName(host_, frame, &name));
    EXPECT_EQ(std::string(name), title);
    XFree(name);
    EXPECT_EQ(hostSide_.reportedSize, (std::pair{640, 420}));
    ASSERT_TRUE(runUntil([] { return true; }));
    EXPECT_EQ(mapState(), IsUnmapped);

    EXPECT_EQ(show->show(handle_), 0);
    const PixelBuffer expected = coreImage(0, 0.5f, 0.5f);
    ASSERT_TRUE(runUntil([&] { return screen().pixels == expected.pixels; }));
    EXPECT_EQ(show->hide(handle_), 0);
    ASSERT_TRUE(runUntil([&] { return mapState() == IsUnmapped; }));

    // The window manager's close button: the UI hides its window and tells the host it closed;
    // shown again, it is open again.
    EXPECT_EQ(show->show(handle_), 0);
    ASSERT_TRUE(runUntil([&] { return mapState() == IsViewable; }));
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = frame;
    close.xclient.message_type = XInternAtom(host_, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = long(XInternAtom(host_, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    XSendEvent(host_, frame, False, NoEventMask, &close);
    ASSERT_TRUE(runUntil([&] { return lastIdle_ != 0; }, true));
    EXPECT_TRUE(runUntil([&] { return mapState() == IsUnmapped; }, true));
    EXPECT_EQ(show->show(handle_), 0);
    ASSERT_TRUE(runUntil([&] { return mapState() == IsViewable && screen().pixels == expected.pixels; }));
}

TEST_F(Lv2Ui, ShowsWhatTheCoreDrawsForTheValuesTheHostSends) {
    ASSERT_TRUE(open());
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    XQueryTree(host_, window_, &root, &parent, &children, &count);
    if (children) XFree(children);
    EXPECT_EQ(parent, parent_);
    EXPECT_EQ(hostSide_.reportedSize, (std::pair{640, 420}));

    portEvent(selectPort, 3);
    portEvent(resoPort, 0.25f);
    portEvent(depthPort, 0.8f);
    // Every picture measured at the host's rate (one a tick), then the server shows the core's pixels.
    const PixelBuffer expected = coreImage(3, 0.25f, 0.8f);
    ASSERT_TRUE(runUntil([&] { return screen().pixels == expected.pixels; }));
    const Layout layout(1.0f);
    for (int room = 0; room < roomCount; ++room)
        EXPECT_EQ(roomFill(expected, layout, room), packed(room == 3 ? palette::selected : palette::panel)) << room;

    // The host moves Select (automation, a preset): the window follows within two frames.
    portEvent(selectPort, 9);
    int frames = 0;
    ASSERT_TRUE(runUntil([&] { return ++frames, roomFill(screen(), layout, 9) == packed(palette::selected); }));
    EXPECT_LE(frames, 2);
    EXPECT_EQ(roomFill(screen(), layout, 3), packed(palette::panel));

    // Events for other ports or in another format change nothing.
    portEvent(0, 5);
    portEvent(selectPort, 5, 1);
    portEvent(selectPort + 3, 5);
    const PixelBuffer after = coreImage(9, 0.25f, 0.8f);
    ASSERT_TRUE(runUntil([&] { return screen().pixels == after.pixels; }));
    EXPECT_TRUE(hostSide_.events.empty());
}

TEST_F(Lv2Ui, TakesTheHostsScale) {
    ASSERT_TRUE(open({.parent = true, .touch = true, .sampleRate = 48000.0f, .scale = 2.0f, .title = std::nullopt}));
    EXPECT_EQ(hostSide_.reportedSize, (std::pair{1280, 840}));
    const PixelBuffer expected = coreImage(0, 0.5f, 0.5f);
    EXPECT_EQ(expected.width, 1280);
    ASSERT_TRUE(runUntil([&] { return screen().pixels == expected.pixels; }));
}

TEST_F(Lv2Ui, GesturesReachTheHostAsTouchAndTheValuesWritten) {
    for (const bool touch : {true, false}) {
        SCOPED_TRACE(touch ? "host offers touch" : "host offers no touch");
        ASSERT_TRUE(open({.parent = true, .touch = touch, .sampleRate = 48000.0f, .scale = std::nullopt, .title = std::nullopt}));
        const PixelBuffer expected = coreImage(0, 0.5f, 0.5f);
        ASSERT_TRUE(runUntil([&] { return screen().pixels == expected.pixels; }));
        const Layout layout(1.0f);

        // A drag of 40 px up on Depth, in four moves: 0.5 + 40 / 200 at the end.
        const editor::Point depth = layout.depth.centre();
        pointerTo(depth.x, depth.y);
        button(1, true);
        for (int step = 1; step <= 4; ++step) pointerTo(depth.x, depth.y - 10 * float(step));
        button(1, false);
        runUntil([&] {
            const auto& e = hostSide_.events;
            return !e.empty() && (touch ? e.back().kind == Kind::touchEnd : e.back().value >= 0.7f - 1e-6f);
        });
        std::vector<HostEvent> events = std::exchange(hostSide_.events, {});
        ASSERT_GE(events.size(), touch ? 3u : 1u);
        if (touch) {
            EXPECT_EQ(events.front(), (HostEvent{Kind::touchBegin, depthPort}));
            EXPECT_EQ(events.back(), (HostEvent{Kind::touchEnd, depthPort}));
            events = {events.begin() + 1, events.end() - 1};
        }
        for (std::size_t i = 0; i < events.size(); ++i) {
            EXPECT_EQ(events[i].kind, Kind::value);
            EXPECT_EQ(events[i].port, depthPort);
            if (i > 0) {
                EXPECT_GT(events[i].value, events[i - 1].value);
            }
        }
        EXPECT_FLOAT_EQ(events.back().value, 0.7f);

        // A click on a room writes the room's number, Select's own unit.
        const editor::Point room = layout.rooms[12].centre();
        pointerTo(room.x, room.y);
        button(1, true);
        button(1, false);
        const std::vector<HostEvent> select = gestureSeen(touch ? 3 : 1);
        std::vector<HostEvent> expectedSelect{{Kind::value, selectPort, 12.0f}};
        if (touch) expectedSelect = {{Kind::touchBegin, selectPort}, expectedSelect[0], {Kind::touchEnd, selectPort}};
        EXPECT_EQ(select, expectedSelect);
        EXPECT_EQ(hostSide_.badWrites, 0);
        close();
    }
}

TEST_F(Lv2Ui, ClosesMidDragEndingTheTouchAndOpensAgain) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(open());
        const PixelBuffer expected = coreImage(0, 0.5f, 0.5f);
        ASSERT_TRUE(runUntil([&] { return screen().pixels == expected.pixels; }));
        // Each round presses somewhere else, or two rounds would make a double click.
        const Layout layout(1.0f);
        const editor::Point reso = {layout.reso.x + 10 + 20 * float(round), layout.reso.centre().y};
        pointerTo(reso.x, reso.y);
        button(1, true);
        pointerTo(reso.x, reso.y - 20);
        ASSERT_TRUE(runUntil([&] { return hostSide_.events.size() >= 2; }));
        EXPECT_EQ(hostSide_.events[0], (HostEvent{Kind::touchBegin, resoPort}));
        EXPECT_EQ(hostSide_.events[1].kind, Kind::value);
        close();
        button(1, false);
        XSync(host_, False);
        ASSERT_FALSE(hostSide_.events.empty());
        EXPECT_EQ(hostSide_.events.back(), (HostEvent{Kind::touchEnd, resoPort}));
        hostSide_.events.clear();
    }
}

}  // namespace
}  // namespace glimmerfold::lv2test
