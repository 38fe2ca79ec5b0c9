// Decoded pictures of the importers and what the exporters write: rows of
// interleaved samples of one or two bytes (16-bit samples most significant
// byte first), top row first.
#pragma once

#include <cstddef>
#include <vector>

namespace tessal {
namespace platform {

struct PixelLayout {
  int channels = 3;       // 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA or CMYK
  int bytesPerSample = 1; // 1 or 2
  bool cmyk = false;      // four samples of ink, stored inverted (255 = no ink) as in Adobe JPEG

  bool HasAlpha() const { return channels == 2 || (channels == 4 && !cmyk); }
  int ColorChannels() const { return HasAlpha() ? channels - 1 : channels; }
  size_t PixelBytes() const { return static_cast<size_t>(channels * bytesPerSample); }
  int Depth() const { return channels * bytesPerSample * 8; }
  bool operator==(const PixelLayout& o) const {
    return channels == o.channels && bytesPerSample == o.bytesPerSample && cmyk == o.cmyk;
  }
  bool operator!=(const PixelLayout& o) const { return !(*this == o); }
};

struct ImageHeader {
  int width = 0;
  int height = 0;
  PixelLayout layout;
  double xDotsPerInch = 72;
  double yDotsPerInch = 72;
};

struct PixelImage {
  ImageHeader header;
  std::vector<unsigned char> pixels;

  size_t RowBytes() const { return static_cast<size_t>(header.width) * header.layout.PixelBytes(); }
  unsigned char* Row(int y) { return pixels.data() + static_cast<size_t>(y) * RowBytes(); }
  const unsigned char* Row(int y) const { return pixels.data() + static_cast<size_t>(y) * RowBytes(); }
};

} // namespace platform
} // namespace tessal
