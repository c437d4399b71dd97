#pragma once

#include "dither.h"
#include "room_table.h"

#include <array>
#include <cstdint>

namespace glimmerfold {

// The whole memory of one reverb instance. Fixed size, owns nothing else.
struct EngineState {
    std::array<double, bankSize> delayL;  // left bank: buffer k starts at bufferOffset[k]
    std::array<double, bankSize> delayR;  // right bank, same layout
    std::array<std::int32_t, bufferCount> posL;
    std::array<std::int32_t, bufferCount> posR;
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
};

// Every field to its initial value (row 0 loaded, no room selected), then fresh dither words.
void reset(EngineState& state);

// Clears the banks and loads roomRow(roomIndex) when roomIndex differs from the last one applied.
void applyRoom(EngineState& state, std::int32_t roomIndex);

// Zeroes every cell a room change zeroes (the leading clearCount cells of all 32 buffers)
// and puts every position back to 1.
void clearDelayBanks(EngineState& state);

// Cell k of a bank's buffer, for code that walks a buffer by its own index.
inline double* bufferStart(std::array<double, bankSize>& bank, int k) { return bank.data() + bufferOffset[k]; }
inline const double* bufferStart(const std::array<double, bankSize>& bank, int k) { return bank.data() + bufferOffset[k]; }

}  // namespace glimmerfold
