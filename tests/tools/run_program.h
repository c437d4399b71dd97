#pragma once

#include <functional>
#include <string>
#include <vector>

// Runs a program the way a shell would, for tests of its exit status and messages.
struct ProgramRun {
    int exitCode = -1;     // -1 when ended by a signal
    int endSignal = 0;     // the signal that ended it, else 0
    std::string output;    // standard output
    std::string errors;    // standard error
};

struct RunLimits {
    long long fileSizeLimit = -1;  // bytes a written file may reach (RLIMIT_FSIZE), -1: none
    // Send SIGTERM once this holds for the standard output so far (polled); empty: never.
    std::function<bool(const std::string& output)> terminateWhen;
    int terminations = 1;                 // how many SIGTERMs, 0.2 s apart, while it still runs
    // Before each SIGTERM after the first: wait (up to a minute) until this holds for the
    // standard error so far, instead of the 0.2 s.
    std::function<bool(const std::string& errors)> nextTerminationWhen;
    bool errorsToTerminal = false; // standard error on a pseudo-terminal, as in an interactive shell
    bool outputToTerminal = false; // standard output on that terminal too (its text then in errors)
    int terminalColumns = 0;       // that terminal's width; 0: none set
    int userId = -1;               // run as this user (and the group of that number); -1: as we are
};

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments, RunLimits limits = {});
