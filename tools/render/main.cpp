// glimmerfold-render: the Glimmerfold reverb on audio files, without a host.
#include "command_line.h"
#include "interruption.h"
#include "render_job.h"
#include "room_atlas.h"

#include <csignal>
#include <cstdio>
#include <exception>

using namespace glimmerfold::render;

int main(int argc, char** argv) {
    // Installed before any work starts, so a signal during parsing is already noted.
    catchInterruptions();
    try {
        // Inside the try, so that a wrong command line ends in the UsageError handler with status
        // 2; other failures give 1.
        const Options options = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
        switch (options.mode) {
        case Mode::help:
            std::fputs(usageText().c_str(), stdout);
            return 0;
        case Mode::version:
            std::fputs(versionText().c_str(), stdout);
            return 0;
        case Mode::atlas:
            writeAtlas(options.output, options.quiet);
            return 0;
        case Mode::listParameters:
            printPluginParameters(options);
            return 0;
        case Mode::file:
        case Mode::demo:
            renderJob(options);
            return 0;
        }
    } catch (const UsageError& error) {
        std::fprintf(stderr, "glimmerfold-render: %s\nTry 'glimmerfold-render --help' for more information.\n",
                     error.what());
        return 2;
    } catch (const Interrupted& interruption) {
        // The temporary files are gone by now; end the way the signal would have ended us.
        std::fputs("glimmerfold-render: interrupted\n", stderr);
        // Interrupted is a runtime_error, so this handler must stand before the one for
        // std::exception. The default action is restored first, so that raise ends the process by
        // the signal itself and a calling shell sees that; the return is reached only if the
        // signal did not end it.
        std::signal(interruption.signal, SIG_DFL);
        std::raise(interruption.signal);
        return 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "glimmerfold-render: %s\n", error.what());
        return 1;
    }
    // Reached only if the mode matches no case above.
    return 1;
}
