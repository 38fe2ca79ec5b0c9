// The detector's second colour test: a fixed-point conversion from 8-bit
// RGB to CIE L*a*b* and a test against two tabulated red boundaries, with
// the module's small colour routines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "redeye/ByteImage.h"

namespace tessal {
namespace redeye {

// Entry i = round(255 (i / 255)^2.2), half up: an 8-bit sample to linear light.
extern const unsigned char* const gamma_lut;
// Entry i = i^(1/3) in single precision.
extern const float* const LUT_POW_1_OVER_3;

// Ten rows, one per band of ten L*: entry 0 the band's centre, then nine b*
// breakpoints falling (odd entries), each followed by its a* threshold.
extern const int boundary_low[10][19];
extern const int boundary_high[10][19];

// L* 0..99, a* and b* -128..127; integer weights and table lookups only.
void FastRGB2LAB(unsigned char r, unsigned char g, unsigned char b, int& L, int& A, int& B);

// 1 when (L, A, B) lies on the red side of the boundary table; L 0..99.
int IsRedPixel(int L, int A, int B, const int boundary[][19]);

// The least A at which IsRedPixel(L, A, B) holds for boundary_high (high
// non-zero) or boundary_low; 128 when no A does.
int LeastRedA(int L, int B, int high);

// Each marked candidate pixel (non-zero) that is red by boundary_low gets
// bit 8 when boundary_high agrees, else bit 4; aMap gets the low byte of
// its a* (two's complement), 0 where the candidate map is 0. colorImg is
// the RGB buffer of the maps' size.
void ComputeLabMap(const unsigned char* colorImg, cImage* labelMap, cImage* aMap);
void ComputeLabMap(const unsigned char* colorImg, cImage* labelMap);

// ComputeLabMap a run of pixels at a time: pixels pixels of colorImg, their
// marks and their a* bytes (aMap may be null). It keeps the marks and a*
// byte of recently converted colours in a small direct-mapped table between
// runs: neighbouring pixels repeat colours, and a lookup costs far less than
// a conversion (without memory for it, every colour is converted).
class LabMarking {
public:
  LabMarking();
  void Mark(const unsigned char* colorImg, size_t pixels, unsigned char* marks, unsigned char* aMap);

private:
  static constexpr int kRecentBits = 14;
  std::unique_ptr<std::uint64_t[]> recent_;
};

// Half the cube root of x for x up to 255, else the cube root of x / 8
// (x 0..2047; larger x read as 2047).
double RR_Getpow(int x);

// The BT.709 transfer function, odd about 0, and its inverse (which gives
// 0 at or below -0.081 and for NaN).
double lin_to_nonlin(double r);
double nonlin_to_lin(double rprime);
// Entry i = (int)(nonlin_to_lin(i / 255.0) * 255 + 0.5).
void MakeGammaLUT(unsigned char* gamma_lut);
void rgbcie_to_xyz(unsigned char r, unsigned char g, unsigned char b, double& xcap, double& ycap, double& zcap);
void rgb709_to_xyz(unsigned char r, unsigned char g, unsigned char b, double& xcap, double& ycap, double& zcap);
// x clamped to max, then to min, in place.
void RR_clip(int& x, int min, int max);

} // namespace redeye
} // namespace tessal
