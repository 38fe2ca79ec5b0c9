/*
 * Converts between tightly packed images and bitmaps with padded rows. Going out, a blank bitmap
 * is made first and the rows are copied into it; coming back, the header is checked against the
 * buffer before a row is read. Both directions take the row stride from biClrImportant, so that
 * field must agree with the pixel layout.
 */
#include "tessal/HostBitmap.h"

#include <algorithm>
#include <cstdlib>

#include "tessal/Messages.h"

namespace tessal {
namespace host {

HostBitmap MakeBlankHostBitmap(int width, int height, int bytesPerPixel) {
  HostBitmap bitmap;
  // Rounds the row up to a multiple of 4: 5 pixels of 3 bytes are 15, plus 3 is 18, and clearing
  // the low two bits gives 16.
  const size_t stride = (static_cast<size_t>(width) * bytesPerPixel + 3) & ~static_cast<size_t>(3);
  bitmap.pixels.assign(stride * static_cast<size_t>(height), 0);
  BITMAPINFOHEADER& h = bitmap.info.bmiHeader;
  h.biSize = 40;
  h.biWidth = width;
  // A negative height marks the rows as stored top to bottom.
  h.biHeight = -height;
  h.biPlanes = 1;
  h.biBitCount = static_cast<WORD>(8 * bytesPerPixel);
  h.biCompression = 0;
  h.biSizeImage = static_cast<DWORD>(bitmap.pixels.size());
  h.biXPelsPerMeter = 3780;
  h.biYPelsPerMeter = 3780;
  h.biClrImportant = static_cast<DWORD>(stride);
  return bitmap;
}

HostBitmap MakeHostBitmap(const HostImage& image) {
  HostBitmap bitmap = MakeBlankHostBitmap(image.width, image.height, image.channels);
  const size_t stride = bitmap.info.bmiHeader.biClrImportant;
  const size_t rowBytes = static_cast<size_t>(image.width) * image.channels;
  for (int y = 0; y < image.height; ++y) {
    const uint8_t* src = image.pixels.data() + static_cast<size_t>(y) * rowBytes;
    std::copy(src, src + rowBytes, bitmap.pixels.data() + static_cast<size_t>(y) * stride);
  }
  return bitmap;
}

int ReadHostBitmap(const HostBitmap& bitmap, HostImage* image) {
  const BITMAPINFOHEADER& h = bitmap.info.bmiHeader;
  // Widened before taking the absolute value, because the most negative 32-bit value has no
  // positive counterpart in 32 bits.
  const size_t width = static_cast<size_t>(std::llabs(static_cast<long long>(h.biWidth)));
  const size_t height = static_cast<size_t>(std::llabs(static_cast<long long>(h.biHeight)));
  const size_t bytesPerPixel = h.biBitCount / 8;
  const size_t stride = h.biClrImportant;
  // Zero height is ruled out before height - 1 is computed, which would wrap around. The last row
  // needs its pixels but not its padding: 2 rows of 5 RGB pixels at stride 16 need 16 + 15 = 31
  // bytes.
  if ((bytesPerPixel != 3 && bytesPerPixel != 4) || width == 0 || height == 0 ||
      stride < width * bytesPerPixel || stride > bitmap.pixels.size() ||
      stride * (height - 1) + width * bytesPerPixel > bitmap.pixels.size())
    return Fail("the plug-in returned a bitmap header that does not fit its buffer");
  image->width = static_cast<int>(width);
  image->height = static_cast<int>(height);
  image->channels = static_cast<int>(bytesPerPixel);
  const size_t rowBytes = width * bytesPerPixel;
  image->pixels.resize(rowBytes * height);
  for (size_t y = 0; y < height; ++y) {
    const BYTE* src = bitmap.pixels.data() + y * stride;
    std::copy(src, src + rowBytes, image->pixels.data() + y * rowBytes);
  }
  return kExitSuccess;
}

} // namespace host
} // namespace tessal
