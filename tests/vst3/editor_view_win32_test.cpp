// The editor's view as a VST 3 host on Windows attaches it (under wine): created by the
// controller, scaled, framed and attached to an HWND of the host's; the view runs on its own
// window's timer, as Windows hosts give no run loop. Input as the system posts it, the edits
// taken from the host's handler.
#include "host_test_support.h"
#include "recording_handler.h"
#include "seen_editor.h"
#include "vst3/abi/gui.h"
#include "win32_host.h"

#include "editor/editor_drawing.h"
#include "editor/layout.h"

#include <windows.h>

namespace glimmerfold::vst3host {
namespace {

using editor::Layout;
using editor::packed;
namespace palette = editor::palette;
using editor::test::postMouse;
using editor::test::runMessagesUntil;

// The host's frame: it resizes its window as the view asks and answers with onSize.
class Frame final : public Counted<IPlugFrame> {
public:
    tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* newSize) override {
        ++resizes;
        return view && newSize ? view->onSize(newSize) : kInvalidArgument;
    }
    int resizes = 0;
};

class EditorViewWin32Test : public ::testing::Test {
protected:
    void SetUp() override {
        parent = editor::test::createHostWindow();
        ASSERT_NE(parent, nullptr);
        instance.controller->setComponentHandler(&handler);
    }
    void TearDown() override {
        instance.controller->setComponentHandler(nullptr);
        if (parent) DestroyWindow(parent);
    }

    IPlugView* attach(float scale) {
        IPlugView* view = instance.controller->createView("editor");
        if (!view) return nullptr;
        auto* scaling = query<IPlugViewContentScaleSupport>(view);
        EXPECT_NE(scaling, nullptr);
        if (scaling) {
            EXPECT_EQ(scaling->setContentScaleFactor(scale), kResultTrue);
            scaling->release();
        }
        EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeHWND), kResultTrue);
        EXPECT_EQ(view->setFrame(&frame), kResultTrue);
        EXPECT_EQ(view->attached(parent, kPlatformTypeHWND), kResultTrue);
        return view;
    }

    HWND child() const { return editor::test::onlyChild(parent); }
    // A point of a room's cell as the screen shows it.
    std::uint32_t roomFill(const Layout& layout, int room) const {
        return editor::test::roomFill(editor::test::screenPixels(child()), layout, room);
    }

    Instance instance;
    RecordingHandler handler;
    Frame frame;
    HWND parent = nullptr;
};

TEST_F(EditorViewWin32Test, AnswersAsAnHwndViewOfAFixedSize) {
    IPlugView* view = instance.controller->createView("editor");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(instance.controller->createView("another"), nullptr);
    for (const char* type : {kPlatformTypeX11EmbedWindowID, kPlatformTypeNSView, "HIView", ""})
        EXPECT_EQ(view->isPlatformTypeSupported(type), kResultFalse) << type;
    ViewRect size{};
    ASSERT_EQ(view->getSize(&size), kResultTrue);  // before attached: hosts size their window from it
    EXPECT_EQ(size.width(), 640);
    EXPECT_EQ(size.height(), 420);
    EXPECT_EQ(view->canResize(), kResultFalse);
    EXPECT_EQ(view->attached(nullptr, kPlatformTypeHWND), kResultFalse);
    EXPECT_EQ(view->attached(parent, kPlatformTypeX11EmbedWindowID), kResultFalse);
    EXPECT_EQ(child(), nullptr);
    EXPECT_EQ(view->release(), 0u);
}

TEST_F(EditorViewWin32Test, ShowsTheEditorAndEditsReachTheHandler) {
    IPlugView* view = attach(1.5);
    ASSERT_NE(view, nullptr);
    ViewRect size{};
    view->getSize(&size);
    EXPECT_EQ(size.width(), 960);
    EXPECT_EQ(size.height(), 630);
    ASSERT_NE(child(), nullptr);
    EXPECT_NE(GetWindowLongW(child(), GWL_STYLE) & WS_CHILD, 0);
    RECT client{};
    GetClientRect(child(), &client);
    EXPECT_EQ(client.right, 960);
    EXPECT_EQ(client.bottom, 630);

    const Layout layout(1.5);
    ASSERT_TRUE(runMessagesUntil([&] { return roomFill(layout, 0) == packed(palette::selected); }));
    EXPECT_EQ(roomFill(layout, 1), packed(palette::panel));

    // A drag of 40 px up on Depth at 150 %, in four moves: 0.5 + 10 / 300 a move.
    const editor::Point depth = layout.depth.centre();
    postMouse(child(), WM_LBUTTONDOWN, MK_LBUTTON, depth.x, depth.y);
    for (int step = 1; step <= 4; ++step) postMouse(child(), WM_MOUSEMOVE, MK_LBUTTON, depth.x, depth.y - 10 * float(step));
    postMouse(child(), WM_LBUTTONUP, 0, depth.x, depth.y - 40);
    ASSERT_TRUE(runMessagesUntil([&] { return !handler.edits.empty() && handler.edits.back().kind == Edit::end; }));
    const auto& edits = handler.edits;
    ASSERT_EQ(edits.size(), 6u);
    EXPECT_EQ(edits.front(), (Edit{Edit::begin, 2, 0}));
    EXPECT_EQ(edits.back(), (Edit{Edit::end, 2, 0}));
    for (int step = 1; step <= 4; ++step) {
        EXPECT_EQ(edits[std::size_t(step)].kind, Edit::perform) << step;
        EXPECT_EQ(edits[std::size_t(step)].id, 2u) << step;
        EXPECT_NEAR(edits[std::size_t(step)].value, 0.5 + 10.0 * step / 300.0, 1e-6) << step;
    }
    EXPECT_NEAR(instance.controller->getParamNormalized(2), 0.5 + 40.0 / 300.0, 1e-6) << "the controller's own value";

    // The host moves Select to room 9 (9 of 16 steps): the screen follows.
    ASSERT_EQ(instance.controller->setParamNormalized(0, 9.0 / 16.0), kResultOk);
    ASSERT_TRUE(runMessagesUntil([&] { return roomFill(layout, 9) == packed(palette::selected); }));
    EXPECT_EQ(roomFill(layout, 0), packed(palette::panel));
    EXPECT_EQ(edits.size(), 6u) << "a value from the host is no edit";

    // A new scale while attached: the host hears of the new size, the window takes it.
    auto* scaling = query<IPlugViewContentScaleSupport>(view);
    ASSERT_NE(scaling, nullptr);
    scaling->setContentScaleFactor(2.0f);
    scaling->release();
    EXPECT_EQ(frame.resizes, 1);
    GetClientRect(child(), &client);
    EXPECT_EQ(client.right, 1280);
    // Moved to a screen of 96 DPI: the window takes 100 % and the host hears of it.
    SendMessageW(child(), WM_DPICHANGED, MAKEWPARAM(96, 96), 0);
    EXPECT_EQ(frame.resizes, 2);
    view->getSize(&size);
    EXPECT_EQ(size.width(), 640);
    EXPECT_EQ(size.height(), 420);

    EXPECT_EQ(view->removed(), kResultTrue);
    EXPECT_EQ(child(), nullptr);
    view->setFrame(nullptr);
    EXPECT_EQ(view->release(), 0u);
    EXPECT_EQ(frame.references, 1u);
}

TEST_F(EditorViewWin32Test, ClosesMidEditAndAttachesAgain) {
    IPlugView* view = attach(1.0);
    ASSERT_NE(view, nullptr);
    const Layout layout(1.0);
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(runMessagesUntil([&] { return child() && roomFill(layout, 0) == packed(palette::selected); }))
            << round;
        // Each round presses somewhere else, or the two would make a double click.
        const editor::Point reso = {layout.reso.x + 10 + 30 * float(round), layout.reso.centre().y};
        postMouse(child(), WM_LBUTTONDOWN, MK_LBUTTON, reso.x, reso.y);
        postMouse(child(), WM_MOUSEMOVE, MK_LBUTTON, reso.x, reso.y - 20);
        ASSERT_TRUE(runMessagesUntil([&] { return handler.edits.size() >= 2; })) << round;
        // Closed with the button still down: the edit still ends, and the window is gone.
        EXPECT_EQ(view->removed(), kResultTrue);
        EXPECT_EQ(child(), nullptr) << round;
        ASSERT_EQ(handler.edits.size(), 3u) << round;
        EXPECT_EQ(handler.edits[0], (Edit{Edit::begin, 1, 0})) << round;
        EXPECT_EQ(handler.edits[1].kind, Edit::perform) << round;
        // 20 px of 200 a round, from where the last round left Reso.
        EXPECT_NEAR(handler.edits[1].value, 0.5 + 0.1 * (round + 1), 1e-6) << round;
        EXPECT_EQ(handler.edits[2], (Edit{Edit::end, 1, 0})) << round;
        // Nothing comes late from the window that went.
        runMessagesUntil([n = 0]() mutable { return ++n > 5; });
        EXPECT_EQ(handler.edits.size(), 3u) << round;
        handler.edits.clear();
        EXPECT_EQ(view->attached(parent, kPlatformTypeHWND), kResultTrue);
    }
    view->setFrame(nullptr);
    EXPECT_EQ(view->release(), 0u) << "closes what is still attached";
    EXPECT_EQ(child(), nullptr);
    EXPECT_EQ(frame.references, 1u);
}

}  // namespace
}  // namespace glimmerfold::vst3host
