// Rectangular region-of-interest mask over a pyramid of byte images.
#include <cmath>
#include <cstring>

#include "superresolution/vp_image.h"

namespace tessal {
namespace superresolution {
namespace {

// Interior of `mask`: 255 on columns x..x2 of rows y..y2 (inclusive), else 0.
void PaintRectangle(VP_STRUCT_BIMG* mask, int x, int y, int x2, int y2) {
  const int first = x > 0 ? x : 0;
  const int last = x2 < mask->w - 1 ? x2 : mask->w - 1;
  for (int row = 0; row < mask->h; ++row) {
    unsigned char* p = mask->ptr[row];
    std::memset(p, 0, static_cast<size_t>(mask->w));
    if (row >= y && row <= y2 && first <= last)
      std::memset(p + first, 255, static_cast<size_t>(last - first + 1));
  }
}

} // namespace

void vp_getrectroimask(VP_STRUCT_BIMG* pyr, int botlev, int finlev, int toplev, int x, int y, int w, int h) {
  int x2 = x + w - 1;
  int y2 = y + h - 1;
  for (int lev = botlev; lev <= toplev; ++lev) {
    if (lev >= finlev) PaintRectangle(&pyr[lev], x, y, x2, y2);
    x = vp_nint(std::ceil(x / 2.0));
    x2 = vp_nint(std::floor(x2 / 2.0));
    y = vp_nint(std::ceil(y / 2.0));
    y2 = vp_nint(std::floor(y2 / 2.0));
  }
}

} // namespace superresolution
} // namespace tessal
