#pragma once

// The parameter values an instance holds, shared by the host's threads and an editor's:
// relaxed atomics, each value read and written whole, in the terms its shell keeps them in
// (the VST 2 plug-in's 0..1, the room number elsewhere).

#include "plugin/parameters.h"

#include <array>
#include <atomic>
#include <cstddef>

namespace glimmerfold::plugin {

class SharedValues {
public:
    explicit SharedValues(const ParameterValues& initial) { storeAll(initial); }

    // [any thread] index is a parameter's (parameters.h).
    float load(int index) const { return values[static_cast<std::size_t>(index)].load(std::memory_order_relaxed); }
    void store(int index, float value) {
        values[static_cast<std::size_t>(index)].store(value, std::memory_order_relaxed);
    }
    ParameterValues loadAll() const {
        return valuesFrom([this](int index) { return load(index); });
    }
    void storeAll(const ParameterValues& next) {
        for (int index = 0; index < parameterCount; ++index) store(index, next[static_cast<std::size_t>(index)]);
    }

private:
    std::array<std::atomic<float>, parameterCount> values;
};

static_assert(std::atomic<float>::is_always_lock_free && sizeof(std::atomic<float>) == 4);

}  // namespace glimmerfold::plugin
