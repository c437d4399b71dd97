/*
 * Fills the fixed event array in whole batches and orders it by start offset, so that run can
 * apply the values in time order.
 */
#include "parameter_schedule.h"

#include <algorithm>

namespace glimmerfold::au {

bool ParameterSchedule::add(const AudioUnitParameterEvent* events, UInt32 count) {
    // The subtraction cannot wrap, as mCount never exceeds capacity: with 250 events held, 6 more
    // fit and 7 are refused.
    if (count > capacity - mCount) return false;
    std::copy(events, events + count, mEvents.begin() + static_cast<std::ptrdiff_t>(mCount));
    mCount += count;
    return true;
}

Float64 ParameterSchedule::start(const AudioUnitParameterEvent& event) {
    return event.eventType == kParameterEvent_Ramped ? Float64(event.eventValues.ramp.startBufferOffset)
                                                     : Float64(event.eventValues.immediate.bufferOffset);
}

Float64 ParameterSchedule::end(const AudioUnitParameterEvent& event) {
    return start(event) + (event.eventType == kParameterEvent_Ramped ? event.eventValues.ramp.durationInFrames : 0);
}

void ParameterSchedule::sortByStart() {
    // Insertion sort: stable, in place, and the lists are short.
    for (std::size_t i = 1; i < mCount; ++i) {
        const AudioUnitParameterEvent event = mEvents[i];
        std::size_t j = i;
        // The strict comparison keeps events with equal offsets in the order they were added, so
        // the later one is applied last.
        for (; j > 0 && start(mEvents[j - 1]) > start(event); --j) mEvents[j] = mEvents[j - 1];
        mEvents[j] = event;
    }
}

}  // namespace glimmerfold::au
