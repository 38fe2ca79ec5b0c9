// The single-precision HSV pair shared by the colour shifts and the effects.
// Inline so that the per-pixel loops of both families compile them in; the
// order of every float operation is the one the results depend on.
#pragma once

#include <cmath>

namespace tessal {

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

} // namespace tessal
