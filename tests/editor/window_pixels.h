#pragma once

// What a user sees of an editor's window under a test's X server, read back from the server.

#include "editor/pixel_buffer.h"

// Xlib's display, declared here so that its macros stay out of the tests that include this.
struct _XDisplay;

namespace glimmerfold::editor::test {

// The server's pixels of the window (0x00RRGGBB); empty while it is not viewable, since the
// server can show only a viewable window.
PixelBuffer windowPixels(_XDisplay* display, unsigned long window);

// The one child of a host's window (the plug-in's), or 0 while there is not exactly one.
unsigned long onlyChild(_XDisplay* display, unsigned long parent);

}  // namespace glimmerfold::editor::test
