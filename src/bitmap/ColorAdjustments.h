// Internal pieces of the colour shifts, shared with the artistic effects and
// exposed for the tests. Each per-pixel step rewrites bytes 0, 1 and 2 of
// one pixel in place.
#pragma once

#include <cstdint>
#include <memory>

#include "bitmap/ChannelTables.h"
#include "bitmap/Hsv.h"
#include "bitmap/Tessal_Win32.h"
#include "common/IeeeDivision.h"

namespace tessal {
namespace bitmap {

// Half the cube root of x for 0 <= x <= 2047 (x shifted right by 3 above
// 255); x outside that range is taken at the nearer end.
double GetPow(int x);

// *x above max becomes max, then *x below min becomes min.
void clip(int* x, int min, int max);

// 255 x (i / 255)^2.2, rounded, and i^(1/3): the tables of RGBtoLAB.
extern const BYTE gamma_lut[256];
extern const float LUT_POW_1_OVER_3[256];

// The temperature strength k of a shift: 100 x (shift / 256), the shift
// held within +-255, truncated; and the tables of a shift by k: red gains and
// blue loses k % of its triangle weight (c up to 128, 256 - c above), green
// is kept.
int TemperatureStrength(double dMiredShift);
ChannelTables TemperatureTables(int k);

// The tint toward one hue: every pixel moves n % of the way toward the
// fully saturated colour of that hue at its own value, where n is the
// magnitude x 100 truncated. The target depends on max(r, g, b) alone, so
// each channel's result is a table over (max, channel value).
class HueTint {
public:
  // False when the angle is not finite or n does not fit an int; the tables
  // are allocated here, so false also when they cannot be.
  bool Prepare(double dHueShiftAngle, double dHueShiftMagnitude);

  void Apply(BYTE* p) const {
    const unsigned r = p[0], g = p[1], b = p[2];
    unsigned max = r > g ? r : g;
    if (b > max) max = b;
    const BYTE* row = moved_.get() + max * 256;
    // All lookups before the first store, which could alias the tables.
    const BYTE r1 = row[r], g1 = row[65536 + g], b1 = row[2 * 65536 + b];
    p[0] = r1;
    p[1] = g1;
    p[2] = b1;
  }

private:
  // Channel k of value c under maximum m at [k x 65536 + m x 256 + c].
  std::unique_ptr<BYTE[]> moved_;
};

// The saturation scale in HSV: s x (f + 1) for f < 0, s / (1.01 - f) for
// f > 0, kept within 0..1, all in single precision. An adjustment for
// ForEachPixelInHsv.
class SaturationScale {
public:
  // False when the factor is not a number.
  bool Prepare(double dSaturationShiftFactor);

  void operator()(float*, float* s, float*) const {
    float scaled = *s;
    if (factor_ < 0.0f)
      scaled = (factor_ + 1.0f) * *s;
    else if (factor_ > 0.0f)
      scaled = common::IeeeDivide(*s, 1.01f - factor_);
    // A factor of 1.01 divides a grey pixel's 0 by 0: such a pixel stays
    // grey instead of turning the value into NaN.
    if (!(scaled >= 0.0f)) scaled = 0.0f;
    *s = scaled > 1.0f ? 1.0f : scaled;
  }

  TESSAL_VECTOR_INLINE void operator()(Floats4*, Floats4* s, Floats4*) const {
    Floats4 scaled = *s;
    if (factor_ < 0.0f)
      scaled = (factor_ + 1.0f) * *s;
    else if (factor_ > 0.0f)
      scaled = *s / (1.01f - factor_);
    scaled = scaled >= 0.0f ? scaled : Floats4{}; // NaN lanes fail the test
    *s = scaled > 1.0f ? Floats4{} + 1.0f : scaled;
  }

private:
  float factor_ = 0.0f;
};

} // namespace bitmap
} // namespace tessal
