/*
 * Turns the fixed tail length in ticks into samples and seconds, both through samplesPerTick at
 * the given rate.
 */
#include "tail.h"

#include "engine/tick_rate.h"

namespace glimmerfold::plugin {

std::int64_t tailSamples(double sampleRate) { return std::int64_t{impulseTailTicks} * samplesPerTick(sampleRate); }

double tailSeconds(double sampleRate) {
    return (1.0 / sampleRate) * (double(impulseTailTicks) * samplesPerTick(sampleRate));
}

}  // namespace glimmerfold::plugin
