#pragma once

// Refuse builds whose floating-point model would change the reverb's bits.
#if defined(__FAST_MATH__)
#error "fast-math changes the reverb's output; build without it"
#endif
#if (defined(__i386__) || defined(_M_IX86)) && !defined(__SSE2_MATH__)
#error "32-bit x86 must compute doubles in SSE2 registers: build with -msse2 -mfpmath=sse"
#endif
#if defined(__FLT_EVAL_METHOD__) && __FLT_EVAL_METHOD__ != 0
#error "intermediate results must be rounded to their own type (FLT_EVAL_METHOD 0)"
#endif
