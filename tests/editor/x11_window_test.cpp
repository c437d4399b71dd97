/*
 * Tests the editor's X11 window on an Xvfb server. The test acts as host and user on a connection
 * of its own, creating the parent and faking input through XTest. The window is driven by
 * runUntil, which calls its timer on a made-up clock until a condition holds. Results are read
 * from the editor's gesture queue and from the server's pixels.
 */
#include "editor/x11/x11_window.h"

#include "editor/editor_drawing.h"
#include "seen_editor.h"
#include "window_pixels.h"
#include "xvfb_server.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <functional>
#include <memory>

#include <poll.h>

namespace glimmerfold::editor {
namespace {

using Kind = GestureEvent::Kind;
using plugin::depthIndex;
using plugin::resoIndex;
using plugin::selectIndex;
using test::barAt;
using test::roomFill;

// The tests share one server, so state left on its root window would carry over from one test to
// the next.
test::XvfbServer& server() { return test::sharedServer(); }

// Opens a host connection and a parent window for each test. The clock starts at 0 and only moves
// forward, across all runUntil calls of a test.
class X11WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(server().display().empty()) << "Xvfb did not start";
        host_ = XOpenDisplay(server().display().c_str());
        ASSERT_NE(host_, nullptr);
        parent_ = test::createHostWindow(host_);
    }
    void TearDown() override {
        if (!host_) return;
        if (parent_) XDestroyWindow(host_, parent_);
        // The scale test sets this property on the shared root window; left there, later windows
        // would open at scale 2.
        XDeleteProperty(host_, DefaultRootWindow(host_), XInternAtom(host_, "RESOURCE_MANAGER", False));
        XCloseDisplay(host_);
    }

    // No scale is given, so the window takes it from the server's Xft.dpi resource, or 1 without
    // one.
    std::unique_ptr<X11Window> open(Editor& editor) {
        X11WindowOptions options;
        options.display = server().display().c_str();
        return std::make_unique<X11Window>(editor, parent_, options);
    }

    // Runs the host's side of the loop (its timer, 20 ms apart on a clock of our own, and the
    // descriptor) until `done`; false if it never came.
    bool runUntil(X11Window& window, const std::function<bool()>& done) {
        for (int round = 0; round < 500; ++round) {
            // Pushes the host's requests to the server and waits until they are processed, so that
            // their events can reach the editor's own connection before the poll.
            XSync(host_, False);
            pollfd watched{window.descriptor(), POLLIN, 0};
            poll(&watched, 1, round < 5 ? 0 : 20);
            // The clock gains 20 ms a round however long the poll really took, so frame timing
            // does not depend on the machine's speed.
            clockMs_ += 20;
            window.timer(clockMs_);
            // Checked after the timer, so a condition that is true at once still runs exactly one
            // tick. Some tests use this to count ticks.
            if (done()) return true;
        }
        return false;
    }

    // What the user sees in the window: the server's pixels.
    PixelBuffer screen(Window window) { return test::windowPixels(host_, window); }

    bool showsCoreImage(X11Window& window, const Editor& editor) {
        const PixelBuffer seen = screen(window.window());
        return seen.width == editor.pixels().width && seen.pixels == editor.pixels().pixels;
    }

    void pointerTo(X11Window& window, float x, float y) {
        int rootX = 0, rootY = 0;
        Window child;
        // XTest moves the pointer in root coordinates, so the window's point is translated first.
        XTranslateCoordinates(host_, window.window(), DefaultRootWindow(host_), int(x), int(y), &rootX, &rootY, &child);
        XTestFakeMotionEvent(host_, DefaultScreen(host_), rootX, rootY, CurrentTime);
    }
    // Acts wherever the pointer is, so pointerTo comes first. Button 1 is the left one, and 4 is a
    // wheel notch up.
    void button(unsigned number, bool press) { XTestFakeButtonEvent(host_, number, press, CurrentTime); }
    void key(KeySym symbol) {
        const KeyCode code = XKeysymToKeycode(host_, symbol);
        XTestFakeKeyEvent(host_, code, True, CurrentTime);
        XTestFakeKeyEvent(host_, code, False, CurrentTime);
    }

    Display* host_ = nullptr;
    Window parent_ = 0;
    double clockMs_ = 0;
};

TEST_F(X11WindowTest, OpensInTheHostsWindowShowingTheRoomsTheControlsAndThePicture) {
    Editor editor(1.0, 48000);
    editor.input().setValue(selectIndex, 3);
    editor.input().setValue(resoIndex, 0.25f);
    editor.input().setValue(depthIndex, 0.8f);
    const auto window = open(editor);

    Window root, parent, *children = nullptr;
    unsigned count = 0;
    XQueryTree(host_, window->window(), &root, &parent, &children, &count);
    if (children) XFree(children);
    EXPECT_EQ(parent, parent_);
    XWindowAttributes attributes{};
    XGetWindowAttributes(host_, window->window(), &attributes);
    EXPECT_EQ(attributes.width, 640);
    EXPECT_EQ(attributes.height, 420);

    // Every room's decay time measured (one a tick), then the screen shows the core's pixels.
    int ticks = 0;
    // At least 21 ticks, more than the 17 rooms need at one a tick, so the image compared is the
    // finished one.
    ASSERT_TRUE(runUntil(*window, [&] { return ++ticks > 20 && showsCoreImage(*window, editor); }));
    const PixelBuffer seen = screen(window->window());
    const Layout& layout = editor.layout();
    for (int room = 0; room < roomCount; ++room)
        EXPECT_EQ(roomFill(seen, layout, room), packed(room == 3 ? palette::selected : palette::panel)) << room;
    // Sampled on either side of the bars' ends, 0.25 for Reso and 0.8 for Depth.
    EXPECT_EQ(barAt(seen, layout.reso, 1, 0.2f), packed(palette::selected));
    EXPECT_EQ(barAt(seen, layout.reso, 1, 0.3f), packed(palette::track));
    EXPECT_EQ(barAt(seen, layout.depth, 1, 0.75f), packed(palette::selected));
    EXPECT_EQ(barAt(seen, layout.depth, 1, 0.85f), packed(palette::track));
    // The decay curve: a line of the marking colour across the picture.
    EXPECT_GT(test::curvePixels(seen, layout), int(layout.picture.width / 2));
}

TEST_F(X11WindowTest, PointerWheelAndKeysReachTheHostAsWholeGestures) {
    Editor editor;
    const auto window = open(editor);
    // Input goes to what is on the server's screen, so the window must have been drawn before the
    // pointer is moved to it.
    ASSERT_TRUE(runUntil(*window, [&] { return window->redraws() > 0; }));
    const Layout& layout = editor.layout();

    // A drag of 40 px up on Depth, in four moves: 0.5 + 40 / 200.
    const Point depth = layout.depth.centre();
    pointerTo(*window, depth.x, depth.y);
    button(1, true);
    for (int step = 1; step <= 4; ++step) pointerTo(*window, depth.x, depth.y - 10 * float(step));
    button(1, false);
    std::vector<GestureEvent> gestures;
    // Adds to the list outside, which is therefore cleared before each new action; otherwise the
    // old end would satisfy the wait at once.
    const auto collect = [&](Kind last) {
        return runUntil(*window, [&] {
            for (const GestureEvent& g : editor.input().takeGestures()) gestures.push_back(g);
            return !gestures.empty() && gestures.back().kind == last;
        });
    };
    ASSERT_TRUE(collect(Kind::end));
    // Only a begin, one value and an end are required, since the four moves need not arrive as
    // four values.
    ASSERT_GE(gestures.size(), 3u);
    EXPECT_EQ(gestures.front(), (GestureEvent{Kind::begin, depthIndex}));
    EXPECT_EQ(gestures.back(), (GestureEvent{Kind::end, depthIndex}));
    for (std::size_t i = 1; i + 1 < gestures.size(); ++i) {
        EXPECT_EQ(gestures[i].kind, Kind::value);
        EXPECT_EQ(gestures[i].parameter, depthIndex);
        // The entry before the first value is the begin, which has no value to compare with.
        if (i > 1) {
            EXPECT_GT(gestures[i].value, gestures[i - 1].value);
        }
    }
    // However many values came, the last one before the end has the whole drag in it: 0.5 + 40 /
    // 200 = 0.7.
    EXPECT_FLOAT_EQ(gestures[gestures.size() - 2].value, 0.7f);

    // One wheel notch up over Reso, then Page Down for the control the wheel chose.
    gestures.clear();
    const Point reso = layout.reso.centre();
    pointerTo(*window, reso.x, reso.y);
    button(4, true);
    button(4, false);
    ASSERT_TRUE(collect(Kind::end));
    EXPECT_EQ(gestures, (std::vector<GestureEvent>{
                            {Kind::begin, resoIndex}, {Kind::value, resoIndex, 0.52f}, {Kind::end, resoIndex}}));
    // A click chooses the control for the keys (and moves nothing).
    gestures.clear();
    // The pointer still rests on Reso from the wheel step, so no move is needed.
    button(1, true);
    button(1, false);
    key(XK_Page_Down);
    ASSERT_TRUE(collect(Kind::end));
    ASSERT_EQ(gestures.size(), 3u);
    EXPECT_EQ(gestures[0], (GestureEvent{Kind::begin, resoIndex}));
    // Page Down takes 0.1 off the 0.52 that the wheel left.
    EXPECT_FLOAT_EQ(gestures[1].value, 0.42f);
    EXPECT_EQ(gestures[2], (GestureEvent{Kind::end, resoIndex}));

    // A click on a room selects it.
    gestures.clear();
    const Point room = layout.rooms[12].centre();
    pointerTo(*window, room.x, room.y);
    button(1, true);
    button(1, false);
    ASSERT_TRUE(collect(Kind::end));
    EXPECT_EQ(gestures, (std::vector<GestureEvent>{
                            {Kind::begin, selectIndex}, {Kind::value, selectIndex, 12}, {Kind::end, selectIndex}}));
}

TEST_F(X11WindowTest, FollowsTheHostWithinTwoFramesAndDoesNothingWhileHidden) {
    Editor editor;
    const auto window = open(editor);
    ASSERT_TRUE(runUntil(*window, [&] { return showsCoreImage(*window, editor); }));

    editor.input().setValue(selectIndex, 9);
    int frames = 0;
    ASSERT_TRUE(runUntil(*window, [&] {
        // The comma operator counts each try before the screen is checked, so frames ends as the
        // number of ticks the change took.
        return ++frames, roomFill(screen(window->window()), editor.layout(), 9) == packed(palette::selected);
    }));
    EXPECT_LE(frames, 2);
    EXPECT_EQ(roomFill(screen(window->window()), editor.layout(), 0), packed(palette::panel));

    XUnmapWindow(host_, parent_);
    const long redraws = window->redraws();
    editor.input().setValue(selectIndex, 2);
    // Ten single ticks, 200 ms on the test's clock: time enough for a redraw if the window did not
    // notice it is hidden.
    for (int i = 0; i < 10; ++i) runUntil(*window, [] { return true; });
    // Checked after the ticks, because the window learns of the unmapping only from the server's
    // events.
    EXPECT_FALSE(window->shown());
    EXPECT_EQ(window->redraws(), redraws);

    XMapWindow(host_, parent_);
    ASSERT_TRUE(runUntil(*window, [&] {
        return window->shown() && roomFill(screen(window->window()), editor.layout(), 2) == packed(palette::selected);
    }));
}

// Without a scale from the host the DPI resource decides, 192 / 96 = 2; a later setScale replaces
// it.
TEST_F(X11WindowTest, TakesItsScaleFromXftDpiOrTheHost) {
    const char resources[] = "Xft.dpi:\t192\nXft.antialias:\t1\n";
    XChangeProperty(host_, DefaultRootWindow(host_), XInternAtom(host_, "RESOURCE_MANAGER", False), XA_STRING, 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(resources), int(sizeof resources - 1));
    // The editor reads the property over another connection, so it must have reached the server
    // before the window opens.
    XSync(host_, False);
    Editor editor;
    const auto window = open(editor);
    EXPECT_FLOAT_EQ(editor.layout().scale, 2.0f);
    ASSERT_TRUE(runUntil(*window, [&] { return showsCoreImage(*window, editor); }));
    EXPECT_EQ(editor.pixels().width, 1280);

    window->setScale(1.5);
    ASSERT_TRUE(runUntil(*window, [&] { return showsCoreImage(*window, editor); }));
    // 640 × 1.5 and 420 × 1.5.
    EXPECT_EQ(screen(window->window()).width, 960);
    EXPECT_EQ(screen(window->window()).height, 630);
}

TEST_F(X11WindowTest, OutlivesTheHostsWindow) {
    // Some hosts destroy their window (and ours with it) before they close the editor.
    Editor editor;
    const auto window = open(editor);
    ASSERT_TRUE(runUntil(*window, [&] { return showsCoreImage(*window, editor); }));
    const long redraws = window->redraws();
    // The server destroys the editor's window along with its parent, without the X11Window object
    // being asked.
    XDestroyWindow(host_, parent_);
    // Tells TearDown that there is no parent left to destroy.
    parent_ = 0;
    editor.input().setValue(selectIndex, 4);
    ASSERT_TRUE(runUntil(*window, [&] { return !window->shown(); }));
    // Neither a new scale nor further ticks may draw to the window that is gone.
    window->setScale(2);
    for (int i = 0; i < 5; ++i) runUntil(*window, [] { return true; });
    EXPECT_EQ(window->redraws(), redraws);
}

// The scale is the DPI over 96, so 144 gives 1.5. A null string or a value that is not a number
// falls back to 1.
TEST(XftScale, ReadsTheDpiResource) {
    const struct {
        const char* resources;
        double scale;
    } cases[] = {{nullptr, 1},
                 {"", 1},
                 {"Xft.dpi: 144\n", 1.5},
                 {"Xft.antialias: 1\nXft.dpi:\t96\n", 1},
                 {"Xft.dpi: none\n", 1}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(xftScale(c.resources), c.scale) << (c.resources ? c.resources : "null");
}

// Closes the window three times in the middle of a drag, with one editor throughout, so a gesture
// left open in one round would disturb the next.
TEST_F(X11WindowTest, ClosesMidDragEndingTheGestureAndOpensAgain) {
    Editor editor;
    for (int round = 0; round < 3; ++round) {
        auto window = open(editor);
        ASSERT_TRUE(runUntil(*window, [&] { return showsCoreImage(*window, editor); })) << round;
        // Each round presses somewhere else, or two rounds would make a double click.
        const Point reso = {editor.layout().reso.x + 10 + 20 * float(round), editor.layout().reso.centre().y};
        pointerTo(*window, reso.x, reso.y);
        button(1, true);
        pointerTo(*window, reso.x, reso.y - 20);
        std::vector<GestureEvent> gestures;
        // Waits for the begin and at least one value, so that the drag is known to be under way.
        ASSERT_TRUE(runUntil(*window, [&] {
            for (const GestureEvent& g : editor.input().takeGestures()) gestures.push_back(g);
            return gestures.size() >= 2;
        }));
        // The release reaches the server, but no tick follows in which the window could handle it,
        // so for the window the drag is still open when it closes. Without the release the button
        // would stay down into the next round.
        button(1, false);
        XSync(host_, False);
        window.reset();
        const std::vector<GestureEvent> after = editor.input().takeGestures();
        // More values may have been queued since the last take, so only the final gesture is
        // fixed: the end for Reso.
        ASSERT_FALSE(after.empty());
        EXPECT_EQ(after.back(), (GestureEvent{Kind::end, resoIndex})) << round;
    }
}

}  // namespace
}  // namespace glimmerfold::editor
