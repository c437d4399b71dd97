/*
 * Runs a program as a child process and returns its exit status or ending signal together with the
 * text it wrote. The child writes to two temporary files or to a pseudo-terminal; the parent
 * drains the terminal first, then works through the termination steps, which poll the child with
 * waitpid and reread the files to decide when to signal. The child is reaped before the status is
 * decoded and the files are read and removed.
 */
#include "run_program.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <pty.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// Returns what the file holds at this moment, so on a file the child is still writing it may end
// in the middle of a line. A file that cannot be opened gives an empty string.
std::string slurp(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Whether a signal sent to the process still waits to be delivered (its pending sets in /proc).
bool signalPending(pid_t process, int signalNumber) {
    std::ifstream status("/proc/" + std::to_string(process) + "/status");
    // Signal n is bit n - 1 of the mask: SIGTERM, 15, is 1 << 14 = 0x4000.
    const unsigned long long bit = 1ull << (signalNumber - 1);
    for (std::string line; std::getline(status, line);) {
        // A signal sent with kill() waits in the process-wide set, ShdPnd; SigPnd is the thread's
        // own. Both labels are 7 characters long, and stoull skips the tab that follows.
        if ((line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0) &&
            (std::stoull(line.substr(7), nullptr, 16) & bit) != 0)
            return true;
    }
    // Also the answer when the process has no status file, so a wait on this function ends.
    return false;
}
}  // namespace

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments, RunLimits limits) {
    char outPattern[] = "/tmp/glimmerfold-run-out-XXXXXX";
    char errPattern[] = "/tmp/glimmerfold-run-err-XXXXXX";
    // mkstemp writes the chosen name over the X's in place; slurp and remove below rely on the
    // arrays then holding the real names.
    const int outFile = ::mkstemp(outPattern);
    const int errFile = ::mkstemp(errPattern);
    if (outFile < 0 || errFile < 0) throw std::runtime_error("cannot capture the program's output");

    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    // These pointers lead into the strings of words, which must stay unchanged until execv. The
    // program's path is argv[0], and execv needs the closing null.
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    int terminal = -1;
    int terminalSide = -1;
    winsize size{};
    size.ws_col = static_cast<unsigned short>(limits.terminalColumns);
    size.ws_row = 24;
    // The terminal is opened for errorsToTerminal alone, so asking for output on it has to switch
    // that on too.
    if (limits.outputToTerminal) limits.errorsToTerminal = true;
    if (limits.errorsToTerminal &&
        ::openpty(&terminal, &terminalSide, nullptr, nullptr, limits.terminalColumns > 0 ? &size : nullptr) != 0)
        throw std::runtime_error("cannot open a pseudo-terminal");

    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(limits.outputToTerminal ? terminalSide : outFile, STDOUT_FILENO);
        ::dup2(limits.errorsToTerminal ? terminalSide : errFile, STDERR_FILENO);
        const int nothing = ::open("/dev/null", O_RDONLY);
        ::dup2(nothing, STDIN_FILENO);
        // A limit of 0 counts as well. Both the ignored signal and the limit survive execv; with
        // SIGXFSZ at its default the program would be killed instead of seeing its write fail. The
        // capture files fall under the limit too.
        if (limits.fileSizeLimit >= 0) {
            // A full disk, as far as the program can tell: writes past the limit fail with EFBIG.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{static_cast<rlim_t>(limits.fileSizeLimit), static_cast<rlim_t>(limits.fileSizeLimit)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        // The user comes last: after setuid to an ordinary user the process may no longer change
        // its groups.
        if (limits.userId >= 0 && (::setgroups(0, nullptr) != 0 || ::setgid(static_cast<gid_t>(limits.userId)) != 0 ||
                                   ::setuid(static_cast<uid_t>(limits.userId)) != 0))
            std::_Exit(126);
        ::execv(program.c_str(), argv.data());
        // Reached only if execv failed. _Exit skips the exit handlers and stdio buffers copied
        // from the parent, which would otherwise run or be written twice.
        std::_Exit(127);
    }
    std::string terminalText;
    if (limits.errorsToTerminal) {
        // Read as the program writes, so it never blocks on a full terminal; EIO once it is gone.
        ::close(terminalSide);
        char buffer[4096];
        for (ssize_t got; (got = ::read(terminal, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR);)
            if (got > 0) terminalText.append(buffer, static_cast<std::size_t>(got));
        ::close(terminal);
    }
    int status = 0;
    pid_t ended = 0;
    if (limits.terminateWhen) {
        // ended stays 0 while the child runs. A child that finishes before the condition holds
        // makes it nonzero, and then no signal is sent.
        while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 && !limits.terminateWhen(slurp(outPattern)))
            ::usleep(5000);
        // The first SIGTERM goes out at once; only the later ones wait.
        for (int sent = 0; ended == 0 && sent < limits.terminations; ++sent) {
            if (sent > 0) {
                // Two signals pending at once count as one: the next goes only once the last
                // has reached the program, however late a busy machine lets it run.
                while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 && signalPending(child, SIGTERM))
                    ::usleep(5000);
                if (ended != 0) break;
                if (limits.nextTerminationWhen) {
                    // 12000 polls of 5 ms make the minute. When it runs out the next SIGTERM is
                    // sent anyway.
                    for (int waited = 0; waited < 12000 && (ended = ::waitpid(child, &status, WNOHANG)) == 0 &&
                                         !limits.nextTerminationWhen(slurp(errPattern));
                         ++waited)
                        ::usleep(5000);
                } else {
                    ::usleep(200000);
                    ended = ::waitpid(child, &status, WNOHANG);
                }
                if (ended != 0) break;
            }
            ::kill(child, SIGTERM);
        }
        // A program that ignores its interruptions is killed after two minutes, so the test
        // fails instead of hanging.
        for (int waited = 0; ended == 0 && waited < 24000; ++waited) {
            ::usleep(5000);
            ended = ::waitpid(child, &status, WNOHANG);
        }
        // SIGKILL cannot be caught or ignored, so the blocking wait below comes to an end.
        if (ended == 0) ::kill(child, SIGKILL);
    }
    // A child already reaped above is not waited for again, as its status is gone from the system.
    // A wait broken off by a signal is repeated.
    while (ended != child && (ended = ::waitpid(child, &status, 0)) < 0 && errno == EINTR) {
    }
    ProgramRun run;
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.endSignal = WTERMSIG(status);
    ::close(outFile);
    ::close(errFile);
    run.output = slurp(outPattern);
    // With outputToTerminal, output comes from a file the child's standard output never reached,
    // and both streams stand here in the order they were written.
    run.errors = limits.errorsToTerminal ? terminalText : slurp(errPattern);
    std::remove(outPattern);
    std::remove(errPattern);
    return run;
}
