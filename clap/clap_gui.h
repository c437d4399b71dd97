#pragma once

// The CLAP gui extension: on Linux the editor in an X11 window embedded in the host's, driven
// by the host's timer and its watch of the X connection (timer-support, posix-fd-support); on
// Windows in a Win32 child window of the host's, driven by its own WM_TIMER (a host's
// timer-support may be absent there); on macOS in a Cocoa view added to the host's NSView,
// driven by its own run-loop timer. Gestures reach the host as output events of the next
// process or flush; the host's values reach the editor on each tick.

#include "clap/abi/events.h"
#include "clap/abi/gui.h"
#include "clap/abi/params.h"
#include "clap/abi/plugin.h"
#include "clap/abi/posix_fd_support.h"
#include "clap/abi/timer_support.h"
#include "clap/gesture_queue.h"
#include "plugin/shared_values.h"

#include <memory>
#include <string_view>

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

namespace glimmerfold::clap {

class ClapGui {
public:
    // values: the instance's, which the editor reads and writes on the main thread.
    ClapGui(const clap_host_t* host, plugin::SharedValues& values);
    ~ClapGui();
    ClapGui(const ClapGui&) = delete;
    ClapGui& operator=(const ClapGui&) = delete;

    // The plug-in's tables for "clap.gui" and, on Linux, "clap.timer-support" and
    // "clap.posix-fd-support"; null for any other extension.
    static const void* extension(std::string_view id);

    // [main-thread]
    void setSampleRate(double sampleRate);
    bool isApiSupported(const char* api, bool floating) const;
    bool create(const char* api, bool floating);
    void destroy();
    bool setScale(double scale);
    bool getSize(std::uint32_t& width, std::uint32_t& height) const;
    bool setSize(std::uint32_t width, std::uint32_t height) const;
    bool setParent(const clap_window_t& window);
    bool show();
    bool hide();
#if !defined(_WIN32) && !defined(__APPLE__)
    void onTimer(clap_id timer);
    void onFd(int fd);
#endif

    // [audio-thread when active, else main-thread] The gestures waiting, into the host's list.
    void pushGestures(const clap_output_events_t* out);

private:
    void watch(bool on);
#if defined(_WIN32) || defined(__APPLE__)
    void windowTick();
#endif
    // The host's values into the editor, the editor's gestures to the host.
    void followHost();
    void forwardGestures();

    const clap_host_t* host;
    plugin::SharedValues& values;
    GestureQueue gestures;
    const clap_host_params_t* hostParams = nullptr;
    double sampleRate = 44100.0;
    double scale = 0.0;  // the host's, once it sends one
    std::unique_ptr<editor::Editor> ui;
#if defined(_WIN32)
    std::unique_ptr<editor::Win32Window> window;
    const clap_host_gui_t* hostGui = nullptr;  // told the size the window takes for a new DPI
#elif defined(__APPLE__)
    std::unique_ptr<editor::CocoaWindow> window;
#else
    std::unique_ptr<editor::X11Window> window;
    // The host's timer and watch of the connection, while shown.
    const clap_host_timer_support_t* hostTimers = nullptr;
    const clap_host_posix_fd_support_t* hostFds = nullptr;
    bool watching = false;
    clap_id timer = CLAP_INVALID_ID;
    int descriptor = -1;
#endif
};

}  // namespace glimmerfold::clap
