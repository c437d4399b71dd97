// The replay's search stays as narrow as the log allows: one-frame blocks whose writes leave
// the room in doubt, each settled by the next room change, again and again.

#include "parameter_replay.h"

#include "engine/process_block.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

namespace glimmerfold::reliability {
namespace {

void roomNumberEngine(EngineState& state, const float* inL, const float* inR, float* outL, float* outR, int frames,
                      float select, float reso, float depth) {
    processBlock(state, inL, inR, outL, outR, frames, {44100.0, static_cast<std::int32_t>(select), reso, depth},
                 FloatOutputStage::finishFrameFloat);
}

struct Recording {
    std::vector<RecordedBlock> blocks;
    std::vector<float> inL, inR, outL, outR;
};

TEST(ParameterReplay, HistoriesThatOnlyLeftDifferentUnreadCellsCountAsOne) {
    constexpr int episodes = 5;
    constexpr int settleFrames = 300;
    constexpr int frameCount = episodes * (2 * settleFrames + 2);
    std::srand(4106);
    EngineState start{};
    reset(start);
    ParameterLog log(64);
    log.note(0, 0, 0.0f);
    log.note(0, 1, 0.5f);
    log.note(0, 2, 0.5f);

    Recording recording;
    std::mt19937 random(3);
    std::normal_distribution<float> noise(0.0f, 0.3f);
    for (int f = 0; f < frameCount; ++f) {
        recording.inL.push_back(noise(random));
        recording.inR.push_back(noise(random));
    }
    recording.outL.resize(recording.inL.size());
    recording.outR.resize(recording.inR.size());

    EngineState engine = start;
    float room = 0.0f;
    int offset = 0;
    // The writes logged during a block, and the room the engine truly ran it with.
    auto block = [&](int frames, std::vector<ParameterWrite> writes, float ranWith) {
        const std::uint64_t before = log.size();
        for (const ParameterWrite& write : writes) log.note(write.writer, write.parameter, write.value);
        recording.blocks.push_back({before, log.size(), offset, frames});
        const auto at = static_cast<std::size_t>(offset);
        roomNumberEngine(engine, recording.inL.data() + at, recording.inR.data() + at, recording.outL.data() + at,
                         recording.outR.data() + at, frames, ranWith, 0.5f, 0.5f);
        offset += frames;
    };
    for (int e = 0; e < episodes; ++e) {
        const float first = static_cast<float>(16 - e), second = static_cast<float>(11 - e),
                    next = static_cast<float>(e + 1);
        block(settleFrames, {}, room);
        // Two rooms arrive during one frame; the engine took the second.
        block(1, {{1, 0, first}, {1, 0, second}}, second);
        // Then another, and Reso again at its value, which puts the first two out of reach.
        block(1, {{1, 0, next}, {1, 1, 0.5f}, {1, 1, 0.5f}, {1, 1, 0.5f}, {1, 1, 0.5f}}, next);
        block(settleFrames, {}, next);
        room = next;
    }

    const ReplayResult result = replayBlocks(start, log, recording.blocks, recording.inL, recording.inR,
                                             recording.outL, recording.outR, roomNumberEngine);
    EXPECT_TRUE(result.matched) << "block " << result.failedBlock;
    // A one-frame block of this log allows at most three rooms on each of at most three
    // states; every history that ends in the same room, cleared, is one state again.
    EXPECT_LE(result.mostHypotheses, 9u);
}

}  // namespace
}  // namespace glimmerfold::reliability
