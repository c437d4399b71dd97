#pragma once

// The editor's gestures on their way to the host: the main thread puts them in, process or
// flush (the audio thread while active) takes them out into the host's output events. One
// writer, one reader, a fixed ring: the audio side never waits or allocates.

#include "editor/gesture.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace glimmerfold::clap {

class GestureQueue {
public:
    static constexpr std::uint32_t capacity = 1024;

    // [main-thread] False when full (a host that has not flushed for many frames): the
    // gesture is dropped, and the host still has the value through its get_value.
    bool push(const editor::GestureEvent& gesture) {
        const std::uint32_t tail = written.load(std::memory_order_relaxed);
        if (tail - read.load(std::memory_order_acquire) == capacity) return false;
        ring[tail % capacity] = gesture;
        written.store(tail + 1, std::memory_order_release);
        return true;
    }

    // [audio-thread when active, else main-thread] Hands each waiting gesture to take, in
    // order, until take refuses one (it stays for the next time).
    template <class Take>
    void drain(Take&& take) {
        std::uint32_t head = read.load(std::memory_order_relaxed);
        const std::uint32_t tail = written.load(std::memory_order_acquire);
        for (; head != tail && take(ring[head % capacity]); ++head) {}
        read.store(head, std::memory_order_release);
    }

private:
    std::array<editor::GestureEvent, capacity> ring{};
    std::atomic<std::uint32_t> written{0}, read{0};
};

}  // namespace glimmerfold::clap
