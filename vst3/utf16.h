#pragma once

// The UTF-16 texts of the interfaces: NUL-terminated within a fixed number of units.

#include "vst3/abi/base.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace glimmerfold::vst3 {

// Copies an ASCII text into units[0..size), cut to size - 1 units, the rest zeros.
void copyUtf16(char16* units, std::size_t size, std::string_view text);

// An 8-bit text into chars[0..size), cut to size - 1 bytes, the rest zeros.
void copyText(char8* chars, std::size_t size, std::string_view text);

// The ASCII text of a NUL-terminated UTF-16 string of at most limit units; nothing when it
// holds other characters or no terminator.
std::optional<std::string> asciiFromUtf16(const char16* units, std::size_t limit);

}  // namespace glimmerfold::vst3
