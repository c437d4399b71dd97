#pragma once

// The two objects an instance lives between: clap_plugin_t, which the plug-in fills, and
// clap_host_t, which the host hands to create_plugin. Each function's thread rule is noted.

#include "clap/abi/core.h"
#include "clap/abi/entry.h"

struct clap_process_t;

using clap_process_status = std::int32_t;
inline constexpr clap_process_status CLAP_PROCESS_ERROR = 0;  // the host discards the output
inline constexpr clap_process_status CLAP_PROCESS_CONTINUE = 1;
inline constexpr clap_process_status CLAP_PROCESS_CONTINUE_IF_NOT_QUIET = 2;
inline constexpr clap_process_status CLAP_PROCESS_TAIL = 3;  // the tail extension's figure decides
inline constexpr clap_process_status CLAP_PROCESS_SLEEP = 4;

struct clap_plugin_t {
    const clap_plugin_descriptor_t* desc;
    void* plugin_data;  // the plug-in's own
    // [main-thread] false: the host destroys the instance. Host extensions may be asked from here on.
    bool(CLAP_ABI* init)(const clap_plugin_t* plugin);
    // [main-thread & !active]
    void(CLAP_ABI* destroy)(const clap_plugin_t* plugin);
    // [main-thread & !active] The rate stays, and every block has min..max frames, until deactivate.
    bool(CLAP_ABI* activate)(const clap_plugin_t* plugin, double sample_rate, std::uint32_t min_frames_count,
                             std::uint32_t max_frames_count);
    // [main-thread & active]
    void(CLAP_ABI* deactivate)(const clap_plugin_t* plugin);
    // [audio-thread & active & !processing]
    bool(CLAP_ABI* start_processing)(const clap_plugin_t* plugin);
    // [audio-thread & active & processing]
    void(CLAP_ABI* stop_processing)(const clap_plugin_t* plugin);
    // [audio-thread & active] Clears the audio state; parameter values stay.
    void(CLAP_ABI* reset)(const clap_plugin_t* plugin);
    // [audio-thread & active & processing]
    clap_process_status(CLAP_ABI* process)(const clap_plugin_t* plugin, const clap_process_t* process);
    // [thread-safe] Null for an extension the plug-in does not have.
    const void*(CLAP_ABI* get_extension)(const clap_plugin_t* plugin, const char* id);
    // [main-thread] The answer to host->request_callback.
    void(CLAP_ABI* on_main_thread)(const clap_plugin_t* plugin);
};

struct clap_host_t {
    clap_version_t clap_version;
    void* host_data;  // the host's own
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    // [thread-safe] Not before plugin->init.
    const void*(CLAP_ABI* get_extension)(const clap_host_t* host, const char* extension_id);
    // [thread-safe]
    void(CLAP_ABI* request_restart)(const clap_host_t* host);
    void(CLAP_ABI* request_process)(const clap_host_t* host);
    void(CLAP_ABI* request_callback)(const clap_host_t* host);  // schedules plugin->on_main_thread
};

namespace glimmerfold::clap {
static_assert(offsetof(clap_plugin_t, init) == layout(16, 8));
static_assert(offsetof(clap_plugin_t, activate) == layout(32, 16));
static_assert(offsetof(clap_plugin_t, reset) == layout(64, 32));
static_assert(offsetof(clap_plugin_t, process) == layout(72, 36));
static_assert(offsetof(clap_plugin_t, on_main_thread) == layout(88, 44));
static_assert(sizeof(clap_plugin_t) == layout(96, 48));
static_assert(offsetof(clap_host_t, host_data) == layout(16, 12));
static_assert(offsetof(clap_host_t, version) == layout(48, 28));
static_assert(offsetof(clap_host_t, get_extension) == layout(56, 32));
static_assert(offsetof(clap_host_t, request_callback) == layout(80, 44));
static_assert(sizeof(clap_host_t) == layout(88, 48));
}  // namespace glimmerfold::clap
