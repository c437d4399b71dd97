/*
 * Shows the editor's pixel buffer in a child window and feeds that window's input back to the
 * editor. processEvents() drains the X queue, passing pointer and key events to the editor's
 * ControlInput and noting expose, map and visibility changes as flags in Connection. timer()
 * drains it too, then uses those flags to decide whether to run idle work, paint and send an
 * image. Pixels are sent nowhere else: Expose and setScale() only mark the window for a later
 * tick.
 */
#include "x11_window.h"

#include "error_handler.h"

#include "editor/changed_area.h"

#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

namespace glimmerfold::editor {

namespace {

constexpr long eventMask = ExposureMask | StructureNotifyMask | VisibilityChangeMask | ButtonPressMask |
                           ButtonReleaseMask | PointerMotionMask | KeyPressMask | FocusChangeMask;

std::optional<Key> keyOf(KeySym symbol) {
    switch (symbol) {
    case XK_Left:
    case XK_KP_Left: return Key::left;
    case XK_Right:
    case XK_KP_Right: return Key::right;
    case XK_Up:
    case XK_KP_Up: return Key::up;
    case XK_Down:
    case XK_KP_Down: return Key::down;
    case XK_Page_Up:
    case XK_KP_Page_Up: return Key::pageUp;
    case XK_Page_Down:
    case XK_KP_Page_Down: return Key::pageDown;
    default: return std::nullopt;
    }
}

}  // namespace

// Reads the resource text into a temporary Xrm database: an Xft.dpi of 120 gives 120 / 96 = 1.25.
// Missing text, a missing entry, or a value that strtod reads as zero or less leaves the scale at
// 1.
double xftScale(const char* resources) {
    if (!resources) return 1.0;
    XrmInitialize();
    const XrmDatabase database = XrmGetStringDatabase(resources);
    if (!database) return 1.0;
    char* type = nullptr;
    XrmValue value{};
    double scale = 1.0;
    if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
        const double dpi = std::strtod(value.addr, nullptr);
        if (dpi > 0) scale = dpi / 96.0;
    }
    // value.addr points into the database, so the number must be parsed before this.
    XrmDestroyDatabase(database);
    return scale;
}

struct X11Window::Connection {
    Display* display = nullptr;
    Window window = 0;
    Colormap colormap = 0;
    GC gc = nullptr;
    Visual* visual = nullptr;
    bool mapped = false, obscured = false, exposed = false, viewable = false;
    bool destroyed = false;  // with the host's window
    // So far back that the frame limit in timer() never holds up the first redraw.
    double lastRedrawMs = -1e300;
    long redraws = 0;
    PixelBuffer onScreen;  // what the server shows
};

X11Window::X11Window(Editor& editor, unsigned long parent, const X11WindowOptions& options)
    : x_(std::make_unique<Connection>()), editor_(editor) {
    x_->display = XOpenDisplay(options.display);
    if (!x_->display) throw std::runtime_error("cannot open the X display");
    ignoreErrorsOf(x_->display);
    const int screen = DefaultScreen(x_->display);
    // The editor's pixels are 0x00RRGGBB: shown as they are by this visual only.
    XVisualInfo found{};
    if (!XMatchVisualInfo(x_->display, screen, 24, TrueColor, &found) || found.red_mask != 0xFF0000 ||
        found.green_mask != 0xFF00 || found.blue_mask != 0xFF) {
        // The destructor does not run when the constructor throws, so the connection is closed and
        // unregistered here, in the destructor's order.
        XCloseDisplay(x_->display);
        stopIgnoringErrorsOf(x_->display);
        throw std::runtime_error("the X display shows no 24-bit TrueColor");
    }
    x_->visual = found.visual;
    editor_.setScale(options.scale.value_or(xftScale(XResourceManagerString(x_->display))));
    editor_.paint();

    XSetWindowAttributes attributes{};
    attributes.event_mask = eventMask;
    // The chosen visual may differ from the parent's; without a colormap and border pixel of its
    // own, XCreateWindow would then fail with BadMatch.
    x_->colormap = XCreateColormap(x_->display, parent, found.visual, AllocNone);
    attributes.colormap = x_->colormap;
    attributes.border_pixel = 0;
    attributes.background_pixmap = None;  // no flash of a background before the first image
    x_->window = XCreateWindow(x_->display, parent, 0, 0, unsigned(editor_.layout().width),
                               unsigned(editor_.layout().height), 0, 24, InputOutput, found.visual,
                               CWEventMask | CWColormap | CWBorderPixel | CWBackPixmap, &attributes);
    x_->gc = XCreateGC(x_->display, x_->window, 0, nullptr);
    // XEmbed: the version this window speaks and that it wants to be mapped.
    const Atom info = XInternAtom(x_->display, "_XEMBED_INFO", False);
    // Xlib takes format 32 data as an array of long, even where long has 64 bits.
    const long embedInfo[2] = {0, 1};
    XChangeProperty(x_->display, x_->window, info, info, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(embedInfo), 2);
    if (options.visible) XMapWindow(x_->display, x_->window);
    XFlush(x_->display);
}

X11Window::~X11Window() {
    editor_.input().cancel();
    XFreeGC(x_->display, x_->gc);
    if (!x_->destroyed) XDestroyWindow(x_->display, x_->window);
    XFreeColormap(x_->display, x_->colormap);
    // Unregistering comes last because XCloseDisplay still syncs with the server and can deliver
    // errors. After that the pointer is only compared, not followed.
    XCloseDisplay(x_->display);
    stopIgnoringErrorsOf(x_->display);
}

unsigned long X11Window::window() const { return x_->window; }
int X11Window::descriptor() const { return ConnectionNumber(x_->display); }
// viewable can lag: timer() asks the server only when there is work, so a host that hides its own
// window may go unnoticed while the editor is idle.
bool X11Window::shown() const { return x_->mapped && !x_->obscured && x_->viewable; }
long X11Window::redraws() const { return x_->redraws; }

// XPending() flushes buffered requests and counts the waiting events, so XNextEvent() does not
// block here. The timer calls this too, since a round trip can move events from the socket into
// Xlib's queue, where the descriptor no longer signals them.
void X11Window::processEvents() {
    ControlInput& input = editor_.input();
    while (XPending(x_->display) > 0) {
        XEvent event;
        XNextEvent(x_->display, &event);
        switch (event.type) {
        case Expose: x_->exposed = true; break;
        case MapNotify: x_->mapped = x_->viewable = true; break;
        case UnmapNotify: x_->mapped = false; break;
        case VisibilityNotify: x_->obscured = event.xvisibility.state == VisibilityFullyObscured; break;
        case ButtonPress: {
            const XButtonEvent& b = event.xbutton;
            const bool shift = (b.state & ShiftMask) != 0;
            if (b.button == Button1) {
                // Keys go to the control the user chose.
                XSetInputFocus(x_->display, x_->window, RevertToParent, b.time);
                input.pointerDown(float(b.x), float(b.y), shift, double(b.time));
            } else if (b.button == Button4 || b.button == Button5) {
                input.wheel(float(b.x), float(b.y), b.button == Button4 ? 1.0f : -1.0f, shift);
            }
            break;
        }
        case ButtonRelease:
            if (event.xbutton.button == Button1) input.pointerUp();
            break;
        case MotionNotify:
            input.pointerMove(float(event.xmotion.x), float(event.xmotion.y), (event.xmotion.state & ShiftMask) != 0);
            break;
        case KeyPress: {
            // Index 0 is the symbol without modifiers, so Shift does not change the key and is
            // passed on separately.
            const KeySym symbol = XLookupKeysym(&event.xkey, 0);
            if (const std::optional<Key> key = keyOf(symbol)) input.key(*key, (event.xkey.state & ShiftMask) != 0);
            break;
        }
        default: break;
        }
    }
}

void X11Window::timer(double nowMs) {
    processEvents();
    // exposed stays set through these early returns, so the missed redraw happens once the window
    // shows again.
    if (!x_->mapped || x_->obscured) return;
    if (!editor_.busy() && !x_->exposed) return;
    // Hidden by the host (its own window unmapped): ours is still mapped but not viewable.
    // Asked only when there is work, so an idle editor costs no round trip.
    XWindowAttributes attributes{};
    x_->viewable = XGetWindowAttributes(x_->display, x_->window, &attributes) && attributes.map_state == IsViewable;
    if (!x_->viewable) return;
    editor_.idle();
    // With ticks every 10 ms, a redraw at 0 makes the tick at 10 stop here and lets the one at 20
    // draw. The idle work has run either way.
    if (nowMs - x_->lastRedrawMs < frameMs) return;
    const bool redrawn = editor_.paint();
    if (!redrawn && !x_->exposed) return;
    const PixelBuffer& pixels = editor_.pixels();
    // After an expose the server has lost content, so the whole buffer goes out; otherwise only
    // the part that differs from the last image sent.
    const ChangedArea area =
        x_->exposed ? ChangedArea{0, 0, pixels.width, pixels.height} : changedArea(pixels, x_->onScreen);
    x_->exposed = false;
    if (area.empty()) return;
    XImage* image = XCreateImage(x_->display, x_->visual, 24, ZPixmap, 0,
                                 reinterpret_cast<char*>(const_cast<std::uint32_t*>(pixels.pixels.data())),
                                 unsigned(pixels.width), unsigned(pixels.height), 32, pixels.width * 4);
    XPutImage(x_->display, x_->window, x_->gc, image, area.left, area.top, area.left, area.top,
              unsigned(area.right - area.left), unsigned(area.bottom - area.top));
    image->data = nullptr;  // the editor's pixels, not the image's to free
    XDestroyImage(image);
    XFlush(x_->display);
    x_->onScreen = pixels;
    x_->lastRedrawMs = nowMs;
    ++x_->redraws;
}

void X11Window::setVisible(bool visible) {
    if (x_->destroyed) return;
    if (visible)
        XMapWindow(x_->display, x_->window);
    else
        XUnmapWindow(x_->display, x_->window);
    XFlush(x_->display);
}

void X11Window::setScale(double scale) {
    editor_.setScale(scale);
    if (x_->destroyed) return;
    XResizeWindow(x_->display, x_->window, unsigned(editor_.layout().width), unsigned(editor_.layout().height));
    // The whole buffer must go out at the new size, even if the server sends no Expose.
    x_->exposed = true;
    XFlush(x_->display);
}

}  // namespace glimmerfold::editor
