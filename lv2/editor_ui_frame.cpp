/*
 * Wraps one X11 top-level window on a private display connection. The constructor leaves it
 * unmapped at 1 by 1 pixel, so setSize has to give it its real size before show maps it. The
 * caller must keep polling closed, the one place events are read, or a click on the close button
 * goes unnoticed.
 */
#include "editor_ui_frame.h"

#include "editor/x11/error_handler.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdexcept>

namespace glimmerfold::lv2 {

struct EditorUiFrame::Connection {
    Display* display = nullptr;
    Window window = 0;
    Atom deleteWindow = 0;
    bool closed = false;
};

EditorUiFrame::EditorUiFrame(const std::string& title) : x_(std::make_unique<Connection>()) {
    x_->display = XOpenDisplay(nullptr);
    if (!x_->display) throw std::runtime_error("cannot open the X display");
    editor::ignoreErrorsOf(x_->display);
    x_->window = XCreateSimpleWindow(x_->display, DefaultRootWindow(x_->display), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(x_->display, x_->window, StructureNotifyMask);
    XStoreName(x_->display, x_->window, title.c_str());
    const Atom utf8 = XInternAtom(x_->display, "UTF8_STRING", False);
    // Carries the title as UTF-8, which the property set by XStoreName does not promise; format 8
    // makes the length a byte count.
    XChangeProperty(x_->display, x_->window, XInternAtom(x_->display, "_NET_WM_NAME", False), utf8, 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(title.data()), int(title.size()));
    x_->deleteWindow = XInternAtom(x_->display, "WM_DELETE_WINDOW", False);
    // Asks for a message on close; without it the window manager may cut the whole connection
    // instead.
    XSetWMProtocols(x_->display, x_->window, &x_->deleteWindow, 1);
    // The editor's window is made on another connection as a child of this one: it must exist.
    XSync(x_->display, False);
}

EditorUiFrame::~EditorUiFrame() {
    XDestroyWindow(x_->display, x_->window);
    XCloseDisplay(x_->display);
    editor::stopIgnoringErrorsOf(x_->display);
}

unsigned long EditorUiFrame::window() const { return x_->window; }

void EditorUiFrame::setSize(int width, int height) {
    XSizeHints hints{};
    hints.flags = PMinSize | PMaxSize;
    hints.min_width = hints.max_width = width;
    hints.min_height = hints.max_height = height;
    XSetWMNormalHints(x_->display, x_->window, &hints);
    XResizeWindow(x_->display, x_->window, unsigned(width), unsigned(height));
    XFlush(x_->display);
}

void EditorUiFrame::show() {
    // Otherwise a window closed earlier would report itself closed again at the next poll.
    x_->closed = false;
    XMapRaised(x_->display, x_->window);
    XFlush(x_->display);
}

void EditorUiFrame::hide() {
    XUnmapWindow(x_->display, x_->window);
    XFlush(x_->display);
}

bool EditorUiFrame::closed() {
    // XPending keeps XNextEvent from blocking the caller; events other than the close request are
    // dropped.
    while (XPending(x_->display) > 0) {
        XEvent event;
        XNextEvent(x_->display, &event);
        if (event.type == ClientMessage && Atom(event.xclient.data.l[0]) == x_->deleteWindow) {
            x_->closed = true;
            // Only unmapped, not destroyed, so the window stays valid and show can bring it back.
            hide();
        }
    }
    return x_->closed;
}

}  // namespace glimmerfold::lv2
