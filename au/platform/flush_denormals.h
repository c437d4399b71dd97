#pragma once

#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <pmmintrin.h>
#include <xmmintrin.h>
#endif

namespace glimmerfold::au {

// Flush-to-zero and denormals-are-zero for one render call; the caller's modes come back
// when it ends. Reads and writes a control register only, no system call.
class ScopedFlushDenormals {
public:
#if defined(__x86_64__) || defined(__i386__)
    static constexpr unsigned flushBits = _MM_FLUSH_ZERO_ON | _MM_DENORMALS_ZERO_ON;
    ScopedFlushDenormals() : mSaved(_mm_getcsr()) { _mm_setcsr(mSaved | flushBits); }
    ~ScopedFlushDenormals() { _mm_setcsr(mSaved); }

private:
    unsigned mSaved;
#elif defined(__aarch64__)
    static constexpr std::uint64_t flushBits = std::uint64_t{1} << 24;  // FPCR.FZ
    ScopedFlushDenormals() : mSaved(read()) { write(mSaved | flushBits); }
    ~ScopedFlushDenormals() { write(mSaved); }

private:
    static std::uint64_t read() {
        std::uint64_t value;
        __asm__ __volatile__("mrs %0, fpcr" : "=r"(value));
        return value;
    }
    static void write(std::uint64_t value) { __asm__ __volatile__("msr fpcr, %0" : : "r"(value)); }
    std::uint64_t mSaved;
#else
#error "no flush-to-zero control known for this processor"
#endif

public:
    ScopedFlushDenormals(const ScopedFlushDenormals&) = delete;
    ScopedFlushDenormals& operator=(const ScopedFlushDenormals&) = delete;
};

}  // namespace glimmerfold::au
