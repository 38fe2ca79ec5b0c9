// The vector types of the bitmap kernels: GCC's vector extension, lowered to
// SSE2 on x86-64 and to plain code elsewhere, with IEEE arithmetic either
// way. Lane by lane a kernel does the same operations, in the same order, as
// the scalar code beside it, so both give the same bytes.
#pragma once

#include <cstdint>

namespace tessal {
namespace bitmap {

typedef float Floats4 __attribute__((vector_size(16)));
typedef int32_t Ints4 __attribute__((vector_size(16)));
typedef uint32_t Words4 __attribute__((vector_size(16))); // four pixels as 32-bit words
typedef uint8_t Bytes16 __attribute__((vector_size(16)));
typedef double DoublePair __attribute__((vector_size(16)));
typedef int32_t IntPair __attribute__((vector_size(8)));

// Lanes of two vectors of four 32-bit lanes (0..3 the first's, 4..7 the
// second's) picked by constant indices: GCC's __builtin_shuffle, clang's
// __builtin_shufflevector (clang builds the fuzz targets).
#if defined(__clang__)
#define TESSAL_SHUFFLE4(a, b, i0, i1, i2, i3) __builtin_shufflevector(a, b, i0, i1, i2, i3)
#else
#define TESSAL_SHUFFLE4(a, b, i0, i1, i2, i3) __builtin_shuffle(a, b, Words4{i0, i1, i2, i3})
#endif

// The vector kernels are always inlined: passing vectors through memory to
// an out-of-line call costs more than the arithmetic.
#define TESSAL_VECTOR_INLINE inline __attribute__((always_inline))

} // namespace bitmap
} // namespace tessal
