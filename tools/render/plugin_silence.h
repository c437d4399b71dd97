#pragma once

namespace glimmerfold::render {

// For --quiet: while one lives, standard output and standard error lead to /dev/null, so that
// nothing a hosted plug-in prints (through the C library's buffers or straight to the
// descriptors) reaches the user; the lines the program writes from its signal handlers (a
// crash, how to stop) still go to the real standard error. The program's own messages are
// printed once it is gone. Flushes the C library's buffers on both sides, so that a plug-in's
// buffered text goes where it was meant to go when it was written.
class PluginSilence {
public:
    PluginSilence();
    ~PluginSilence();
    PluginSilence(const PluginSilence&) = delete;
    PluginSilence& operator=(const PluginSilence&) = delete;

private:
    int savedOutput_ = -1;
    int savedErrors_ = -1;
};

}  // namespace glimmerfold::render
