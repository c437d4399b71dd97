// The editor's view as a VST 3 host on Linux attaches it: created by the controller, scaled,
// framed and attached to a window of the host's on an Xvfb of the test's own, given time by
// the host's run loop; input through XTest, the edits taken from the host's handler.
#include "host_test_support.h"
#include "recording_handler.h"
#include "seen_editor.h"
#include "vst3/abi/gui.h"
#include "window_pixels.h"
#include "xvfb_server.h"

#include "editor/editor_drawing.h"
#include "editor/layout.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <functional>
#include <optional>

#include <poll.h>

namespace glimmerfold::vst3host {
namespace {

using editor::Layout;
using editor::packed;
namespace palette = editor::palette;

// The host's run loop: it keeps what the view registers (counted, as a host holds it) and a
// test's loop calls it back.
class RunLoop final : public Counted<linux_ui::IRunLoop> {
public:
    tresult PLUGIN_API registerEventHandler(linux_ui::IEventHandler* handler, linux_ui::FileDescriptor fd) override {
        if (!handler || eventHandler) return kInvalidArgument;
        handler->addRef();
        eventHandler = handler;
        descriptor = fd;
        return kResultTrue;
    }
    tresult PLUGIN_API unregisterEventHandler(linux_ui::IEventHandler* handler) override {
        if (!handler || handler != eventHandler) return kResultFalse;
        eventHandler->release();
        eventHandler = nullptr;
        return kResultTrue;
    }
    tresult PLUGIN_API registerTimer(linux_ui::ITimerHandler* handler, linux_ui::TimerInterval ms) override {
        if (!handler || ms == 0 || timerHandler) return kInvalidArgument;
        handler->addRef();
        timerHandler = handler;
        period = ms;
        return kResultTrue;
    }
    tresult PLUGIN_API unregisterTimer(linux_ui::ITimerHandler* handler) override {
        if (!handler || handler != timerHandler) return kResultFalse;
        timerHandler->release();
        timerHandler = nullptr;
        return kResultTrue;
    }
    linux_ui::IEventHandler* eventHandler = nullptr;
    linux_ui::ITimerHandler* timerHandler = nullptr;
    linux_ui::FileDescriptor descriptor = -1;
    linux_ui::TimerInterval period = 0;
};

// The host's frame, which hands out its run loop.
class Frame final : public Counted<IPlugFrame> {
public:
    tresult PLUGIN_API queryInterface(const TUID queried, void** obj) override {
        if (linux_ui::IRunLoop::iid.matches(queried)) {
            loop.addRef();
            *obj = static_cast<linux_ui::IRunLoop*>(&loop);
            return kResultOk;
        }
        return Counted<IPlugFrame>::queryInterface(queried, obj);
    }
    tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* newSize) override {
        ++resizes;
        return view && newSize ? view->onSize(newSize) : kInvalidArgument;
    }
    RunLoop loop;
    int resizes = 0;
};

class EditorViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(editor::test::sharedServer().display().empty()) << "Xvfb did not start";
        setenv("DISPLAY", editor::test::sharedServer().display().c_str(), 1);  // the view opens $DISPLAY
        display = XOpenDisplay(editor::test::sharedServer().display().c_str());
        ASSERT_NE(display, nullptr);
        parent = editor::test::createHostWindow(display);
        instance.controller->setComponentHandler(&handler);
    }
    void TearDown() override {
        instance.controller->setComponentHandler(nullptr);
        if (!display) return;
        XDestroyWindow(display, parent);
        XCloseDisplay(display);
    }

    // The host's loop: the timer, and the descriptor when readable, until done.
    bool runUntil(const std::function<bool()>& done) {
        for (int round = 0; round < 500; ++round) {
            XSync(display, False);
            RunLoop& loop = frame.loop;
            if (loop.eventHandler) {
                pollfd watched{loop.descriptor, POLLIN, 0};
                if (poll(&watched, 1, 20) > 0) loop.eventHandler->onFDIsSet(loop.descriptor);
            }
            if (loop.timerHandler) loop.timerHandler->onTimer();
            if (done()) return true;
        }
        return false;
    }

    // A point of a room's cell as the server shows it; 0 while the window is not viewable.
    std::uint32_t roomFill(const Layout& layout, int room) const {
        return editor::test::roomFill(editor::test::windowPixels(display, child()), layout, room);
    }
    Window child() const { return editor::test::onlyChild(display, parent); }
    void pointerTo(float x, float y) {
        XTestFakeMotionEvent(display, DefaultScreen(display), int(x), int(y), CurrentTime);  // the window sits at 0, 0
    }
    void button(bool press) { XTestFakeButtonEvent(display, 1, press, CurrentTime); }

    IPlugView* attach(float scale) {
        IPlugView* view = instance.controller->createView("editor");
        if (!view) return nullptr;
        auto* scaling = query<IPlugViewContentScaleSupport>(view);
        EXPECT_NE(scaling, nullptr);
        if (scaling) {
            EXPECT_EQ(scaling->setContentScaleFactor(scale), kResultTrue);
            scaling->release();
        }
        EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
        EXPECT_EQ(view->setFrame(&frame), kResultTrue);
        EXPECT_EQ(view->attached(reinterpret_cast<void*>(parent), kPlatformTypeX11EmbedWindowID), kResultTrue);
        return view;
    }

    Instance instance;
    RecordingHandler handler;
    Frame frame;
    Display* display = nullptr;
    Window parent = 0;
};

TEST_F(EditorViewTest, AnswersAsAnX11ViewOfAFixedSize) {
    IPlugView* view = instance.controller->createView("editor");
    ASSERT_NE(view, nullptr);
    for (const char* type : {kPlatformTypeHWND, kPlatformTypeNSView, "HIView", ""})
        EXPECT_EQ(view->isPlatformTypeSupported(type), kResultFalse) << type;
    ViewRect size{};
    ASSERT_EQ(view->getSize(&size), kResultTrue);  // before attached: hosts size their window from it
    EXPECT_EQ(size.width(), 640);
    EXPECT_EQ(size.height(), 420);
    EXPECT_EQ(view->getSize(nullptr), kInvalidArgument);
    EXPECT_EQ(view->canResize(), kResultFalse);
    ViewRect asked{0, 0, 100, 100};
    view->checkSizeConstraint(&asked);
    EXPECT_EQ(asked.width(), 640);
    EXPECT_EQ(view->attached(nullptr, kPlatformTypeX11EmbedWindowID), kResultFalse);
    EXPECT_EQ(view->attached(reinterpret_cast<void*>(parent), kPlatformTypeHWND), kResultFalse);
    EXPECT_EQ(view->release(), 0u);
}

TEST_F(EditorViewTest, ShowsTheEditorAndEditsReachTheHandler) {
    IPlugView* view = attach(1.5);
    ASSERT_NE(view, nullptr);
    ViewRect size{};
    view->getSize(&size);
    EXPECT_EQ(size.width(), 960);
    EXPECT_EQ(size.height(), 630);
    ASSERT_NE(frame.loop.timerHandler, nullptr);
    ASSERT_NE(frame.loop.eventHandler, nullptr);
    EXPECT_LE(frame.loop.period, 33u);

    const Layout layout(1.5);
    ASSERT_TRUE(runUntil([&] { return roomFill(layout, 0) == packed(palette::selected); }));

    // A drag of 40 px up on Depth at 150 %: 0.5 + 40 / 300.
    const editor::Point depth = layout.depth.centre();
    pointerTo(depth.x, depth.y);
    button(true);
    for (int step = 1; step <= 4; ++step) pointerTo(depth.x, depth.y - 10 * float(step));
    button(false);
    ASSERT_TRUE(runUntil([&] { return !handler.edits.empty() && handler.edits.back().kind == Edit::end; }));
    const auto& edits = handler.edits;
    ASSERT_GE(edits.size(), 3u);
    EXPECT_EQ(edits.front(), (Edit{Edit::begin, 2, 0}));
    EXPECT_EQ(edits.back(), (Edit{Edit::end, 2, 0}));
    for (std::size_t i = 1; i + 1 < edits.size(); ++i) EXPECT_EQ(edits[i].kind, Edit::perform) << i;
    const double expected = double(0.5f + 40.0f / 300.0f);
    EXPECT_NEAR(edits[edits.size() - 2].value, expected, 1e-6);
    EXPECT_NEAR(instance.controller->getParamNormalized(2), expected, 1e-6) << "the controller's own value first";

    // The host moves Select to room 9 (9 of 16 steps): the view follows within two ticks.
    ASSERT_EQ(instance.controller->setParamNormalized(0, 9.0 / 16.0), kResultOk);
    int ticks = 0;
    ASSERT_TRUE(runUntil([&] { return ++ticks, roomFill(layout, 9) == packed(palette::selected); }));
    EXPECT_LE(ticks, 2);

    // A new scale while attached: the host hears of the new size.
    auto* scaling = query<IPlugViewContentScaleSupport>(view);
    ASSERT_NE(scaling, nullptr);
    scaling->setContentScaleFactor(2.0f);
    scaling->release();
    EXPECT_EQ(frame.resizes, 1);
    view->getSize(&size);
    EXPECT_EQ(size.width(), 1280);

    view->setFrame(nullptr);
    EXPECT_EQ(frame.loop.timerHandler, nullptr) << "nothing obtained from the frame stays";
    EXPECT_EQ(view->removed(), kResultTrue);
    EXPECT_EQ(view->release(), 0u);
    EXPECT_EQ(frame.references, 1u);
    EXPECT_EQ(frame.loop.references, 1u);
}

TEST_F(EditorViewTest, ClosesMidEditAndAttachesAgain) {
    IPlugView* view = attach(1.0);
    ASSERT_NE(view, nullptr);
    const Layout layout(1.0);
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(runUntil([&] { return roomFill(layout, 0) == packed(palette::selected); })) << round;
        const editor::Point reso = {layout.reso.x + 10 + 30 * float(round), layout.reso.centre().y};
        pointerTo(reso.x, reso.y);
        button(true);
        pointerTo(reso.x, reso.y - 20);
        ASSERT_TRUE(runUntil([&] { return handler.edits.size() >= 2; }));
        // Closed with the button still down, removed before the frame goes (the other order
        // of the SDK's host): the edit still ends.
        EXPECT_EQ(view->removed(), kResultTrue);
        button(false);
        EXPECT_EQ(frame.loop.timerHandler, nullptr);
        EXPECT_EQ(frame.loop.eventHandler, nullptr);
        EXPECT_EQ(handler.edits.back(), (Edit{Edit::end, 1, 0})) << round;
        handler.edits.clear();
        EXPECT_EQ(view->attached(reinterpret_cast<void*>(parent), kPlatformTypeX11EmbedWindowID), kResultTrue);
    }
    view->setFrame(nullptr);
    EXPECT_EQ(view->release(), 0u) << "closes what is still attached";
    EXPECT_EQ(frame.references, 1u);
}

}  // namespace
}  // namespace glimmerfold::vst3host
