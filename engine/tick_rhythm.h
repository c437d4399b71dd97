#pragma once

#include "delay_windows.h"

#include <cstdint>

namespace glimmerfold {

// Frames are grouped by their place in the tick period for periods up to this long
// (sample rates up to about 700 kHz); slower rhythms run frame by frame.
inline constexpr int maxGroupPeriod = 16;
inline constexpr int maxGroupFrames = batchTicks * maxGroupPeriod;

// What follows from the sample rate alone: the network's step per frame and, for a steady
// rhythm, the place of each frame in its tick period. The network ticks every `period`
// frames, the last frame of each period being the tick's, and the phase of each frame
// repeats from period to period. A group is batchTicks periods.
struct TickRhythm {
    std::uint64_t rateBits;  // the sample rate it was found for, as a bit pattern
    double cycleStep;
    double interpSpan;
    std::int32_t period;  // 0: too slow for groups
    // Frame f of a group interpolates between outputs newest[f] - 2 .. newest[f] of the
    // sequence (the three from before the group, then the group's own four).
    std::int32_t newest[maxGroupFrames];
    // Frame f's interpolation weights, each twice (one for each channel): x[2 f], x[2 f + 1].
    double x[2 * maxGroupFrames];
    double y[2 * maxGroupFrames];
};

void findTickRhythm(double sampleRate, TickRhythm& rhythm);

}  // namespace glimmerfold
