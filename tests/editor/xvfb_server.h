#pragma once

// An X server of the test's own (Xvfb, 24-bit), on a display number it picks itself; stopped
// when the object goes.

#include <string>

#include <sys/types.h>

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

}  // namespace glimmerfold::editor::test
