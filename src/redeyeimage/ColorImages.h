// The four colour classes of the red-eye image library. Each has a default
// constructor (no store: CreateDiskReadImage gives it one) and a sized
// constructor (a store in memory, or streaming into the writer given).
// Operations a class does not support answer with a message and a null
// image; those of the library not built yet answer with a null image or 0.
#pragma once

#include "redeyeimage/Image.h"
#include "redeyeimage/LabelBuffer.h"

namespace tessal {
namespace redeyeimage {

class RR_RGB2YCCTor;

// Red, green, blue.
class RR_RGBImage : public RR_Image {
public:
  RR_RGBImage();
  RR_RGBImage(int width, int height, float xres, float yres, RR_ImageWriter* writer);

  void GetPixelInfo(unsigned int row, unsigned int col, char* info) override;
  SmartPtr<RR_Image> ToRGB(RR_ImageWriter* writer) override;
  SmartPtr<RR_Image> ToGRAY(RR_ImageWriter* writer) override;
  SmartPtr<RR_Image> ToCMYK(RR_ImageWriter* writer) override;
  SmartPtr<RR_Image> ToLHC(RR_ImageWriter* writer) override;
  SmartPtr<RR_Image> Copy(tagRECT* pRect, RR_ImageWriter* writer) override;
  int operator>>(RR_ImageWriter* writer) override;
  SmartPtr<RR_Image> KIThresholding(int wHeight, RR_ImageWriter* writer) override;
  SmartPtr<RR_Image> HistogramEq(RR_ImageWriter* writer) override;
  // The thin edges of the luminance, each gradient offset by 3 / 4.
  SmartPtr<RR_Image> EdgeDetect(RR_ImageWriter* writer) override;
  SmartPtr<RR_Image> Rotate(double angle) override;
  // The lightness stretched through lightness-hue-chroma.
  SmartPtr<RR_Image> AutoContrastAdj(RR_ImageWriter* writer) override;
  // Channel compIndex (0..2), or every channel for -1, stretched between
  // its clipped shadow and highlight; another index stretches nothing.
  SmartPtr<RR_Image> AutoLevelAdj(RR_ImageWriter* writer, int compIndex) override;
  // Needs 3 rows and 4 columns.
  SmartPtr<RR_Image> TextEnhBackgndRmv(int edgeTH, int minWhite, int mode,
                                       RR_ImageWriter* writer) override;
  // -1 outside the image, -2 for a row that is not available, else 0.
  int SetPixelColor(unsigned int row, unsigned int col, unsigned int color) override;
  // 0xFFFFFFFF outside the image or for a row that is not available.
  unsigned int GetPixelColor(unsigned int row, unsigned int col) override;
  // New in-memory images: rows, then columns; the height; the width.
  // Shrinking averages whole pixels, enlarging repeats them; a size below
  // 1 gives null.
  SmartPtr<RR_Image> Scale2Size(int t_h, int t_w) override;
  SmartPtr<RR_Image> Scale2Col(int t_w) override;
  SmartPtr<RR_Image> Scale2Row(int t_h) override;
  // Document page analysis in one streaming pass: a segmentation map
  // (mode 0), the enhanced page (1), text and picture layers (2), a pixel
  // class map (3); 1, or 0 after a message with out0 and out1 untouched.
  int PageAnalProc(int mode, int colorTH, int edgeTH, int minCharSize, int maxCharHeight,
                   int inhibitSize, SmartPtr<RR_Image>& out0, SmartPtr<RR_Image>& out1,
                   RR_ImageWriter* writer0, RR_ImageWriter* writer1) override;

protected:
  // The page analysis's row workers over the Y, Cr, Cb rows in dBuf.
  int classify_row(RAMImageData* dBuf, PIXLABEL* pLabelLine, double* pChromaLine,
                   LabelBuffer* pLabelBuf, int row);
  int segment_row(LabelBuffer* pLabelBuf, unsigned char* pd, int row);
  int label_row(LabelBuffer* pLabelBuf, unsigned char* pd, int row);
  int enhance_row(RAMImageData* dBuf, LabelBuffer* pLabelBuf, RR_RGB2YCCTor& ccvt,
                  unsigned char* toneLUT, unsigned char* pd, int row);
  int textsep_row(RAMImageData* dBuf, LabelBuffer* pLabelBuf, RR_RGB2YCCTor& ccvt,
                  unsigned char* pText, unsigned char* pPict, int row);

  int m_edgeTH;
  int m_whiteTH;
  int m_grayTH;
  int m_colorTH;
};

// One intensity sample.
class RR_GRAYImage : public RR_Image {
public:
  RR_GRAYImage();
  RR_GRAYImage(int width, int height, float xres, float yres, RR_ImageWriter* writer);

  void GetPixelInfo(unsigned int row, unsigned int col, char* info) override;
  SmartPtr<RR_Image> ToGRAY(RR_ImageWriter* writer) override;
  SmartPtr<RR_Image> ToRGB(RR_ImageWriter* writer) override;
  SmartPtr<RR_Image> ToCMYK(RR_ImageWriter* writer) override;
  SmartPtr<RR_Image> ToLHC(RR_ImageWriter* writer) override;
  SmartPtr<RR_Image> Copy(tagRECT* pRect, RR_ImageWriter* writer) override;
  int operator>>(RR_ImageWriter* writer) override;
  SmartPtr<RR_Image> KIThresholding(int wHeight, RR_ImageWriter* writer) override;
  SmartPtr<RR_Image> HistogramEq(RR_ImageWriter* writer) override;
  SmartPtr<RR_Image> EdgeDetect(RR_ImageWriter* writer) override;
  // The edge map into pGRAY and the direction codes 1..8 of its crests
  // longer than 30 into pORI, two images at least this image's size,
  // filled row by row; 1, or 0 after a message.
  int EdgeDetect(RR_GRAYImage* pGRAY, RR_GRAYImage* pORI);
  SmartPtr<RR_Image> Rotate(double angle) override;
  // Stores the luminance (77 R + 150 G + 29 B) >> 8 of the colour; 1, or 0
  // outside the image and for a row that is not available.
  int SetPixelColor(unsigned int row, unsigned int col, unsigned int color) override;
  // The grey value v as v << 16 | v << 8 | v; 0xFFFFFFFF outside the image
  // and for a row that is not available.
  unsigned int GetPixelColor(unsigned int row, unsigned int col) override;
  SmartPtr<RR_Image> AutoContrastAdj(RR_ImageWriter* writer) override;
  SmartPtr<RR_Image> AutoLevelAdj(RR_ImageWriter* writer, int compIndex) override;
  // Needs 3 rows and 4 columns; keeps more rows of a store that reads its
  // file forward.
  SmartPtr<RR_Image> TextEnhBackgndRmv(int edgeTH, int minWhite, int mode,
                                       RR_ImageWriter* writer) override;

  // 255 outside the image and for a row that is not available.
  unsigned char GetPixelGrayscale(unsigned int row, unsigned int col);
  // 1, or 0 outside the image and for a row that is not available.
  int SetPixelGrayscale(unsigned int row, unsigned int col, unsigned char grayscale);
  // Of a black-and-white image, in memory: each rate x rate block becomes
  // one pixel, 255 when any of its pixels is 255 (remainders dropped);
  // each pixel becomes a rate x rate block. Null after a message for a
  // rate that leaves no pixel or a size that does not fit.
  SmartPtr<RR_Image> BinDownsample(int rate);
  SmartPtr<RR_Image> Upsample(int rate);
  int PageAnalProc(int mode, int colorTH, int edgeTH, int minCharSize, int maxCharHeight,
                   int inhibitSize, SmartPtr<RR_Image>& out0, SmartPtr<RR_Image>& out1,
                   RR_ImageWriter* writer0, RR_ImageWriter* writer1) override;

protected:
  // The page analysis's row workers over the image's own rows.
  int classify_row(PIXLABEL* pLabelLine, LabelBuffer* pLabelBuf, int row);
  int segment_row(LabelBuffer* pLabelBuf, unsigned char* pd, int row);
  int label_row(LabelBuffer* pLabelBuf, unsigned char* pd, int row);
  int enhance_row(LabelBuffer* pLabelBuf, unsigned char* toneLUT, unsigned char* pd, int row);
  int textsep_row(LabelBuffer* pLabelBuf, unsigned char* pText, unsigned char* pPict, int row);

  int m_edgeTH;
  int m_whiteTH;
  int m_grayTH;
};

// Cyan, magenta, yellow, black.
class RR_CMYKImage : public RR_Image {
public:
  RR_CMYKImage();
  RR_CMYKImage(int width, int height, float xres, float yres, RR_ImageWriter* writer);

  void GetPixelInfo(unsigned int row, unsigned int col, char* info) override;
  SmartPtr<RR_Image> ToCMYK(RR_ImageWriter* writer) override;
  // Grey and lightness-hue-chroma from the pixel's own RGB; the codes
  // into lightness-hue-chroma are truncated, not rounded.
  SmartPtr<RR_Image> ToGRAY(RR_ImageWriter* writer) override;
  SmartPtr<RR_Image> ToRGB(RR_ImageWriter* writer) override;
  SmartPtr<RR_Image> ToLHC(RR_ImageWriter* writer) override;
  SmartPtr<RR_Image> Copy(tagRECT* pRect, RR_ImageWriter* writer) override;
  int operator>>(RR_ImageWriter* writer) override;
  SmartPtr<RR_Image> KIThresholding(int wHeight, RR_ImageWriter* writer) override;
  SmartPtr<RR_Image> HistogramEq(RR_ImageWriter* writer) override;
  SmartPtr<RR_Image> EdgeDetect(RR_ImageWriter* writer) override;
  SmartPtr<RR_Image> TextEnhBackgndRmv(int edgeTH, int minWhite, int mode,
                                       RR_ImageWriter* writer) override;
  int PageAnalProc(int mode, int colorTH, int edgeTH, int minCharSize, int maxCharHeight,
                   int inhibitSize, SmartPtr<RR_Image>& out0, SmartPtr<RR_Image>& out1,
                   RR_ImageWriter* writer0, RR_ImageWriter* writer1) override;
  SmartPtr<RR_Image> AutoContrastAdj(RR_ImageWriter* writer) override;
  SmartPtr<RR_Image> AutoLevelAdj(RR_ImageWriter* writer, int compIndex) override;
};

// Lightness, hue and chroma byte codes, with their decoding tables.
class RR_LHCImage : public RR_Image {
public:
  RR_LHCImage();
  RR_LHCImage(int width, int height, float xres, float yres, RR_ImageWriter* writer);

  void GetPixelInfo(unsigned int row, unsigned int col, char* info) override;
  SmartPtr<RR_Image> ToLHC(RR_ImageWriter* writer) override;
  // Through the pixel's RGB: decoded, clamped, gamma-encoded.
  SmartPtr<RR_Image> ToGRAY(RR_ImageWriter* writer) override;
  SmartPtr<RR_Image> ToRGB(RR_ImageWriter* writer) override;
  SmartPtr<RR_Image> ToCMYK(RR_ImageWriter* writer) override;
  SmartPtr<RR_Image> Copy(tagRECT* pRect, RR_ImageWriter* writer) override;
  int operator>>(RR_ImageWriter* writer) override;
  SmartPtr<RR_Image> KIThresholding(int wHeight, RR_ImageWriter* writer) override;
  SmartPtr<RR_Image> HistogramEq(RR_ImageWriter* writer) override;
  // The lightness code stretched between its clipped shadow and
  // highlight.
  SmartPtr<RR_Image> AutoContrastAdj(RR_ImageWriter* writer) override;
  // The thin edges of the lightness code.
  SmartPtr<RR_Image> EdgeDetect(RR_ImageWriter* writer) override;
  SmartPtr<RR_Image> PartialDotErrorDiffusion(const char* ditherMatrixFile, const char* toneLUTFile,
                                              RR_ImageWriter* writer) override;
  SmartPtr<RR_Image> TextEnhBackgndRmv(int edgeTH, int minWhite, int mode,
                                       RR_ImageWriter* writer) override;
  int PageAnalProc(int mode, int colorTH, int edgeTH, int minCharSize, int maxCharHeight,
                   int inhibitSize, SmartPtr<RR_Image>& out0, SmartPtr<RR_Image>& out1,
                   RR_ImageWriter* writer0, RR_ImageWriter* writer1) override;
  // The same as AutoContrastAdj; compIndex is not used.
  SmartPtr<RR_Image> AutoLevelAdj(RR_ImageWriter* writer, int compIndex) override;

protected:
  // Decoding of the codes: L = i / 2.54, H = i / 40.58 - 3.1416 (radians),
  // C = i / 1.9057; gamma_lut the display encoding 255 (i / 255)^(1 / 2.2).
  void FillTables();
  // The gamma-encoded RGB of a pixel's codes, each linear value clamped to
  // 0..255 first.
  void DecodeToRGB(const unsigned char* codes, unsigned char* rgb) const;

  double L_lut[256];
  double H_lut[256];
  double C_lut[256];
  unsigned char gamma_lut[256];
};

} // namespace redeyeimage
} // namespace tessal
