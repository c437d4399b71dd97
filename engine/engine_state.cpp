#include "engine_state.h"

#include <algorithm>

namespace glimmerfold {

void clearDelayBanks(EngineState& state) {
    for (int k = 0; k < bufferCount; ++k) {
        std::fill_n(bufferStart(state.delayL, k), clearCount[k], 0.0);
        std::fill_n(bufferStart(state.delayR, k), clearCount[k], 0.0);
    }
    state.posL.fill(1);
    state.posR.fill(1);
}

void reset(EngineState& state) {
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
    state.length = roomTable[0];
    state.selectedRoom = -1;
    seedDither(state.dither);
}

void applyRoom(EngineState& state, std::int32_t roomIndex) {
    if (roomIndex == state.selectedRoom) return;
    clearDelayBanks(state);
    state.length = roomRow(roomIndex);
    state.selectedRoom = roomIndex;
}

}  // namespace glimmerfold
