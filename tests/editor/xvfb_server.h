#pragma once

// An X server of the test's own (Xvfb, 24-bit), on a display number it picks itself; stopped
// when the object goes.

#include <string>

#include <sys/types.h>

struct _XDisplay;  // Xlib's Display; its header's macros stay out of the tests that include this

namespace glimmerfold::editor::test {

class XvfbServer {
public:
    XvfbServer();
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // ":N", or empty if it could not start.
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// One server for the whole test program, started at first use: starting Xvfb is the slow part.
XvfbServer& sharedServer();

// A host's top-level window at the top left of the screen (there is no window manager),
// mapped, the requests sent.
unsigned long createHostWindow(_XDisplay* display);

}  // namespace glimmerfold::editor::test
