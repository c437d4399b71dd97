#pragma once

// Heap storage for objects that hold the engine state, whose delay banks are over-aligned.
// C++17's aligned operator new and delete are missing from macOS before 10.14, where the
// bundles still run, so such objects take their storage from the C library through here.

#include <cstddef>
#include <memory>
#include <new>

namespace glimmerfold::plugin {

// Zero-filled storage of size bytes at alignment (a power of two), or nullptr when there is
// none; zeroed so that no instance starts from leftover bytes.
void* allocateAligned(std::size_t size, std::size_t alignment) noexcept;
// Frees what allocateAligned returned; nullptr is ignored.
void freeAligned(void* storage) noexcept;

// The base of a class made with new that holds over-aligned members: its plain and nothrow
// new and its delete use the storage above at the class's own alignment.
template <class Derived>
class AlignedAllocation {
public:
    static void* operator new(std::size_t size) {
        if (void* storage = allocateAligned(size, alignof(Derived))) return storage;
        throw std::bad_alloc();
    }
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
        return allocateAligned(size, alignof(Derived));
    }
    static void operator delete(void* storage) noexcept { freeAligned(storage); }
    static void operator delete(void* storage, const std::nothrow_t&) noexcept { freeAligned(storage); }
};

// Owns one object of a type that is not such a class (the bare engine state of a test).
struct AlignedDelete {
    template <class T>
    void operator()(T* object) const noexcept {
        object->~T();
        freeAligned(object);
    }
};
template <class T>
using AlignedPtr = std::unique_ptr<T, AlignedDelete>;

// A value-initialised T in aligned storage; throws std::bad_alloc when there is none.
template <class T>
AlignedPtr<T> makeAligned() {
    void* storage = allocateAligned(sizeof(T), alignof(T));
    if (!storage) throw std::bad_alloc();
    return AlignedPtr<T>(::new (storage) T());
}

}  // namespace glimmerfold::plugin
