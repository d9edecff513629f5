// Compiler hints, one spelling each: inlining that the hot paths rely on,
// paths kept out of line, and the expected side of a branch.
#pragma once

#if defined(__GNUC__)
#define CYC_INLINE inline __attribute__((always_inline))
#define CYC_NOINLINE __attribute__((noinline))
#define CYC_LIKELY(x) __builtin_expect(!!(x), 1)
#define CYC_UNLIKELY(x) __builtin_expect(!!(x), 0)
#else
#define CYC_INLINE inline
#define CYC_NOINLINE
#define CYC_LIKELY(x) (x)
#define CYC_UNLIKELY(x) (x)
#endif
