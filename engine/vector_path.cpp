/*
 * Keeps the process-wide path choice in one atomic, set by chooseVectorPath or by the first
 * activeVectorPath call that finds none.
 */
#include "vector_path.h"

#include <atomic>

namespace glimmerfold {

namespace {

bool processorRunsAvx2() {
#if GLIMMERFOLD_HAS_AVX2_PATH
    // Fills the data __builtin_cpu_supports reads, which matters if this runs before static
    // constructors.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2");
#else
    return false;
#endif
}

// Outside the enumerators' values 0 and 1, so it cannot pass for a path.
constexpr int notChosen = -1;
std::atomic<int> chosenPath{notChosen};

}  // namespace

bool vectorPathAvailable(VectorPath path) { return path == VectorPath::baseline || processorRunsAvx2(); }

void chooseVectorPath(VectorPath path) {
    const VectorPath taken = vectorPathAvailable(path) ? path : VectorPath::baseline;
    // Relaxed order is enough, as the value stands alone and publishes no other data.
    chosenPath.store(static_cast<int>(taken), std::memory_order_relaxed);
}

VectorPath activeVectorPath() {
    const int chosen = chosenPath.load(std::memory_order_relaxed);
    if (chosen != notChosen) [[likely]]
        return static_cast<VectorPath>(chosen);
    // The first block of the process: every thread that gets here finds the same answer.
    const VectorPath fastest = processorRunsAvx2() ? VectorPath::avx2 : VectorPath::baseline;
    chosenPath.store(static_cast<int>(fastest), std::memory_order_relaxed);
    return fastest;
}

}  // namespace glimmerfold
