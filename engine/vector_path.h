#pragma once

// The instruction sets the sample loop is compiled for. The baseline is what the build
// targets (SSE2 on x86, NEON on arm64, plain code elsewhere); x86 builds by GCC add an AVX2
// copy, taken where the processor has AVX2 and BMI2 (clang lacks the pragma that compiles
// it). On Windows the stack is not kept 32-byte aligned for spilled AVX registers: the
// engine is assembled there with unaligned vector moves only (engine/CMakeLists.txt).
// Every path gives the same bits.
#if defined(__GNUC__) && !defined(__clang__) && (defined(__x86_64__) || defined(__i386__))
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
