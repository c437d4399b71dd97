#pragma once

#include "audio_unit_types.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace glimmerfold::au {

// The parameter events a host schedules for the coming render cycle, and the cutting of
// that cycle into slices at their offsets. Fixed capacity: the render path allocates nothing.
class ParameterSchedule {
public:
    static constexpr std::size_t capacity = 256;

    bool empty() const { return mCount == 0; }
    // Adds all of them or, when they do not fit, none.
    bool add(const AudioUnitParameterEvent* events, UInt32 count);
    void clear() { mCount = 0; }

    // Calls setValue(event, value) for every value due at the start of each slice, then
    // slice(start, length) for each slice of the cycle; after the last slice, the values
    // that fall due at or after its end, so that none is lost.
    template <class SetValue, class Slice>
    void run(UInt32 frames, SetValue&& setValue, Slice&& slice);

private:
    static Float64 start(const AudioUnitParameterEvent& event);
    static Float64 end(const AudioUnitParameterEvent& event);
    void sortByStart();

    std::array<AudioUnitParameterEvent, capacity> mEvents{};
    std::size_t mCount = 0;
};

template <class SetValue, class Slice>
void ParameterSchedule::run(UInt32 frames, SetValue&& setValue, Slice&& slice) {
    sortByStart();
    // Cut points: every start and every ramp end inside the cycle, ascending, unique.
    std::array<UInt32, 2 * capacity + 1> cuts{};
    std::size_t cutCount = 0;
    auto addCut = [&](Float64 offset) {
        if (offset <= 0.0 || offset >= frames) return;
        cuts[cutCount++] = static_cast<UInt32>(offset);
    };
    for (std::size_t i = 0; i < mCount; ++i) {
        addCut(start(mEvents[i]));
        if (mEvents[i].eventType == kParameterEvent_Ramped) addCut(end(mEvents[i]));
    }
    cuts[cutCount++] = frames;
    std::sort(cuts.begin(), cuts.begin() + cutCount);
    cutCount = static_cast<std::size_t>(std::unique(cuts.begin(), cuts.begin() + cutCount) - cuts.begin());

    // An immediate value applies once, at the first slice that starts at or after its offset;
    // a ramp gives its value at each slice start from its own start on, until it has ended.
    std::array<bool, capacity> done{};
    auto applyAt = [&](UInt32 position, bool cycleEnd) {
        for (std::size_t i = 0; i < mCount; ++i) {
            const AudioUnitParameterEvent& event = mEvents[i];
            if (done[i] || (!cycleEnd && start(event) > position)) continue;
            if (event.eventType == kParameterEvent_Ramped) {
                const Float64 span = end(event) - start(event);
                Float64 t = span > 0.0 ? (position - start(event)) / span : 1.0;
                t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
                const Float64 from = event.eventValues.ramp.startValue;
                const Float64 to = event.eventValues.ramp.endValue;
                setValue(event, static_cast<AudioUnitParameterValue>(from + (to - from) * t));
                done[i] = t >= 1.0;
            } else {
                setValue(event, event.eventValues.immediate.value);
                done[i] = true;
            }
        }
    };

    UInt32 sliceStart = 0;
    for (std::size_t c = 0; c < cutCount; ++c) {
        applyAt(sliceStart, false);
        slice(sliceStart, cuts[c] - sliceStart);
        sliceStart = cuts[c];
    }
    applyAt(frames, true);
}

}  // namespace glimmerfold::au
