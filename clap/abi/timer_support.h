#pragma once

// Timers on the host's main thread: the plug-in asks for them, the host calls on_timer.

#include "clap/abi/core.h"
#include "clap/abi/plugin.h"

inline constexpr char CLAP_EXT_TIMER_SUPPORT[] = "clap.timer-support";

struct clap_plugin_timer_support_t {
    void(CLAP_ABI* on_timer)(const clap_plugin_t* plugin, clap_id timer_id);  // [main-thread]
};

struct clap_host_timer_support_t {
    // [main-thread] The host may lengthen a short period.
    bool(CLAP_ABI* register_timer)(const clap_host_t* host, std::uint32_t period_ms, clap_id* timer_id);
    bool(CLAP_ABI* unregister_timer)(const clap_host_t* host, clap_id timer_id);  // [main-thread]
};

namespace glimmerfold::clap {
static_assert(sizeof(clap_plugin_timer_support_t) == layout(8, 4));
static_assert(sizeof(clap_host_timer_support_t) == layout(16, 8));
}  // namespace glimmerfold::clap
