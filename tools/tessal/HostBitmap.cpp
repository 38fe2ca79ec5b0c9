#include "HostBitmap.h"

#include <cstdlib>

namespace tessal {
namespace host {

HostBitmap MakeBlankHostBitmap(int width, int height) {
  HostBitmap bitmap;
  const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~static_cast<size_t>(3);
  bitmap.pixels.assign(stride * static_cast<size_t>(height), 0);
  bitmap::BITMAPINFOHEADER& h = bitmap.info.bmiHeader;
  h.biSize = 40;
  h.biWidth = width;
  h.biHeight = -height;
  h.biPlanes = 1;
  h.biBitCount = 24;
  h.biCompression = 0;
  h.biSizeImage = static_cast<bitmap::DWORD>(bitmap.pixels.size());
  h.biXPelsPerMeter = 3780;
  h.biYPelsPerMeter = 3780;
  h.biClrImportant = static_cast<bitmap::DWORD>(stride);
  return bitmap;
}

HostBitmap MakeHostBitmap(const RgbImage& image) {
  HostBitmap bitmap = MakeBlankHostBitmap(image.width, image.height);
  const size_t stride = bitmap.info.bmiHeader.biClrImportant;
  for (int y = 0; y < image.height; ++y) {
    const uint8_t* src = image.rgb.data() + static_cast<size_t>(y) * image.width * 3;
    std::copy(src, src + static_cast<size_t>(image.width) * 3, bitmap.pixels.data() + y * stride);
  }
  return bitmap;
}

bool ReadHostBitmap(const HostBitmap& bitmap, RgbImage* image, std::string* error) {
  const bitmap::BITMAPINFOHEADER& h = bitmap.info.bmiHeader;
  const size_t width = static_cast<size_t>(std::llabs(static_cast<long long>(h.biWidth)));
  const size_t height = static_cast<size_t>(std::llabs(static_cast<long long>(h.biHeight)));
  const size_t bytesPerPixel = h.biBitCount / 8;
  const size_t stride = h.biClrImportant;
  if ((bytesPerPixel != 3 && bytesPerPixel != 4) || width == 0 || height == 0 ||
      stride < width * bytesPerPixel ||
      stride * (height - 1) + width * bytesPerPixel > bitmap.pixels.size()) {
    *error = "the plug-in returned a bitmap header that does not fit its buffer";
    return false;
  }
  image->width = static_cast<int>(width);
  image->height = static_cast<int>(height);
  image->rgb.resize(width * height * 3);
  for (size_t y = 0; y < height; ++y) {
    const bitmap::BYTE* src = bitmap.pixels.data() + y * stride;
    uint8_t* dst = image->rgb.data() + y * width * 3;
    for (size_t x = 0; x < width; ++x, src += bytesPerPixel, dst += 3) {
      dst[0] = src[0];
      dst[1] = src[1];
      dst[2] = src[2];
    }
  }
  return true;
}

} // namespace host
} // namespace tessal
