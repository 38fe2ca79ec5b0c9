// Windows-compatible bitmap types and the bitmap operations class.
//
// The host hands every in-memory operation a pixel buffer and a BITMAPINFO.
// Rows run in memory order whatever the sign of biHeight, the row stride in
// bytes is carried in biClrImportant, biSizeImage is the buffer size, and
// byte 0 of a pixel is red. Only 24- and 32-bit pixels are handled.
#pragma once

#include <cmath>
#include <cstdint>

// The header types an application shares with the plug-in, defined once in
// the public C header.
#include "tessal.h"

namespace tessal {
namespace bitmap {

using ::BYTE;
using ::WORD;
using ::DWORD;
using ::LONG; // unsigned, not signed
typedef uint16_t UINT;  // 16-bit on this platform, not 32
typedef DWORD COLORREF; // red in bits 16-23, green 8-15, blue 0-7
typedef bool BOOL;

using ::tagBITMAPINFOHEADER;
using ::BITMAPINFOHEADER;
using ::tagRGBQUAD;
using ::RGBQUAD;
using ::tagBITMAPINFO;
using ::BITMAPINFO;

#pragma pack(push, 1)
// The file header of a .bmp file, written as its 14 bytes without padding.
struct tagBITMAPFILEHEADER {
  WORD bfType;
  DWORD bfSize;
  WORD bfReserved1;
  WORD bfReserved2;
  DWORD bfOffBits;
};
typedef tagBITMAPFILEHEADER BITMAPFILEHEADER;
#pragma pack(pop)

static_assert(sizeof(BOOL) == 1, "BOOL is one byte");
static_assert(sizeof(UINT) == 2, "UINT is 16-bit");
static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER is 40 bytes");
static_assert(sizeof(BITMAPINFO) == 44, "BITMAPINFO is 44 bytes");
static_assert(sizeof(BITMAPFILEHEADER) == 14, "BITMAPFILEHEADER is 14 bytes");

class CWindowsTessal {
public:
  // Pairs that describe the same transform share a value.
  enum RotateFlipType {
    RotateNoneFlipNone = 0,
    Rotate90FlipNone = 1,
    Rotate180FlipNone = 2,
    Rotate270FlipNone = 3,
    RotateNoneFlipX = 4,
    Rotate90FlipX = 5,
    Rotate180FlipX = 6,
    Rotate270FlipX = 7,
    RotateNoneFlipY = Rotate180FlipX,
    Rotate90FlipY = Rotate270FlipX,
    Rotate180FlipY = RotateNoneFlipX,
    Rotate270FlipY = Rotate90FlipX,
    RotateNoneFlipXY = Rotate180FlipNone,
    Rotate90FlipXY = Rotate270FlipNone,
    Rotate180FlipXY = RotateNoneFlipNone,
    Rotate270FlipXY = Rotate90FlipNone,
  };

  // Pixel access on the bitmap convention, inline here. None of these checks its
  // arguments: an operation validates the header once (see BitmapLayout.h) and
  // then passes the stride explicitly. A stride of 0 means biClrImportant.
  static inline BYTE* GetPointer(DWORD x, DWORD y, BYTE* pImageData, const BITMAPINFO* pbmi,
                                 DWORD dwEffectiveRasterWidth) {
    const DWORD stride =
        dwEffectiveRasterWidth != 0 ? dwEffectiveRasterWidth : pbmi->bmiHeader.biClrImportant;
    const BYTE bytesPerPixel = static_cast<BYTE>(pbmi->bmiHeader.biBitCount / 8);
    return pImageData + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * bytesPerPixel;
  }

  static inline COLORREF GetPixel(DWORD x, DWORD y, BYTE* pImageData, const BITMAPINFO* pbmi,
                                  DWORD dwEffectiveRasterWidth) {
    const BYTE bytesPerPixel = static_cast<BYTE>(pbmi->bmiHeader.biBitCount / 8);
    if (bytesPerPixel != 3 && bytesPerPixel != 4) return 0;
    const BYTE* p = GetPointer(x, y, pImageData, pbmi, dwEffectiveRasterWidth);
    return (static_cast<COLORREF>(p[0]) << 16) | (static_cast<COLORREF>(p[1]) << 8) | p[2];
  }

  // Byte 3 of a 32-bit pixel keeps its value; bits 24-31 of dwPixel are ignored.
  static inline void SetPixel(COLORREF dwPixel, DWORD x, DWORD y, BYTE* pImageData,
                              const BITMAPINFO* pbmi, DWORD dwEffectiveRasterWidth) {
    const BYTE bytesPerPixel = static_cast<BYTE>(pbmi->bmiHeader.biBitCount / 8);
    if (bytesPerPixel != 3 && bytesPerPixel != 4) return;
    BYTE* p = GetPointer(x, y, pImageData, pbmi, dwEffectiveRasterWidth);
    p[0] = static_cast<BYTE>(dwPixel >> 16);
    p[1] = static_cast<BYTE>(dwPixel >> 8);
    p[2] = static_cast<BYTE>(dwPixel);
  }

  // The only header writer: a top-down header with the padded row size as
  // stride. A null pbmi does nothing.
  static inline void InitializeBITMAPINFO(BITMAPINFO* pbmi, DWORD dwImageWidth,
                                          DWORD dwImageHeight, DWORD dwBytesPerPixel) {
    if (pbmi == nullptr) return;
    *pbmi = BITMAPINFO{};
    BITMAPINFOHEADER& h = pbmi->bmiHeader;
    const DWORD rowSize = (dwBytesPerPixel * dwImageWidth + 3) & ~static_cast<DWORD>(3);
    h.biSize = 40;
    h.biWidth = static_cast<int32_t>(dwImageWidth);
    h.biHeight = static_cast<int32_t>(0u - dwImageHeight);
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(8 * dwBytesPerPixel);
    h.biCompression = 1;
    h.biSizeImage = rowSize * dwImageHeight;
    h.biXPelsPerMeter = 3780;
    h.biYPelsPerMeter = 3780;
    h.biClrUsed = 0;
    h.biClrImportant = rowSize;
  }

  // sRGB code to linear light, 0..1.
  static inline double sRGB2Linear(BYTE bSRGB) {
    if (bSRGB < 10) return bSRGB / 255.0 / 12.92;
    return std::pow((bSRGB / 255.0 + 0.055) / 1.055, 2.4);
  }

  // Linear light (0..1) to sRGB code. The threshold is the linear value of code
  // 10 on the linear segment, so Linear2sRGB(sRGB2Linear(c)) == c.
  static inline BYTE Linear2sRGB(double dLinear) {
    double v;
    if (dLinear > 0.00303527) {
      v = (std::pow(dLinear, 1.0 / 2.4) * 1.055 - 0.055) * 255.0;
    } else {
      v = dLinear * 3294.6;
    }
    return static_cast<BYTE>(static_cast<int>(v + 0.5));
  }

  // Automatic contrast enhancement (ACE, variant Tolv): AutoContrast.cpp.
  static BOOL EstimateACE_Tolv(int* pnZ1Val, int* pnZ9Val, int* pnGeoMeanVal,
                               double* pdContrastGamma, BYTE* pImageData, BITMAPINFO* pBMI);
  static BOOL ApplyACE_Tolv(int nZ1Val, int nZ9Val, int nGeoMeanVal, double dContrastGamma,
                            BYTE* pImageData, BITMAPINFO* pBMI);
  static inline BOOL AutoApplyACE(BYTE* pImageData, BITMAPINFO* pBMI) {
    int nZ1Val = 0, nZ9Val = 0, nGeoMeanVal = 0;
    double dContrastGamma = 1.0;
    if (!EstimateACE_Tolv(&nZ1Val, &nZ9Val, &nGeoMeanVal, &dContrastGamma, pImageData, pBMI))
      return false;
    return ApplyACE_Tolv(nZ1Val, nZ9Val, nGeoMeanVal, dContrastGamma, pImageData, pBMI);
  }

  // Local adaptive contrast (LACE) and soft glow (LocalContrast.cpp). The
  // estimate picks a strength of 0, 32, 64, 96 or 128 and the midtone 192; a
  // strength of 0 leaves the image as it is.
  static BOOL EstimateLACE_Ivro(int* pnStrength, int* pnMidtone, BYTE* pImageData,
                                BITMAPINFO* pBMI);
  static BOOL ApplyLACE_Ivro(int nStrength, int nMidtone, BYTE* pImageData, BITMAPINFO* pBMI);
  static BOOL ApplyLACE_Kesk(int nStrength, int nMidtone, BYTE* pImageData, BITMAPINFO* pBMI);
  static BOOL ApplySoftGlow(BYTE* pImageData, BITMAPINFO* pBMI);

  // HSV in single precision (ColorAdjustments.cpp, kernels in Hsv.h): hue in
  // degrees [0, 360) (HSVtoRGB reduces any hue into that range first),
  // saturation and value 0..1, RGB 0..255.
  static void RGBtoHSV(float r, float g, float b, float* h, float* s, float* v);
  static void HSVtoRGB(float* r, float* g, float* b, float h, float s, float v);

  // Colour shifts, fade restoration and greyscale (ColorAdjustments.cpp), in
  // place; bytes 0..2 of each pixel. Each returns false, changing nothing, for a
  // refused header or a parameter it cannot compute with (not a number, an angle
  // that is not finite, a tint whose percentage does not fit an int); other
  // depths than 24 and 32 bits are left as they are (true). Hues are taken
  // modulo 360.
  static BOOL ApplyColorHueShift(double dHueShiftAngle, double dHueShiftMagnitude,
                                 BYTE* pImageData, BITMAPINFO* pBMI);
  static BOOL ApplyColorSaturationShift(double dSaturationShiftFactor, BYTE* pImageData,
                                        BITMAPINFO* pBMI);
  static BOOL ApplyColorTemperatureShift(double dMiredShift, BYTE* pImageData,
                                         BITMAPINFO* pBMI);
  static BOOL AutoApplyFadeRestore(BYTE* pImageData, BITMAPINFO* pBMI);
  static BOOL ConvertToGrayscale(COLORREF rgbFilter, COLORREF cmyFilter, BYTE* pImageData,
                                 BITMAPINFO* pBMI);
  static BOOL ConvertToGrayscale(COLORREF clrFilter, BYTE* pImageData, BITMAPINFO* pBMI);
  static BOOL ConvertToGrayscale(BYTE* pImageData, BITMAPINFO* pBMI);

  // Estimators that always propose no change (0.0), and the opposite hue of one
  // colour (ColorAdjustments.cpp).
  static BOOL EstimateColorTemperatureShift(double* pdMiredShift, BYTE* pImageData,
                                            BITMAPINFO* pBMI);
  static BOOL EstimateColorSaturationShift(double* pdSaturationShiftFactor, BYTE* pImageData,
                                           BITMAPINFO* pBMI);
  static BOOL EstimateColorHueShift(double* pdHueShiftAngle, double* pdHueShiftMagnitude,
                                    BYTE* pImageData, BITMAPINFO* pBMI);
  static BOOL EstimateColorHueShift(double* pdHueShiftAngle, double* pdHueShiftMagnitude, int r,
                                    int g, int b);

  // Colour-space conversions of one colour (ColorAdjustments.cpp); channels
  // are 0..255.
  static void RGBtoYCbCr(int r, int g, int b, int* y, int* cb, int* cr);
  static void RGBtoYCbCr(int r, int g, int b, double* y, double* cb, double* cr);
  static void RGBtoLAB(int r, int g, int b, int* L, int* A, int* B);

  // Artistic effects (ArtisticEffects.cpp), in place, with the contract of the
  // colour shifts.
  static BOOL ApplySepia(BYTE* pImageData, BITMAPINFO* pBMI);
  static BOOL ApplyAntique(BYTE* pImageData, BITMAPINFO* pBMI);
  static BOOL ApplyPosterize(BYTE* pImageData, BITMAPINFO* pBMI);
  static BOOL ApplyMetallic(BYTE* pImageData, BITMAPINFO* pBMI);
  static BOOL ApplySolarize(BYTE* pImageData, BITMAPINFO* pBMI);
  static BOOL ApplyLitho(BYTE* pImageData, BITMAPINFO* pBMI);
  // Placeholders: return false and touch nothing.
  static BOOL ApplyWatercolor(BYTE* pImageData, BITMAPINFO* pBMI);
  static BOOL ApplyOilify(BYTE* pImageData, BITMAPINFO* pBMI);
  static BOOL ApplySketch(BYTE* pImageData, BITMAPINFO* pBMI);
  static BOOL ApplyVivid(BYTE* pImageData, BITMAPINFO* pBMI);

  // Geometry (Geometry.cpp). Each builds a new image and hands it back through
  // the destination pair: the buffer *ppDestinationImageData held, if any, is
  // delete[]d and replaced by a new[] one, and the new header is copied into
  // pDestinationBMI. With both destination pointers null the caller's own buffer
  // and header take the result: the pixels are written over the caller's buffer
  // when the new size equals biSizeImage, otherwise the caller's buffer (which
  // must come from new[]) is delete[]d and replaced. Whole pixels move, byte 3
  // of a 32-bit pixel included; new buffers are zero-filled. False, changing
  // nothing, for a null or refused source, a depth other than 24 or 32 bits, or
  // a result that cannot be described.
  //
  // Rotation is by quarter turns; 90 turns counterclockwise. Any other
  // angle (after reduction into [0, 360)) is refused.
  static BOOL Rotate(double dRotationAngle, BYTE** ppSourceImageData, BITMAPINFO* pSourceBMI,
                     BYTE** ppDestinationImageData, BITMAPINFO* pDestinationBMI);
  // Reverses the order of the rows.
  static BOOL MirrorHorizontal(BYTE** ppSourceImageData, BITMAPINFO* pSourceBMI,
                               BYTE** ppDestinationImageData, BITMAPINFO* pDestinationBMI);
  // Reverses the order of the pixels within each row.
  static BOOL MirrorVertical(BYTE** ppSourceImageData, BITMAPINFO* pSourceBMI,
                             BYTE** ppDestinationImageData, BITMAPINFO* pDestinationBMI);
  // Nearest neighbour, rounding down; with fPreserveAspectRatio the result
  // fits inside the requested box with the source's proportions.
  static BOOL Resize(DWORD dwNewWidth, DWORD dwNewHeight, bool fPreserveAspectRatio,
                     BYTE** ppSourceImageData, BITMAPINFO* pSourceBMI,
                     BYTE** ppDestinationImageData, BITMAPINFO* pDestinationBMI);
  // The block at (dwLeft, dwTop), cut at the image's right and bottom edges;
  // an origin outside the image is refused.
  static BOOL Crop(DWORD dwLeft, DWORD dwTop, DWORD dwWidth, DWORD dwHeight,
                   BYTE** ppSourceImageData, BITMAPINFO* pSourceBMI,
                   BYTE** ppDestinationImageData, BITMAPINFO* pDestinationBMI);

  // A placeholder (Geometry.cpp): returns false and touches nothing.
  static BOOL RotateFlip(RotateFlipType nRotateFlipType, BYTE* pSourceImageData,
                         BITMAPINFO* pSourceBMI);

  // Diagnostic (Diagnostics.cpp): writes the image as an upright 24-bit .bmp
  // file. No operation calls it; it fails silently.
  static void DebugOutputBMP(const char* pszFilename, BYTE* pImageData, BITMAPINFO* pbmi);

  // Multi-frame super resolution (SuperResolution.cpp). Only the first two
  // levels, the flow iterations, the flow blur, the gradient method and the
  // two last flags are read.
  struct SuperResolutionDovrinParams {
    int nTopLevelPyramidGlobal;
    int nTopLevelPyramidFlow;
    int nBottomLevelPyramidGlobal;
    int nBottomLevelPyramidFlow;
    int nIterationGlobal;
    int nIterationFlow;
    BOOL fXShift;
    BOOL fYShift;
    BOOL fDilation;
    BOOL fRotation;
    BOOL fHorizontalStrain;
    BOOL fDiagonalStrain;
    BOOL fShear;
    BOOL fXTilt;
    BOOL fYTilt;
    BOOL fQuadratic;
    int nLevelsForFlowBlur;
    int nImageGradientMethod; // 3 or more counts as 1
    BOOL fUseLaplacian;
    BOOL fUseLUT;
  };

  // Fuses an odd number (3 to 15) of frames of one scene, all described by
  // pSourceBMI, onto the middle one, into a destination of the source's
  // size or of twice its width and height. The destination buffer may be
  // one of the frames. A refused argument or a failure leaves the
  // destination untouched and returns false.
  static BOOL ApplySuperResolution(int nNoOfImages, BYTE** ppSourceImageDataArray, BITMAPINFO* pSourceBMI,
                                   BYTE** ppDestinationImageData, BITMAPINFO* pDestinationBMI);
  static BOOL ApplySuperResolution_Dovrin(SuperResolutionDovrinParams* pParams, int nNoOfImages,
                                          BYTE** ppSourceImageDataArray, BITMAPINFO* pSourceBMI,
                                          BYTE** ppDestinationImageData, BITMAPINFO* pDestinationBMI);
};

} // namespace bitmap
} // namespace tessal
