/*
 * Tests the editor's Win32 window inside a real parent window, from posted input through to pixels
 * on the screen. The tests set values or post messages, then pump the message loop until the
 * expected state shows, since posted messages do nothing before they are dispatched. Gestures are
 * read from the editor's input queue and images from the screen, which are compared with the
 * editor's own pixel buffer. The last test also checks what remains of window handles and the
 * window class after closing.
 */
#include "editor/win32/win32_window.h"

#include "editor/editor_drawing.h"
#include "seen_editor.h"
#include "win32_host.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace glimmerfold::editor {
namespace {

using Kind = GestureEvent::Kind;
using plugin::depthIndex;
using plugin::resoIndex;
using plugin::selectIndex;
using test::barAt;
using test::roomFill;

// The list outlives each test, so SetUp clears it; otherwise keys from an earlier test would count
// in the next.
std::vector<WPARAM>& hostKeys = test::keysSentToHost();

// Gives each test a fresh parent window. The editor windows are locals of the test bodies, so they
// are gone before TearDown destroys the parent.
class Win32WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        parent_ = test::createHostWindow();
        ASSERT_NE(parent_, nullptr);
        hostKeys.clear();
    }
    void TearDown() override {
        // Null when creation failed or when a test has already destroyed the parent itself.
        if (parent_) DestroyWindow(parent_);
    }

    std::unique_ptr<Win32Window> open(Editor& editor) { return std::make_unique<Win32Window>(editor, parent_); }
    static HWND hwnd(const Win32Window& window) { return static_cast<HWND>(window.window()); }
    static bool runUntil(const std::function<bool()>& done) { return test::runMessagesUntil(done); }
    static PixelBuffer screen(HWND window) { return test::screenPixels(window); }

    // True once the screen holds exactly the editor's buffer. With equal widths and equal pixel
    // vectors the heights agree too, so a window still at its old size does not pass.
    static bool showsCoreImage(const Win32Window& window, const Editor& editor) {
        const PixelBuffer seen = screen(hwnd(window));
        return seen.width == editor.pixels().width && seen.pixels == editor.pixels().pixels;
    }

    // Mouse and keys as the system posts them to the window.
    static POINT pointerTo(const Win32Window& window, float x, float y) { return test::pointerTo(hwnd(window), x, y); }
    static void post(const Win32Window& window, UINT message, WPARAM w, float x, float y) {
        test::postMouse(hwnd(window), message, w, x, y);
    }
    static void wheel(const Win32Window& window, float x, float y, int delta) {
        const POINT at = pointerTo(window, x, y);
        // WM_MOUSEWHEEL carries screen coordinates, unlike the button and move messages, hence the
        // converted point that pointerTo returns.
        PostMessageW(hwnd(window), WM_MOUSEWHEEL, MAKEWPARAM(0, delta), MAKELPARAM(at.x, at.y));
    }
    static void key(const Win32Window& window, WPARAM virtualKey) {
        PostMessageW(hwnd(window), WM_KEYDOWN, virtualKey, 1);
        // Bits 30 and 31 mark a key that was down and is now released; the low 1 is the repeat
        // count.
        PostMessageW(hwnd(window), WM_KEYUP, virtualKey, LPARAM(0xC0000001u));
    }
    static void click(const Win32Window& window, Point at) {
        post(window, WM_LBUTTONDOWN, MK_LBUTTON, at.x, at.y);
        post(window, WM_LBUTTONUP, 0, at.x, at.y);
    }

    // The gestures of the editor until one of kind `last` came.
    static std::vector<GestureEvent> collect(Editor& editor, Kind last) {
        // Taking gestures empties the editor's queue, so they are gathered here across rounds. The
        // wait stops when the newest gesture is of the wanted kind. On a timeout the partial list
        // is returned, and the callers' checks on size or content then fail.
        std::vector<GestureEvent> gestures;
        runUntil([&] {
            for (const GestureEvent& g : editor.input().takeGestures()) gestures.push_back(g);
            return !gestures.empty() && gestures.back().kind == last;
        });
        return gestures;
    }

    HWND parent_ = nullptr;
};

// The values are set before the window opens, so the first complete image has to show them
// already.
TEST_F(Win32WindowTest, OpensInTheHostsWindowShowingTheRoomsTheControlsAndThePicture) {
    Editor editor(1.0, 48000);
    editor.input().setValue(selectIndex, 3);
    editor.input().setValue(resoIndex, 0.25f);
    editor.input().setValue(depthIndex, 0.8f);
    const auto window = open(editor);

    EXPECT_EQ(GetParent(hwnd(*window)), parent_);
    EXPECT_NE(GetWindowLongW(hwnd(*window), GWL_STYLE) & WS_CHILD, 0);
    RECT client{};
    GetClientRect(hwnd(*window), &client);
    EXPECT_EQ(client.right, baseWidth);
    EXPECT_EQ(client.bottom, baseHeight);

    // Every room's decay time measured (one a tick), then the screen shows the core's pixels.
    ASSERT_TRUE(runUntil([&] { return !editor.busy() && showsCoreImage(*window, editor); }));
    const PixelBuffer seen = screen(hwnd(*window));
    const Layout& layout = editor.layout();
    for (int room = 0; room < roomCount; ++room)
        EXPECT_EQ(roomFill(seen, layout, room), packed(room == 3 ? palette::selected : palette::panel)) << room;
    // The bars are sampled on either side of their ends: Reso at 0.25 is filled at 0.2 and bare at
    // 0.3, Depth at 0.8 is filled at 0.75 and bare at 0.85.
    EXPECT_EQ(barAt(seen, layout.reso, 1, 0.2f), packed(palette::selected));
    EXPECT_EQ(barAt(seen, layout.reso, 1, 0.3f), packed(palette::track));
    EXPECT_EQ(barAt(seen, layout.depth, 1, 0.75f), packed(palette::selected));
    EXPECT_EQ(barAt(seen, layout.depth, 1, 0.85f), packed(palette::track));
    EXPECT_GT(test::curvePixels(seen, layout), int(layout.picture.width / 2));
}

// The steps build on each other: Depth goes from 0.5 to 0.7 to 0.72 and back to 0.5, and Reso from
// 0.5 to 0.52 to 0.42. Reordering them changes the expected values.
TEST_F(Win32WindowTest, MouseWheelAndKeysReachTheHostAsWholeGestures) {
    Editor editor;
    const auto window = open(editor);
    const Layout& layout = editor.layout();

    // A drag of 40 px up on Depth, in four moves, the mouse let go outside the window:
    // 0.5 + 40 / 200. The same with Shift, ten times finer: 0.7 + 40 / 2000.
    const Point depth = layout.depth.centre();
    for (const WPARAM shift : {WPARAM(0), WPARAM(MK_SHIFT)}) {
        // The second press elsewhere, or the two would make a double click.
        const float x = depth.x + (shift ? 20.0f : 0.0f);
        // Shift travels in the message's own flags; no key is pressed.
        post(*window, WM_LBUTTONDOWN, MK_LBUTTON | shift, x, depth.y);
        for (int step = 1; step <= 4; ++step)
            post(*window, WM_MOUSEMOVE, MK_LBUTTON | shift, x, depth.y - 10 * float(step));
        post(*window, WM_LBUTTONUP, shift, x, -60);
        const std::vector<GestureEvent> gestures = collect(editor, Kind::end);
        // One begin, a value for each of the four moves, and one end.
        ASSERT_EQ(gestures.size(), 6u) << shift;
        EXPECT_EQ(gestures.front(), (GestureEvent{Kind::begin, depthIndex}));
        EXPECT_EQ(gestures.back(), (GestureEvent{Kind::end, depthIndex}));
        // Plain, the fourth step expects 0.5 + 40 / 200 = 0.7. With Shift the drag starts from
        // that 0.7 and expects 0.7 + 40 / 2000 = 0.72.
        const float start = shift ? 0.7f : 0.5f, pixels = shift ? 2000.0f : 200.0f;
        for (int step = 1; step <= 4; ++step) {
            EXPECT_EQ(gestures[std::size_t(step)].kind, Kind::value);
            EXPECT_EQ(gestures[std::size_t(step)].parameter, depthIndex);
            EXPECT_FLOAT_EQ(gestures[std::size_t(step)].value, start + 10 * float(step) / pixels) << shift;
        }
        // The button is up, so the window must have given the mouse capture back.
        EXPECT_EQ(GetCapture(), nullptr);
    }

    // Two clicks at once on Depth: back to its default, as one gesture.
    click(*window, depth);
    // Both clicks are queued before either is handled, at the same point. The first adds no
    // gesture of its own; the whole result is the three gestures of the reset.
    click(*window, depth);
    EXPECT_EQ(collect(editor, Kind::end), (std::vector<GestureEvent>{{Kind::begin, depthIndex},
                                                                    {Kind::value, depthIndex, 0.5f},
                                                                    {Kind::end, depthIndex}}));

    // One wheel notch up over Reso, then a click chooses it for the keys (and moves nothing):
    // Page Down, then a key the editor does not use, which goes to the host.
    const Point reso = layout.reso.centre();
    // One notch is worth 0.02, so Reso goes from 0.5 to 0.52.
    wheel(*window, reso.x, reso.y, WHEEL_DELTA);
    EXPECT_EQ(collect(editor, Kind::end),
              (std::vector<GestureEvent>{{Kind::begin, resoIndex}, {Kind::value, resoIndex, 0.52f}, {Kind::end, resoIndex}}));
    click(*window, reso);
    key(*window, VK_NEXT);
    key(*window, VK_SPACE);
    const std::vector<GestureEvent> paged = collect(editor, Kind::end);
    ASSERT_EQ(paged.size(), 3u);
    EXPECT_EQ(paged[0], (GestureEvent{Kind::begin, resoIndex}));
    // Page Down takes off 0.1: 0.52 becomes 0.42.
    EXPECT_FLOAT_EQ(paged[1].value, 0.42f);
    EXPECT_EQ(paged[2], (GestureEvent{Kind::end, resoIndex}));
    // The end of the Reso gesture can be collected before the later Space key has reached the
    // parent, so this waits for it separately.
    ASSERT_TRUE(runUntil([] { return !hostKeys.empty(); }));
    // Exactly one key: Page Down was used by the editor and must not show up at the host as well.
    EXPECT_EQ(hostKeys, std::vector<WPARAM>{VK_SPACE});

    // A click on a room selects it.
    click(*window, layout.rooms[12].centre());
    EXPECT_EQ(collect(editor, Kind::end), (std::vector<GestureEvent>{
                                              {Kind::begin, selectIndex}, {Kind::value, selectIndex, 12}, {Kind::end, selectIndex}}));
}

// Counts redraws to show that a change is drawn by the next due frame and that no frame is drawn
// while the window is hidden, whether through its parent or by its own setVisible.
TEST_F(Win32WindowTest, FollowsTheHostAtTheNextFrameAndDoesNothingWhileHidden) {
    Editor editor;
    const auto window = open(editor);
    ASSERT_TRUE(runUntil([&] { return !editor.busy() && showsCoreImage(*window, editor); }));

    // Driven by the host's idle, on a clock of the test's own ahead of the window's timer (which
    // then waits): the frame after the change shows it.
    double clockMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count() + 1e6;
    const long redraws = window->redraws();
    editor.input().setValue(selectIndex, 9);
    window->timer(clockMs);
    EXPECT_EQ(window->redraws(), redraws + 1);
    // Read without pumping messages in between, so the timer call itself must have put the new
    // image on the screen.
    const PixelBuffer seen = screen(hwnd(*window));
    EXPECT_EQ(roomFill(seen, editor.layout(), 9), packed(palette::selected));
    EXPECT_EQ(roomFill(seen, editor.layout(), 0), packed(palette::panel));
    // Not sooner than a frame after the last.
    editor.input().setValue(selectIndex, 10);
    // Only half a frame has passed on the test's clock, so the change to room 10 has to wait.
    window->timer(clockMs + Win32Window::frameMs / 2);
    EXPECT_EQ(window->redraws(), redraws + 1);

    // Hiding the parent leaves the child's own visible style set, so shown() has to take the
    // parent into account.
    ShowWindow(parent_, SW_HIDE);
    EXPECT_FALSE(window->shown());
    editor.input().setValue(selectIndex, 2);
    const long hidden = window->redraws();
    for (int i = 0; i < 10; ++i) window->timer(clockMs += 100);
    // Eleven rounds of the message loop, so that the window's own timer and any paint messages
    // also get their chance to draw wrongly.
    runUntil([n = 0]() mutable { return ++n > 10; });
    EXPECT_EQ(window->redraws(), hidden);

    ShowWindow(parent_, SW_SHOW);
    ASSERT_TRUE(runUntil([&] {
        // The clock moves on with each try; at a standing time the window would hold back its next
        // frame.
        window->timer(clockMs += 20);
        return window->shown() && roomFill(screen(hwnd(*window)), editor.layout(), 2) == packed(palette::selected);
    }));

    // Hidden by the host, not by its window.
    window->setVisible(false);
    EXPECT_FALSE(window->shown());
    EXPECT_FALSE(IsWindowVisible(hwnd(*window)));
    const long hiddenByHost = window->redraws();
    editor.input().setValue(selectIndex, 5);
    for (int i = 0; i < 10; ++i) window->timer(clockMs += 100);
    EXPECT_EQ(window->redraws(), hiddenByHost);
    window->setVisible(true);
    // One call is enough here: the clock is 100 ms further and the window is visible again.
    window->timer(clockMs += 100);
    EXPECT_EQ(roomFill(screen(hwnd(*window)), editor.layout(), 5), packed(palette::selected));
}

// A scale given in the options must already be in the layout before the window is first shown.
TEST_F(Win32WindowTest, OpensAtTheHostsScaleHiddenUntilTheHostShowsIt) {
    Editor editor;
    Win32WindowOptions options;
    options.scale = 2.5;
    options.visible = false;
    const auto window = std::make_unique<Win32Window>(editor, parent_, options);
    EXPECT_FLOAT_EQ(editor.layout().scale, 2.5f);
    EXPECT_FALSE(window->shown());
    EXPECT_FALSE(IsWindowVisible(hwnd(*window)));
    window->setVisible(true);
    ASSERT_TRUE(runUntil([&] { return !editor.busy() && showsCoreImage(*window, editor); }));
    RECT client{};
    GetClientRect(hwnd(*window), &client);
    // From a base of 640 × 420 this is 1600 × 1050, which still fits the 1600 × 1200 parent. A
    // larger window would be clipped and could not match the editor's image.
    EXPECT_EQ(client.right, std::lround(baseWidth * 2.5));
    EXPECT_EQ(client.bottom, std::lround(baseHeight * 2.5));
}

// The cases run in order on one window, from scale 1 to 1.5, 2 and back to 1, so that each is a
// real change from the one before.
TEST_F(Win32WindowTest, TakesItsScaleFromTheHostOrTheMonitorsDpi) {
    Editor editor;
    std::vector<std::pair<int, int>> told;
    Win32WindowOptions options;
    // The callback writes to a local list declared before the window, so the list outlives it.
    options.resized = [&](int width, int height) { told.emplace_back(width, height); };
    const auto window = std::make_unique<Win32Window>(editor, parent_, options);
    // wine's screen, like most, is at 96 DPI.
    EXPECT_FLOAT_EQ(editor.layout().scale, 1.0f);

    // The host knows of its own scale; a new DPI it is told of.
    const struct {
        const char* how;
        std::function<void()> change;
        double scale;
        bool tellsTheHost;
    } cases[] = {
        {"host", [&] { window->setScale(1.5); }, 1.5, false},
        {"moved to a 192 DPI monitor", [&] { SendMessageW(hwnd(*window), WM_DPICHANGED, MAKEWPARAM(192, 192), 0); }, 2,
         true},
        {"the parent's DPI changed", [&] { SendMessageW(hwnd(*window), WM_DPICHANGED_AFTERPARENT, 0, 0); }, 1, true},
    };
    // WM_DPICHANGED carries the DPI in both halves of its first parameter, and 192 / 96 gives
    // scale 2. WM_DPICHANGED_AFTERPARENT carries no DPI, so the window has to ask for it and finds
    // the screen's 96 again.
    for (const auto& c : cases) {
        // Emptied per case, so that what is checked below was reported for this change alone.
        told.clear();
        c.change();
        ASSERT_TRUE(runUntil([&] { return !editor.busy() && showsCoreImage(*window, editor); })) << c.how;
        RECT client{};
        GetClientRect(hwnd(*window), &client);
        EXPECT_EQ(client.right, std::lround(baseWidth * c.scale)) << c.how;
        EXPECT_EQ(client.bottom, std::lround(baseHeight * c.scale)) << c.how;
        // The editor's buffer follows the window's size, so the image is drawn at the new scale
        // and not stretched.
        EXPECT_EQ(editor.pixels().width, client.right) << c.how;
        if (c.tellsTheHost)
            EXPECT_EQ(told, (std::vector<std::pair<int, int>>{{client.right, client.bottom}})) << c.how;
        else
            EXPECT_TRUE(told.empty()) << c.how;
    }
}

// Closing with the button still down must end the open gesture, or the host would go on waiting
// for its end. The editor outlives each window, so the gesture can still be read afterwards.
TEST_F(Win32WindowTest, ClosesMidDragEndingTheGestureAndLeavesNothingBehind) {
    Editor editor;
    std::wstring windowClass;
    for (int round = 0; round < 3; ++round) {
        auto window = open(editor);
        wchar_t name[64] = {};
        GetClassNameW(hwnd(*window), name, 64);
        windowClass = name;
        // Each round presses somewhere else, or two rounds would make a double click.
        const Point reso = {editor.layout().reso.x + 10 + 20 * float(round), editor.layout().reso.centre().y};
        post(*window, WM_LBUTTONDOWN, MK_LBUTTON, reso.x, reso.y);
        post(*window, WM_MOUSEMOVE, MK_LBUTTON, reso.x, reso.y - 20);
        // The begin and one value; the button is not released, so the drag is still open when the
        // window closes.
        ASSERT_EQ(collect(editor, Kind::value).size(), 2u) << round;
        // Kept because the window object, and with it the way to its handle, is gone after the
        // reset.
        const HWND closed = hwnd(*window);
        window.reset();
        // The begin and the value were taken above, so only the end that closing adds may remain.
        EXPECT_EQ(editor.input().takeGestures(), (std::vector<GestureEvent>{{Kind::end, resoIndex}})) << round;
        EXPECT_FALSE(IsWindow(closed)) << round;
        EXPECT_EQ(GetWindow(parent_, GW_CHILD), nullptr) << round;
        // The last window took its class along: an unloaded module leaves nothing behind.
        WNDCLASSEXW found{};
        found.cbSize = sizeof found;
        EXPECT_FALSE(GetClassInfoExW(GetModuleHandleW(nullptr), windowClass.c_str(), &found)) << round;
        // One round of the loop clears messages still queued before the next round opens its
        // window.
        EXPECT_TRUE(runUntil([] { return true; }));
    }

    // Two at once share the class; the host may destroy its window before the editor's goes.
    auto first = open(editor);
    auto second = open(editor);
    first.reset();
    WNDCLASSEXW found{};
    found.cbSize = sizeof found;
    // The second window still uses the class, so closing the first must not unregister it.
    EXPECT_TRUE(GetClassInfoExW(GetModuleHandleW(nullptr), windowClass.c_str(), &found));
    // Destroying a parent destroys its children, so the editor's window goes while its object
    // lives on.
    DestroyWindow(parent_);
    // Keeps TearDown from destroying the parent a second time.
    parent_ = nullptr;
    EXPECT_EQ(second->window(), nullptr);
    EXPECT_FALSE(second->shown());
    // Calls may still arrive from the host after its window is gone; they have to do nothing.
    second->timer(1e9);
    second->setScale(2);
    second.reset();
    // Closing the last object releases the class, even though its window was destroyed from
    // outside.
    EXPECT_FALSE(GetClassInfoExW(GetModuleHandleW(nullptr), windowClass.c_str(), &found));
}

}  // namespace
}  // namespace glimmerfold::editor
