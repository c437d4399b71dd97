/*
 * Packs the parameter values into bytes and reads them back in two layouts, one bare and one
 * behind a magic and a version. Both go through the same word helpers, and both limit each value
 * as it is read, so a decoded set is always in range.
 */
#include "state.h"

#include <algorithm>
#include <bit>

namespace glimmerfold::plugin {

namespace {

void putWord(unsigned char* destination, std::uint32_t word) {
    // Shifting, not copying memory, puts the low byte first on any machine: 0.5f, bits 3F000000,
    // is stored as 00 00 00 3F.
    for (int i = 0; i < 4; ++i) destination[i] = static_cast<unsigned char>(word >> (8 * i));
}

std::uint32_t wordAt(const unsigned char* source) {
    std::uint32_t word = 0;
    for (int i = 0; i < 4; ++i) word |= std::uint32_t(source[i]) << (8 * i);
    return word;
}

void putValues(unsigned char* destination, const ParameterValues& values) {
    for (int i = 0; i < parameterCount; ++i) putWord(destination + 4 * i, std::bit_cast<std::uint32_t>(values[i]));
}

// limit(index, value) gets the float exactly as the bytes give it, NaN included, and its answer is
// what is kept.
template <class Limit>
ParameterValues valuesAt(const unsigned char* source, Limit&& limit) {
    ParameterValues values{};
    for (int i = 0; i < parameterCount; ++i) values[i] = limit(i, std::bit_cast<float>(wordAt(source + 4 * i)));
    return values;
}

}  // namespace

std::array<unsigned char, vst2ChunkSize> encodeVst2Chunk(const ParameterValues& values) {
    std::array<unsigned char, vst2ChunkSize> block{};
    putValues(block.data(), values);
    return block;
}

std::optional<ParameterValues> decodeVst2Chunk(std::span<const unsigned char> block) {
    if (block.size() < vst2ChunkSize) return std::nullopt;
    // Select is limited to 0..1 here, not to the room numbers of limitToRange.
    return valuesAt(block.data(), [](int i, float value) { return limitValue(value, 0.0f, 1.0f, normalisedDefault(i)); });
}

std::array<unsigned char, stateSize> encodeState(const ParameterValues& values) {
    std::array<unsigned char, stateSize> data{};
    std::copy(stateMagic.begin(), stateMagic.end(), data.begin());
    putWord(data.data() + 4, stateVersion);
    putValues(data.data() + 8, values);
    return data;
}

std::optional<ParameterValues> decodeState(std::span<const unsigned char> data) {
    // The size is tested first, so the magic and version are read only from data long enough to
    // hold them.
    if (data.size() != stateSize || !std::equal(stateMagic.begin(), stateMagic.end(), data.begin()) ||
        wordAt(data.data() + 4) != stateVersion)
        return std::nullopt;
    return valuesAt(data.data() + 8, [](int i, float value) { return limitToRange(i, value); });
}

}  // namespace glimmerfold::plugin
