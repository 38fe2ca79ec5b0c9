// Tone curves over the 256 levels of an 8-bit sample, shared by the dust
// library (int tables) and the red-eye image library (byte tables): the
// same levels come out of both.
#pragma once

#include <cmath>

#include "common/IeeeDivision.h"

namespace tessal {
namespace common {

// 0 below 0 (and for a quotient with no value), 255 above 255, else
// rounded half up.
inline int RoundToByte(double v) {
  if (!(v >= 0)) return 0;
  if (v > 255) return 255;
  return static_cast<int>(v + 0.5);
}

// An S-curve of strength cgamma from 0 at shadow to 255 at highlight, then
// the gamma; levels below shadow give 0, above highlight 255. shadow ==
// highlight makes a hard step (the level itself has no value and gives 0).
template <class T>
void FillToneCurve(T* lut, double gamma, double cgamma, int shadow, int highlight) {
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
    const double x = i - shadow;
    const double base = x <= mid ? std::pow(IeeeDivide(x, mid), cgamma) * 127.5
                                 : 255 - std::pow(IeeeDivide<double>(highlight - i, mid), cgamma) * 127.5;
    lut[i] = static_cast<T>(RoundToByte(std::pow(base / 255, IeeeDivide(1.0, gamma)) * 255));
  }
}

// The contrast curve of exponent e around the middle of a 275-wide scale
// (levels widened by 10 on both sides).
inline double ContrastCurve(double t, double e) { return std::pow(2 * t / 275, e) * 137.5 - 10; }

// Brightness as a factor e^(0.006 bright), contrast as the exponent of the
// contrast curve; brightening applies brightness first, darkening the
// contrast first. (0, 0) is the identity.
template <class T>
void FillBrightContrastCurve(T* lut, int bright, int contrast) {
  const double b = std::exp(0.006 * bright);
  const double e = contrast >= 0 ? 1 + 0.02 * contrast : 1 / (1 - 0.02 * contrast);
  if (b > 1) {
    for (int k = 0; k < 256; ++k) {
      const int y = RoundToByte((k + 20) * b - 20);
      lut[k] = static_cast<T>(y < 128 ? RoundToByte(ContrastCurve(y + 10, e))
                                      : 255 - RoundToByte(ContrastCurve(265 - y, e)));
    }
    return;
  }
  for (int k = 0; k < 128; ++k)
    lut[k] = static_cast<T>(RoundToByte((ContrastCurve(k + 10, e) + 20) * b - 20));
  for (int k = 128; k < 256; ++k)
    lut[k] = static_cast<T>(RoundToByte((275 - ContrastCurve(265 - k, e)) * b - 20));
}

} // namespace common
} // namespace tessal
