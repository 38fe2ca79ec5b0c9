// The row scaler's results written out plainly, one output sample at a time
// in 64-bit arithmetic, for comparing the streaming scaler against.
#pragma once

#include <cstdint>
#include <vector>

namespace tessal {
namespace test {

enum class Axis { Nearest, Bilinear, Average };

inline Axis AxisMethod(int scale_mode, int in, int out) {
  if (scale_mode == 0) return Axis::Nearest;
  if (scale_mode == 1) return Axis::Bilinear;
  return in > out ? Axis::Average : Axis::Bilinear;
}

inline int64_t FloorDiv(int64_t a, int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// One line of n samples (at(i) reads sample i) scaled to m samples along an
// axis; fraction_bits is 8 for 8-bit samples, 16 for 16-bit ones.
template <typename At>
int64_t ScaledSample(Axis method, At at, int64_t n, int64_t m, int64_t j, int fraction_bits) {
  switch (method) {
  case Axis::Nearest: return at(((2 * j + 1) * n) / (2 * m));
  case Axis::Bilinear: {
    const int64_t d = m > 1 ? m - 1 : 1, a = j * (n - 1), x0 = a / d;
    const int64_t one = int64_t(1) << fraction_bits;
    const int64_t w = ((a * one) / d) % one;
    if (w == 0) return at(x0);
    return at(x0) + FloorDiv((at(x0 + 1) - at(x0)) * w, one);
  }
  case Axis::Average: {
    const int64_t s = (j * n) / m, e = j + 1 < m ? ((j + 1) * n) / m : n - 1;
    int64_t sum = at(s) * (s + 1);
    for (int64_t x = s + 1; x < e; ++x) sum += at(x);
    return (j + 1) * at(e) + ((sum - e * at(e)) * m) / n - j * at(s);
  }
  }
  return 0;
}

// The whole image: every row horizontally, then every column vertically.
template <typename Sample>
std::vector<Sample> ReferenceScale(const std::vector<Sample>& in, int iw, int ih, int bytes, int mode,
                                   int ow, int oh) {
  const int bits = sizeof(Sample) == 1 ? 8 : 16;
  const Axis x_method = AxisMethod(mode, iw, ow), y_method = AxisMethod(mode, ih, oh);
  std::vector<int64_t> rows(size_t(ih) * ow * bytes);
  for (int y = 0; y < ih; ++y)
    for (int j = 0; j < ow; ++j)
      for (int c = 0; c < bytes; ++c)
        rows[(size_t(y) * ow + j) * bytes + c] = ScaledSample(
            x_method, [&](int64_t x) { return int64_t(in[(size_t(y) * iw + x) * bytes + c]); }, iw, ow,
            j, bits);
  std::vector<Sample> out(size_t(oh) * ow * bytes);
  const size_t row = size_t(ow) * bytes;
  for (size_t i = 0; i < row; ++i)
    for (int k = 0; k < oh; ++k) {
      int64_t v;
      if (y_method == Axis::Nearest && ih <= oh) {
        // Input row r serves the outputs announced after it.
        int r = 0;
        while ((int64_t(r + 1) * oh + ih / 2) / ih <= k) ++r;
        v = rows[r * row + i];
      } else {
        v = ScaledSample(y_method, [&](int64_t y) { return rows[y * row + i]; }, ih, oh, k, bits);
      }
      out[k * row + i] = Sample(v);
    }
  return out;
}

} // namespace test
} // namespace tessal
