// The shell's allocations failing one at a time: no instance, nothing left allocated,
// and a state request answered with no bytes. Runs in-process with the shell linked in,
// since only here can the allocator be told to fail.

#include "vst/vst2_shell.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// -1: never fail; n >= 0: the allocation after n more succeeds is refused.
int allocationsBeforeFailure = -1;
bool refusedOne = false;
long liveAllocations = 0;

void* allocate(std::size_t size) {
    if (allocationsBeforeFailure == 0) {
        refusedOne = true;
        return nullptr;
    }
    if (allocationsBeforeFailure > 0) --allocationsBeforeFailure;
    void* p = std::malloc(size ? size : 1);
    if (p) ++liveAllocations;
    return p;
}

// Out of line, so the compiler never pairs an inlined free() with a new-expression.
[[gnu::noinline]] void release(void* p) {
    if (!p) return;
    --liveAllocations;
    std::free(p);
}

VstIntPtr VST2_CALLBACK quietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? kVstVersion : 0;
}

}  // namespace

void* operator new(std::size_t size) {
    if (void* p = allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }

// The instance's own storage, which the shell takes aligned from the plug-in library, goes
// through the same counter: these stand in for the library's two functions, and keep the
// block's start just below the aligned storage.
namespace glimmerfold::plugin {
void* allocateAligned(std::size_t size, std::size_t alignment) noexcept {
    void* block = allocate(size + alignment + sizeof(void*));
    if (!block) return nullptr;
    const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(block) + sizeof(void*);
    auto* storage = reinterpret_cast<void**>((first + alignment - 1) / alignment * alignment);
    storage[-1] = block;
    std::memset(storage, 0, size);
    return storage;
}
void freeAligned(void* storage) noexcept {
    if (storage) release(static_cast<void**>(storage)[-1]);
}
}  // namespace glimmerfold::plugin

namespace {

TEST(Allocation, CreationFailingAtAnyAllocationLeavesNothingBehind) {
    // Fail the first allocation, then the second, ... until creation needs no more.
    int failingAt = 0;
    for (;; ++failingAt) {
        const long before = liveAllocations;
        refusedOne = false;
        allocationsBeforeFailure = failingAt;
        AudioEffect* effect = createEffectInstance(quietHost);
        allocationsBeforeFailure = -1;
        const bool refused = refusedOne;
        if (effect) {
            EXPECT_FALSE(refused) << "an instance despite a refused allocation " << failingAt;
            effect->dispatcher(effClose, 0, 0, nullptr, 0.0f);
            EXPECT_EQ(liveAllocations, before) << "closing frees everything";
            break;
        }
        EXPECT_EQ(liveAllocations, before) << "allocation " << failingAt << " refused";
    }
    // The object and the capability entries that do not fit a short string.
    EXPECT_GE(failingAt, 2);
}

TEST(Allocation, AStateRequestWithoutMemoryAnswersNoBytes) {
    AudioEffect* effect = createEffectInstance(quietHost);
    ASSERT_NE(effect, nullptr);
    void* data = &data;
    allocationsBeforeFailure = 0;
    const VstIntPtr refused = effect->dispatcher(effGetChunk, 0, 0, &data, 0.0f);
    allocationsBeforeFailure = -1;
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(effect->dispatcher(effGetChunk, 0, 0, &data, 0.0f), 12) << "and succeeds once memory is there";
    EXPECT_NE(data, nullptr);
    effect->dispatcher(effClose, 0, 0, nullptr, 0.0f);
}

}  // namespace
