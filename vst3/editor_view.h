#pragma once

// The VST 3 editor view: on Linux the editor in an X11 window inside the host's, given time by
// the host's run loop (a timer and the X connection's descriptor); on Windows in a Win32 child
// window of the host's HWND, given time by its own WM_TIMER (Windows hosts have no run loop);
// on macOS in a Cocoa view added to the host's NSView, given time by its own run-loop timer.
// One object behind its tables (IPlugView, the content scale, on Linux the run loop's two
// handlers) and one reference count; it keeps its controller alive and talks to the host
// through the controller's handler. Every call is on the host's UI thread.

#include "vst3/abi/gui.h"
#include "vst3/abi/vst.h"

#include <atomic>
#include <memory>

namespace glimmerfold::editor {
class Editor;
#if defined(_WIN32)
class Win32Window;
#elif defined(__APPLE__)
class CocoaWindow;
#else
class X11Window;
#endif
}  // namespace glimmerfold::editor

namespace glimmerfold::vst3 {

class Vst3Shell;

class EditorView final : public IPlugView,
#if !defined(_WIN32) && !defined(__APPLE__)
                         public linux_ui::IEventHandler,
                         public linux_ui::ITimerHandler,
#endif
                         public IPlugViewContentScaleSupport {
public:
    // With one reference, the host's.
    explicit EditorView(Vst3Shell& controller);
    ~EditorView();
    EditorView(const EditorView&) = delete;
    EditorView& operator=(const EditorView&) = delete;

    // FUnknown, for every table
    tresult PLUGIN_API queryInterface(const TUID queried, void** obj) override;
    uint32 PLUGIN_API addRef() override;
    uint32 PLUGIN_API release() override;

    // IPlugView
    tresult PLUGIN_API isPlatformTypeSupported(FIDString type) override;
    tresult PLUGIN_API attached(void* parent, FIDString type) override;
    tresult PLUGIN_API removed() override;
    tresult PLUGIN_API onWheel(float distance) override;
    tresult PLUGIN_API onKeyDown(char16 key, int16 keyCode, int16 modifiers) override;
    tresult PLUGIN_API onKeyUp(char16 key, int16 keyCode, int16 modifiers) override;
    tresult PLUGIN_API getSize(ViewRect* size) override;
    tresult PLUGIN_API onSize(ViewRect* newSize) override;
    tresult PLUGIN_API onFocus(TBool state) override;
    tresult PLUGIN_API setFrame(IPlugFrame* frame) override;
    tresult PLUGIN_API canResize() override;
    tresult PLUGIN_API checkSizeConstraint(ViewRect* rect) override;

    // IPlugViewContentScaleSupport
    tresult PLUGIN_API setContentScaleFactor(float factor) override;

#if !defined(_WIN32) && !defined(__APPLE__)
    // The run loop's handlers
    void PLUGIN_API onFDIsSet(linux_ui::FileDescriptor fd) override;
    void PLUGIN_API onTimer() override;
#endif

private:
    ViewRect size() const;
    void watch(bool on);
#if defined(_WIN32) || defined(__APPLE__)
    void windowTick();
#endif
    // The controller's values into the editor, the editor's gestures to the host.
    void followHost();
    void forwardGestures();

    std::atomic<uint32> references{1};
    Vst3Shell& controller;
    std::unique_ptr<editor::Editor> ui;
    IPlugFrame* frame = nullptr;
#if defined(_WIN32)
    std::unique_ptr<editor::Win32Window> window;
#elif defined(__APPLE__)
    std::unique_ptr<editor::CocoaWindow> window;
#else
    std::unique_ptr<editor::X11Window> window;
    linux_ui::IRunLoop* runLoop = nullptr;  // while attached and watching
#endif
};

}  // namespace glimmerfold::vst3
