// The per-pixel colour rules shared by the dust library and the red-eye
// image library, all integer: the luminance (77 R + 150 G + 29 B) >> 8,
// CMYK with full black generation and back.
#pragma once

namespace tessal {
namespace common {

inline unsigned char GreyOf(int r, int g, int b) {
  return static_cast<unsigned char>((77 * r + 150 * g + 29 * b) >> 8);
}

inline int AtLeastZero(int v) { return v < 0 ? 0 : v; }

inline void CmykToRgb(const unsigned char* cmyk, int& r, int& g, int& b) {
  r = AtLeastZero(255 - cmyk[0] - cmyk[3]);
  g = AtLeastZero(255 - cmyk[1] - cmyk[3]);
  b = AtLeastZero(255 - cmyk[2] - cmyk[3]);
}

inline unsigned char GreyOfCmyk(const unsigned char* cmyk) {
  int r, g, b;
  CmykToRgb(cmyk, r, g, b);
  return GreyOf(r, g, b);
}

// Full black generation.
inline void RgbToCmyk(int r, int g, int b, unsigned char* cmyk) {
  const int c = 255 - r, m = 255 - g, y = 255 - b;
  int k = c < m ? c : m;
  k = y < k ? y : k;
  cmyk[0] = static_cast<unsigned char>(c - k);
  cmyk[1] = static_cast<unsigned char>(m - k);
  cmyk[2] = static_cast<unsigned char>(y - k);
  cmyk[3] = static_cast<unsigned char>(k);
}

} // namespace common
} // namespace tessal
