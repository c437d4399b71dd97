#include "interruption.h"

#include "output_file.h"

#include <csignal>

namespace glimmerfold::render {

namespace {
volatile std::sig_atomic_t pendingSignal = 0;

extern "C" void noteSignal(int signalNumber) { pendingSignal = signalNumber; }

extern "C" void cleanUpAfterCrash(int signalNumber) {
    removeTemporaryFilesNow();
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}
}  // namespace

void catchInterruptions() {
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) std::signal(signalNumber, noteSignal);
    for (const int signalNumber : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) std::signal(signalNumber, cleanUpAfterCrash);
}

void throwIfInterrupted() {
    if (pendingSignal != 0) throw Interrupted(pendingSignal);
}

}  // namespace glimmerfold::render
