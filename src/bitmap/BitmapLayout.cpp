/*
 * Checks a bitmap header against the buffer size it declares and turns it into the layout for
 * walking rows, without reading any pixel.
 */
#include "bitmap/BitmapLayout.h"

namespace tessal {
namespace bitmap {

BitmapCheck DescribeBitmap(const BYTE* pImageData, const BITMAPINFO* pBMI, BitmapLayout* layout,
                           DWORD dwStride) {
  if (pImageData == nullptr || pBMI == nullptr) return BitmapCheck::Malformed;
  const BITMAPINFOHEADER& h = pBMI->bmiHeader;
  const size_t bytesPerPixel = static_cast<BYTE>(h.biBitCount / 8);
  if (bytesPerPixel != 3 && bytesPerPixel != 4) return BitmapCheck::UnsupportedDepth;

  const size_t width = AbsoluteSize(h.biWidth);
  const size_t height = AbsoluteSize(h.biHeight);
  const size_t stride = dwStride != 0 ? dwStride : h.biClrImportant;
  // Must precede the size test below, where a height of 0 would make height - 1 wrap.
  if (width == 0 || height == 0) return BitmapCheck::Malformed;
  // Widths are below 2^31 and strides below 2^32, so none of these products
  // can overflow a 64-bit size_t.
  const size_t rowBytes = width * bytesPerPixel;
  if (stride < rowBytes) return BitmapCheck::Malformed;
  // The last row needs no padding: 10 pixels of 24 bits in 2 rows with stride 32 need 32 + 30 = 62
  // bytes.
  if (stride * (height - 1) + rowBytes > h.biSizeImage) return BitmapCheck::Malformed;

  layout->width = width;
  layout->height = height;
  layout->bytesPerPixel = bytesPerPixel;
  layout->stride = stride;
  return BitmapCheck::Valid;
}

} // namespace bitmap
} // namespace tessal
