/*
 * Checks the table of delay lengths and what a change of room does to a running engine. The table
 * tests compare sizes and row lookup with written-out numbers; the fixture tests fill the rings
 * with a marker or a real signal, apply a room directly or through processBlock, and look at what
 * was cleared and what survived. A change is decided by comparing the requested index with the
 * stored selection, so the state left by reset or by the previous call matters in each test.
 */
#include "engine/delay_rings.h"
#include "engine/engine_state.h"
#include "engine/process_block.h"
#include "engine/room_table.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

namespace glimmerfold {
namespace {

constexpr std::int32_t mostNegative = std::numeric_limits<std::int32_t>::min();

// Capacity is the longest length of a column plus 5 and the cleared part is that length plus 2:
// column 0 has 380, hence 385 and 382. The bank size is the sum of the capacities, 6046 plus 3
// spare cells for each of 16 buffers, which is 6094. A longer entry in the table therefore changes
// these numbers too.
TEST(RoomTable, BufferSizesFollowTheLongestLengthOfEachColumn) {
    const std::array<std::int32_t, 16> expectedCapacity{385, 348, 375, 389, 368, 419, 371, 383,
                                                        406, 405, 365, 389, 396, 358, 387, 350};
    const std::array<std::int32_t, 16> expectedClear{382, 345, 372, 386, 365, 416, 368, 380,
                                                     403, 402, 362, 386, 393, 355, 384, 347};
    EXPECT_EQ(capacity, expectedCapacity);
    EXPECT_EQ(clearCount, expectedClear);
    int cleared = 0;
    for (int k = 0; k < 16; ++k) cleared += clearCount[k];
    EXPECT_EQ(cleared, 6046);
    EXPECT_EQ(bankSize, 6094);
    for (const RoomRow& row : roomTable)
        for (std::int32_t length : row) {
            EXPECT_GE(length, 3);
            EXPECT_LE(length, 414);
        }
}

TEST(RoomRow, IndicesOutsideZeroToFifteenPickTheLastRow) {
    // Comparing addresses shows that the lookup returns the table's own row and not a copy.
    for (std::int32_t index = 0; index < 16; ++index) EXPECT_EQ(&roomRow(index), &roomTable[index]);
    // The row is written out here so that the test notices a change of the table as well as a
    // wrong lookup.
    const RoomRow lastRow{81, 34, 38, 69, 10, 35, 19, 22, 401, 372, 153, 382, 391, 352, 26, 55};
    for (std::int32_t index : {16, 17, -1, -7, mostNegative, std::numeric_limits<std::int32_t>::max()})
        EXPECT_EQ(roomRow(index), lastRow) << index;
}

class RoomChange : public ::testing::Test {
protected:
    void SetUp() override {
        state = std::make_unique<EngineState>();
        std::srand(11);
        reset(*state);
    }
    // Every cell of the rings and every position (7 lies inside every length).
    void markCells(double value) {
        // The rings are replaced as a whole, while the selected room and its lengths stay. A later
        // applyRoom therefore still compares against the room chosen before the marking.
        DelayRings rings{};
        rings.delayL.fill(value);
        rings.delayR.fill(value);
        rings.posL.fill(7);
        rings.posR.fill(7);
        setDelayRings(*state, rings);
    }
    // Cleared means zero cells up to the clear count and positions at 1, not 0. A NaN left in a
    // cell counts as not cleared, since it is unequal to zero.
    bool banksCleared() const {
        const DelayRings rings = delayRings(*state);
        for (int k = 0; k < 16; ++k)
            for (int cell = 0; cell < clearCount[k]; ++cell)
                if (bufferStart(rings.delayL, k)[cell] != 0.0 || bufferStart(rings.delayR, k)[cell] != 0.0)
                    return false;
        for (int k = 0; k < 16; ++k)
            if (rings.posL[k] != 1 || rings.posR[k] != 1) return false;
        return true;
    }
    double cellL(int k, int cell) const { return bufferStart(delayRings(*state).delayL, k)[cell]; }
    double cellR(int k, int cell) const { return bufferStart(delayRings(*state).delayR, k)[cell]; }
    std::int32_t posL(int k) const { return delayRings(*state).posL[k]; }
    std::int32_t posR(int k) const { return delayRings(*state).posR[k]; }
    std::unique_ptr<EngineState> state;
};

TEST_F(RoomChange, ResetLeavesRowZeroAndNoRoomSelected) {
    EXPECT_EQ(state->length, roomTable[0]);
    // With -1 stored, a first request for room 0 still counts as a change, although row 0 is
    // already in place. Phase 1.0 makes the first frame a tick.
    EXPECT_EQ(state->selectedRoom, -1);
    EXPECT_EQ(state->cyclePhase, 1.0);
    EXPECT_TRUE(banksCleared());
    EXPECT_GE(state->dither.wordL, seedFloor);
    EXPECT_GE(state->dither.wordR, seedFloor);
}

// If the same index cleared the rings again, the reverb tail would be cut at every block, because
// processBlock applies the room on each call.
TEST_F(RoomChange, SameIndexAgainChangesNothing) {
    applyRoom(*state, 5);
    markCells(0.25);
    applyRoom(*state, 5);
    EXPECT_EQ(cellL(3, 10), 0.25);
    EXPECT_EQ(posR(9), 7);
    // Through a zero-frame block as well.
    float none = 0.0f;
    processBlock(*state, &none, &none, &none, &none, 0, {44100.0, 5, 0.5f, 0.5f}, FloatOutputStage::finishFrameFloat);
    EXPECT_EQ(cellR(15, 0), 0.25);
    EXPECT_EQ(state->length, roomTable[5]);
}

// Indices 16, 17, -7 and the most negative integer share the last row, yet moving between them
// clears the rings: the index decides, not the lengths it leads to.
TEST_F(RoomChange, SixteenAndSeventeenAreDifferentRoomsWithTheSameRow) {
    applyRoom(*state, 16);
    markCells(0.25);
    applyRoom(*state, 17);
    EXPECT_TRUE(banksCleared());
    EXPECT_EQ(state->length, roomTable[16]);
    EXPECT_EQ(state->selectedRoom, 17);
    for (std::int32_t index : {-7, mostNegative}) {
        // The marks are set anew in each round, because the previous change has already zeroed
        // them.
        markCells(0.5);
        applyRoom(*state, index);
        EXPECT_TRUE(banksCleared());
        EXPECT_EQ(state->length, roomTable[16]);
        EXPECT_EQ(state->selectedRoom, index);
    }
}

// Elsewhere -1 picks the last row, but here it equals the selection left by reset, so nothing is
// applied and row 0 with its marked cells remains.
TEST_F(RoomChange, MinusOneRightAfterResetKeepsRowZero) {
    markCells(0.25);
    applyRoom(*state, -1);
    EXPECT_EQ(state->length, roomTable[0]);
    EXPECT_EQ(cellL(0, 0), 0.25);
    EXPECT_EQ(posL(0), 7);
}

TEST_F(RoomChange, KeepsFeedbackHistoryPhaseAndWords) {
    // 4000 frames give 2000 ticks at this rate, enough for sound to come out of the network. The
    // assertions below confirm that feedback and history are not zero, since otherwise their
    // survival would prove nothing.
    std::vector<double> noise(4000);
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = std::sin(0.37 * static_cast<double>(i));
    std::vector<double> out(noise.size());
    processBlock(*state, noise.data(), noise.data(), out.data(), out.data(), static_cast<std::int32_t>(noise.size()),
                 {44100.0, 3, 1.0f, 0.5f});
    // A full copy of the state is taken just before the change, so the fields can be compared
    // exactly.
    const EngineState before = *state;
    ASSERT_NE(before.feedbackL[0], 0.0);
    ASSERT_NE(before.histR1, 0.0);
    applyRoom(*state, 9);
    EXPECT_TRUE(banksCleared());
    EXPECT_EQ(state->feedbackL, before.feedbackL);
    EXPECT_EQ(state->feedbackR, before.feedbackR);
    EXPECT_EQ(state->histL0, before.histL0);
    EXPECT_EQ(state->histL1, before.histL1);
    EXPECT_EQ(state->histL2, before.histL2);
    EXPECT_EQ(state->histR0, before.histR0);
    EXPECT_EQ(state->histR1, before.histR1);
    EXPECT_EQ(state->histR2, before.histR2);
    EXPECT_EQ(state->inputSumL, before.inputSumL);
    EXPECT_EQ(state->cyclePhase, before.cyclePhase);
    EXPECT_EQ(state->dither.wordL, before.dither.wordL);
    EXPECT_EQ(state->dither.wordR, before.dither.wordR);
}

TEST_F(RoomChange, PositionsWrapPastTheLengthAndTheCellsPastItStayZero) {
    // Row 12: buffer 0 has length 380, the longest of its column.
    applyRoom(*state, 12);
    // 1600 frames are 800 ticks, more than two rounds of the 381 positions from 0 to 380. The
    // signal stays between 0.25 and 0.75, so a cell that has been written does not look like an
    // untouched one.
    std::vector<double> signal(2 * 800);
    for (std::size_t i = 0; i < signal.size(); ++i) signal[i] = 0.5 + 0.25 * std::sin(0.1 * static_cast<double>(i));
    std::vector<double> out(signal.size());
    std::int32_t highestL = 0;
    bool wrappedL = false;
    bool wrappedR = false;
    for (std::size_t i = 0; i < signal.size(); ++i) {
        const std::int32_t lastL = posL(0);
        const std::int32_t lastR = posR(0);
        processBlock(*state, &signal[i], &signal[i], &out[i], &out[i], 1, {44100.0, 12, 0.8f, 0.5f});
        highestL = std::max(highestL, posL(0));
        // A position holds for two frames at this rate, so the previous value must differ from 0
        // for the wrap to be counted once. It goes from 380 to 0, which means that a length of 380
        // uses 381 cells.
        if (posL(0) == 0 && lastL != 0) {
            EXPECT_EQ(lastL, 380);
            wrappedL = true;
        }
        if (posR(0) == 0 && lastR != 0) {
            EXPECT_EQ(lastR, 380);
            wrappedR = true;
        }
    }
    EXPECT_EQ(highestL, 380);
    EXPECT_TRUE(wrappedL);
    EXPECT_TRUE(wrappedR);
    // Cell 380 itself is written, so the length is an inclusive last index and the buffer needs at
    // least one cell more than the length.
    EXPECT_NE(cellL(0, 380), 0.0);
    // Cell 381 is zeroed by a room change but never used; the spare cells past it are not stored.
    for (int cell = 381; cell < capacity[0]; ++cell) {
        EXPECT_EQ(cellL(0, cell), 0.0);
        EXPECT_EQ(cellR(0, cell), 0.0);
    }
}

}  // namespace
}  // namespace glimmerfold
