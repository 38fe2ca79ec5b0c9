// e^(-t) in single precision for four values at once, from the same
// operations on every platform: the reduction t = n ln 2 + r with a two-part
// ln 2, a degree-5 minimax polynomial for e^r on |r| <= ln2/2, and 2^n built
// in the exponent bits (in two steps, so that results down to the smallest
// denormal are right). Faithful to within one unit in the last place of
// e^(-t) for 0 <= t; exactly 0 beyond 104, where e^(-t) rounds to 0; NaN
// stays NaN.
#pragma once

#include <cstring>

namespace tessal {
namespace noisereduction {

typedef float Float4 __attribute__((vector_size(16)));
typedef int Int4 __attribute__((vector_size(16)));

// e^(-t) of each lane.
inline Float4 expNegative4(Float4 t) {
  const Float4 x = -t;
  // Round x / ln 2 to the nearest integer: adding and subtracting 1.5 * 2^23
  // leaves it rounded in the current (nearest) mode.
  const Float4 magic = {12582912.0f, 12582912.0f, 12582912.0f, 12582912.0f};
  Float4 xc = x;
  const Float4 lowest = {-104.0f, -104.0f, -104.0f, -104.0f};
  xc = xc < lowest ? lowest : xc;
  const Float4 n = (xc * 1.44269504088896341f + magic) - magic;
  Float4 r = xc - n * 0.693359375f;
  r = r - n * -2.12194440e-4f;
  const Float4 r2 = r * r;
  Float4 p = 1.9875691500e-4f * r + 1.3981999507e-3f;
  p = p * r + 8.3334519073e-3f;
  p = p * r + 4.1665795894e-2f;
  p = p * r + 1.6666665459e-1f;
  p = p * r + 5.0000001201e-1f;
  p = p * r2 + r + 1.0f;
  const Int4 k = __builtin_convertvector(n, Int4);
  const Int4 half = k >> 1;
  const Int4 one = (half + 127) << 23, two = (k - half + 127) << 23;
  Float4 scale1, scale2;
  std::memcpy(&scale1, &one, sizeof scale1);
  std::memcpy(&scale2, &two, sizeof scale2);
  Float4 result = p * scale1 * scale2;
  const Float4 zero = {0, 0, 0, 0};
  result = x < lowest ? zero : result;
  result = t != t ? t : result;
  return result;
}

// The same for one value, through the same lanes.
inline float expNegative(float t) {
  const Float4 four = {t, t, t, t};
  return expNegative4(four)[0];
}

} // namespace noisereduction
} // namespace tessal
