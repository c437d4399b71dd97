#pragma once

// The state extension: the plug-in saves and restores its own state through host streams.

#include "clap/abi/core.h"
#include "clap/abi/plugin.h"
#include "clap/abi/stream.h"

inline constexpr char CLAP_EXT_STATE[] = "clap.state";

// Both [main-thread], possibly while the audio thread processes.
struct clap_plugin_state_t {
    bool(CLAP_ABI* save)(const clap_plugin_t* plugin, const clap_ostream_t* stream);
    bool(CLAP_ABI* load)(const clap_plugin_t* plugin, const clap_istream_t* stream);
};

namespace glimmerfold::clap {
static_assert(offsetof(clap_plugin_state_t, load) == layout(8, 4));
}  // namespace glimmerfold::clap
