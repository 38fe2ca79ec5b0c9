// The levels and brightness-contrast tables of the dust library.
#include <cmath>

#include "common/IeeeDivision.h"
#include "dustremoval/Image.h"

namespace tessal {
namespace dustremoval {
namespace {

// 0 below 0 (and for a quotient with no value), 255 above 255, else
// rounded half up.
int RoundToByte(double v) {
  if (!(v >= 0)) return 0;
  if (v > 255) return 255;
  return static_cast<int>(v + 0.5);
}

} // namespace

void Image::MakeLevelsLUT(int* lut, double gamma, double cgamma, int shadow, int highlight) {
  const double mid = 0.5 * (highlight - shadow);
  for (int i = 0; i < 256; ++i) {
    if (i < shadow) {
      lut[i] = 0;
      continue;
    }
    if (i > highlight) {
      lut[i] = 255;
      continue;
    }
    // An S-curve of strength cgamma between shadow and highlight, then the
    // gamma.
    const double x = i - shadow;
    const double base = x <= mid ? std::pow(common::IeeeDivide(x, mid), cgamma) * 127.5
                                 : 255 - std::pow(common::IeeeDivide<double>(highlight - i, mid), cgamma) * 127.5;
    lut[i] = RoundToByte(std::pow(base / 255, common::IeeeDivide(1.0, gamma)) * 255);
  }
}

namespace {

// The contrast curve of exponent e around the middle of a 275-wide scale.
double ContrastCurve(double t, double e) { return std::pow(2 * t / 275, e) * 137.5 - 10; }

} // namespace

void Image::MakeBrightContrastLUT(int* lut, int bright, int contrast) {
  const double b = std::exp(0.006 * bright);
  const double e = contrast >= 0 ? 1 + 0.02 * contrast : 1 / (1 - 0.02 * contrast);
  if (b > 1) {
    // Brightening: brightness first, then the contrast curve.
    for (int k = 0; k < 256; ++k) {
      const int y = RoundToByte((k + 20) * b - 20);
      lut[k] = y < 128 ? RoundToByte(ContrastCurve(y + 10, e))
                       : 255 - RoundToByte(ContrastCurve(265 - y, e));
    }
    return;
  }
  // Darkening or neither: the contrast curve first, then brightness.
  for (int k = 0; k < 128; ++k) lut[k] = RoundToByte((ContrastCurve(k + 10, e) + 20) * b - 20);
  for (int k = 128; k < 256; ++k) lut[k] = RoundToByte((275 - ContrastCurve(265 - k, e)) * b - 20);
}

} // namespace dustremoval
} // namespace tessal
