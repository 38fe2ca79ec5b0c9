// Rows walked four pixels at a time for the vector kernels of the HSV
// operations, with the scalar kernel for the pixels left over at the end of
// a row. Bytes 0, 1 and 2 of each pixel are read and written; byte 3 of a
// 32-bit pixel is left alone.
#pragma once

#include <cstddef>

#include "BitmapLayout.h"
#include "Hsv.h"

namespace tessal {

// The channels of four pixels as lanes 0..3.
template <size_t kBytesPerPixel>
TESSAL_VECTOR_INLINE void LoadQuad(const BYTE* p, Ints4* r, Ints4* g, Ints4* b) {
  constexpr size_t k = kBytesPerPixel;
  *r = Ints4{p[0], p[k], p[2 * k], p[3 * k]};
  *g = Ints4{p[1], p[k + 1], p[2 * k + 1], p[3 * k + 1]};
  *b = Ints4{p[2], p[k + 2], p[2 * k + 2], p[3 * k + 2]};
}

// Lanes holding values 0..255 back into four pixels.
template <size_t kBytesPerPixel>
TESSAL_VECTOR_INLINE void StoreQuad(BYTE* p, Ints4 r, Ints4 g, Ints4 b) {
  constexpr size_t k = kBytesPerPixel;
  for (size_t lane = 0; lane < 4; ++lane) {
    p[lane * k] = static_cast<BYTE>(r[lane]);
    p[lane * k + 1] = static_cast<BYTE>(g[lane]);
    p[lane * k + 2] = static_cast<BYTE>(b[lane]);
  }
}

// quad.template ApplyToFour<kBytesPerPixel>(p) rewrites the four pixels at p;
// single(p) rewrites one pixel the same way.
template <size_t kBytesPerPixel, typename Quad, typename Single>
void ForEachPixelQuadOfSize(BYTE* pImageData, const BitmapLayout& layout, const Quad& quad,
                            const Single& single) {
  const size_t width = layout.width, height = layout.height, stride = layout.stride;
  for (size_t y = 0; y < height; ++y) {
    BYTE* p = pImageData + y * stride;
    size_t x = 0;
    for (; x + 4 <= width; x += 4, p += 4 * kBytesPerPixel) quad.template ApplyToFour<kBytesPerPixel>(p);
    for (; x < width; ++x, p += kBytesPerPixel) single(p);
  }
}

template <typename Quad, typename Single>
void ForEachPixelQuad(BYTE* pImageData, const BitmapLayout& layout, const Quad& quad,
                      const Single& single) {
  if (layout.bytesPerPixel == 3)
    ForEachPixelQuadOfSize<3>(pImageData, layout, quad, single);
  else
    ForEachPixelQuadOfSize<4>(pImageData, layout, quad, single);
}

} // namespace tessal
