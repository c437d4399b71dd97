#pragma once

// The instruction sets the sample loop is compiled for. The baseline is what the build
// targets (SSE2 on x86, NEON on arm64, plain code elsewhere); x86 builds by GCC outside
// Windows add an AVX2 copy, taken where the processor has AVX2 and BMI2. (GCC does not keep
// the 32-byte stack alignment AVX spills need on Windows, and clang lacks the pragma that
// compiles the copy.) Every path gives the same bits.
#if defined(__GNUC__) && !defined(__clang__) && (defined(__x86_64__) || defined(__i386__)) && !defined(_WIN32)
#define GLIMMERFOLD_HAS_AVX2_PATH 1
#else
#define GLIMMERFOLD_HAS_AVX2_PATH 0
#endif

namespace glimmerfold {

enum class VectorPath { baseline, avx2 };

// Whether this build has the path and the processor runs it; the baseline always.
bool vectorPathAvailable(VectorPath path);

// The path every processBlock takes from now on; one that is not available means the
// baseline. Without a choice, the fastest available path (found once, from the processor).
void chooseVectorPath(VectorPath path);
VectorPath activeVectorPath();

}  // namespace glimmerfold
