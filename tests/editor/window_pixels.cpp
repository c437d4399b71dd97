/*
 * Reads windows back through Xlib for the X11 tests: a window's pixels and a host's single child.
 * Both report absence by an empty buffer or 0, so tests can poll them.
 */
#include "window_pixels.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>

namespace glimmerfold::editor::test {

PixelBuffer windowPixels(Display* display, Window window) {
    XWindowAttributes attributes{};
    if (!window) return PixelBuffer{};
    XGetWindowAttributes(display, window, &attributes);
    // XGetImage on a window that is not viewable raises BadMatch, which Xlib's default handler
    // answers by ending the process.
    if (attributes.map_state != IsViewable) return PixelBuffer{};
    PixelBuffer pixels(attributes.width, attributes.height);
    XImage* image =
        XGetImage(display, window, 0, 0, unsigned(attributes.width), unsigned(attributes.height), AllPlanes, ZPixmap);
    if (!image) return PixelBuffer{};
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x) pixels.at(x, y) = std::uint32_t(XGetPixel(image, x, y)) & 0xFFFFFF;
    XDestroyImage(image);
    return pixels;
}

unsigned long onlyChild(Display* display, unsigned long parent) {
    Window root, up, *children = nullptr;
    unsigned count = 0;
    XQueryTree(display, parent, &root, &up, &children, &count);
    const Window found = count == 1 ? children[0] : 0;
    if (children) XFree(children);
    return found;
}

}  // namespace glimmerfold::editor::test
