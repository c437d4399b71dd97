#pragma once

// Parameter changes at sample offsets inside a block: the block runs in pieces, each with
// the values current at its start, which gives the same output as separate blocks with the
// parameters set between them.

#include <cstdint>
#include <span>

namespace glimmerfold::plugin {

struct ParameterChange {
    std::int32_t offset;  // frames from the block's start
    int index;            // which parameter
    float value;
};

// Calls apply(change) for each change when the block reaches its offset, and
// runPiece(start, frames) for each stretch between offsets. Changes come in the order the
// host gave them; one whose offset lies before the current position (out of order, or
// negative) applies at once, and those at or past the block's end apply after its last piece,
// so no change is lost. A block of no frames applies every change and runs nothing.
template <class Apply, class RunPiece>
void splitBlock(std::int32_t frames, std::span<const ParameterChange> changes, Apply&& apply, RunPiece&& runPiece) {
    std::size_t next = 0;
    std::int32_t start = 0;
    while (start < frames) {
        while (next < changes.size() && changes[next].offset <= start) apply(changes[next++]);
        const std::int32_t end = next < changes.size() && changes[next].offset < frames ? changes[next].offset : frames;
        runPiece(start, end - start);
        start = end;
    }
    while (next < changes.size()) apply(changes[next++]);
}

}  // namespace glimmerfold::plugin
