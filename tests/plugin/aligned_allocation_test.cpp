// Storage for over-aligned objects: at the alignment asked for, zero-filled, through each form
// of new a shell uses, and released through delete.

#include "plugin/aligned_allocation.h"

#include "engine/engine_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

namespace glimmerfold::plugin {
namespace {

bool alignedTo(const void* address, std::size_t alignment) {
    return reinterpret_cast<std::uintptr_t>(address) % alignment == 0;
}

bool allZero(const void* storage, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(storage);
    return std::all_of(bytes, bytes + size, [](unsigned char byte) { return byte == 0; });
}

TEST(AlignedAllocation, StorageIsAlignedAndZeroFilledEvenWhereMemoryWasUsedBefore) {
    // Sizes from a few bytes to past the C library's threshold for mapping pages of its own,
    // whose blocks start 16 bytes into a page.
    for (const std::size_t alignment : {1u, 8u, 16u, 32u, 64u, 4096u}) {
        for (const std::size_t size : {1u, 24u, 1000u, 400000u}) {
            for (int round = 0; round < 3; ++round) {
                void* storage = allocateAligned(size, alignment);
                ASSERT_NE(storage, nullptr);
                EXPECT_TRUE(alignedTo(storage, alignment)) << size << " bytes at " << alignment;
                EXPECT_TRUE(allZero(storage, size)) << size << " bytes at " << alignment;
                std::memset(storage, 0xA5, size);  // what the next round might be handed again
                freeAligned(storage);
            }
        }
    }
    freeAligned(nullptr);
}

struct Instance : AlignedAllocation<Instance> {
    EngineState engine;
    int marker = 7;
};
static_assert(alignof(Instance) > alignof(std::max_align_t), "the case the storage is for");

TEST(AlignedAllocation, EveryFormOfNewPlacesTheInstanceAtItsAlignment) {
    for (int round = 0; round < 3; ++round) {
        Instance* plain = new Instance;
        Instance* nothrow = new (std::nothrow) Instance;
        ASSERT_NE(nothrow, nullptr);
        for (const Instance* instance : {plain, nothrow}) {
            EXPECT_TRUE(alignedTo(instance, alignof(Instance)));
            EXPECT_TRUE(alignedTo(&instance->engine.windowL, 32));
            EXPECT_EQ(instance->marker, 7);
        }
        delete plain;
        delete nothrow;
    }
}

TEST(AlignedAllocation, MakeAlignedValueInitialisesTheEngineState) {
    const AlignedPtr<EngineState> state = makeAligned<EngineState>();
    EXPECT_TRUE(alignedTo(state.get(), alignof(EngineState)));
    EXPECT_TRUE(allZero(state.get(), sizeof(EngineState)));
}

}  // namespace
}  // namespace glimmerfold::plugin
