#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace glimmerfold::vst2 {

// A text for a host buffer of limit + 1 bytes: at most limit characters, then zeros up to
// and including the byte at limit, so the host never finds leftovers of an earlier text.
inline void copyHostText(char* destination, std::string_view text, std::size_t limit) {
    const std::size_t length = std::min(text.size(), limit);
    std::memcpy(destination, text.data(), length);
    std::memset(destination + length, 0, limit + 1 - length);
}

}  // namespace glimmerfold::vst2
