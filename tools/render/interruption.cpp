#include "interruption.h"

#include <csignal>

namespace glimmerfold::render {

namespace {
volatile std::sig_atomic_t pendingSignal = 0;

extern "C" void noteSignal(int signalNumber) { pendingSignal = signalNumber; }
}  // namespace

void catchInterruptions() {
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) std::signal(signalNumber, noteSignal);
}

void throwIfInterrupted() {
    if (pendingSignal != 0) throw Interrupted(pendingSignal);
}

}  // namespace glimmerfold::render
