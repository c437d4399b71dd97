#pragma once

// Parameter changes at sample offsets inside a block: the block runs in pieces, each with
// the values current at its start, which gives the same output as separate blocks with the
// parameters set between them.

#include <cstdint>

namespace glimmerfold::plugin {

struct ParameterChange {
    std::int32_t offset;  // frames from the block's start
    int index;            // which parameter
    float value;
};

// Calls apply(change) for each change when the block reaches its offset, and
// runPiece(start, frames) for each stretch between offsets. Changes come in the order the
// host gave them, from anything with begin() and end() (walked once, front to back); one whose
// offset lies before the current position (out of order, or negative) applies at once, and
// those at or past the block's end apply after its last piece, so no change is lost. A block
// of no frames applies every change and runs nothing.
template <class Changes, class Apply, class RunPiece>
void splitBlock(std::int32_t frames, const Changes& changes, Apply&& apply, RunPiece&& runPiece) {
    auto next = changes.begin();
    const auto last = changes.end();
    std::int32_t start = 0;
    while (start < frames) {
        for (; next != last && (*next).offset <= start; ++next) apply(*next);
        const std::int32_t end = next != last && (*next).offset < frames ? (*next).offset : frames;
        runPiece(start, end - start);
        start = end;
    }
    for (; next != last; ++next) apply(*next);
}

}  // namespace glimmerfold::plugin
