#include "parameter_replay.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <set>
#include <string_view>
#include <unordered_map>

namespace glimmerfold::reliability {

bool ParameterLog::note(int writer, int parameter, float value) {
    const std::uint64_t slot = count.fetch_add(1, std::memory_order_acq_rel);
    if (slot >= writes.size()) return false;
    writes[slot] = {writer, parameter, value};
    return true;
}

namespace {

using Candidates = std::array<std::vector<float>, 3>;

// The values each parameter may have had when a block read it. Writers log a value and
// hand it over under one lock of their own, so the log is in the order the values arrived
// and one arrived before the read sits below logAfter: it is one logged during the block,
// or the last logged before it, or the one before that while the last one (with the rest of
// its group of at most three) may still have been on its way.
Candidates candidatesFor(const ParameterLog& log, const RecordedBlock& block) {
    Candidates candidates;
    std::array<std::set<std::uint32_t>, 3> seen;
    auto add = [&](const ParameterWrite& write) {
        std::uint32_t bits;
        std::memcpy(&bits, &write.value, sizeof bits);
        if (seen[write.parameter].insert(bits).second) candidates[write.parameter].push_back(write.value);
    };
    const std::uint64_t end = std::min(log.size(), block.logAfter);
    const std::uint64_t begin = std::min(block.logBefore, end);
    for (std::uint64_t i = begin; i < end; ++i) add(log[i]);
    for (int p = 0; p < 3; ++p) {
        int taken = 0;
        for (std::uint64_t i = begin; i-- > 0 && taken < 2;) {
            if (log[i].parameter != p) continue;
            add(log[i]);
            // Earlier values are out of reach once a later group has been logged.
            if (++taken == 1 && i + 3 < begin) break;
        }
    }
    return candidates;
}

// Zeroes every delay cell outside the live stretch of its buffer (the one read last and the
// next length[k], as clearDelayBanks has it): a tick writes such a cell before any tick reads
// it, a slide copies only live cells and a room change clears what its lengths reach. So
// states that differ only there give the same output for every block to come, and the replay
// keeps one of them rather than every history that led to a room.
void forgetUnreachableCells(EngineState& state) {
    auto clearOutside = [&](std::array<double, windowBankSize>& bank) {
        std::int32_t from = 0;
        for (int k = 0; k < bufferCount; ++k) {
            const std::int32_t liveStart = windowOffset[k] + state.windowIndex - firstWindowIndex;
            std::fill(bank.begin() + from, bank.begin() + liveStart, 0.0);
            from = liveStart + state.length[k] + firstWindowIndex;
        }
        std::fill(bank.begin() + from, bank.end(), 0.0);
    };
    clearOutside(state.windowL);
    clearOutside(state.windowR);
}

std::string_view bytesOf(const EngineState& state) {
    return {reinterpret_cast<const char*>(&state), sizeof state};
}

}  // namespace

ReplayResult replayBlocks(const EngineState& start, const ParameterLog& log, const std::vector<RecordedBlock>& blocks,
                          const std::vector<float>& inL, const std::vector<float>& inR,
                          const std::vector<float>& outL, const std::vector<float>& outR, const EngineBlock& run) {
    ReplayResult result;
    // States that explain every block so far; more than one only where two parameter
    // combinations gave the same output.
    std::vector<std::unique_ptr<EngineState>> hypotheses;
    hypotheses.push_back(std::make_unique<EngineState>(start));
    std::vector<float> left, right;
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        const RecordedBlock& block = blocks[b];
        const auto frames = static_cast<std::size_t>(block.frames);
        left.resize(frames);
        right.resize(frames);
        const auto at = static_cast<std::size_t>(block.offset);
        auto matchesOutput = [&] {
            return std::equal(left.begin(), left.end(), outL.begin() + at,
                              [](float x, float y) { return std::memcmp(&x, &y, sizeof x) == 0; }) &&
                   std::equal(right.begin(), right.end(), outR.begin() + at,
                              [](float x, float y) { return std::memcmp(&x, &y, sizeof x) == 0; });
        };
        std::vector<std::unique_ptr<EngineState>> survivors;
        std::unordered_multimap<std::size_t, const EngineState*> survivorsByHash;
        const Candidates candidates = candidatesFor(log, block);
        result.widestSearch = std::max(result.widestSearch, hypotheses.size() * candidates[0].size() *
                                                                candidates[1].size() * candidates[2].size());
        for (const auto& hypothesis : hypotheses) {
            for (const float select : candidates[0]) {
                for (const float reso : candidates[1]) {
                    for (const float depth : candidates[2]) {
                        auto state = std::make_unique<EngineState>(*hypothesis);
                        run(*state, inL.data() + at, inR.data() + at, left.data(), right.data(), block.frames, select,
                            reso, depth);
                        if (!matchesOutput()) continue;
                        forgetUnreachableCells(*state);
                        const std::size_t hash = std::hash<std::string_view>{}(bytesOf(*state));
                        const auto [first, last] = survivorsByHash.equal_range(hash);
                        const bool known = std::any_of(first, last, [&](const auto& entry) {
                            return bytesOf(*entry.second) == bytesOf(*state);
                        });
                        if (known) continue;
                        survivorsByHash.emplace(hash, state.get());
                        survivors.push_back(std::move(state));
                    }
                }
            }
        }
        if (survivors.empty()) {
            result.matched = false;
            result.failedBlock = b;
            return result;
        }
        result.mostHypotheses = std::max(result.mostHypotheses, survivors.size());
        hypotheses = std::move(survivors);
    }
    return result;
}

}  // namespace glimmerfold::reliability
