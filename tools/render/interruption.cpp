#include "interruption.h"

#include "output_file.h"

#include <csignal>

namespace glimmerfold::render {

namespace {
volatile std::sig_atomic_t pendingSignal = 0;

extern "C" void endNow(int signalNumber) {
    removeTemporaryFilesNow();
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

// The first request is taken at the next block; a second one (work stuck in a plug-in, say)
// ends the program at once.
extern "C" void noteSignal(int signalNumber) {
    if (pendingSignal != 0) endNow(signalNumber);
    pendingSignal = signalNumber;
}
}  // namespace

void catchInterruptions() {
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) std::signal(signalNumber, noteSignal);
    for (const int signalNumber : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) std::signal(signalNumber, endNow);
}

void throwIfInterrupted() {
    if (pendingSignal != 0) throw Interrupted(pendingSignal);
}

}  // namespace glimmerfold::render
