#pragma once

#include <stdexcept>
#include <string>

namespace glimmerfold::render {

// Raised between blocks after SIGINT, SIGTERM or SIGHUP, so that unwinding removes
// every temporary file before the program ends by the same signal.
struct Interrupted : std::runtime_error {
    explicit Interrupted(int signalNumber) : std::runtime_error("interrupted"), signal(signalNumber) {}
    int signal;
};

// Notes SIGINT, SIGTERM and SIGHUP for throwIfInterrupted; on a second one, or on a crash
// signal, removes the temporary files at once and ends by that signal.
void catchInterruptions();
void throwIfInterrupted();
// From now on a crash signal first prints one line saying that this plug-in crashed.
void blameCrashesOn(const std::string& culprit);
// Where the lines written from signal handlers go (standard error unless PluginSilence moves it).
void writeSignalMessagesTo(int descriptor);

}  // namespace glimmerfold::render
