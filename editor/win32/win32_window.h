#pragma once

// The editor in a Win32 window: a child of the host's window, fed by the host's message loop,
// its time from a timer of its own (WM_TIMER) or the host's idle.

#include "editor/editor.h"

#include <functional>
#include <memory>
#include <optional>

namespace glimmerfold::editor {

struct Win32WindowOptions {
    std::optional<double> scale;  // the host's; none: the parent's DPI's
    bool visible = true;          // shown at once
    // Told the new size in pixels when the window takes one of its own accord (a new DPI), so
    // the host's window can follow.
    std::function<void(int width, int height)> resized;
    // Called at each tick of the window's own timer, before its redraw: a binding hands the
    // editor's gestures to its host and the host's values to the editor there, on the thread
    // that runs the window's messages.
    std::function<void()> onTick;
};

class Win32Window {
public:
    // A child window of `parent` (an HWND) at the editor's size. Throws std::runtime_error
    // when the window cannot be made.
    explicit Win32Window(Editor& editor, void* parent, const Win32WindowOptions& options = {});
    ~Win32Window();
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    // The HWND.
    void* window() const;

    // Called by the window's own timer about every 16 ms, and by a host's idle if it has one:
    // when shown, the editor's idle work and a redraw of what changed, at most 60 times a
    // second. nowMs: a steady clock.
    void timer(double nowMs);

    // A scale from the host (100 % to 300 %); the window takes the new size.
    void setScale(double scale);
    // Shows or hides the window (the host shows or hides the editor).
    void setVisible(bool visible);
    bool shown() const;
    // Redraws sent to the screen, for the curious (tests).
    long redraws() const;

    static constexpr double frameMs = 1000.0 / 60.0;

private:
    struct Handle;
    std::unique_ptr<Handle> w_;
    Editor& editor_;
};

}  // namespace glimmerfold::editor
