#pragma once

// The editor in a Cocoa view: an NSView in the host's view, sized in points, its pixels at the
// backing scale of the screen it is on, its time from a timer of its own on the main run loop.

#include "editor/editor.h"

#include <functional>
#include <memory>

namespace glimmerfold::editor {

struct CocoaWindowOptions {
    bool visible = true;  // shown at once
    // Called at each tick of the view's own timer, before its redraw: a binding hands the
    // editor's gestures to its host and the host's values to the editor there, on the main
    // thread. (No size of its own accord to tell: in points the view keeps its size on every
    // screen.)
    std::function<void()> onTick;
};

class CocoaWindow {
public:
    // A view of the editor's size in points added to `parent` (an NSView*), its scale the
    // backing scale of the window it is in.
    explicit CocoaWindow(Editor& editor, void* parent, const CocoaWindowOptions& options = {});
    ~CocoaWindow();
    CocoaWindow(const CocoaWindow&) = delete;
    CocoaWindow& operator=(const CocoaWindow&) = delete;

    // The NSView.
    void* window() const;

    // Called by the view's own timer about every 17 ms: when shown, the editor's idle work and
    // a redraw of what changed, at most 60 times a second. nowMs: a steady clock.
    void timer(double nowMs);

    // Shows or hides the view (the host shows or hides the editor).
    void setVisible(bool visible);
    bool shown() const;
    // Redraws asked of AppKit, for the curious.
    long redraws() const;

    static constexpr double frameMs = 1000.0 / 60.0;

private:
    struct Handle;
    std::unique_ptr<Handle> v_;
    Editor& editor_;
};

}  // namespace glimmerfold::editor
