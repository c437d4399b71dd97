#pragma once

// What the host tests share: the plug-in under test, opened once, and host buffers
// filled with a sentinel so that a byte written past a text's limit shows.

#include "plugin_loader.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

namespace glimmerfold::host {

// The binary named by GLIMMERFOLD_VST_PLUGIN, opened for the whole test program.
inline const PluginLibrary& pluginUnderTest() {
    static const PluginLibrary library([] {
        const char* path = std::getenv("GLIMMERFOLD_VST_PLUGIN");
        if (!path) throw std::runtime_error("set GLIMMERFOLD_VST_PLUGIN to the plug-in binary to test");
        return std::string(path);
    }());
    return library;
}

inline constexpr unsigned char sentinel = 0xA5;

// A host text buffer larger than any limit, every byte the sentinel.
struct HostBuffer {
    std::array<char, 128> bytes;
    HostBuffer() { bytes.fill(static_cast<char>(sentinel)); }
    char* data() { return bytes.data(); }
};

// The text, then zeros through the byte at limit, then the untouched sentinel.
inline ::testing::AssertionResult holdsText(const HostBuffer& buffer, std::string_view text, std::size_t limit) {
    for (std::size_t i = 0; i < buffer.bytes.size(); ++i) {
        const auto actual = static_cast<unsigned char>(buffer.bytes[i]);
        const auto expected = i < text.size() ? static_cast<unsigned char>(text[i]) : i <= limit ? 0 : sentinel;
        if (actual != expected)
            return ::testing::AssertionFailure() << "byte " << i << " is " << int(actual) << ", expected "
                                                 << int(expected) << " (text \"" << text << "\", limit " << limit
                                                 << ")";
    }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult untouched(const HostBuffer& buffer) {
    for (std::size_t i = 0; i < buffer.bytes.size(); ++i)
        if (static_cast<unsigned char>(buffer.bytes[i]) != sentinel)
            return ::testing::AssertionFailure() << "byte " << i << " was written";
    return ::testing::AssertionSuccess();
}

}  // namespace glimmerfold::host
