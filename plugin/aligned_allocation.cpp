/*
 * Takes zeroed, aligned blocks from the C library and gives them back. Each platform's allocation
 * call is paired with its own release call, so a block from allocateAligned must go back through
 * freeAligned.
 */
#include "plugin/aligned_allocation.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#if defined(_WIN32)
#include <malloc.h>
#endif

namespace glimmerfold::plugin {

void* allocateAligned(std::size_t size, std::size_t alignment) noexcept {
    // posix_memalign takes no alignment below a pointer's size.
    alignment = std::max(alignment, sizeof(void*));
    void* storage = nullptr;
#if defined(_WIN32)
    storage = _aligned_malloc(size, alignment);
#else
    // A failure is told by the return value alone, so the pointer is set to null here for the test
    // below.
    if (posix_memalign(&storage, alignment, size) != 0) storage = nullptr;
#endif
    if (storage) std::memset(storage, 0, size);
    return storage;
}

void freeAligned(void* storage) noexcept {
#if defined(_WIN32)
    _aligned_free(storage);
#else
    std::free(storage);
#endif
}

}  // namespace glimmerfold::plugin
