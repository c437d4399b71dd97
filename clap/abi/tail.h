#pragma once

// The tail extension: how long the output rings on after the input ends, in samples.

#include "clap/abi/core.h"
#include "clap/abi/plugin.h"

inline constexpr char CLAP_EXT_TAIL[] = "clap.tail";

struct clap_plugin_tail_t {
    std::uint32_t(CLAP_ABI* get)(const clap_plugin_t* plugin);  // [main-thread, audio-thread]; INT32_MAX and up: endless
};

namespace glimmerfold::clap {
static_assert(sizeof(clap_plugin_tail_t) == layout(8, 4));
}  // namespace glimmerfold::clap
