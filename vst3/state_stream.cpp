/*
 * Saves and restores the parameter values through a host's byte stream. Values are stored plain,
 * not normalized: writeState converts them, encodes the plug-in's own state and appends the bypass
 * byte, and readState goes the other way. Both allow for a stream that moves fewer bytes than
 * asked for in one call.
 */
#include "vst3/state_stream.h"

#include "plugin/parameters.h"
#include "plugin/state.h"
#include "vst3/parameters.h"

#include <algorithm>
#include <cstddef>

namespace glimmerfold::vst3 {

namespace {

// Bytes the stream delivered, 0 at its end, -1 when it failed.
int32 readSome(IBStream& stream, unsigned char* destination, std::size_t size) {
    int32 delivered = 0;
    if (stream.read(destination, static_cast<int32>(size), &delivered) != kResultOk) return -1;
    // A count beyond the request is cut, so callers do not advance past their buffer.
    return std::clamp(delivered, int32{0}, static_cast<int32>(size));
}

}  // namespace

bool writeState(IBStream& stream, const NormalizedValues& values) {
    plugin::ParameterValues plain{};
    for (int index = 0; index < plugin::parameterCount; ++index)
        plain[static_cast<std::size_t>(index)] = plainValue(index, values[static_cast<std::size_t>(index)]);
    const auto state = plugin::encodeState(plain);
    std::array<unsigned char, plugin::stateSize + 1> bytes{};
    std::copy(state.begin(), state.end(), bytes.begin());
    bytes.back() = plainValue(bypassSlot, values[bypassSlot]) > 0.0f ? 1 : 0;

    std::size_t written = 0;
    while (written < bytes.size()) {
        int32 taken = 0;
        // A call that succeeds but takes nothing counts as failure; otherwise the loop might not
        // end.
        if (stream.write(bytes.data() + written, static_cast<int32>(bytes.size() - written), &taken) != kResultOk ||
            taken <= 0)
            return false;
        written += std::min(static_cast<std::size_t>(taken), bytes.size() - written);
    }
    return true;
}

std::optional<NormalizedValues> readState(IBStream& stream) {
    bool failed = false;
    std::size_t remaining = plugin::stateSize;
    // The plug-in's state ends where the bypass byte begins.
    const auto state = plugin::readState([&](unsigned char* destination, std::size_t size) -> int32 {
        if (remaining == 0) return 0;
        const int32 delivered = readSome(stream, destination, std::min(size, remaining));
        // Kept apart from the parser's result, so that a broken stream yields nothing even if a
        // state was decoded.
        if (delivered < 0) failed = true;
        if (delivered > 0) remaining -= static_cast<std::size_t>(delivered);
        return delivered;
    });
    if (failed || !state) return std::nullopt;

    // Room for two bytes though one is expected: a second one shows that the stream goes on too
    // long, and none at all means the bypass is off.
    std::array<unsigned char, 2> rest{};
    std::size_t filled = 0;
    while (filled < rest.size()) {
        const int32 delivered = readSome(stream, rest.data() + filled, rest.size() - filled);
        if (delivered < 0) return std::nullopt;
        if (delivered == 0) break;
        filled += static_cast<std::size_t>(delivered);
    }
    if (filled > 1 || (filled == 1 && rest[0] > 1)) return std::nullopt;

    NormalizedValues values{};
    for (int index = 0; index < plugin::parameterCount; ++index)
        values[static_cast<std::size_t>(index)] = normalizedValue(index, (*state)[static_cast<std::size_t>(index)]);
    values[bypassSlot] = filled == 1 && rest[0] == 1 ? 1.0 : 0.0;
    return values;
}

}  // namespace glimmerfold::vst3
