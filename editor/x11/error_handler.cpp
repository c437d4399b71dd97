#include "error_handler.h"

#include <algorithm>
#include <vector>

namespace glimmerfold::editor {

namespace {

// Every X call of the editor is on the host's UI thread, so these need no lock.
std::vector<Display*> ignored;
XErrorHandler previous = nullptr;

int handleError(Display* display, XErrorEvent* error) {
    if (std::find(ignored.begin(), ignored.end(), display) != ignored.end()) return 0;
    return previous ? previous(display, error) : 0;
}

}  // namespace

void ignoreErrorsOf(Display* display) {
    if (ignored.empty()) previous = XSetErrorHandler(handleError);
    ignored.push_back(display);
}

void stopIgnoringErrorsOf(Display* display) {
    std::erase(ignored, display);
    if (!ignored.empty()) return;
    // Give the process its handler back, unless someone has put another in ours' place since.
    const XErrorHandler current = XSetErrorHandler(previous);
    if (current != handleError) XSetErrorHandler(current);
    previous = nullptr;
}

}  // namespace glimmerfold::editor
