/*
 * Initialises an engine, loads room lengths and keeps the delay windows from running off their
 * ends. reset() and loadRoom() both set the lengths before clearDelayBanks(), which reads them to
 * know how many cells to zero. slideWindows() moves the live cells back instead, so the audio in
 * them survives.
 */
#include "engine_state.h"

#include <algorithm>

namespace glimmerfold {

void clearDelayBanks(EngineState& state) {
    // The cells a tick may read before it has written them: the one read last and the next length[k].
    for (int k = 0; k < bufferCount; ++k) {
        const std::int32_t live = state.length[k] + firstWindowIndex;
        std::fill_n(state.windowL.data() + windowOffset[k], live, 0.0);
        std::fill_n(state.windowR.data() + windowOffset[k], live, 0.0);
    }
    state.windowIndex = firstWindowIndex;
    state.ringOriginL.fill(1);
    state.ringOriginR.fill(1);
}

void slideWindows(EngineState& state) {
    const std::int32_t moved = state.windowIndex - firstWindowIndex;
    for (int k = 0; k < bufferCount; ++k) {
        const std::int32_t live = state.length[k] + firstWindowIndex;
        double* windowL = state.windowL.data() + windowOffset[k];
        double* windowR = state.windowR.data() + windowOffset[k];
        // The ranges may overlap; copying forward works because the destination starts lower.
        std::copy_n(windowL + moved, live, windowL);
        std::copy_n(windowR + moved, live, windowR);
        const std::int32_t cycle = state.length[k] + 1;
        // For length 4, origin 3 and 1024 moved cells: 1024 % 5 = 4, and (3 + 4) % 5 = 2.
        state.ringOriginL[k] = (state.ringOriginL[k] + moved % cycle) % cycle;
        state.ringOriginR[k] = (state.ringOriginR[k] + moved % cycle) % cycle;
    }
    state.windowIndex = firstWindowIndex;
}

void reset(EngineState& state) {
    state.length = roomTable[0];
    state.lengthRow = 0;
    clearDelayBanks(state);
    state.feedbackL = {};
    state.tapL = {};
    state.mixL = 0.0;
    state.feedbackR = {};
    state.tapR = {};
    state.mixR = 0.0;
    state.histL0 = state.histR0 = 0.0;
    state.histL1 = state.histR1 = 0.0;
    state.histL2 = state.histR2 = 0.0;
    state.inputSumL = state.inputSumR = 0.0;
    state.cyclePhase = 1.0;
    // Makes the next applyRoom() load its room, unless that index is -1 too.
    state.selectedRoom = -1;
    findTickRhythm(44100.0, state.rhythm);
    seedDither(state.dither);
}

void loadRoom(EngineState& state, std::int32_t roomIndex) {
    state.length = roomRow(roomIndex);
    // The row's index in roomTable, from the distance between the two addresses.
    state.lengthRow = static_cast<std::int32_t>(&roomRow(roomIndex) - roomTable.data());
    clearDelayBanks(state);
    state.selectedRoom = roomIndex;
}

}  // namespace glimmerfold
