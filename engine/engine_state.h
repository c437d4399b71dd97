#pragma once

#include "delay_windows.h"
#include "dither.h"
#include "room_table.h"
#include "tick_rhythm.h"

#include <array>
#include <bit>
#include <cstdint>

namespace glimmerfold {

// The whole memory of one reverb instance. Fixed size, owns nothing else.
// The delay banks are sliding windows (delay_windows.h); delay_rings.h shows them as rings.
struct EngineState {
    alignas(32) std::array<double, windowBankSize> windowL;  // left bank: buffer k at windowOffset[k]
    alignas(32) std::array<double, windowBankSize> windowR;  // right bank, same layout
    std::int32_t windowIndex;                                 // the cell the next tick reads
    // Each buffer's ring position when windowIndex was last firstWindowIndex: only the ring view reads it.
    std::array<std::int32_t, bufferCount> ringOriginL;
    std::array<std::int32_t, bufferCount> ringOriginR;
    std::array<double, 4> feedbackL;  // into the left bank's first stage, from the right bank's last
    std::array<double, 4> tapL;
    double mixL;
    std::array<double, 4> feedbackR;  // into the right bank's first stage, from the left bank's last
    std::array<double, 4> tapR;
    double mixR;
    double histL0, histR0;  // newest network outputs
    double histL1, histR1;
    double histL2, histR2;  // oldest
    double inputSumL, inputSumR;
    double cyclePhase;
    std::array<std::int32_t, bufferCount> length;  // current delay lengths, in network ticks
    std::int32_t selectedRoom;                      // -1: none applied since reset
    DitherState dither;
    // Derived, kept so that a block need not work them out again: the row of roomTable the
    // lengths are, and the rhythm of the sample rate of the last block.
    std::int32_t lengthRow;
    TickRhythm rhythm;
};

// Every field to its initial value (row 0 loaded, no room selected, the rhythm of 44.1 kHz),
// then fresh dither words.
void reset(EngineState& state);

// Clears the banks and loads roomRow(roomIndex), which becomes the room applied.
void loadRoom(EngineState& state, std::int32_t roomIndex);

// Loads the room when roomIndex differs from the last one applied.
inline void applyRoom(EngineState& state, std::int32_t roomIndex) {
    if (roomIndex != state.selectedRoom) [[unlikely]]
        loadRoom(state, roomIndex);
}

// Finds the rhythm of sampleRate when it differs from the last one applied. By bit
// pattern: -0.0 and 0.0 give different rhythms, and a NaN rate is the same rate again.
inline void applyRate(EngineState& state, double sampleRate) {
    if (std::bit_cast<std::uint64_t>(sampleRate) != state.rhythm.rateBits) [[unlikely]]
        findTickRhythm(sampleRate, state.rhythm);
}

// Empties the delay banks for the current lengths, as a room change does: every buffer then
// holds zeros and its ring position is 1.
void clearDelayBanks(EngineState& state);

// Copies each buffer's live cells back to the start of its window and the index with them;
// due once the index has passed slideInterval.
void slideWindows(EngineState& state);

}  // namespace glimmerfold
