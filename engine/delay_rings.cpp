/*
 * Converts between the sliding windows of EngineState and a ring view of the same delay cells.
 * delayRings() derives each ring position from the origin and the window index, then copies the
 * length + 1 live cells; setDelayRings() copies them back and rebases the index, so a round trip
 * keeps the positions.
 */
#include "delay_rings.h"

namespace glimmerfold {

namespace {

// Ring cell of window cell windowIndex - 1 + n (n = 0 .. length), for a buffer whose ring
// position is `position`.
inline std::int32_t ringCell(std::int32_t position, std::int32_t n, std::int32_t length) {
    return (position + n) % (length + 1);
}

// With length 4, origin 3 and windowIndex 5, the ring has moved 4 cells on: (3 + 4) % 5 = 2.
std::int32_t positionOf(const EngineState& state, std::int32_t origin, int k) {
    return (origin + (state.windowIndex - firstWindowIndex)) % (state.length[k] + 1);
}

}  // namespace

DelayRings delayRings(const EngineState& state) {
    DelayRings rings{};
    for (int k = 0; k < bufferCount; ++k) {
        const std::int32_t length = state.length[k];
        rings.posL[k] = positionOf(state, state.ringOriginL[k], k);
        rings.posR[k] = positionOf(state, state.ringOriginR[k], k);
        // Starts at the cell read last, which belongs at the ring position itself.
        const double* windowL = state.windowL.data() + windowOffset[k] + state.windowIndex - 1;
        const double* windowR = state.windowR.data() + windowOffset[k] + state.windowIndex - 1;
        for (std::int32_t n = 0; n <= length; ++n) {
            bufferStart(rings.delayL, k)[ringCell(rings.posL[k], n, length)] = windowL[n];
            bufferStart(rings.delayR, k)[ringCell(rings.posR[k], n, length)] = windowR[n];
        }
    }
    return rings;
}

// state.length must already be set, as it fixes how many cells are copied.
void setDelayRings(EngineState& state, const DelayRings& rings) {
    for (int k = 0; k < bufferCount; ++k) {
        const std::int32_t length = state.length[k];
        double* windowL = state.windowL.data() + windowOffset[k];
        double* windowR = state.windowR.data() + windowOffset[k];
        for (std::int32_t n = 0; n <= length; ++n) {
            windowL[n] = bufferStart(rings.delayL, k)[ringCell(rings.posL[k], n, length)];
            windowR[n] = bufferStart(rings.delayR, k)[ringCell(rings.posR[k], n, length)];
        }
        state.ringOriginL[k] = rings.posL[k];
        state.ringOriginR[k] = rings.posR[k];
    }
    state.windowIndex = firstWindowIndex;
}

}  // namespace glimmerfold
