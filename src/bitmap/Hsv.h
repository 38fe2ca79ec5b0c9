// The single-precision HSV pair shared by the colour shifts and the effects.
// Inline so that the per-pixel loops of both families compile them in; the
// order of every float operation is the one the results depend on.
#pragma once

#include <cmath>
#include <cstdint>

#include "bitmap/VectorTypes.h"

namespace tessal {
namespace bitmap {

// Hue in degrees, 0 <= h < 360; saturation and value 0..1; RGB 0..255.
inline void RgbToHsv(float r, float g, float b, float* h, float* s, float* v) {
  float max = r > g ? r : g;
  if (b > max) max = b;
  float min = r < g ? r : g;
  if (b < min) min = b;
  *v = max / 255.0f;
  if (max == 0.0f) {
    *s = 0.0f;
    *h = 0.0f;
    return;
  }
  *s = (max - min) / max;
  if (max == min) {
    *h = 0.0f;
    return;
  }
  float hue;
  if (max == r)
    hue = (g - b) / (max - min);
  else if (max == g)
    hue = (b - r) / (max - min) + 2.0f;
  else
    hue = (r - g) / (max - min) + 4.0f;
  hue *= 60.0f;
  if (hue < 0.0f) hue += 360.0f;
  *h = hue;
}

// Any hue into [0, 360): 360 is red again, not the last sector's magenta,
// and a huge or negative hue costs one fmod, not a loop. A hue that is not a
// number is taken as 0. Hues already in range pass unchanged.
inline float ReduceHue(float h) {
  if (h >= 0.0f && h < 360.0f) return h;
  if (!std::isfinite(h)) return 0.0f;
  h = std::fmod(h, 360.0f);
  if (h < 0.0f) h += 360.0f;
  // A tiny negative hue plus 360 rounds to 360.
  if (h >= 360.0f || h == 0.0f) return 0.0f;
  return h;
}

inline void HsvToRgb(float* r, float* g, float* b, float h, float s, float v) {
  const float V = 255.0f * v;
  if (s == 0.0f) {
    *r = *g = *b = V;
    return;
  }
  const float sector = ReduceHue(h) / 60.0f;
  const int i = static_cast<int>(sector); // sector >= 0: truncation is the floor
  const float f = sector - static_cast<float>(i);
  const float p = (1.0f - s) * V;
  const float q = (1.0f - s * f) * V;
  const float t = (1.0f - s * (1.0f - f)) * V;
  switch (i) {
  case 0: *r = V; *g = t; *b = p; break;
  case 1: *r = q; *g = V; *b = p; break;
  case 2: *r = p; *g = V; *b = t; break;
  case 3: *r = p; *g = q; *b = V; break;
  case 4: *r = t; *g = p; *b = V; break;
  default: *r = V; *g = p; *b = q; break;
  }
}

} // namespace bitmap
} // namespace tessal

namespace tessal {
namespace bitmap {

// Four pixels at a time. Lane by lane these are the same IEEE single-
// precision operations in the same order as the scalar pair above; where
// the scalar code branches, every branch is computed and the lane picks
// its own, so the bytes come out the same.

TESSAL_VECTOR_INLINE void RgbToHsv4(Floats4 r, Floats4 g, Floats4 b, Floats4* h, Floats4* s, Floats4* v) {
  Floats4 max = r > g ? r : g;
  max = b > max ? b : max;
  Floats4 min = r < g ? r : g;
  min = b < min ? b : min;
  *v = max / 255.0f;
  const Floats4 delta = max - min;
  // 0 / 0 where max is 0; such lanes take 0 below, as the scalar code does.
  const Floats4 saturation = delta / max;
  *s = max == 0.0f ? Floats4{} : saturation;
  const Ints4 maxIsR = max == r;
  const Ints4 maxIsG = (max == g) & ~maxIsR;
  const Floats4 numerator = maxIsR ? g - b : (maxIsG ? b - r : r - g);
  const Floats4 ratio = numerator / delta;
  Floats4 hue = maxIsR ? ratio : ratio + (maxIsG ? Floats4{} + 2.0f : Floats4{} + 4.0f);
  hue *= 60.0f;
  hue = hue < 0.0f ? hue + 360.0f : hue;
  *h = delta == 0.0f ? Floats4{} : hue;
}

// For hues in [0, 360), as RgbToHsv4 gives them. Where s is 0, p, q and t
// all equal V, which is what the scalar code's early return gives.
TESSAL_VECTOR_INLINE void HsvToRgb4(Floats4* r, Floats4* g, Floats4* b, Floats4 h, Floats4 s, Floats4 v) {
  const Floats4 V = 255.0f * v;
  const Floats4 sector = h / 60.0f;
  const Ints4 i = __builtin_convertvector(sector, Ints4); // sector >= 0: the floor
  const Floats4 f = sector - __builtin_convertvector(i, Floats4);
  const Floats4 p = (1.0f - s) * V;
  const Floats4 q = (1.0f - s * f) * V;
  const Floats4 t = (1.0f - s * (1.0f - f)) * V;
  *r = i == 0 ? V : (i == 1 ? q : (((i == 2) | (i == 3)) ? p : (i == 4 ? t : V)));
  *g = i == 0 ? t : (((i == 1) | (i == 2)) ? V : (i == 3 ? q : p));
  *b = ((i == 0) | (i == 1)) ? p : (i == 2 ? t : (((i == 3) | (i == 4)) ? V : q));
}

// Channel values truncated to integers and taken modulo 256.
TESSAL_VECTOR_INLINE Ints4 TruncatedChannel4(Floats4 c) { return __builtin_convertvector(c, Ints4) & 255; }

} // namespace bitmap
} // namespace tessal
