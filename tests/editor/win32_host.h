#pragma once

// The host's side of a test that opens the editor in a Win32 window: the host's window, its
// message loop, what the screen shows of a window, and mouse input as the system posts it.

#include "editor/pixel_buffer.h"

#include <windows.h>

#include <functional>
#include <vector>

namespace glimmerfold::editor::test {

// A shown top-level window of the host's, 1600 × 1200 at 0, 0; it notes the keys it is sent.
HWND createHostWindow();
std::vector<WPARAM>& keysSentToHost();

// The host's message loop, until `done`; false if it never came (30 s at the least).
bool runMessagesUntil(const std::function<bool()>& done);

// What the user sees in the window: its pixels on the screen (0x00RRGGBB), copied into a DIB.
PixelBuffer screenPixels(HWND window);

// The pointer moved to a point of the window (for the moves the system makes up where it is,
// when a window appears or takes the capture), then a mouse message posted for that point.
POINT pointerTo(HWND window, float x, float y);
void postMouse(HWND window, UINT message, WPARAM w, float x, float y);

// The only child window of `parent`, or null while there is not exactly one.
HWND onlyChild(HWND parent);

}  // namespace glimmerfold::editor::test
