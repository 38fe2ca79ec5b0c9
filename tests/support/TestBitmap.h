// Bitmaps for tests and benchmarks, laid out as a host lays them out: rows
// of width x bytes per pixel, padded to 4 bytes plus an optional extra, the
// stride in biClrImportant and the buffer size in biSizeImage.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "bitmap/Tessal_Win32.h"

namespace tessal {
namespace test {

struct Rgb {
  bitmap::BYTE r, g, b;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
  bool operator!=(const Rgb& o) const { return !(*this == o); }
};

inline std::ostream& operator<<(std::ostream& os, const Rgb& c) {
  return os << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ")";
}

class TestBitmap {
public:
  // Zero-filled. extraStride bytes are added to the padded row size.
  TestBitmap(int width, int height, int bytesPerPixel, int extraStride = 0, bool topDown = true);

  // Width x height tight RGB samples, stored in the same layout.
  static TestBitmap FromRgb(const std::vector<uint8_t>& rgb, int width, int height,
                            int bytesPerPixel, int extraStride = 0);

  bitmap::BYTE* data() { return pixels_.data(); }
  bitmap::BITMAPINFO* info() { return &info_; }
  std::vector<bitmap::BYTE>& pixels() { return pixels_; }
  const std::vector<bitmap::BYTE>& pixels() const { return pixels_; }
  int width() const { return width_; }
  int height() const { return height_; }
  int bytesPerPixel() const { return bytesPerPixel_; }
  size_t stride() const { return stride_; }

  bitmap::BYTE* PixelAt(int x, int y) { return pixels_.data() + y * stride_ + x * bytesPerPixel_; }
  Rgb Get(int x, int y) {
    const bitmap::BYTE* p = PixelAt(x, y);
    return Rgb{p[0], p[1], p[2]};
  }
  void Set(int x, int y, Rgb c) {
    bitmap::BYTE* p = PixelAt(x, y);
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
  }
  void Fill(Rgb c);

private:
  int width_, height_, bytesPerPixel_;
  size_t stride_;
  bitmap::BITMAPINFO info_{};
  std::vector<bitmap::BYTE> pixels_;
};

} // namespace test
} // namespace tessal
