#pragma once

// A value two threads write: the host's main thread whenever it likes (controller edits,
// restored states), and the audio thread when a block ends (the last point the block's queue
// held). The audio thread's write loses to every main-thread write made since the block
// began, even one of the same value. Each side keeps its own value, and one word holds a
// count of the main thread's writes with a bit saying which side wrote last; the audio
// thread's compare-exchange on that word succeeds only if it is still what the block began
// with, and as the count only grows, no write can hide behind an equal word.

#include <atomic>
#include <cstdint>

namespace glimmerfold::vst3 {

class WriteBackValue {
public:
    // Where a block began, for its write-back.
    using Mark = std::uint64_t;

    // [main thread]
    void set(double value) {
        mainValue.store(value, std::memory_order_relaxed);
        Mark seen = word.load(std::memory_order_relaxed);
        while (!word.compare_exchange_weak(seen, (seen | audioWroteLast) + 1, std::memory_order_release,
                                           std::memory_order_relaxed)) {
        }
    }

    // [any thread] The word is read with acquire, and written with release after the value it
    // names: a reader that sees a write named sees its value, not one it replaced.
    double load() const {
        const Mark now = word.load(std::memory_order_acquire);
        return (now & audioWroteLast ? audioValue : mainValue).load(std::memory_order_relaxed);
    }

    // [audio thread] Before the block reads its changes.
    Mark mark() const { return word.load(std::memory_order_relaxed); }

    // [audio thread] The block's last value, unless the main thread wrote since `since`.
    void writeBack(Mark since, double value) {
        audioValue.store(value, std::memory_order_relaxed);
        word.compare_exchange_strong(since, since | audioWroteLast, std::memory_order_release,
                                     std::memory_order_relaxed);
    }

private:
    static constexpr Mark audioWroteLast = 1;  // the count of main-thread writes is above it

    std::atomic<double> mainValue{};
    std::atomic<double> audioValue{};
    std::atomic<Mark> word{0};
};

static_assert(std::atomic<double>::is_always_lock_free && std::atomic<WriteBackValue::Mark>::is_always_lock_free);

}  // namespace glimmerfold::vst3
