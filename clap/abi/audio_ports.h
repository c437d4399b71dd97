#pragma once

// The audio-ports extension: which ports the plug-in has. Without it a plug-in has none.

#include "clap/abi/core.h"
#include "clap/abi/plugin.h"

inline constexpr char CLAP_EXT_AUDIO_PORTS[] = "clap.audio-ports";
inline constexpr char CLAP_PORT_MONO[] = "mono";
inline constexpr char CLAP_PORT_STEREO[] = "stereo";

inline constexpr std::uint32_t CLAP_AUDIO_PORT_IS_MAIN = 1u << 0;
inline constexpr std::uint32_t CLAP_AUDIO_PORT_SUPPORTS_64BITS = 1u << 1;
inline constexpr std::uint32_t CLAP_AUDIO_PORT_PREFERS_64BITS = 1u << 2;
inline constexpr std::uint32_t CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE = 1u << 3;

struct clap_audio_port_info_t {
    clap_id id;
    char name[CLAP_NAME_SIZE];
    std::uint32_t flags;
    std::uint32_t channel_count;
    const char* port_type;
    clap_id in_place_pair;  // the port on the other side that may share this one's buffer, or CLAP_INVALID_ID
};

// Both [main-thread], while deactivated.
struct clap_plugin_audio_ports_t {
    std::uint32_t(CLAP_ABI* count)(const clap_plugin_t* plugin, bool is_input);
    bool(CLAP_ABI* get)(const clap_plugin_t* plugin, std::uint32_t index, bool is_input, clap_audio_port_info_t* info);
};

namespace glimmerfold::clap {
static_assert(offsetof(clap_audio_port_info_t, name) == 4);
static_assert(offsetof(clap_audio_port_info_t, flags) == 260);
static_assert(offsetof(clap_audio_port_info_t, channel_count) == 264);
static_assert(offsetof(clap_audio_port_info_t, port_type) == layout(272, 268));
static_assert(offsetof(clap_audio_port_info_t, in_place_pair) == layout(280, 272));
static_assert(sizeof(clap_audio_port_info_t) == layout(288, 276));
static_assert(offsetof(clap_plugin_audio_ports_t, get) == layout(8, 4));
}  // namespace glimmerfold::clap
