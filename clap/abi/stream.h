#pragma once

// The byte streams of the state extension. Either side may move fewer bytes than asked.

#include "clap/abi/core.h"

struct clap_istream_t {
    void* ctx;
    // The bytes read; 0 at the end, -1 on error.
    std::int64_t(CLAP_ABI* read)(const clap_istream_t* stream, void* buffer, std::uint64_t size);
};

struct clap_ostream_t {
    void* ctx;
    // The bytes written; -1 on error.
    std::int64_t(CLAP_ABI* write)(const clap_ostream_t* stream, const void* buffer, std::uint64_t size);
};

namespace glimmerfold::clap {
static_assert(offsetof(clap_istream_t, read) == layout(8, 4) && sizeof(clap_istream_t) == layout(16, 8));
static_assert(offsetof(clap_ostream_t, write) == layout(8, 4) && sizeof(clap_ostream_t) == layout(16, 8));
}  // namespace glimmerfold::clap
