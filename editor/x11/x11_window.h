#pragma once

// The editor in an X11 window: a child of the host's window, on a display connection of its
// own, driven by the host's run loop (the connection's descriptor and a timer), never by a
// thread of its own.

#include "editor/editor.h"

#include <memory>
#include <optional>

namespace glimmerfold::editor {

struct X11WindowOptions {
    const char* display = nullptr;  // null: $DISPLAY
    std::optional<double> scale;    // the host's; none: Xft.dpi's
    bool visible = true;            // mapped at once
};

class X11Window {
public:
    // Opens the display and a child window of `parent` at the editor's size. Throws
    // std::runtime_error when the display cannot be opened or shows no 24-bit TrueColor.
    explicit X11Window(Editor& editor, unsigned long parent, const X11WindowOptions& options = {});
    ~X11Window();
    X11Window(const X11Window&) = delete;
    X11Window& operator=(const X11Window&) = delete;

    unsigned long window() const;
    // The connection's file descriptor, for the host to watch for reading.
    int descriptor() const;

    // The descriptor is readable: handles every X event waiting.
    void processEvents();
    // The host's timer (about every 16 ms): events, then, when shown, the editor's idle work
    // and a redraw of what changed, at most 60 times a second. nowMs: a steady clock.
    void timer(double nowMs);

    // A scale from the host (100 % to 300 %); the window takes the new size.
    void setScale(double scale);
    // Maps or unmaps the window (the host shows or hides the editor).
    void setVisible(bool visible);
    bool shown() const;
    // Redraws sent to the server, for the curious (tests).
    long redraws() const;

    static constexpr double frameMs = 1000.0 / 60.0;

private:
    struct Connection;
    std::unique_ptr<Connection> x_;
    Editor& editor_;
};

// The scale Xft.dpi asks for (dpi / 96), or 1 without it.
double xftScale(const char* resources);

}  // namespace glimmerfold::editor
