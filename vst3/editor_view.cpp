#include "vst3/editor_view.h"

#include "editor/editor.h"
#if defined(_WIN32)
#include "editor/win32/win32_window.h"
#elif defined(__APPLE__)
#include "editor/cocoa/cocoa_window.h"
#else
#include "editor/x11/x11_window.h"
#endif
#include "vst3/parameters.h"
#include "vst3/vst3_shell.h"

#include <chrono>
#include <cstring>
#include <stdexcept>

namespace glimmerfold::vst3 {

namespace {

#if defined(_WIN32)
constexpr FIDString platformType = kPlatformTypeHWND;
#elif defined(__APPLE__)
constexpr FIDString platformType = kPlatformTypeNSView;
#else
constexpr FIDString platformType = kPlatformTypeX11EmbedWindowID;

// The run loop's tick: the editor redraws at most 60 times a second.
constexpr linux_ui::TimerInterval timerMs = 16;

double nowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
#endif

}  // namespace

EditorView::EditorView(Vst3Shell& shell)
    : controller(shell), ui(std::make_unique<editor::Editor>(1.0, shell.sampleRateNow())) {
    controller.addRef();
    followHost();
}

EditorView::~EditorView() {
    removed();
    setFrame(nullptr);
    controller.release();
}

tresult PLUGIN_API EditorView::queryInterface(const TUID queried, void** obj) {
    if (!obj) return kInvalidArgument;
    void* found = nullptr;
    if (FUnknown::iid.matches(queried) || IPlugView::iid.matches(queried))
        found = static_cast<IPlugView*>(this);
    else if (IPlugViewContentScaleSupport::iid.matches(queried))
        found = static_cast<IPlugViewContentScaleSupport*>(this);
#if !defined(_WIN32) && !defined(__APPLE__)
    else if (linux_ui::IEventHandler::iid.matches(queried))
        found = static_cast<linux_ui::IEventHandler*>(this);
    else if (linux_ui::ITimerHandler::iid.matches(queried))
        found = static_cast<linux_ui::ITimerHandler*>(this);
#endif
    *obj = found;
    if (!found) return kNoInterface;
    addRef();
    return kResultOk;
}

uint32 PLUGIN_API EditorView::addRef() { return references.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32 PLUGIN_API EditorView::release() {
    const uint32 left = references.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
}

tresult PLUGIN_API EditorView::isPlatformTypeSupported(FIDString type) {
    return type && std::strcmp(type, platformType) == 0 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API EditorView::attached(void* parent, FIDString type) {
    if (!parent || window || isPlatformTypeSupported(type) != kResultTrue) return kResultFalse;
    try {
#if defined(_WIN32)
        editor::Win32WindowOptions options;
        options.scale = ui->layout().scale;  // the host's, or 100 % until it sends one
        options.onTick = [this] { windowTick(); };
        // Moved to a screen of another DPI: the host's window follows the new size.
        options.resized = [this](int width, int height) {
            ViewRect next{0, 0, width, height};
            if (frame) frame->resizeView(this, &next);
        };
        window = std::make_unique<editor::Win32Window>(*ui, parent, options);
#elif defined(__APPLE__)
        editor::CocoaWindowOptions options;
        options.onTick = [this] { windowTick(); };
        window = std::make_unique<editor::CocoaWindow>(*ui, parent, options);
#else
        editor::X11WindowOptions options;
        options.scale = ui->layout().scale;  // the host's, or 100 % until it sends one
        window = std::make_unique<editor::X11Window>(*ui, reinterpret_cast<unsigned long>(parent), options);
#endif
    } catch (const std::exception&) {
        return kResultFalse;
    }
    watch(true);
    return kResultTrue;
}

tresult PLUGIN_API EditorView::removed() {
    watch(false);
    window.reset();  // ends a gesture still open
    forwardGestures();
    return kResultTrue;
}

// The window takes the wheel and the keys itself.
tresult PLUGIN_API EditorView::onWheel(float) { return kResultFalse; }
tresult PLUGIN_API EditorView::onKeyDown(char16, int16, int16) { return kResultFalse; }
tresult PLUGIN_API EditorView::onKeyUp(char16, int16, int16) { return kResultFalse; }

#if defined(__APPLE__)
// In points: the view keeps its size whatever the backing scale it draws at.
ViewRect EditorView::size() const { return {0, 0, editor::baseWidth, editor::baseHeight}; }
#else
ViewRect EditorView::size() const { return {0, 0, ui->layout().width, ui->layout().height}; }
#endif

tresult PLUGIN_API EditorView::getSize(ViewRect* rect) {
    if (!rect) return kInvalidArgument;
    *rect = size();
    return kResultTrue;
}

// A fixed size: whatever the host's window is, the view keeps its own.
tresult PLUGIN_API EditorView::onSize(ViewRect* newSize) { return newSize ? kResultTrue : kInvalidArgument; }
tresult PLUGIN_API EditorView::onFocus(TBool) { return kResultTrue; }
tresult PLUGIN_API EditorView::canResize() { return kResultFalse; }

tresult PLUGIN_API EditorView::checkSizeConstraint(ViewRect* rect) {
    if (!rect) return kInvalidArgument;
    *rect = size();
    return kResultFalse;  // a host reads the rectangle back only then
}

tresult PLUGIN_API EditorView::setFrame(IPlugFrame* next) {
    if (next) next->addRef();
    // Nothing obtained from the old frame may stay.
    watch(false);
    if (frame) frame->release();
    frame = next;
    if (frame && window) watch(true);
    return kResultTrue;
}

#if defined(__APPLE__)
// Sizes are points and the view takes its screen's backing scale itself: a host's has no use.
tresult PLUGIN_API EditorView::setContentScaleFactor(float) { return kResultFalse; }
#else
tresult PLUGIN_API EditorView::setContentScaleFactor(float factor) {
    const ViewRect before = size();
    if (window)
        window->setScale(factor);
    else
        ui->setScale(factor);
    ViewRect after = size();
    // Attached: the host learns the new size and answers with onSize.
    if (window && frame && (after.width() != before.width() || after.height() != before.height()))
        frame->resizeView(this, &after);
    return kResultTrue;
}
#endif

// Windows and macOS give no run loop: the window's own timer drives it, and calls this before
// each redraw. The edits made since the last tick reach the host first, so the host's values
// read next already hold them.
#if defined(_WIN32) || defined(__APPLE__)
void EditorView::watch(bool) {}

void EditorView::windowTick() {
    forwardGestures();
    followHost();
}
#else
void EditorView::watch(bool on) {
    if (!on) {
        if (!runLoop) return;
        runLoop->unregisterTimer(this);
        runLoop->unregisterEventHandler(this);
        runLoop->release();
        runLoop = nullptr;
        return;
    }
    if (runLoop || !frame || !window) return;
    void* found = nullptr;
    if (frame->queryInterface(linux_ui::IRunLoop::iid.data(), &found) != kResultOk || !found) return;
    runLoop = static_cast<linux_ui::IRunLoop*>(found);
    runLoop->registerTimer(this, timerMs);
    runLoop->registerEventHandler(this, window->descriptor());
}

void PLUGIN_API EditorView::onFDIsSet(linux_ui::FileDescriptor) {
    if (!window) return;
    window->processEvents();
    forwardGestures();
}

void PLUGIN_API EditorView::onTimer() {
    if (!window) return;
    followHost();
    window->timer(nowMs());
    forwardGestures();
}
#endif

void EditorView::followHost() {
    ui->setSampleRate(controller.sampleRateNow());
    for (int slot = 0; slot < plugin::parameterCount; ++slot)
        ui->input().setValue(slot, plainValue(slot, controller.getParamNormalized(parameterAt(slot).id)));
}

void EditorView::forwardGestures() {
    IComponentHandler* handler = controller.hostHandler();
    for (const editor::GestureEvent& gesture : ui->input().takeGestures()) {
        const ParamID id = parameterAt(gesture.parameter).id;
        switch (gesture.kind) {
        case editor::GestureEvent::Kind::begin:
            if (handler) handler->beginEdit(id);
            break;
        case editor::GestureEvent::Kind::value: {
            // The controller's own value first, then the host's (which passes it to the processor).
            const double normalized = normalizedValue(gesture.parameter, gesture.value);
            controller.setParamNormalized(id, normalized);
            if (handler) handler->performEdit(id, normalized);
            break;
        }
        case editor::GestureEvent::Kind::end:
            if (handler) handler->endEdit(id);
            break;
        }
    }
}

}  // namespace glimmerfold::vst3
