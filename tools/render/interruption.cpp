#include "interruption.h"

#include "output_file.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <cstring>
#include <string>
#include <unistd.h>

namespace glimmerfold::render {

namespace {
volatile std::sig_atomic_t pendingSignal = 0;
std::atomic<int> messages{STDERR_FILENO};  // where the handlers write

// The line a crash prints, written beforehand: a signal handler may not allocate.
std::array<char, 4096> crashLine{};

const char* crashName(int signalNumber) {
    switch (signalNumber) {
    case SIGSEGV: return "Segmentation fault";
    case SIGBUS: return "Bus error";
    case SIGFPE: return "Floating point exception";
    case SIGILL: return "Illegal instruction";
    case SIGABRT: return "Aborted";
    default: return "a signal";
    }
}

extern "C" void endNow(int signalNumber) {
    removeTemporaryFilesNow();
    if (crashLine[0] != '\0' && signalNumber != SIGINT && signalNumber != SIGTERM && signalNumber != SIGHUP) {
        const char* what = crashName(signalNumber);
        const int to = messages.load(std::memory_order_relaxed);
        [[maybe_unused]] auto written = ::write(to, crashLine.data(), std::strlen(crashLine.data()));
        written = ::write(to, what, std::strlen(what));
        written = ::write(to, "\n", 1);
    }
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

volatile std::sig_atomic_t requestTaken = 0;

// A second after a first request that no block boundary has taken yet: say how to stop now.
extern "C" void stillWorking(int) {
    if (pendingSignal == 0 || requestTaken != 0) return;
    static const char hint[] = "glimmerfold-render: stopping after this block; press Ctrl-C again to stop now\n";
    [[maybe_unused]] const auto written = ::write(messages.load(std::memory_order_relaxed), hint, sizeof hint - 1);
}

// The first request is taken at the next block; a second one (work stuck in a plug-in, say)
// ends the program at once.
extern "C" void noteSignal(int signalNumber) {
    if (pendingSignal != 0) endNow(signalNumber);
    pendingSignal = signalNumber;
    ::alarm(1);
}
}  // namespace

void catchInterruptions() {
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) std::signal(signalNumber, noteSignal);
    std::signal(SIGALRM, stillWorking);
    for (const int signalNumber : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) std::signal(signalNumber, endNow);
}

void blameCrashesOn(const std::string& culprit) {
    const std::string line = "glimmerfold-render: the plug-in " + culprit + " crashed: ";
    const std::size_t length = std::min(line.size(), crashLine.size() - 1);
    std::memcpy(crashLine.data(), line.data(), length);
    crashLine[length] = '\0';
}

void writeSignalMessagesTo(int descriptor) { messages.store(descriptor, std::memory_order_relaxed); }

void throwIfInterrupted() {
    if (pendingSignal == 0) return;
    requestTaken = 1;
    throw Interrupted(pendingSignal);
}

}  // namespace glimmerfold::render
