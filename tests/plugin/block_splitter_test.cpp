/*
 * Checks the cutting of a block at parameter changes, first by the order of the calls and then by
 * the sound. A text log of the two callbacks shows where each run starts and which changes precede
 * it. The engine test then drives real processing through the splitter and compares the output
 * with the same stretches processed one by one. Both engine states must start out identical and go
 * through the stretches in the same order.
 */
#include "plugin/block_splitter.h"

#include "engine/process_block.h"
#include "plugin/parameters.h"
#include "plugin/room_index.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <string>
#include <vector>

namespace glimmerfold::plugin {
namespace {

// Each entry ends in a space, so the expected strings do too. A change is logged with the offset
// it carries, not the frame where it took effect.
std::string trace(std::int32_t frames, const std::vector<ParameterChange>& changes) {
    std::string log;
    splitBlock(
        frames, changes,
        [&](const ParameterChange& c) { log += "set" + std::to_string(c.index) + "@" + std::to_string(c.offset) + " "; },
        [&](std::int32_t start, std::int32_t length) {
            log += "run" + std::to_string(start) + "+" + std::to_string(length) + " ";
        });
    return log;
}

TEST(BlockSplitter, CutsAtOffsetsAndLosesNoChange) {
    struct Case {
        const char* what;
        std::int32_t frames;
        std::vector<ParameterChange> changes;
        const char* expected;
    };
    // In the out-of-order row the runs have already reached frame 20 when the change for frame 5
    // comes up, so it is applied there without a cut of its own. The last run covers 64 - 40 = 24
    // frames. An empty block makes no run but still hands over its changes.
    const Case cases[] = {
        {"no changes", 64, {}, "run0+64 "},
        {"at the start", 64, {{0, 1, 0.2f}}, "set1@0 run0+64 "},
        {"two at one offset", 64, {{10, 0, 5.0f}, {10, 2, 1.0f}}, "run0+10 set0@10 set2@10 run10+54 "},
        {"out of order applies at the next cut", 64, {{20, 0, 1.0f}, {5, 1, 0.9f}, {40, 2, 0.1f}},
         "run0+20 set0@20 set1@5 run20+20 set2@40 run40+24 "},
        {"negative offset", 64, {{-3, 1, 0.1f}}, "set1@-3 run0+64 "},
        {"at and past the end", 64, {{64, 1, 0.1f}, {99, 2, 0.3f}}, "run0+64 set1@64 set2@99 "},
        {"empty block", 0, {{0, 1, 0.1f}, {5, 2, 0.3f}}, "set1@0 set2@5 "},
    };
    for (const Case& c : cases) EXPECT_EQ(trace(c.frames, c.changes), c.expected) << c.what;
}

struct Block {
    std::vector<float> inL, inR, outL, outR;
    explicit Block(std::int32_t frames)
        : inL(std::size_t(frames)), inR(std::size_t(frames)), outL(std::size_t(frames)), outR(std::size_t(frames)) {
        for (std::int32_t i = 0; i < frames; ++i) {
            // The remainder, 0 to 2000, becomes -1.0 to 1.0 in steps of 0.001.
            inL[std::size_t(i)] = float(std::rand() % 2001 - 1000) / 1000.0f;
            inR[std::size_t(i)] = float(std::rand() % 2001 - 1000) / 1000.0f;
        }
    }
};

// The engine run through the splitter equals the same stretches run as separate blocks with
// the values set between them, bit for bit; Select changes mid-block clear the banks there.
TEST(BlockSplitter, EngineOutputEqualsSeparateBlocks) {
    constexpr std::int32_t frames = 512;
    std::srand(7);
    const Block block(frames);
    const std::vector<ParameterChange> changes{{0, resoIndex, 0.9f}, {100, selectIndex, 5.0f}, {100, depthIndex, 1.0f},
                                               {301, resoIndex, 0.1f}, {511, selectIndex, 16.0f}};

    EngineState split{};
    reset(split);
    EngineState separate = split;  // the same dither words
    Block out = block;
    ParameterValues values = defaultValues();
    // The run callback reads the values at the moment it is called, so a set has to come before
    // the run it is meant for.
    splitBlock(
        frames, changes, [&](const ParameterChange& c) { values[c.index] = c.value; },
        [&](std::int32_t start, std::int32_t length) {
            processBlock(split, block.inL.data() + start, block.inR.data() + start, out.outL.data() + start,
                         out.outR.data() + start, length,
                         {48000.0, roomIndexFromRoomNumber(values[selectIndex]), values[resoIndex], values[depthIndex]},
                         FloatOutputStage::finishFrameFloat);
        });

    // The stretches by hand: 0-100 at Reso 0.9, 100-301 in room 5 at full Depth, 301-511 at
    // Reso 0.1, then one frame in room 16.
    struct Piece {
        std::int32_t start, length, room;
        float reso, depth;
    };
    Block expected = block;
    // The lengths add up to the whole block: 100 + 201 + 210 + 1 = 512.
    for (const Piece p : {Piece{0, 100, 0, 0.9f, 0.5f}, Piece{100, 201, 5, 0.9f, 1.0f}, Piece{301, 210, 5, 0.1f, 1.0f},
                          Piece{511, 1, 16, 0.1f, 1.0f}})
        processBlock(separate, block.inL.data() + p.start, block.inR.data() + p.start, expected.outL.data() + p.start,
                     expected.outR.data() + p.start, p.length, {48000.0, p.room, p.reso, p.depth},
                     FloatOutputStage::finishFrameFloat);

    for (std::size_t i = 0; i < frames; ++i) {
        // Comparing bits tells -0.0 from 0.0, which == on floats does not.
        ASSERT_EQ(std::bit_cast<std::uint32_t>(out.outL[i]), std::bit_cast<std::uint32_t>(expected.outL[i])) << i;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(out.outR[i]), std::bit_cast<std::uint32_t>(expected.outR[i])) << i;
    }
}

}  // namespace
}  // namespace glimmerfold::plugin
