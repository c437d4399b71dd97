#pragma once

#include "component_manager.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <type_traits>

GLIMMERFOLD_COMPONENT_MANAGER_BEGIN

namespace glimmerfold::au {

// The Component Manager hands a call over in pointer-sized slots: the instance in the first,
// then the call's arguments in their own order, each value at the start of its slot.
template <class T>
T componentSlot(const ComponentParameters* params, std::size_t slot) {
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= sizeof(long));
    T value;
    std::memcpy(&value, &params->params[0] + slot, sizeof(T));
    return value;
}

inline ComponentInstance componentInstanceArgument(const ComponentParameters* params) {
    return componentSlot<ComponentInstance>(params, 0);
}

// Argument `index` of the call, counted from 0 after the instance.
template <class T>
T componentArgument(const ComponentParameters* params, std::size_t index) {
    return componentSlot<T>(params, index + 1);
}

// One call's parameter record, built the way the Component Manager builds it: for hosts of
// our own and for pulling a connected unit where there is no system Component Manager.
template <std::size_t slots>
struct ComponentCall {
    UInt8 flags = 0;
    UInt8 paramSize = static_cast<UInt8>(slots * sizeof(long));
    SInt16 what;
    UInt32 padding = 0;
    std::array<long, slots> params{};

    template <class... Args>
    ComponentCall(SInt16 selector, ComponentInstance instance, Args... args) : what(selector) {
        static_assert(sizeof...(Args) + 1 == slots);
        std::size_t slot = 0;
        store(slot++, instance);
        (store(slot++, args), ...);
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
ComponentCall(SInt16, ComponentInstance, Args...) -> ComponentCall<1 + sizeof...(Args)>;

static_assert(offsetof(ComponentCall<2>, params) == offsetof(ComponentParameters, params));

}  // namespace glimmerfold::au

GLIMMERFOLD_COMPONENT_MANAGER_END
