#pragma once

// The ground of our CLAP declarations: the calling convention, IDs, the version record and
// the string capacities, plus the layout check every other declaration uses. Written from
// the interface's published layout; the offsets are asserted for each target we build.

#include <cstddef>
#include <cstdint>

// Every function pointer in every CLAP struct, in both directions, is cdecl on Windows (on
// 32-bit Windows the caller pops the arguments) and the platform's C convention elsewhere.
#if defined(_WIN32)
#define CLAP_ABI __cdecl
#define CLAP_EXPORT __attribute__((dllexport))
#else
#define CLAP_ABI
#define CLAP_EXPORT __attribute__((visibility("default")))
#endif

using clap_id = std::uint32_t;
inline constexpr clap_id CLAP_INVALID_ID = 0xFFFFFFFFu;

inline constexpr std::size_t CLAP_NAME_SIZE = 256;
inline constexpr std::size_t CLAP_PATH_SIZE = 1024;

struct clap_version_t {
    std::uint32_t major;
    std::uint32_t minor;
    std::uint32_t revision;
};

// The interface version these declarations follow; every 1.x release keeps the same ABI.
inline constexpr clap_version_t CLAP_VERSION = {1, 2, 10};

// 0.x were development versions.
constexpr bool clap_version_is_compatible(clap_version_t version) { return version.major >= 1; }

namespace glimmerfold::clap {

// An offset or size as it is on this target: the natural layout of 64-bit targets, 32-bit
// Windows (8-byte scalars aligned to 8) or 32-bit Linux (aligned to 4).
constexpr std::size_t layout(std::size_t bits64, [[maybe_unused]] std::size_t windows32,
                             [[maybe_unused]] std::size_t linux32) {
#if defined(_WIN32)
    return sizeof(void*) == 8 ? bits64 : windows32;
#else
    return sizeof(void*) == 8 ? bits64 : linux32;
#endif
}

// Where the 32-bit layouts agree.
constexpr std::size_t layout(std::size_t bits64, std::size_t bits32) { return layout(bits64, bits32, bits32); }

}  // namespace glimmerfold::clap

static_assert(sizeof(clap_version_t) == 12 && alignof(clap_version_t) == 4);
