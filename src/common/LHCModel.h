// The lightness-hue-chroma colour model: CIE L*, hue angle and chroma of
// linear-light RGB (sRGB primaries, D65 white), with the constants the
// stored byte codes depend on. Shared by the dust library and the red-eye image library.
//
// Byte codes of a stored pixel: L code = trunc(2.54 L), H code =
// trunc((H + 3.1416) x 40.58), C code = trunc(1.9057 C).
#pragma once

#include <cmath>

namespace tessal {
namespace common {

// r, g, b: linear-light values 0..255. L in 0..100, H in radians (-pi..pi),
// C the chroma. Neither rounded nor coded.
template <class T, class U>
void RGB2LHC(T r, T g, T b, U& L, U& H, U& C) {
  // Rows of the sRGB-to-XYZ matrix divided by the D65 white and by 255.
  const double X = 0.00170178 * r + 0.00147537 * g + 0.00074442 * b;
  const double Y = 0.000834 * r + 0.00280455 * g + 0.00028302 * b;
  const double Z = 0.00342261 * b + (0.00042932 * g + 0.00006964 * r);
  double fy;
  if (Y > 0.008856) {
    fy = std::pow(Y, 0.333333);
    L = 116 * fy - 16;
  } else {
    L = 903.3 * Y;
    fy = 7.787 * Y + 0.1379310344828;
  }
  const double fx = X > 0.008856 ? std::pow(X, 0.333333) : 7.787 * X + 0.1379310344828;
  const double fz = Z > 0.008856 ? std::pow(Z, 0.333333) : 7.787 * Z + 0.1379310344828;
  const double a = 500 * (fx - fy);
  const double bb = 200 * (fy - fz);
  C = std::sqrt(a * a + bb * bb);
  H = std::atan2(bb, a);
}

// The inverse: linear-light integers, truncated toward zero and not
// clamped (pure red comes back as 257, -1, 0).
template <class U, class T>
void LHC2RGB(U L, U H, U C, T& r, T& g, T& b) {
  const double a = C * std::cos(H);
  const double bb = C * std::sin(H);
  double fy, Y;
  if (L > 7.9996248) {
    fy = (L + 16) / 116;
    Y = fy * fy * fy;
  } else {
    Y = L / 903.3;
    fy = 7.787 * Y + 0.1379310344828;
  }
  const double fx = a / 500 + fy;
  const double fz = bb / -200 + fy;
  const double X = fx > 0.206893 ? fx * fx * fx : (fx - 0.1379310344828) / 7.787;
  const double Z = fz > 0.206893 ? fz * fz * fz : (fz - 0.1379310344828) / 7.787;
  r = static_cast<T>(785.382841 * X - 391.97325 * Y - 138.409404 * Z);
  g = static_cast<T>(-234.914971 * X + 478.37796 * Y + 11.537287 * Z);
  b = static_cast<T>(13.487199 * X - 52.030965 * Y + 293.543653 * Z);
}

} // namespace common
} // namespace tessal
