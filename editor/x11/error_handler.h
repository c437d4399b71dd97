#pragma once

// Xlib has one error handler for the whole process, and its default one ends the process: a
// host would die of a request on a window of ours that its own window took along when it went.
// While a display is registered here, its errors are dropped; those of every other display
// (the host's) still go to the handler that was there before.

#include <X11/Xlib.h>

namespace glimmerfold::editor {

void ignoreErrorsOf(Display* display);
// Once nothing more can arrive from the display (after XCloseDisplay).
void stopIgnoringErrorsOf(Display* display);

}  // namespace glimmerfold::editor
