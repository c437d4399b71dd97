#pragma once

#include "engine_state.h"
#include "room_table.h"

#include <array>
#include <cstdint>

namespace glimmerfold {

// The delay banks as the rings of the plain design: buffer k of length L cycles through cells
// 0..L at bufferOffset[k] of its bank, and its position is the cell the next tick writes, whose
// value was the one read last. Cells past L read as 0 and are not stored. For tests and tools
// that look at the banks cell by cell; the audio path never builds it.
struct DelayRings {
    std::array<double, bankSize> delayL;
    std::array<double, bankSize> delayR;
    std::array<std::int32_t, bufferCount> posL;
    std::array<std::int32_t, bufferCount> posR;
};

DelayRings delayRings(const EngineState& state);

// Loads the banks from rings (positions in 0..length); the cells past each length are dropped.
void setDelayRings(EngineState& state, const DelayRings& rings);

// Cell k of a bank's buffer, for code that walks a buffer by its own index.
inline double* bufferStart(std::array<double, bankSize>& bank, int k) { return bank.data() + bufferOffset[k]; }
inline const double* bufferStart(const std::array<double, bankSize>& bank, int k) { return bank.data() + bufferOffset[k]; }

}  // namespace glimmerfold
