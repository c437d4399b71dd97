#pragma once

// File descriptors watched by the host's main loop: the plug-in registers them, the host
// calls on_fd while one is ready (level-triggered).

#include "clap/abi/core.h"
#include "clap/abi/plugin.h"

inline constexpr char CLAP_EXT_POSIX_FD_SUPPORT[] = "clap.posix-fd-support";

using clap_posix_fd_flags_t = std::uint32_t;
inline constexpr clap_posix_fd_flags_t CLAP_POSIX_FD_READ = 1u << 0;
inline constexpr clap_posix_fd_flags_t CLAP_POSIX_FD_WRITE = 1u << 1;
inline constexpr clap_posix_fd_flags_t CLAP_POSIX_FD_ERROR = 1u << 2;

struct clap_plugin_posix_fd_support_t {
    void(CLAP_ABI* on_fd)(const clap_plugin_t* plugin, int fd, clap_posix_fd_flags_t flags);  // [main-thread]
};

struct clap_host_posix_fd_support_t {
    bool(CLAP_ABI* register_fd)(const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);  // [main-thread]
    bool(CLAP_ABI* modify_fd)(const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);    // [main-thread]
    bool(CLAP_ABI* unregister_fd)(const clap_host_t* host, int fd);                             // [main-thread]
};

namespace glimmerfold::clap {
static_assert(sizeof(clap_plugin_posix_fd_support_t) == layout(8, 4));
static_assert(sizeof(clap_host_posix_fd_support_t) == layout(24, 12));
}  // namespace glimmerfold::clap
