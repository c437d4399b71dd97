#pragma once

// Checks audio made while other threads changed the parameters: every value is logged just
// before it is handed to the plug-in, under a lock the writers share (the audio thread too,
// for values it hands over with a block), so the log holds the values in the order they
// arrived; every block records how far the log had grown when it started and ended, and a
// replay through the engine finds, block by block, parameter values that may have been
// current while it ran and give the block's exact output.

#include "engine/engine_state.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace glimmerfold::reliability {

struct ParameterWrite {
    int writer;     // which thread
    int parameter;  // 0 Select, 1 Reso, 2 Depth
    float value;
};

// Written by any number of threads without a lock; read once they have been joined.
class ParameterLog {
public:
    explicit ParameterLog(std::size_t capacity) : writes(capacity) {}
    // Just before the value is handed to the plug-in, both under writeLock. False once the log is full.
    bool note(int writer, int parameter, float value);
    std::mutex writeLock;
    std::uint64_t size() const {
        const std::uint64_t noted = count.load(std::memory_order_acquire);
        return noted < writes.size() ? noted : writes.size();
    }
    const ParameterWrite& operator[](std::uint64_t i) const { return writes[i]; }

private:
    std::vector<ParameterWrite> writes;
    std::atomic<std::uint64_t> count{0};
};

struct RecordedBlock {
    std::uint64_t logBefore;  // log size just before the processing call
    std::uint64_t logAfter;   // and just after it
    int offset;               // into the recorded input and output streams
    int frames;
};

// One block through the engine as the shell under test runs it, with the three values it read.
using EngineBlock = std::function<void(EngineState& state, const float* inL, const float* inR, float* outL,
                                       float* outR, int frames, float select, float reso, float depth)>;

struct ReplayResult {
    bool matched = true;
    std::size_t failedBlock = 0;
    std::size_t widestSearch = 0;    // most states and parameter combinations tried for one block
    std::size_t mostHypotheses = 0;  // most distinct states left explaining the blocks so far
};

// Replays the blocks from `start` (the state the shell's instance began with).
ReplayResult replayBlocks(const EngineState& start, const ParameterLog& log, const std::vector<RecordedBlock>& blocks,
                          const std::vector<float>& inL, const std::vector<float>& inR,
                          const std::vector<float>& outL, const std::vector<float>& outR, const EngineBlock& run);

}  // namespace glimmerfold::reliability
