/*
 * Copies texts into the fixed arrays of the VST 3 structures and reads host texts back as ASCII.
 */
#include "vst3/utf16.h"

#include <algorithm>

namespace glimmerfold::vst3 {

void copyUtf16(char16* units, std::size_t size, std::string_view text) {
    // size must be at least 1, since size - 1 would wrap at 0.
    const std::size_t used = std::min(text.size(), size - 1);
    // The unsigned cast keeps bytes above 0x7F from being sign-extended.
    for (std::size_t i = 0; i < size; ++i) units[i] = i < used ? static_cast<char16>(static_cast<unsigned char>(text[i])) : 0;
}

void copyText(char8* chars, std::size_t size, std::string_view text) {
    const std::size_t used = std::min(text.size(), size - 1);
    std::fill_n(std::copy_n(text.data(), used, chars), size - used, '\0');
}

std::optional<std::string> asciiFromUtf16(const char16* units, std::size_t limit) {
    std::string text;
    // With a limit of 128, the longest text accepted has 127 characters.
    for (std::size_t i = 0; i < limit; ++i) {
        if (units[i] == 0) return text;
        if (units[i] > 0x7F) return std::nullopt;
        text.push_back(static_cast<char>(units[i]));
    }
    return std::nullopt;
}

}  // namespace glimmerfold::vst3
