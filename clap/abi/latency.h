#pragma once

// The latency extension: the delay the plug-in adds, in samples.

#include "clap/abi/core.h"
#include "clap/abi/plugin.h"

inline constexpr char CLAP_EXT_LATENCY[] = "clap.latency";

struct clap_plugin_latency_t {
    std::uint32_t(CLAP_ABI* get)(const clap_plugin_t* plugin);  // [main-thread & (being-activated | active)]
};

namespace glimmerfold::clap {
static_assert(sizeof(clap_plugin_latency_t) == layout(8, 4));
}  // namespace glimmerfold::clap
