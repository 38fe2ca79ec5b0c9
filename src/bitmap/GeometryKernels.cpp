// The quarter turn's pixel mover: square tiles, and 4 x 4 blocks of 32-bit
// pixels transposed in vector registers.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "bitmap/Geometry.h"
#include "bitmap/VectorTypes.h"

namespace tessal {
namespace bitmap {
namespace {

// Pixels per side of the blocks a quarter turn copies: the source rows of
// one block stay in cache while its destination rows are written.
constexpr size_t kTurnTile = 64;

// Quarter turns, destination (x, y) read from source (W - 1 - y, x) for a
// counterclockwise turn and (y, H - 1 - x) for a clockwise one.
struct TurnMapping {
  BYTE* pixels;
  const BitmapLayout& layout;
  bool counterclockwise;

  const BYTE* SourceOf(size_t x, size_t y) const {
    const size_t sx = counterclockwise ? layout.width - 1 - y : y;
    const size_t sy = counterclockwise ? x : layout.height - 1 - x;
    return layout.Row(pixels, sy) + sx * layout.bytesPerPixel;
  }
  // Source step from destination column x to x + 1.
  ptrdiff_t ColumnStep() const {
    const ptrdiff_t stride = static_cast<ptrdiff_t>(layout.stride);
    return counterclockwise ? stride : -stride;
  }
};

// Destination pixels [x0, xEnd) of row y, one pixel copy each. An empty
// run names no source pixel, and the source pointer is not stepped past
// the last one: either would point outside the image.
template <size_t kBytesPerPixel>
void TurnRun(const TurnMapping& m, size_t y, size_t x0, size_t xEnd, BYTE* to) {
  if (x0 >= xEnd) return;
  const BYTE* from = m.SourceOf(x0, y);
  const ptrdiff_t step = m.ColumnStep();
  for (size_t x = x0;; from += step, to += kBytesPerPixel) {
    std::memcpy(to, from, kBytesPerPixel);
    if (++x == xEnd) break;
  }
}

// A 4 x 4 block of 32-bit pixels: d[j][i] = s[i][j], transposed in registers.
void TransposeFourByFour(const BYTE* const s[4], BYTE* const d[4]) {
  Words4 r0, r1, r2, r3;
  std::memcpy(&r0, s[0], 16);
  std::memcpy(&r1, s[1], 16);
  std::memcpy(&r2, s[2], 16);
  std::memcpy(&r3, s[3], 16);
  const Words4 t0 = TESSAL_SHUFFLE4(r0, r1, 0, 4, 1, 5);
  const Words4 t1 = TESSAL_SHUFFLE4(r0, r1, 2, 6, 3, 7);
  const Words4 t2 = TESSAL_SHUFFLE4(r2, r3, 0, 4, 1, 5);
  const Words4 t3 = TESSAL_SHUFFLE4(r2, r3, 2, 6, 3, 7);
  const Words4 c0 = TESSAL_SHUFFLE4(t0, t2, 0, 1, 4, 5);
  const Words4 c1 = TESSAL_SHUFFLE4(t0, t2, 2, 3, 6, 7);
  const Words4 c2 = TESSAL_SHUFFLE4(t1, t3, 0, 1, 4, 5);
  const Words4 c3 = TESSAL_SHUFFLE4(t1, t3, 2, 3, 6, 7);
  std::memcpy(d[0], &c0, 16);
  std::memcpy(d[1], &c1, 16);
  std::memcpy(d[2], &c2, 16);
  std::memcpy(d[3], &c3, 16);
}

// Destination rows [y, y + 4), pixels [x0, xEnd), of a 32-bit image: 4 x 4
// blocks, then single pixels for a ragged end. Source pixel j of block row
// i is destination pixel i of row y + 3 - j (counterclockwise) or y + j.
void TurnFourRows(const TurnMapping& m, size_t y, size_t x0, size_t xEnd, BYTE* destination,
                  size_t destinationStride) {
  BYTE* rows[4];
  for (size_t j = 0; j < 4; ++j) rows[j] = destination + (y + j) * destinationStride;
  size_t x = x0;
  for (; x + 4 <= xEnd; x += 4) {
    const BYTE* s[4];
    for (size_t i = 0; i < 4; ++i)
      s[i] = m.counterclockwise ? m.SourceOf(x + i, y + 3) : m.SourceOf(x + i, y);
    BYTE* d[4];
    for (size_t j = 0; j < 4; ++j) d[j] = rows[m.counterclockwise ? 3 - j : j] + x * 4;
    TransposeFourByFour(s, d);
  }
  for (size_t j = 0; j < 4; ++j) TurnRun<4>(m, y + j, x, xEnd, rows[j] + x * 4);
}

// Copied in square blocks: the source rows of one block stay in cache while
// its destination rows are written.
template <size_t kBytesPerPixel>
void TurnTiles(BYTE* pixels, const BitmapLayout& layout, bool counterclockwise, BYTE* destination,
               size_t destinationStride) {
  const TurnMapping m{pixels, layout, counterclockwise};
  const size_t newWidth = layout.height, newHeight = layout.width;
  for (size_t y0 = 0; y0 < newHeight; y0 += kTurnTile) {
    const size_t yEnd = std::min(y0 + kTurnTile, newHeight);
    for (size_t x0 = 0; x0 < newWidth; x0 += kTurnTile) {
      const size_t xEnd = std::min(x0 + kTurnTile, newWidth);
      size_t y = y0;
      if (kBytesPerPixel == 4)
        for (; y + 4 <= yEnd; y += 4) TurnFourRows(m, y, x0, xEnd, destination, destinationStride);
      for (; y < yEnd; ++y)
        TurnRun<kBytesPerPixel>(m, y, x0, xEnd, destination + y * destinationStride + x0 * kBytesPerPixel);
    }
  }
}

} // namespace

void TurnPixels(BYTE* pixels, const BitmapLayout& layout, bool counterclockwise, BYTE* destination,
                size_t destinationStride) {
  if (layout.bytesPerPixel == 3)
    TurnTiles<3>(pixels, layout, counterclockwise, destination, destinationStride);
  else
    TurnTiles<4>(pixels, layout, counterclockwise, destination, destinationStride);
}

} // namespace bitmap
} // namespace tessal
