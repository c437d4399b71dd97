/*
 * Counts heap and mutex calls by taking the place of the functions that make them. A forwarder
 * first calls a note function, which adds to thread-local counters only while its thread is armed,
 * then passes the request to glibc's internal allocator or to a mutex function looked up at
 * start-up. RealtimeProbe clears and arms the counters, and counts() copies them out. The C++
 * operators go straight to the internal allocator, not through the malloc and free defined here,
 * so one new counts once, not twice.
 */
#include "realtime_probe.h"

#include <dlfcn.h>
#include <pthread.h>

#include <cerrno>
#include <cstddef>
#include <new>

// glibc's own allocator under its internal names, so the forwarders never recurse.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* block);
}

namespace {

// Plain thread-local data: reading it allocates nothing and takes no lock.
constinit thread_local bool armed = false;
// Keeps its values after disarming, until the next probe on this thread clears them.
constinit thread_local glimmerfold::reliability::RealtimeCounts counted{};

void noteAllocation() {
    if (armed) ++counted.allocations;
}
// The pointer is never looked at, so free(nullptr) counts as a release too.
void noteRelease() {
    if (armed) ++counted.releases;
}
void noteLock() {
    if (armed) ++counted.mutexLocks;
}

using MutexCall = int (*)(pthread_mutex_t*);
// Set once by findMutexFunctions and only read afterwards, so the forwarders need no
// synchronisation to use them.
MutexCall nextLock = nullptr;
MutexCall nextTrylock = nullptr;

// Resolved before main, while the process has one thread.
[[gnu::constructor]] void findMutexFunctions() {
    // RTLD_NEXT searches past the object holding this code. An ordinary lookup could find the
    // forwarder itself, which would then call itself without end.
    nextLock = reinterpret_cast<MutexCall>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
    nextTrylock = reinterpret_cast<MutexCall>(dlsym(RTLD_NEXT, "pthread_mutex_trylock"));
}

void* allocateAligned(std::size_t size, std::align_val_t alignment) {
    noteAllocation();
    // A request for zero bytes becomes one byte, so null can only mean failure. The caller decides
    // whether to throw or to return it.
    return __libc_memalign(static_cast<std::size_t>(alignment), size ? size : 1);
}

void* allocateOrThrow(std::size_t size) {
    noteAllocation();
    if (void* block = __libc_malloc(size ? size : 1)) return block;
    throw std::bad_alloc();
}

void release(void* block) {
    noteRelease();
    __libc_free(block);
}

}  // namespace

namespace glimmerfold::reliability {

// Probes on one thread must not overlap: a second would clear the first one's counts, and its
// destructor would disarm both.
RealtimeProbe::RealtimeProbe() {
    counted = {};
    armed = true;
}

RealtimeProbe::~RealtimeProbe() { armed = false; }

// Reads the calling thread's counters, not ones stored in the object, so call it on the thread
// that built the probe.
RealtimeCounts RealtimeProbe::counts() const { return counted; }

}  // namespace glimmerfold::reliability

extern "C" {

void* malloc(std::size_t size) {
    noteAllocation();
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    noteAllocation();
    return __libc_calloc(count, size);
}
// Counts as one allocation and no release, even when the block moves.
void* realloc(void* block, std::size_t size) {
    noteAllocation();
    return __libc_realloc(block, size);
}
void* memalign(std::size_t alignment, std::size_t size) {
    noteAllocation();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
    noteAllocation();
    return __libc_memalign(alignment, size);
}
// Failure is reported by the return value, and *block then keeps its old value.
int posix_memalign(void** block, std::size_t alignment, std::size_t size) {
    noteAllocation();
    void* aligned = __libc_memalign(alignment, size);
    if (!aligned) return ENOMEM;
    *block = aligned;
    return 0;
}
void free(void* block) {
    noteRelease();
    __libc_free(block);
}

int pthread_mutex_lock(pthread_mutex_t* mutex) {
    noteLock();
    return nextLock(mutex);
}
// Counted before the attempt, so finding the mutex taken still adds one. Unlocking has no
// forwarder and is not counted.
int pthread_mutex_trylock(pthread_mutex_t* mutex) {
    noteLock();
    return nextTrylock(mutex);
}

}  // extern "C"

void* operator new(std::size_t size) { return allocateOrThrow(size); }
void* operator new[](std::size_t size) { return allocateOrThrow(size); }
// Hands a failed request back as null, where the plain form throws.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    noteAllocation();
    return __libc_malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    noteAllocation();
    return __libc_malloc(size ? size : 1);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    if (void* block = allocateAligned(size, alignment)) return block;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    if (void* block = allocateAligned(size, alignment)) return block;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocateAligned(size, alignment);
}
// Every form of delete ends in release: __libc_free needs neither size nor alignment, and takes
// blocks from __libc_memalign as well.
void operator delete(void* block) noexcept { release(block); }
void operator delete[](void* block) noexcept { release(block); }
void operator delete(void* block, std::size_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t) noexcept { release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { release(block); }
void operator delete(void* block, std::align_val_t) noexcept { release(block); }
void operator delete[](void* block, std::align_val_t) noexcept { release(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { release(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { release(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { release(block); }
