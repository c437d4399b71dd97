/*
 * Fixes the memory layout that host and plug-in share for parameters: a table of functions the
 * plug-in fills, one the host fills, and the record that get_info writes. The host walks the
 * parameters by index, then names each by the id found in its record. In the other direction the
 * plug-in calls the host's table, for instance request_flush to get a flush call. Both sides are
 * compiled apart, so field order and types are the contract, and the asserts at the end stop the
 * build if a checked one moves.
 */
#pragma once

// The params extension: the parameters' descriptions, values and texts, and flush, which
// takes parameter events while the plug-in is not processing. Values are plain values in
// the parameter's own range, not 0..1.

#include "clap/abi/core.h"
#include "clap/abi/events.h"
#include "clap/abi/plugin.h"

inline constexpr char CLAP_EXT_PARAMS[] = "clap.params";

// Single bits, combined with | into clap_param_info_t::flags. The positions belong to the binary
// interface: the jumps from bit 5 to 10 and from 10 to 15 must not be closed up.
inline constexpr std::uint32_t CLAP_PARAM_IS_STEPPED = 1u << 0;
inline constexpr std::uint32_t CLAP_PARAM_IS_PERIODIC = 1u << 1;
inline constexpr std::uint32_t CLAP_PARAM_IS_HIDDEN = 1u << 2;
inline constexpr std::uint32_t CLAP_PARAM_IS_READONLY = 1u << 3;
inline constexpr std::uint32_t CLAP_PARAM_IS_BYPASS = 1u << 4;
inline constexpr std::uint32_t CLAP_PARAM_IS_AUTOMATABLE = 1u << 5;
inline constexpr std::uint32_t CLAP_PARAM_IS_MODULATABLE = 1u << 10;
inline constexpr std::uint32_t CLAP_PARAM_REQUIRES_PROCESS = 1u << 15;
inline constexpr std::uint32_t CLAP_PARAM_IS_ENUM = 1u << 16;  // stepped, every value with a text

struct clap_param_info_t {
    clap_id id;  // projects store it: never changes
    std::uint32_t flags;
    void* cookie;
    char name[CLAP_NAME_SIZE];
    char module[CLAP_PATH_SIZE];
    double min_value;
    double max_value;
    double default_value;
};

struct clap_plugin_params_t {
    std::uint32_t(CLAP_ABI* count)(const clap_plugin_t* plugin);                                       // [main-thread]
    // param_index runs from 0 to count - 1 and serves only this call; the functions below take the
    // id from the record instead.
    bool(CLAP_ABI* get_info)(const clap_plugin_t* plugin, std::uint32_t param_index, clap_param_info_t* param_info);  // [main-thread]
    bool(CLAP_ABI* get_value)(const clap_plugin_t* plugin, clap_id param_id, double* out_value);  // [main-thread]
    // [main-thread] UTF-8, NUL-terminated within the capacity.
    bool(CLAP_ABI* value_to_text)(const clap_plugin_t* plugin, clap_id param_id, double value, char* out_buffer,
                                  std::uint32_t out_buffer_capacity);
    bool(CLAP_ABI* text_to_value)(const clap_plugin_t* plugin, clap_id param_id, const char* param_value_text,
                                  double* out_value);  // [main-thread]
    // [active ? audio-thread : main-thread], never concurrently with process.
    void(CLAP_ABI* flush)(const clap_plugin_t* plugin, const clap_input_events_t* in, const clap_output_events_t* out);
};

inline constexpr std::uint32_t CLAP_PARAM_RESCAN_VALUES = 1u << 0;
inline constexpr std::uint32_t CLAP_PARAM_RESCAN_TEXT = 1u << 1;
inline constexpr std::uint32_t CLAP_PARAM_RESCAN_INFO = 1u << 2;
inline constexpr std::uint32_t CLAP_PARAM_RESCAN_ALL = 1u << 3;

struct clap_host_params_t {
    void(CLAP_ABI* rescan)(const clap_host_t* host, std::uint32_t flags);                      // [main-thread]
    void(CLAP_ABI* clear)(const clap_host_t* host, clap_id param_id, std::uint32_t flags);    // [main-thread]
    void(CLAP_ABI* request_flush)(const clap_host_t* host);                                   // [thread-safe, !audio-thread]
};

namespace glimmerfold::clap {
static_assert(offsetof(clap_param_info_t, cookie) == 8);
static_assert(offsetof(clap_param_info_t, name) == layout(16, 12));
static_assert(offsetof(clap_param_info_t, module) == layout(272, 268));
// The third figure is for 32-bit targets that align double to 4 bytes. There module ends at 268 +
// 1024 = 1292 and min_value follows at once; with 8-byte alignment 4 bytes of padding move it to
// 1296.
static_assert(offsetof(clap_param_info_t, min_value) == layout(1296, 1296, 1292));
static_assert(offsetof(clap_param_info_t, max_value) == layout(1304, 1304, 1300));
static_assert(offsetof(clap_param_info_t, default_value) == layout(1312, 1312, 1308));
static_assert(sizeof(clap_param_info_t) == layout(1320, 1320, 1316));
// Five pointers precede flush: 5 * 8 = 40 bytes, or 5 * 4 = 20.
static_assert(offsetof(clap_plugin_params_t, flush) == layout(40, 20) && sizeof(clap_plugin_params_t) == layout(48, 24));
static_assert(offsetof(clap_host_params_t, request_flush) == layout(16, 8));
}  // namespace glimmerfold::clap
