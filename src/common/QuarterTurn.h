// Quarter turns of a buffer of interleaved pixels within the buffer itself,
// shared by the dust and red-eye image libraries. The largest top-left
// square turns in place (a transposition and a reversal of every row); the
// strip that sticks out of it (|W - H| x min(W, H) pixels) waits, already
// transposed, in a working buffer and is written into its new rows once the
// square's rows have been moved to their new length.
//
// Clockwise, pixel (r, c) of the turned buffer is pixel (H - 1 - c, r) of
// the old one; counter-clockwise it is pixel (c, W - 1 - r). The turned
// buffer is H pixels wide and W high.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace tessal {
namespace common {
namespace quarterturn {

// Side of the square tiles the transpositions work in: two tiles of up to
// 4-byte pixels stay in the first-level cache.
constexpr int kTile = 16;

// A pixel of a size known when compiling, or (Size 0) only when running.
template <int Size>
struct Pixels {
  size_t Bytes() const { return Size; }
};
template <>
struct Pixels<0> {
  size_t bytes;
  size_t Bytes() const { return bytes; }
};

template <class P>
inline void SwapPixel(const P& p, unsigned char* a, unsigned char* b) {
  for (size_t k = 0; k < p.Bytes(); ++k) std::swap(a[k], b[k]);
}

// Swaps pixel (r, c) with (c, r) for every r > c of the n x n square.
template <class P>
void TransposeSquare(const P& p, unsigned char* data, int n, size_t stride) {
  const size_t px = p.Bytes();
  auto at = [&](int r, int c) {
    return data + static_cast<size_t>(r) * stride + static_cast<size_t>(c) * px;
  };
  for (int top = 0; top < n; top += kTile) {
    const int bottom = std::min(top + kTile, n);
    for (int left = 0; left <= top; left += kTile) {
      const int right = std::min(left + kTile, n);
      for (int r = top; r < bottom; ++r)
        for (int c = left; c < right && c < r; ++c) SwapPixel(p, at(r, c), at(c, r));
    }
  }
}

// Target pixel (c, r) = source pixel (r, c), for `rows` x `cols` source
// pixels.
template <class P>
void CopyTransposed(const P& p, const unsigned char* source, size_t sourceStride, int rows, int cols,
                    unsigned char* target, size_t targetStride) {
  const size_t px = p.Bytes();
  for (int top = 0; top < rows; top += kTile) {
    const int bottom = std::min(top + kTile, rows);
    for (int left = 0; left < cols; left += kTile) {
      const int right = std::min(left + kTile, cols);
      for (int r = top; r < bottom; ++r)
        for (int c = left; c < right; ++c)
          std::memcpy(target + static_cast<size_t>(c) * targetStride + static_cast<size_t>(r) * px,
                      source + static_cast<size_t>(r) * sourceStride + static_cast<size_t>(c) * px, px);
    }
  }
}

// Reverses the order of the first `width` pixels of each row.
template <class P>
void ReverseRows(const P& p, unsigned char* data, int rows, int width, size_t stride) {
  const size_t px = p.Bytes();
  for (int r = 0; r < rows; ++r) {
    unsigned char* row = data + static_cast<size_t>(r) * stride;
    for (int a = 0, b = width - 1; a < b; ++a, --b)
      SwapPixel(p, row + static_cast<size_t>(a) * px, row + static_cast<size_t>(b) * px);
  }
}

// `width` pixels of `source`, last first.
template <class P>
void CopyReversed(const P& p, const unsigned char* source, int width, unsigned char* target) {
  const size_t px = p.Bytes();
  for (int c = 0; c < width; ++c)
    std::memcpy(target + static_cast<size_t>(c) * px, source + static_cast<size_t>(width - 1 - c) * px, px);
}

template <class P>
void Turn(const P& p, unsigned char* data, int width, int height, bool clockwise,
          unsigned char* work) {
  const size_t px = p.Bytes();
  const size_t oldStride = static_cast<size_t>(width) * px, newStride = static_cast<size_t>(height) * px;
  const int m = std::min(width, height), d = std::max(width, height) - m;
  // Counter-clockwise is a transposition of the picture mirrored left to
  // right; clockwise the transposed picture is mirrored afterwards.
  if (!clockwise) ReverseRows(p, data, height, width, oldStride);
  TransposeSquare(p, data, m, oldStride);
  if (width < height) {
    // Tall: work row c holds old column c of the strip's rows m .. H - 1,
    // which become the columns m .. H - 1 of new row c. The square's rows
    // grow, so they move from the last to the first.
    CopyTransposed(p, data + static_cast<size_t>(m) * oldStride, oldStride, d, m, work,
                   static_cast<size_t>(d) * px);
    for (int r = m - 1; r >= 1; --r)
      std::memmove(data + static_cast<size_t>(r) * newStride, data + static_cast<size_t>(r) * oldStride,
                   static_cast<size_t>(m) * px);
    for (int r = 0; r < m; ++r)
      std::memcpy(data + static_cast<size_t>(r) * newStride + static_cast<size_t>(m) * px,
                  work + static_cast<size_t>(r) * d * px, static_cast<size_t>(d) * px);
    if (clockwise) ReverseRows(p, data, width, height, newStride);
    return;
  }
  if (clockwise) ReverseRows(p, data, m, m, oldStride);
  if (width > height) {
    // Wide: work row k holds old column m + k, which becomes new row
    // m + k. The square's rows shrink, so they move from the first.
    CopyTransposed(p, data + static_cast<size_t>(m) * px, oldStride, m, d, work,
                   static_cast<size_t>(m) * px);
    for (int r = 1; r < m; ++r)
      std::memmove(data + static_cast<size_t>(r) * newStride, data + static_cast<size_t>(r) * oldStride,
                   static_cast<size_t>(m) * px);
    for (int k = 0; k < d; ++k) {
      const unsigned char* column = work + static_cast<size_t>(k) * m * px;
      unsigned char* row = data + static_cast<size_t>(m + k) * newStride;
      if (clockwise)
        CopyReversed(p, column, m, row);
      else
        std::memcpy(row, column, static_cast<size_t>(m) * px);
    }
  }
}

} // namespace quarterturn

// Bytes of working memory a quarter turn of `width` x `height` pixels of
// `samples` bytes needs: the strip outside the largest square (0 for a
// square); 0 as well for sizes of 0 or less. The product is the caller's to
// have checked: it is no larger than the buffer itself.
inline size_t QuarterTurnWorkBytes(int width, int height, int samples) {
  if (width <= 0 || height <= 0 || samples <= 0) return 0;
  const size_t m = static_cast<size_t>(std::min(width, height));
  const size_t d = static_cast<size_t>(std::max(width, height)) - m;
  return d * m * static_cast<size_t>(samples);
}

// Turns the buffer of `height` rows of `width` pixels of `samples` bytes
// (rows without padding) a quarter turn in place; `work` holds
// QuarterTurnWorkBytes bytes. Afterwards the buffer is `height` pixels wide
// and `width` rows high.
inline void TurnQuarter(unsigned char* data, int width, int height, int samples, bool clockwise,
                        unsigned char* work) {
  if (width <= 0 || height <= 0 || samples <= 0) return;
  using namespace quarterturn;
  switch (samples) {
  case 1: Turn(Pixels<1>(), data, width, height, clockwise, work); break;
  case 3: Turn(Pixels<3>(), data, width, height, clockwise, work); break;
  case 4: Turn(Pixels<4>(), data, width, height, clockwise, work); break;
  default: Turn(Pixels<0>{static_cast<size_t>(samples)}, data, width, height, clockwise, work); break;
  }
}

} // namespace common
} // namespace tessal
