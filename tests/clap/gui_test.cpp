// The editor as a CLAP host shows it: through the gui extension into a window of the host's
// on an Xvfb of the test's own, driven by the host's timer and descriptor callbacks; input
// through XTest, the gestures taken from the plug-in's output events.
#include "pushed_events.h"
#include "seen_editor.h"
#include "test_host.h"
#include "window_pixels.h"
#include "xvfb_server.h"

#include "editor/editor_drawing.h"
#include "editor/layout.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <functional>

#include <poll.h>

namespace glimmerfold::clap_host {
namespace {

using editor::Layout;
using editor::packed;
namespace palette = editor::palette;

editor::test::XvfbServer& server() { return editor::test::sharedServer(); }

// Plays the host with a connection and a parent window of its own, while the plug-in opens a
// second connection through $DISPLAY. X promises no order between requests on the two, so what the
// editor draws or sends is waited for with runUntil.
class ClapGuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(server().display().empty()) << "Xvfb did not start";
        setenv("DISPLAY", server().display().c_str(), 1);  // the plug-in opens $DISPLAY, as in a host
        display = XOpenDisplay(server().display().c_str());
        ASSERT_NE(display, nullptr);
        parent = editor::test::createHostWindow(display);
    }
    void TearDown() override {
        // GoogleTest calls TearDown even after a failed assertion in SetUp, when there may be no
        // connection to close.
        if (!display) return;
        XDestroyWindow(display, parent);
        XCloseDisplay(display);
    }

    const clap_plugin_gui_t& gui(const Instance& instance) const {
        return instance.extension<clap_plugin_gui_t>(CLAP_EXT_GUI);
    }

    // The host's loop: its timers and, when readable, its descriptors, until done.
    bool runUntil(const TestHost& host, const Instance& instance, const std::function<bool()>& done) {
        const auto& timers = instance.extension<clap_plugin_timer_support_t>(CLAP_EXT_TIMER_SUPPORT);
        const auto& fds = instance.extension<clap_plugin_posix_fd_support_t>(CLAP_EXT_POSIX_FD_SUPPORT);
        // Bounds the wait: an idle descriptor holds a round for up to 20 ms, so one of them gives
        // about 500 x 20 ms = 10 s. With no descriptor registered the rounds run without a pause.
        for (int round = 0; round < 500; ++round) {
            // Sends the fake input still queued on this connection and waits until the server has
            // handled it, so the plug-in's descriptor can turn readable in this same round.
            XSync(display, False);
            for (const int fd : host.log.descriptors) {
                pollfd watched{fd, POLLIN, 0};
                if (poll(&watched, 1, 20) > 0) fds.on_fd(instance.plugin(), fd, CLAP_POSIX_FD_READ);
            }
            // Fires each timer once a round whatever its period, so rounds count as timer ticks.
            for (const auto& [id, period] : host.log.timers) timers.on_timer(instance.plugin(), id);
            // Asked once a round and after the callbacks, so it sees their effect; callers rely on
            // this to flush, process or count inside it.
            if (done()) return true;
        }
        return false;
    }

    int mapState() const {
        // -1 stands for no window or a failed query, and can't be taken for IsUnmapped, which is
        // 0.
        XWindowAttributes attributes{};
        return child() && XGetWindowAttributes(display, child(), &attributes) ? attributes.map_state : -1;
    }

    // A point of a room's cell as the server shows it; 0 while the window is not viewable.
    std::uint32_t roomFill(const Layout& layout, int room) const {
        return editor::test::roomFill(editor::test::windowPixels(display, child()), layout, room);
    }
    // The plug-in's window, looked up afresh on each call because the editor is made and destroyed
    // within a test; 0 when there is none.
    Window child() const { return editor::test::onlyChild(display, parent); }

    void pointerTo(float x, float y) {
        // Only queued here: the pointer moves once the connection is flushed, which runUntil does.
        XTestFakeMotionEvent(display, DefaultScreen(display), int(x), int(y), CurrentTime);  // the window sits at 0, 0
    }
    void button(unsigned number, bool press) { XTestFakeButtonEvent(display, number, press, CurrentTime); }

    // Opens the editor as the gui extension's header orders it.
    void open(const Instance& instance, double scale) {
        const clap_plugin_gui_t& g = gui(instance);
        ASSERT_TRUE(g.is_api_supported(instance.plugin(), CLAP_WINDOW_API_X11, false));
        ASSERT_TRUE(g.create(instance.plugin(), CLAP_WINDOW_API_X11, false));
        ASSERT_TRUE(g.set_scale(instance.plugin(), scale));
        EXPECT_FALSE(g.can_resize(instance.plugin()));
        clap_window_t window{};
        window.api = CLAP_WINDOW_API_X11;
        window.x11 = parent;
        ASSERT_TRUE(g.set_parent(instance.plugin(), &window));
        ASSERT_TRUE(g.show(instance.plugin()));
    }

    Display* display = nullptr;
    Window parent = 0;
};

TEST_F(ClapGuiTest, OffersAnEmbeddedX11WindowOnly) {
    TestHost host;
    Instance instance(host);
    const clap_plugin_gui_t& g = gui(instance);
    EXPECT_TRUE(g.is_api_supported(instance.plugin(), "x11", false));
    for (const auto& [api, floating] :
         {std::pair{"x11", true}, std::pair{"win32", false}, std::pair{"cocoa", false}, std::pair{"wayland", false}})
        EXPECT_FALSE(g.is_api_supported(instance.plugin(), api, floating)) << api << floating;
    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE(g.get_preferred_api(instance.plugin(), &api, &floating));
    EXPECT_STREQ(api, "x11");
    EXPECT_FALSE(floating);
    std::uint32_t width = 0, height = 0;
    EXPECT_FALSE(g.get_size(instance.plugin(), &width, &height)) << "no size before create";
    EXPECT_FALSE(g.create(instance.plugin(), "x11", true));

    // A host without timers could never let it draw: it says no.
    TestHost bare;
    bare.offersTimers = false;
    Instance alone(bare);
    EXPECT_FALSE(gui(alone).create(alone.plugin(), "x11", false));
}

TEST_F(ClapGuiTest, ShowsTheEditorAndSendsAGestureAsItsEvents) {
    TestHost host;
    Instance instance(host);
    open(instance, 1.5);
    std::uint32_t width = 0, height = 0;
    ASSERT_TRUE(gui(instance).get_size(instance.plugin(), &width, &height));
    // 640 x 420 logical pixels at 150 %: 640 x 1.5 = 960 and 420 x 1.5 = 630.
    EXPECT_EQ(width, 960u);
    EXPECT_EQ(height, 630u);
    ASSERT_EQ(host.log.timers.size(), 1u);
    EXPECT_LE(host.log.timers.front().second, 33u);
    ASSERT_EQ(host.log.descriptors.size(), 1u);

    const Layout layout(1.5);
    ASSERT_TRUE(runUntil(host, instance, [&] { return roomFill(layout, 0) == packed(palette::selected); }));
    EXPECT_EQ(roomFill(layout, 1), packed(palette::panel));

    // A drag of 40 px up on Depth at 150 %: 0.5 + 40 / 300.
    const editor::Point depth = layout.depth.centre();
    pointerTo(depth.x, depth.y);
    button(1, true);
    for (int step = 1; step <= 4; ++step) pointerTo(depth.x, depth.y - 10 * float(step));
    button(1, false);
    EventRecorder recorder;
    // The plug-in isn't active, so no process call carries the events and a flush has to. The
    // recorder keeps what earlier rounds brought, as one gesture may be spread over several.
    ASSERT_TRUE(runUntil(host, instance, [&] {
        instance.flushInto(nullptr, recorder.list());
        return !recorder.events.empty() && pushedBy(recorder).back().type == CLAP_EVENT_PARAM_GESTURE_END;
    }));
    EXPECT_GT(host.log.flushRequests, 0);
    const std::vector<Pushed> pushed = pushedBy(recorder);
    // Begin, at least one value, and end. How many values the four moves become isn't fixed here,
    // so only the last is checked for its amount.
    ASSERT_GE(pushed.size(), 3u);
    EXPECT_EQ(pushed.front(), (Pushed{CLAP_EVENT_PARAM_GESTURE_BEGIN, 2, 0}));
    EXPECT_EQ(pushed.back(), (Pushed{CLAP_EVENT_PARAM_GESTURE_END, 2, 0}));
    for (std::size_t i = 1; i + 1 < pushed.size(); ++i) EXPECT_EQ(pushed[i].type, CLAP_EVENT_PARAM_VALUE) << i;
    // The end event is last, so the final value sits at size - 2: 0.5 + 40 / 300 = 0.6333.
    EXPECT_NEAR(pushed[pushed.size() - 2].value, 0.5 + 40.0 / 300.0, 1e-6);
    EXPECT_NEAR(instance.value(2), 0.5 + 40.0 / 300.0, 1e-6) << "the value the plug-in plays";
    EXPECT_TRUE(host.log.ruleBreaks.empty()) << host.log.ruleBreaks.front();

    // The host moves Select: the editor follows within two ticks.
    EventList change;
    change.addParameter(0, 0, 9.0);
    instance.flushInto(change.list(), refusingOutputEvents());
    int ticks = 0;
    // The condition runs once a round, so ticks counts rounds; the loop itself would allow 500,
    // hence the separate limit below.
    ASSERT_TRUE(runUntil(host, instance, [&] { return ++ticks, roomFill(layout, 9) == packed(palette::selected); }));
    EXPECT_LE(ticks, 2);
    EXPECT_EQ(roomFill(layout, 0), packed(palette::panel));
}

TEST_F(ClapGuiTest, HidesShowsAndClosesMidGestureCleanly) {
    TestHost host;
    Instance instance(host);
    // The second round shows that the editor opens again on the same instance after a destroy in
    // mid-gesture.
    for (int round = 0; round < 2; ++round) {
        open(instance, 1.0);
        const Layout layout(1.0);
        ASSERT_TRUE(runUntil(host, instance, [&] { return roomFill(layout, 0) == packed(palette::selected); }));
        ASSERT_TRUE(gui(instance).hide(instance.plugin()));
        EXPECT_TRUE(host.log.timers.empty());
        EXPECT_TRUE(host.log.descriptors.empty());
        // The window is the plug-in's connection's: the server takes its requests in their time.
        EXPECT_TRUE(runUntil(host, instance, [&] { return mapState() == IsUnmapped; }));
        ASSERT_TRUE(gui(instance).show(instance.plugin()));
        EXPECT_EQ(host.log.timers.size(), 1u);
        EXPECT_TRUE(runUntil(host, instance, [&] { return mapState() == IsViewable; }));

        // Pressed and moved, then closed before the button comes up: the gesture still ends.
        const editor::Point reso = {layout.reso.x + 10 + 30 * float(round), layout.reso.centre().y};
        // Round 1 presses 30 px to the right of round 0, so the two presses don't make a double
        // click.
        pointerTo(reso.x, reso.y);
        button(1, true);
        pointerTo(reso.x, reso.y - 20);
        EventRecorder recorder;
        // Waits for the begin and a first value, so the gesture is open when destroy comes.
        ASSERT_TRUE(runUntil(host, instance, [&] {
            instance.flushInto(nullptr, recorder.list());
            return recorder.events.size() >= 2;
        }));
        gui(instance).destroy(instance.plugin());
        // Let go once the window is gone, so the editor never sees the release; left down, the
        // button would still be held when the next round presses it.
        button(1, false);
        EXPECT_TRUE(host.log.timers.empty());
        EXPECT_TRUE(host.log.descriptors.empty());
        EXPECT_EQ(child(), 0u) << "the window went with destroy";
        // The end has to come out after the editor is gone, so destroy must leave it with the
        // plug-in instance for the next flush.
        instance.flushInto(nullptr, recorder.list());
        EXPECT_EQ(pushedBy(recorder).back(), (Pushed{CLAP_EVENT_PARAM_GESTURE_END, 1, 0})) << round;
    }
}

TEST_F(ClapGuiTest, GesturesGoOutInProcessWhileActive) {
    TestHost host;
    Instance instance(host);
    ASSERT_TRUE(instance.activate(48000));
    ASSERT_TRUE(instance.startProcessing());
    open(instance, 1.0);
    const Layout layout(1.0);
    ASSERT_TRUE(runUntil(host, instance, [&] { return roomFill(layout, 0) == packed(palette::selected); }));

    // One wheel notch over Depth.
    pointerTo(layout.depth.centre().x, layout.depth.centre().y);
    // Press and release of button 4 make one notch up, a complete gesture: begin, value and end,
    // the three events waited for below.
    button(4, true);
    button(4, false);
    EventRecorder recorder;
    std::vector<float> left(64, 0.0f), right(64, 0.0f);
    float* channels[2] = {left.data(), right.data()};
    // Both buffers point at the same channels, so the block runs in place, which the plug-in's
    // port pairing allows.
    clap_audio_buffer_t in{channels, nullptr, 2, 0, 0}, out{channels, nullptr, 2, 0, 0};
    EventList none;
    clap_process_t block{};
    block.steady_time = -1;
    block.frames_count = 64;
    block.audio_inputs = &in;
    block.audio_outputs = &out;
    block.audio_inputs_count = block.audio_outputs_count = 1;
    block.in_events = none.list();
    block.out_events = recorder.list();
    // While the plug-in is processing, the events leave through the block's out_events; no flush
    // is called here.
    ASSERT_TRUE(runUntil(host, instance, [&] {
        instance.process(block);
        return recorder.events.size() >= 3;
    }));
    // Compared exactly, so the expected value is added in float and then widened; the double 0.52
    // is a different number.
    EXPECT_EQ(pushedBy(recorder), (std::vector<Pushed>{{CLAP_EVENT_PARAM_GESTURE_BEGIN, 2, 0},
                                                       {CLAP_EVENT_PARAM_VALUE, 2, double(0.5f + 0.02f)},
                                                       {CLAP_EVENT_PARAM_GESTURE_END, 2, 0}}));
    gui(instance).destroy(instance.plugin());
    instance.stopProcessing();
    instance.deactivate();
}

}  // namespace
}  // namespace glimmerfold::clap_host
