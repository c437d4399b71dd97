#pragma once

// The saved state: the three parameter values, nothing else (the dither words and the
// delay lines are never saved).

#include "plugin/parameters.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace glimmerfold::plugin {

// The VST 2 chunk: Select, Reso and Depth as they are in that format (all 0..1), as
// little-endian 32-bit floats, 12 bytes with no header. Projects hold it: it never changes.
inline constexpr std::size_t vst2ChunkSize = 12;
std::array<unsigned char, vst2ChunkSize> encodeVst2Chunk(const ParameterValues& values);
// The first 12 bytes, each value limited to 0..1 and a NaN taking its default; nothing
// when the block is shorter.
std::optional<ParameterValues> decodeVst2Chunk(std::span<const unsigned char> block);

// The state of every later format: the magic "GLMF", the version as a little-endian
// 32-bit integer, then Select (the room number), Reso and Depth as little-endian 32-bit
// floats. A later version may add to it; this one reads only its own.
inline constexpr std::array<unsigned char, 4> stateMagic{'G', 'L', 'M', 'F'};
inline constexpr std::uint32_t stateVersion = 1;
inline constexpr std::size_t stateSize = 8 + 4 * parameterCount;

std::array<unsigned char, stateSize> encodeState(const ParameterValues& values);
// Nothing for data that is shorter or longer than a state, of another magic or of another
// version; otherwise the values, each limited to its range and a NaN taking its default.
std::optional<ParameterValues> decodeState(std::span<const unsigned char> data);

// Reads a state from a stream whose read(destination, size) may deliver fewer bytes than
// asked and answers how many it delivered (0 or less: the stream has ended), then decodes
// it. A stream that goes on past the size of a state is refused.
template <class Read>
std::optional<ParameterValues> readState(Read&& read) {
    std::array<unsigned char, stateSize + 1> data{};
    std::size_t filled = 0;
    while (filled < data.size()) {
        const auto delivered = read(data.data() + filled, data.size() - filled);
        if (delivered <= 0) break;
        filled += std::min(static_cast<std::size_t>(delivered), data.size() - filled);
    }
    return decodeState(std::span<const unsigned char>(data.data(), filled));
}

}  // namespace glimmerfold::plugin
