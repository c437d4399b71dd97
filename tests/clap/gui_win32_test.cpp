// The editor as a CLAP host on Windows shows it (under wine): through the gui extension into
// an HWND of the host's; the editor runs on its own window's timer, so a host without
// timer-support shows it too. Input as the system posts it, the gestures taken from the
// plug-in's output events.
#include "pushed_events.h"
#include "seen_editor.h"
#include "test_host.h"
#include "win32_host.h"

#include "editor/editor_drawing.h"
#include "editor/layout.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

namespace glimmerfold::clap_host {
namespace {

using editor::Layout;
using editor::packed;
namespace palette = editor::palette;
using editor::test::postMouse;
using editor::test::runMessagesUntil;

class ClapGuiWin32Test : public ::testing::Test {
protected:
    void SetUp() override {
        parent = editor::test::createHostWindow();
        ASSERT_NE(parent, nullptr);
        // A Windows host may give no timers at all: the editor must not need them.
        host.offersTimers = false;
    }
    void TearDown() override {
        if (parent) DestroyWindow(parent);
    }

    const clap_plugin_gui_t& gui(const Instance& instance) const {
        return instance.extension<clap_plugin_gui_t>(CLAP_EXT_GUI);
    }

    // Opens the editor as the gui extension's header orders it.
    void open(const Instance& instance, double scale) {
        const clap_plugin_gui_t& g = gui(instance);
        ASSERT_TRUE(g.is_api_supported(instance.plugin(), CLAP_WINDOW_API_WIN32, false));
        ASSERT_TRUE(g.create(instance.plugin(), CLAP_WINDOW_API_WIN32, false));
        ASSERT_TRUE(g.set_scale(instance.plugin(), scale));
        clap_window_t window{};
        window.api = CLAP_WINDOW_API_WIN32;
        window.win32 = parent;
        ASSERT_TRUE(g.set_parent(instance.plugin(), &window));
        ASSERT_TRUE(g.show(instance.plugin()));
    }

    HWND child() const { return editor::test::onlyChild(parent); }
    // A point of a room's cell as the screen shows it.
    std::uint32_t roomFill(const Layout& layout, int room) const {
        return editor::test::roomFill(editor::test::screenPixels(child()), layout, room);
    }

    // The host's message loop, flushing after each round, until the plug-in pushed an end.
    std::vector<Pushed> flushUntilEnd(const Instance& instance) {
        EventRecorder recorder;
        runMessagesUntil([&] {
            instance.flushInto(nullptr, recorder.list());
            return !recorder.events.empty() && pushedBy(recorder).back().type == CLAP_EVENT_PARAM_GESTURE_END;
        });
        return pushedBy(recorder);
    }

    TestHost host;
    HWND parent = nullptr;
};

TEST_F(ClapGuiWin32Test, OffersAnEmbeddedWin32WindowOnly) {
    Instance instance(host);
    const clap_plugin_gui_t& g = gui(instance);
    for (const auto& [api, floating] :
         {std::pair{"win32", true}, std::pair{"x11", false}, std::pair{"cocoa", false}, std::pair{"wayland", false}})
        EXPECT_FALSE(g.is_api_supported(instance.plugin(), api, floating)) << api << floating;
    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE(g.get_preferred_api(instance.plugin(), &api, &floating));
    EXPECT_STREQ(api, "win32");
    EXPECT_FALSE(floating);
    EXPECT_EQ(instance.plugin()->get_extension(instance.plugin(), CLAP_EXT_POSIX_FD_SUPPORT), nullptr);
    EXPECT_FALSE(g.create(instance.plugin(), "win32", true));
    ASSERT_TRUE(g.create(instance.plugin(), "win32", false));
    clap_window_t window{};
    window.api = CLAP_WINDOW_API_X11;
    window.win32 = parent;
    EXPECT_FALSE(g.set_parent(instance.plugin(), &window)) << "a parent of another system";
    EXPECT_EQ(child(), nullptr);
    g.destroy(instance.plugin());
}

TEST_F(ClapGuiWin32Test, ShowsTheEditorAndSendsAGestureAsItsEvents) {
    Instance instance(host);
    open(instance, 1.5);
    std::uint32_t width = 0, height = 0;
    ASSERT_TRUE(gui(instance).get_size(instance.plugin(), &width, &height));
    EXPECT_EQ(width, 960u);
    EXPECT_EQ(height, 630u);
    ASSERT_NE(child(), nullptr);
    EXPECT_NE(GetWindowLongW(child(), GWL_STYLE) & WS_CHILD, 0);

    const Layout layout(1.5);
    ASSERT_TRUE(runMessagesUntil([&] { return roomFill(layout, 0) == packed(palette::selected); }));
    EXPECT_EQ(roomFill(layout, 1), packed(palette::panel));

    // A drag of 40 px up on Depth at 150 %, in four moves: 0.5 + 10 / 300 a move.
    const editor::Point depth = layout.depth.centre();
    postMouse(child(), WM_LBUTTONDOWN, MK_LBUTTON, depth.x, depth.y);
    for (int step = 1; step <= 4; ++step) postMouse(child(), WM_MOUSEMOVE, MK_LBUTTON, depth.x, depth.y - 10 * float(step));
    postMouse(child(), WM_LBUTTONUP, 0, depth.x, depth.y - 40);
    const std::vector<Pushed> pushed = flushUntilEnd(instance);
    EXPECT_GT(host.log.flushRequests, 0);
    ASSERT_EQ(pushed.size(), 6u);
    EXPECT_EQ(pushed.front(), (Pushed{CLAP_EVENT_PARAM_GESTURE_BEGIN, 2, 0}));
    EXPECT_EQ(pushed.back(), (Pushed{CLAP_EVENT_PARAM_GESTURE_END, 2, 0}));
    for (int step = 1; step <= 4; ++step) {
        EXPECT_EQ(pushed[std::size_t(step)].type, CLAP_EVENT_PARAM_VALUE) << step;
        EXPECT_EQ(pushed[std::size_t(step)].parameter, 2u) << step;
        EXPECT_NEAR(pushed[std::size_t(step)].value, 0.5 + 10.0 * step / 300.0, 1e-6) << step;
    }
    EXPECT_NEAR(instance.value(2), 0.5 + 40.0 / 300.0, 1e-6) << "the value the plug-in plays";
    EXPECT_TRUE(host.log.ruleBreaks.empty()) << host.log.ruleBreaks.front();

    // The host moves Select: the screen follows.
    EventList change;
    change.addParameter(0, 0, 9.0);
    instance.flushInto(change.list(), refusingOutputEvents());
    ASSERT_TRUE(runMessagesUntil([&] { return roomFill(layout, 9) == packed(palette::selected); }));
    EXPECT_EQ(roomFill(layout, 0), packed(palette::panel));

    // Moved to a screen of 192 DPI: the window takes 200 % and asks the host for its size.
    EXPECT_TRUE(host.log.resizeRequests.empty()) << "nothing asked while the size stood";
    SendMessageW(child(), WM_DPICHANGED, MAKEWPARAM(192, 192), 0);
    EXPECT_EQ(host.log.resizeRequests, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1280, 840}}));
    ASSERT_TRUE(gui(instance).get_size(instance.plugin(), &width, &height));
    EXPECT_EQ(width, 1280u);
    gui(instance).destroy(instance.plugin());
}

TEST_F(ClapGuiWin32Test, HidesShowsAndClosesMidGestureCleanly) {
    Instance instance(host);
    const Layout layout(1.0);
    for (int round = 0; round < 2; ++round) {
        open(instance, 1.0);
        ASSERT_TRUE(runMessagesUntil([&] { return roomFill(layout, 0) == packed(palette::selected); })) << round;
        ASSERT_TRUE(gui(instance).hide(instance.plugin()));
        EXPECT_FALSE(IsWindowVisible(child())) << round;
        ASSERT_TRUE(gui(instance).show(instance.plugin()));
        EXPECT_TRUE(IsWindowVisible(child())) << round;

        // Pressed and moved, then closed before the button comes up: the gesture still ends.
        // Each round presses somewhere else, or the two would make a double click.
        const editor::Point reso = {layout.reso.x + 10 + 30 * float(round), layout.reso.centre().y};
        postMouse(child(), WM_LBUTTONDOWN, MK_LBUTTON, reso.x, reso.y);
        postMouse(child(), WM_MOUSEMOVE, MK_LBUTTON, reso.x, reso.y - 20);
        EventRecorder recorder;
        ASSERT_TRUE(runMessagesUntil([&] {
            instance.flushInto(nullptr, recorder.list());
            return recorder.events.size() >= 2;
        })) << round;
        gui(instance).destroy(instance.plugin());
        EXPECT_EQ(child(), nullptr) << "the window went with destroy";
        instance.flushInto(nullptr, recorder.list());
        // 20 px of 200 a round, from where the last round left Reso.
        const std::vector<Pushed> pushed = pushedBy(recorder);
        ASSERT_EQ(pushed.size(), 3u) << round;
        EXPECT_EQ(pushed[0], (Pushed{CLAP_EVENT_PARAM_GESTURE_BEGIN, 1, 0})) << round;
        EXPECT_EQ(pushed[1].type, CLAP_EVENT_PARAM_VALUE) << round;
        EXPECT_NEAR(pushed[1].value, 0.5 + 0.1 * (round + 1), 1e-6) << round;
        EXPECT_EQ(pushed[2], (Pushed{CLAP_EVENT_PARAM_GESTURE_END, 1, 0})) << round;
    }
}

TEST_F(ClapGuiWin32Test, GesturesGoOutInProcessWhileActive) {
    Instance instance(host);
    ASSERT_TRUE(instance.activate(48000));
    ASSERT_TRUE(instance.startProcessing());
    open(instance, 1.0);
    const Layout layout(1.0);
    ASSERT_TRUE(runMessagesUntil([&] { return roomFill(layout, 0) == packed(palette::selected); }));

    // One wheel notch over Depth (the wheel's point is on the screen).
    const POINT at = editor::test::pointerTo(child(), layout.depth.centre().x, layout.depth.centre().y);
    PostMessageW(child(), WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(at.x, at.y));
    EventRecorder recorder;
    std::vector<float> left(64, 0.0f), right(64, 0.0f);
    float* channels[2] = {left.data(), right.data()};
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
    ASSERT_TRUE(runMessagesUntil([&] {
        instance.process(block);
        return recorder.events.size() >= 3;
    }));
    EXPECT_EQ(pushedBy(recorder), (std::vector<Pushed>{{CLAP_EVENT_PARAM_GESTURE_BEGIN, 2, 0},
                                                       {CLAP_EVENT_PARAM_VALUE, 2, double(0.5f + 0.02f)},
                                                       {CLAP_EVENT_PARAM_GESTURE_END, 2, 0}}));
    EXPECT_TRUE(host.log.ruleBreaks.empty()) << host.log.ruleBreaks.front();
    gui(instance).destroy(instance.plugin());
    instance.stopProcessing();
    instance.deactivate();
}

}  // namespace
}  // namespace glimmerfold::clap_host
