/*
 * Connects the host's C calls to one editor and its native window. Free functions in static tables
 * find the instance behind the clap_plugin_t and pass each call to its ClapGui. The host's calls
 * build things up in order: create makes the editor, setParent the hidden window around it, show
 * makes it visible and, on Linux, starts the host's timer and descriptor watch. Parameter values
 * flow from the shared values into the editor on each tick; gestures flow back into the shared
 * values and a queue, which pushGestures empties into the host's event list. Teardown goes the
 * other way, window before editor.
 */
#include "clap/clap_gui.h"

#include "clap/clap_shell.h"
#include "editor/editor.h"
#if defined(_WIN32)
#include "editor/win32/win32_window.h"
#elif defined(__APPLE__)
#include "editor/cocoa/cocoa_window.h"
#else
#include "editor/x11/x11_window.h"
#endif

#include <chrono>
#include <cstring>
#include <new>
#include <stdexcept>

namespace glimmerfold::clap {

namespace {

#if defined(_WIN32)
constexpr const char* windowApi = CLAP_WINDOW_API_WIN32;
#elif defined(__APPLE__)
constexpr const char* windowApi = CLAP_WINDOW_API_COCOA;
#else
constexpr const char* windowApi = CLAP_WINDOW_API_X11;

// The host's tick: the editor redraws at most 60 times a second whatever the host offers.
constexpr std::uint32_t timerPeriodMs = 16;
#endif

ClapGui& gui(const clap_plugin_t* plugin) { return ClapShell::of(plugin).gui(); }

bool CLAP_ABI isApiSupported(const clap_plugin_t* plugin, const char* api, bool floating) {
    return gui(plugin).isApiSupported(api, floating);
}
bool CLAP_ABI preferredApi(const clap_plugin_t*, const char** api, bool* floating) {
    if (!api || !floating) return false;
    *api = windowApi;
    *floating = false;
    return true;
}
bool CLAP_ABI create(const clap_plugin_t* plugin, const char* api, bool floating) {
    return gui(plugin).create(api, floating);
}
void CLAP_ABI destroy(const clap_plugin_t* plugin) { gui(plugin).destroy(); }
bool CLAP_ABI setScale(const clap_plugin_t* plugin, double scale) { return gui(plugin).setScale(scale); }
bool CLAP_ABI getSize(const clap_plugin_t* plugin, std::uint32_t* width, std::uint32_t* height) {
    // The pointers are tested before they are dereferenced. Without an editor the result is false
    // too, and the outputs stay as they were.
    return width && height && gui(plugin).getSize(*width, *height);
}
bool CLAP_ABI canResize(const clap_plugin_t*) { return false; }
bool CLAP_ABI resizeHints(const clap_plugin_t*, clap_gui_resize_hints_t*) { return false; }
// A fixed size: the only usable one is the size it has.
bool CLAP_ABI adjustSize(const clap_plugin_t* plugin, std::uint32_t* width, std::uint32_t* height) {
    // The size the host proposes is not read, only overwritten with the editor's own.
    return width && height && gui(plugin).getSize(*width, *height);
}
bool CLAP_ABI setSize(const clap_plugin_t* plugin, std::uint32_t width, std::uint32_t height) {
    return gui(plugin).setSize(width, height);
}
bool CLAP_ABI setParent(const clap_plugin_t* plugin, const clap_window_t* window) {
    return window && gui(plugin).setParent(*window);
}
// Embedded only.
bool CLAP_ABI setTransient(const clap_plugin_t*, const clap_window_t*) { return false; }
void CLAP_ABI suggestTitle(const clap_plugin_t*, const char*) {}
bool CLAP_ABI show(const clap_plugin_t* plugin) { return gui(plugin).show(); }
bool CLAP_ABI hide(const clap_plugin_t* plugin) { return gui(plugin).hide(); }

// Filled by position, so the order must match clap_plugin_gui_t. The compiler would not notice a
// swap of show and hide, or of isApiSupported and create, since their signatures are the same.
const clap_plugin_gui_t guiTable = {isApiSupported, preferredApi, create,       destroy,    setScale,
                                    getSize,        canResize,    resizeHints,  adjustSize, setSize,
                                    setParent,      setTransient, suggestTitle, show,       hide};

#if !defined(_WIN32) && !defined(__APPLE__)
void CLAP_ABI onTimer(const clap_plugin_t* plugin, clap_id timer) { gui(plugin).onTimer(timer); }
const clap_plugin_timer_support_t timerTable = {onTimer};

void CLAP_ABI onFd(const clap_plugin_t* plugin, int fd, clap_posix_fd_flags_t) { gui(plugin).onFd(fd); }
const clap_plugin_posix_fd_support_t fdTable = {onFd};

// The steady clock never jumps when the system time is changed, so differences between two results
// are true elapsed times.
double nowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
#endif

// Null when the host has no get_extension or does not know the id. The cast is unchecked: id must
// be the one that belongs to Extension.
template <class Extension>
const Extension* hostExtension(const clap_host_t* host, const char* id) {
    return host->get_extension ? static_cast<const Extension*>(host->get_extension(host, id)) : nullptr;
}

// size is that of the whole event, not of the header, since the receiver sees only a header
// pointer and learns the rest from size and type. The time of 0 places the event at the first
// frame of the block.
clap_event_header_t headerOf(std::uint32_t size, std::uint16_t type) {
    return {size, 0, CLAP_CORE_EVENT_SPACE_ID, type, 0};
}

}  // namespace

const void* ClapGui::extension(std::string_view id) {
    if (id == CLAP_EXT_GUI) return &guiTable;
#if !defined(_WIN32) && !defined(__APPLE__)
    if (id == CLAP_EXT_TIMER_SUPPORT) return &timerTable;
    if (id == CLAP_EXT_POSIX_FD_SUPPORT) return &fdTable;
#endif
    return nullptr;
}

ClapGui::ClapGui(const clap_host_t* clapHost, plugin::SharedValues& shared) : host(clapHost), values(shared) {}

// The instance goes: the host hears nothing more from it.
ClapGui::~ClapGui() {
    // Must come before the window goes: watch does nothing without one, and the host would keep
    // its timer and descriptor registered for a dead instance. Unlike destroy, this forwards no
    // gestures.
    watch(false);
    window.reset();
    ui.reset();
}

void ClapGui::setSampleRate(double rate) {
    // Kept even with no editor open, because create hands it to the next one.
    sampleRate = rate;
    if (ui) ui->setSampleRate(rate);
}

bool ClapGui::isApiSupported(const char* api, bool floating) const {
    return api && !floating && std::strcmp(api, windowApi) == 0;
}

bool ClapGui::create(const char* api, bool floating) {
    // One editor at a time: a second create fails until destroy has run.
    if (ui || !isApiSupported(api, floating)) return false;
#if defined(_WIN32)
    hostGui = hostExtension<clap_host_gui_t>(host, CLAP_EXT_GUI);
#elif !defined(__APPLE__)
    // On Linux the editor lives on the host's timer: without one it could never draw.
    hostTimers = hostExtension<clap_host_timer_support_t>(host, CLAP_EXT_TIMER_SUPPORT);
    // Both functions are checked here once, and watch relies on it when it calls them without a
    // test. The descriptor watch below is optional.
    if (!hostTimers || !hostTimers->register_timer || !hostTimers->unregister_timer) return false;
    hostFds = hostExtension<clap_host_posix_fd_support_t>(host, CLAP_EXT_POSIX_FD_SUPPORT);
#endif
    // The host may be asked for extensions only from init on, so the lookups wait for create
    // instead of running in the constructor.
    hostParams = hostExtension<clap_host_params_t>(host, CLAP_EXT_PARAMS);
    try {
        // scale is 0 until the host sends one, and then the editor starts at 1.0. A failed
        // allocation becomes false, since no exception may cross the C interface.
        ui = std::make_unique<editor::Editor>(scale > 0 ? scale : 1.0, sampleRate);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Gives the editor the current values now, before the first tick.
    followHost();
    return true;
}

void ClapGui::destroy() {
    // The order matters. The watch ends while the window still has its descriptor; closing the
    // window may add the end of a gesture to the editor's input; that is forwarded while the
    // editor still exists; the editor goes last because the window was built on it.
    watch(false);
    window.reset();  // ends a gesture still open
    if (ui) forwardGestures();
    ui.reset();
}

#if defined(__APPLE__)
// Cocoa sizes are logical and the view takes its screen's backing scale itself: a host's is
// ignored, as the gui extension allows.
bool ClapGui::setScale(double) { return false; }

// In points: the view keeps its size whatever the backing scale it draws at.
bool ClapGui::getSize(std::uint32_t& width, std::uint32_t& height) const {
    if (!ui) return false;
    width = std::uint32_t(editor::baseWidth);
    height = std::uint32_t(editor::baseHeight);
    return true;
}
#else
bool ClapGui::setScale(double newScale) {
    // Remembered for a later create or setParent. An open window takes the new scale itself; the
    // editor is told directly only while it has no window.
    scale = newScale;
    if (window)
        window->setScale(newScale);
    else if (ui)
        ui->setScale(newScale);
    return true;
}

bool ClapGui::getSize(std::uint32_t& width, std::uint32_t& height) const {
    if (!ui) return false;
    width = static_cast<std::uint32_t>(ui->layout().width);
    height = static_cast<std::uint32_t>(ui->layout().height);
    return true;
}
#endif

bool ClapGui::setSize(std::uint32_t width, std::uint32_t height) const {
    std::uint32_t w = 0, h = 0;
    // Accepts exactly the present size: one pixel more in either direction gives false, as does
    // having no editor.
    return getSize(w, h) && w == width && h == height;
}

bool ClapGui::setParent(const clap_window_t& parent) {
    // Needs an editor from create and no window yet, so a second parent is refused until destroy
    // has removed the first window.
    if (!ui || window || !parent.api || std::strcmp(parent.api, windowApi) != 0) return false;
    try {
#if defined(_WIN32)
        editor::Win32WindowOptions options;
        // Capturing this is sound because the window that holds the callback belongs to this
        // object and goes first.
        options.onTick = [this] { windowTick(); };
        // Moved to a screen of another DPI: the host's window follows the new size.
        options.resized = [this](int width, int height) {
            if (hostGui && hostGui->request_resize)
                hostGui->request_resize(host, std::uint32_t(width), std::uint32_t(height));
        };
        if (scale > 0) options.scale = scale;
        const auto make = [&] { return std::make_unique<editor::Win32Window>(*ui, parent.win32, options); };
#elif defined(__APPLE__)
        editor::CocoaWindowOptions options;
        options.onTick = [this] { windowTick(); };
        const auto make = [&] { return std::make_unique<editor::CocoaWindow>(*ui, parent.cocoa, options); };
#else
        editor::X11WindowOptions options;
        if (scale > 0) options.scale = scale;
        const auto make = [&] { return std::make_unique<editor::X11Window>(*ui, parent.x11, options); };
#endif
        options.visible = false;  // until show
        // make refers to options by reference, so the visible flag set after the lambda was
        // written still reaches the constructor.
        window = make();
    } catch (const std::exception&) {
        // The window stays null and the editor stays open, so the host may call setParent again or
        // destroy.
        return false;
    }
    return true;
}

bool ClapGui::show() {
    if (!window) return false;
    window->setVisible(true);
    watch(true);
    return true;
}

bool ClapGui::hide() {
    if (!window) return false;
    // Only the callbacks stop and the window disappears; window and editor are kept, so show can
    // resume with them.
    watch(false);
    window->setVisible(false);
    return true;
}

// Windows and macOS: the window's own timer drives it, whatever the host offers, and calls
// this before each redraw. The gestures made since the last tick go to the host first, so the
// values read next already hold them.
#if defined(_WIN32) || defined(__APPLE__)
void ClapGui::watch(bool) {}

void ClapGui::windowTick() {
    forwardGestures();
    followHost();
}
#else
void ClapGui::watch(bool on) {
    // A repeated show or hide changes nothing, so the host never holds two registrations from one
    // window.
    if (on == watching || !window) return;
    watching = on;
    if (on) {
        // A refused timer leaves the invalid id, which tells the other branch that there is
        // nothing to unregister.
        if (!hostTimers->register_timer(host, timerPeriodMs, &timer)) timer = CLAP_INVALID_ID;
        if (hostFds && hostFds->register_fd && hostFds->register_fd(host, window->descriptor(), CLAP_POSIX_FD_READ))
            descriptor = window->descriptor();
        return;
    }
    if (timer != CLAP_INVALID_ID) hostTimers->unregister_timer(host, timer);
    // A descriptor of 0 or more exists only after a successful register_fd, so hostFds cannot be
    // null here.
    if (descriptor >= 0 && hostFds->unregister_fd) hostFds->unregister_fd(host, descriptor);
    timer = CLAP_INVALID_ID;
    descriptor = -1;
}

void ClapGui::onTimer(clap_id id) {
    // Another part of the plug-in may own other timers.
    if (!window || id != timer) return;
    // Values go in before the window's timer work, and gestures go out after it. As onFd forwards
    // too, a drag handled there has reached the shared values before the next tick loads them, so
    // the control does not spring back to an older value.
    followHost();
    window->timer(nowMs());
    forwardGestures();
}

void ClapGui::onFd(int fd) {
    // descriptor is -1 while nothing is watched, so a call that arrives after hide is ignored.
    if (!window || fd != descriptor) return;
    window->processEvents();
    forwardGestures();
}
#endif

void ClapGui::followHost() {
    // The editor must exist: create calls this after making it, and the ticks come only with a
    // window, which needs one. The index is also the parameter's clap_id, as pushGestures shows.
    for (int index = 0; index < plugin::parameterCount; ++index)
        ui->input().setValue(index, values.load(index));
}

void ClapGui::forwardGestures() {
    bool any = false;
    for (const editor::GestureEvent& gesture : ui->input().takeGestures()) {
        // The value plays from the next block on, whether or not the host passes it back.
        if (gesture.kind == editor::GestureEvent::Kind::value)
            values.store(gesture.parameter, plugin::valueInUse(gesture.parameter, gesture.value));
        // push stands left of || on purpose: the other way round, the first success would keep all
        // later gestures out of the queue.
        any = gestures.push(gesture) || any;
    }
    // One request serves the whole batch. It matters when the host is not processing, as no
    // process call would then collect the queue. Without the params extension the gestures wait
    // for the next process or flush.
    if (any && hostParams && hostParams->request_flush) hostParams->request_flush(host);
}

// May run on the audio thread while the main thread forwards gestures, so it touches only the
// queue and the host's list, never the editor or the window.
void ClapGui::pushGestures(const clap_output_events_t* out) {
    // Leaves before drain, so without a usable list the gestures stay queued for a later call.
    if (!out || !out->try_push) return;
    gestures.drain([out](const editor::GestureEvent& gesture) {
        const auto id = static_cast<clap_id>(gesture.parameter);
        if (gesture.kind == editor::GestureEvent::Kind::value) {
            // The null is the cookie, which is optional. The four -1 stand for note id, port,
            // channel and key, and mean that the value applies to the whole parameter and not to
            // single notes.
            const clap_event_param_value_t event{headerOf(sizeof(clap_event_param_value_t), CLAP_EVENT_PARAM_VALUE),
                                                 id,
                                                 nullptr,
                                                 -1,
                                                 -1,
                                                 -1,
                                                 -1,
                                                 gesture.value};
            // The host's answer, false when it did not take the event, is passed on to drain.
            return out->try_push(out, &event.header);
        }
        // Values have returned above, so whatever does not begin a gesture is sent as its end.
        const bool begins = gesture.kind == editor::GestureEvent::Kind::begin;
        const clap_event_param_gesture_t event{
            headerOf(sizeof(clap_event_param_gesture_t),
                     begins ? CLAP_EVENT_PARAM_GESTURE_BEGIN : CLAP_EVENT_PARAM_GESTURE_END),
            id};
        return out->try_push(out, &event.header);
    });
}

}  // namespace glimmerfold::clap
