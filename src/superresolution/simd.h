// Four floats at a time, for the filter kernels. Each lane is computed with
// the same single-precision operations, in the same order, as the scalar
// code would use, so the results are the same bits; only independent
// pixels share a vector.
#pragma once

#include <cstring>

namespace tessal {
namespace superresolution {

typedef float Float4 __attribute__((vector_size(16)));

inline Float4 Load4(const float* p) {
  Float4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void Store4(float* p, Float4 v) { std::memcpy(p, &v, sizeof v); }

inline Float4 Splat4(float f) { return Float4{f, f, f, f}; }

// p[0], p[2], p[4], p[6].
inline Float4 LoadEven4(const float* p) {
  return __builtin_shufflevector(Load4(p), Load4(p + 4), 0, 2, 4, 6);
}

// {a0, b0, a1, b1} and {a2, b2, a3, b3}.
inline Float4 InterleaveLow(Float4 a, Float4 b) { return __builtin_shufflevector(a, b, 0, 4, 1, 5); }
inline Float4 InterleaveHigh(Float4 a, Float4 b) { return __builtin_shufflevector(a, b, 2, 6, 3, 7); }

} // namespace superresolution
} // namespace tessal
