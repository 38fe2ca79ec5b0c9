// The four colour classes of the dust image library. Samples per pixel and
// order: RGBImage 3 (R, G, B), GRAYImage 1, CMYKImage 4 (ink amounts, 255
// full ink), LHCImage 3 (the L, H, C byte codes of common/LHCModel.h).
//
// Colour rules: grey = (77 R + 150 G + 29 B) >> 8; CMYK to RGB: R = max(0,
// 255 - C - K) and alike; RGB to CMYK with full black generation: K =
// min(255 - R, 255 - G, 255 - B), C = 255 - R - K and alike. Conversions
// into LHC linearise 8-bit values with the 2.2 table first; conversions out
// of it clamp to 0..255 and gamma-encode.
#pragma once

#include "dustremoval/Image.h"

namespace tessal {
namespace dustremoval {

class RGBImage : public Image {
public:
  RGBImage();
  Image* Duplicate(common::tagRECT* pRect) override;
  void GetPixelInfo(unsigned int row, unsigned int col, char* info) override;
  RGBImage* convert_to_RGB() override;
  LHCImage* convert_to_LHC() override;
  GRAYImage* convert_to_GRAY() override;
  CMYKImage* convert_to_CMYK() override;
  void StripColor(common::tagRECT& roi) override;
  void HistEq() override;
  int EdgeDetect() override;
  int Binarize(int th) override;
  int KIThresholding() override;
  int Entropy2Thresholding() override;
  int Factor2Thresholding() override;
  int ColorSmoothDither(const char* dmatFileName) override;
  int TesminDither(const char* dmatFileName, float alphaTh) override;
  int FSErrorDiffusion() override;
  void AdjLevels(double gamma, double cgamma, int shadow, int highlight) override;
  void AdjBrightContrast(int bright, int contrast) override;
  int TextEnh() override;
  int SaveImage(ImageWriter* writer, const char* namePath) override;

  // Copy-converting assignments: the source is kept; name, description and
  // resolutions are not copied; on a failed allocation nothing changes.
  RGBImage& operator=(const GRAYImage& grayimg);
  RGBImage& operator=(const CMYKImage& cmykimg);
};

class GRAYImage : public Image {
public:
  GRAYImage();
  Image* Duplicate(common::tagRECT* pRect) override;
  void GetPixelInfo(unsigned int row, unsigned int col, char* info) override;
  RGBImage* convert_to_RGB() override;
  LHCImage* convert_to_LHC() override;
  GRAYImage* convert_to_GRAY() override;
  CMYKImage* convert_to_CMYK() override;
  void StripColor(common::tagRECT& roi) override;
  void HistEq() override;
  int EdgeDetect() override;
  int Binarize(int th) override;
  int KIThresholding() override;
  int Entropy2Thresholding() override;
  int Factor2Thresholding() override;
  int ColorSmoothDither(const char* dmatFileName) override;
  int TesminDither(const char* dmatFileName, float alphaTh) override;
  int FSErrorDiffusion() override;
  void AdjLevels(double gamma, double cgamma, int shadow, int highlight) override;
  void AdjBrightContrast(int bright, int contrast) override;
  int TextEnh() override;
  int SaveImage(ImageWriter* writer, const char* namePath) override;

  GRAYImage& operator=(const RGBImage& rgbimg);
  GRAYImage& operator=(const CMYKImage& cmykimg);
};

class CMYKImage : public Image {
public:
  CMYKImage();
  Image* Duplicate(common::tagRECT* pRect) override;
  void GetPixelInfo(unsigned int row, unsigned int col, char* info) override;
  RGBImage* convert_to_RGB() override;
  LHCImage* convert_to_LHC() override;
  GRAYImage* convert_to_GRAY() override;
  CMYKImage* convert_to_CMYK() override;
  void StripColor(common::tagRECT& roi) override;
  void HistEq() override;
  int EdgeDetect() override;
  int Binarize(int th) override;
  int KIThresholding() override;
  int Entropy2Thresholding() override;
  int Factor2Thresholding() override;
  int ColorSmoothDither(const char* dmatFileName) override;
  int TesminDither(const char* dmatFileName, float alphaTh) override;
  int FSErrorDiffusion() override;
  void AdjLevels(double gamma, double cgamma, int shadow, int highlight) override;
  void AdjBrightContrast(int bright, int contrast) override;
  int TextEnh() override;
  int SaveImage(ImageWriter* writer, const char* namePath) override;

  CMYKImage& operator=(const RGBImage& rgbimg);
};

class LHCImage : public Image {
public:
  LHCImage();
  Image* Duplicate(common::tagRECT* pRect) override;
  void GetPixelInfo(unsigned int row, unsigned int col, char* info) override;
  RGBImage* convert_to_RGB() override;
  LHCImage* convert_to_LHC() override;
  GRAYImage* convert_to_GRAY() override;
  CMYKImage* convert_to_CMYK() override;
  void StripColor(common::tagRECT& roi) override;
  void HistEq() override;
  int EdgeDetect() override;
  int Binarize(int th) override;
  int KIThresholding() override;
  int Entropy2Thresholding() override;
  int Factor2Thresholding() override;
  int ColorSmoothDither(const char* dmatFileName) override;
  int TesminDither(const char* dmatFileName, float alphaTh) override;
  // Not available in this colour space: 0.
  int FSErrorDiffusion() override;
  void AdjLevels(double gamma, double cgamma, int shadow, int highlight) override;
  void AdjBrightContrast(int bright, int contrast) override;
  int TextEnh() override;
  int SaveImage(ImageWriter* writer, const char* namePath) override;

  // Linear-light R, G, B of a stored pixel (codes decoded, LHC2RGB).
  void DecodePixel(const unsigned char* codes, int& r, int& g, int& b) const;
  // The gamma-encoded 8-bit value of a linear value, clamped to 0..255.
  unsigned char Encode(int linear) const;

private:
  // Thresholding by rule 0 (Kittler-Illingworth), 1 (entropy) or 2
  // (variances), reporting the threshold's lightness.
  int ThresholdByLightness(int rule);

  double L_lut[256]; // lightness of code i: i / 2.54
  double H_lut[256]; // hue angle of code i: i / 40.58 - 3.1416
  double C_lut[256]; // chroma of code i: i / 1.9057
  int gamma_lut[256]; // 255 (i / 255)^(1 / 2.2), nearest, halves upward
};

// The descriptions the classes write into their store.
extern const char kRGBDescription[];
extern const char kGRAYDescription[];
extern const char kCMYKDescription[];
extern const char kLHCDescription[];

} // namespace dustremoval
} // namespace tessal
