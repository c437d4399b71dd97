/*
 * Points standard output and standard error at /dev/null for the lifetime of one object, keeping
 * duplicates to restore them from; a saved descriptor of -1 means that stream was left as it was.
 */
#include "plugin_silence.h"

#include "interruption.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace glimmerfold::render {

PluginSilence::PluginSilence() {
    std::fflush(stdout);
    std::fflush(stderr);
    const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nowhere < 0) return;  // nothing to silence with: the plug-in is heard
    savedOutput_ = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    savedErrors_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    // Done before standard error is redirected, so a crash message in between still reaches the
    // user.
    if (savedErrors_ >= 0) writeSignalMessagesTo(savedErrors_);
    if (savedOutput_ >= 0) ::dup2(nowhere, STDOUT_FILENO);
    if (savedErrors_ >= 0) ::dup2(nowhere, STDERR_FILENO);
    ::close(nowhere);
}

PluginSilence::~PluginSilence() {
    std::fflush(stdout);
    std::fflush(stderr);
    if (savedOutput_ >= 0) {
        ::dup2(savedOutput_, STDOUT_FILENO);
        ::close(savedOutput_);
    }
    if (savedErrors_ >= 0) {
        ::dup2(savedErrors_, STDERR_FILENO);
        writeSignalMessagesTo(STDERR_FILENO);
        ::close(savedErrors_);
    }
}

}  // namespace glimmerfold::render
