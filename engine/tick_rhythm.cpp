#include "tick_rhythm.h"

#include "tick_rate.h"

#include <algorithm>
#include <bit>
#include <iterator>

namespace glimmerfold {

void findTickRhythm(double sampleRate, TickRhythm& rhythm) {
    rhythm.rateBits = std::bit_cast<std::uint64_t>(sampleRate);
    const std::int32_t cycleCount = cycleCountAt(sampleRate);
    rhythm.cycleStep = 1.0 / cycleCount;
    rhythm.interpSpan = 1.0 - (static_cast<double>(cycleCount) / static_cast<double>(cycleCount + 1)) * rhythm.cycleStep;

    // The phase after a tick is exactly 0, so the frames up to the next tick see the same
    // phases each time.
    // Every cell set, the unused ones to 0, so that equal rates leave equal states.
    rhythm.period = 0;
    std::fill(std::begin(rhythm.newest), std::end(rhythm.newest), 0);
    std::fill(std::begin(rhythm.x), std::end(rhythm.x), 0.0);
    std::fill(std::begin(rhythm.y), std::end(rhythm.y), 0.0);
    double phases[maxGroupPeriod];
    double phase = 0.0;
    int frames = 0;
    while (frames < maxGroupPeriod) {
        phase = rhythm.cycleStep + phase;
        phases[frames++] = phase;
        if (phase > 1.0) break;
    }
    if (!(phase > 1.0)) return;
    phases[frames - 1] = 0.0;  // the tick's frame
    rhythm.period = frames;
    for (int b = 0; b < batchTicks; ++b)
        for (int p = 0; p < frames; ++p) {
            const int f = b * frames + p;
            const double x = rhythm.interpSpan * phases[p];
            rhythm.x[2 * f] = rhythm.x[2 * f + 1] = x;
            rhythm.y[2 * f] = rhythm.y[2 * f + 1] = 1.0 - x;
            rhythm.newest[f] = 2 + b + (p == frames - 1 ? 1 : 0);
        }
}

}  // namespace glimmerfold
