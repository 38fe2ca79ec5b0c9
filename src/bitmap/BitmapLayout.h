// The one place where a host's bitmap header is checked before any pixel is
// touched. Every operation describes its bitmap once, then walks rows with
// the stride it found.
#pragma once

#include <cstddef>

#include "bitmap/Tessal_Win32.h"

namespace tessal {
namespace bitmap {

struct BitmapLayout {
  size_t width = 0;
  size_t height = 0;
  size_t bytesPerPixel = 0;
  size_t stride = 0;

  BYTE* Row(BYTE* pImageData, size_t y) const { return pImageData + y * stride; }
  size_t RowBytes() const { return width * bytesPerPixel; }
};

enum class BitmapCheck {
  Valid,            // 24 or 32 bits, and every row lies inside biSizeImage
  UnsupportedDepth, // not 24 or 32 bits: the pixel accessors neither read nor write it
  Malformed,        // null pointer, empty image, short stride or short buffer
};

// Reads the header with an explicit stride (0 means biClrImportant). The
// layout is filled only for a valid bitmap. Refused: width or height 0, a
// stride below width x bytes per pixel, or a last row ending past biSizeImage.
BitmapCheck DescribeBitmap(const BYTE* pImageData, const BITMAPINFO* pBMI, BitmapLayout* layout,
                           DWORD dwStride = 0);

// Width or height of a header: |biWidth|, |biHeight| (INT_MIN included).
inline size_t AbsoluteSize(int32_t v) {
  return v < 0 ? static_cast<size_t>(0u - static_cast<uint32_t>(v)) : static_cast<size_t>(v);
}

} // namespace bitmap
} // namespace tessal
