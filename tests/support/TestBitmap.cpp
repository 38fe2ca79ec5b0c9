/*
 * Builds the zeroed pixel buffer and matching header of a test bitmap and colours it through Set,
 * which writes three bytes a pixel, so a fourth byte and the row padding stay zero.
 */
#include "support/TestBitmap.h"

namespace tessal {
namespace test {

TestBitmap::TestBitmap(int width, int height, int bytesPerPixel, int extraStride, bool topDown)
    : width_(width), height_(height), bytesPerPixel_(bytesPerPixel) {
  // Rounds the row up to a multiple of 4, then adds the extra: 5 pixels of 3 bytes make 15, padded
  // to 16, and an extraStride of 4 gives 20.
  stride_ = ((static_cast<size_t>(width) * bytesPerPixel + 3) & ~static_cast<size_t>(3)) +
            static_cast<size_t>(extraStride);
  pixels_.assign(stride_ * height, 0);
  bitmap::BITMAPINFOHEADER& h = info_.bmiHeader;
  h.biSize = 40;
  h.biWidth = width;
  h.biHeight = topDown ? -height : height;
  h.biPlanes = 1;
  h.biBitCount = static_cast<bitmap::WORD>(8 * bytesPerPixel);
  h.biSizeImage = static_cast<bitmap::DWORD>(pixels_.size());
  h.biClrImportant = static_cast<bitmap::DWORD>(stride_);
}

TestBitmap TestBitmap::FromRgb(const std::vector<uint8_t>& rgb, int width, int height,
                               int bytesPerPixel, int extraStride) {
  TestBitmap bitmap(width, height, bytesPerPixel, extraStride);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = rgb.data() + (static_cast<size_t>(y) * width + x) * 3;
      bitmap.Set(x, y, Rgb{p[0], p[1], p[2]});
    }
  return bitmap;
}

void TestBitmap::Fill(Rgb c) {
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) Set(x, y, c);
}

} // namespace test
} // namespace tessal
