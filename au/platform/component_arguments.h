#pragma once

#include "audio_unit_types.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <type_traits>

namespace glimmerfold::au {

// The Component Manager hands a call's arguments over in pointer-sized slots, the last
// argument in the first slot; each value sits at the start of its slot.
template <class T>
T componentArgument(const ComponentParameters* params, std::size_t slotFromLast) {
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= sizeof(long));
    T value;
    std::memcpy(&value, &params->params[0] + slotFromLast, sizeof(T));
    return value;
}

// One call's parameter record, built the way the Component Manager builds it: for hosts of
// our own and for pulling a connected unit where there is no system Component Manager.
template <std::size_t count>
struct ComponentCall {
    UInt8 flags = 0;
    UInt8 paramSize = static_cast<UInt8>(count * sizeof(long));
    SInt16 what;
    UInt32 padding = 0;
    std::array<long, count == 0 ? 1 : count> params{};

    template <class... Args>
    explicit ComponentCall(SInt16 selector, Args... args) : what(selector) {
        static_assert(sizeof...(Args) == count);
        std::size_t slot = count;
        (store(--slot, args), ...);
    }
    ComponentParameters* record() { return reinterpret_cast<ComponentParameters*>(this); }

private:
    template <class T>
    void store(std::size_t slot, T value) {
        static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= sizeof(long));
        std::memcpy(&params[slot], &value, sizeof(T));
    }
};

template <class... Args>
ComponentCall(SInt16, Args...) -> ComponentCall<sizeof...(Args)>;

static_assert(offsetof(ComponentCall<2>, params) == offsetof(ComponentParameters, params));

}  // namespace glimmerfold::au
