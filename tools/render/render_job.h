#pragma once

#include "command_line.h"

namespace glimmerfold::render {

// IN to OUT (Mode::file) or the demo signal to OUT (Mode::demo), as the options say.
// Throws UsageError for arguments that cannot work and std::runtime_error for failures;
// OUT is then left as it was. Warnings go to standard error.
void renderJob(const Options& options);

// --list-params: one line per parameter of the --plugin, its index, name and value text.
void printPluginParameters(const Options& options);

}  // namespace glimmerfold::render
