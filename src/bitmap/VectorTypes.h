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

// The vector kernels are always inlined: passing vectors through memory to
// an out-of-line call costs more than the arithmetic.
#define TESSAL_VECTOR_INLINE inline __attribute__((always_inline))

} // namespace bitmap
} // namespace tessal
