// The exported bitmap entry points: each forwards to the bitmap class and
// drops its result. Nothing escapes into the host.
#include "bitmap/TessalInterface.h"

#include <cstdio>

#include "bitmap/Geometry.h"
#include "common/EntryGuard.h"

namespace tessal {
namespace bitmap {

// Reads through inBmap at once with no null test, and runs outside RunGuarded, so the caller must
// pass a valid header. The casts make each argument match its %ld or %d, since printf converts
// nothing itself. Each line starts with the newline, so the last one is left unterminated.
void printBitmapInfo(const BITMAPINFO* inBmap) {
  const BITMAPINFOHEADER& h = inBmap->bmiHeader;
  std::printf("\ninBmap->bmiHeader.biSize = %ld", static_cast<long>(h.biSize));
  std::printf("\ninBmap->bmiHeader.biWidth = %ld", static_cast<long>(h.biWidth));
  std::printf("\ninBmap->bmiHeader.biHeight = %ld", static_cast<long>(h.biHeight));
  std::printf("\ninBmap->bmiHeader.biPlanes =%d", static_cast<int>(h.biPlanes));
  std::printf("\ninBmap->bmiHeader.biBitCount = %d", static_cast<int>(h.biBitCount));
  std::printf("\ninBmap->bmiHeader.biCompression= %ld", static_cast<long>(h.biCompression));
  std::printf("\ninBmap->bmiHeader.biSizeImage = %ld", static_cast<long>(h.biSizeImage));
  std::printf("\ninBmap->bmiHeader.biXPelsPerMeter = %ld", static_cast<long>(h.biXPelsPerMeter));
  std::printf("\ninBmap->bmiHeader.biYPelsPerMeter = %ld", static_cast<long>(h.biYPelsPerMeter));
  std::printf("\ninBmap->bmiHeader.biClrUsed = %ld", static_cast<long>(h.biClrUsed));
  std::printf("\ninBmap->bmiHeader.biClrImportant = %ld", static_cast<long>(h.biClrImportant));
}

} // namespace bitmap
} // namespace tessal

using tessal::bitmap::BITMAPINFO;
using tessal::bitmap::BYTE;
using tessal::bitmap::CWindowsTessal;
using tessal::common::RunGuarded;

extern "C" {

// Estimates the contrast settings from the image, then applies them to the same buffer. Both steps
// share one guarded call, so an exception in the estimate also skips the apply.
void AutoACE(BYTE* inImageData, BITMAPINFO* inBmapInfo) {
  // Unlike AutoApplyACE, this applies even after a failed estimate, with the starting values.
  RunGuarded([&] {
    // These must be initialised: the estimate's result is not tested, so whatever it leaves
    // unwritten goes to ApplyACE_Tolv as set here.
    int nZ1Val = 0, nZ9Val = 0, nGeoMeanVal = 0;
    double dContrastGamma = 1.0;
    CWindowsTessal::EstimateACE_Tolv(&nZ1Val, &nZ9Val, &nGeoMeanVal, &dContrastGamma,
                                     inImageData, inBmapInfo);
    CWindowsTessal::ApplyACE_Tolv(nZ1Val, nZ9Val, nGeoMeanVal, dContrastGamma, inImageData,
                                  inBmapInfo);
  });
}

// The flip type crosses the C boundary as an int (a C header cannot name
// the class's enumeration); a value outside the enumeration is not made
// into one.
void RotateFlip(int nRotateFlipType, BYTE* inImageData, BITMAPINFO* inBmapInfo) {
  // The range test suffices because the enumerators cover 0 to 7 without gaps and the aliases
  // reuse those values. 7 passes as Rotate270FlipX, while 8 or -1 becomes RotateNoneFlipNone.
  // Testing before the cast matters, as converting a value outside an enumeration's range is
  // undefined.
  const CWindowsTessal::RotateFlipType type =
      nRotateFlipType >= CWindowsTessal::RotateNoneFlipNone && nRotateFlipType <= CWindowsTessal::Rotate270FlipX
          ? static_cast<CWindowsTessal::RotateFlipType>(nRotateFlipType)
          : CWindowsTessal::RotateNoneFlipNone;
  RunGuarded([&] { CWindowsTessal::RotateFlip(type, inImageData, inBmapInfo); });
}

void AutoLACE_Ivro_Ivro(BYTE* inImageData, BITMAPINFO* inBmapInfo) {
  RunGuarded([&] {
    // Strength 0 means no change, so an estimate that fails without writing its outputs leaves the
    // image as it is, although its result is not tested.
    int nStrength = 0, nMidTone = 0;
    CWindowsTessal::EstimateLACE_Ivro(&nStrength, &nMidTone, inImageData, inBmapInfo);
    CWindowsTessal::ApplyLACE_Ivro(nStrength, nMidTone, inImageData, inBmapInfo);
  });
}

// Takes strength and midtone from the same Ivro estimate as AutoLACE_Ivro_Ivro; only the apply
// step differs. A change to that estimate therefore affects both entry points.
void AutoLACE_Ivro_Kesk(BYTE* inImageData, BITMAPINFO* inBmapInfo) {
  RunGuarded([&] {
    int nStrength = 0, nMidTone = 0;
    CWindowsTessal::EstimateLACE_Ivro(&nStrength, &nMidTone, inImageData, inBmapInfo);
    CWindowsTessal::ApplyLACE_Kesk(nStrength, nMidTone, inImageData, inBmapInfo);
  });
}

// The host keeps owning its buffer: a quarter turn is written into it (see
// RotateInCallersBuffer) instead of replacing it.
void Rotate(int nAngle, BYTE* inImageData, BITMAPINFO* inBmapInfo) {
  // CWindowsTessal::Rotate with null destinations would delete[] the host's buffer whenever the
  // size changes. At 24 bits, 5 x 2 pixels take 2 rows of 16 bytes, 32 in all, but turned to 2 x 5
  // they take 5 rows of 8, which is 40.
  RunGuarded([&] { tessal::bitmap::RotateInCallersBuffer(nAngle, inImageData, inBmapInfo); });
}

// The mirrors keep the size, so the in-place form writes into the host's
// buffer and never replaces it.
void MirrorHorizontal(BYTE* inImageData, BITMAPINFO* inBmapInfo) {
  // The two null destinations select the in-place form. The address passed is that of this
  // function's own copy of the pointer, so a replacement buffer would never reach the host.
  RunGuarded([&] { CWindowsTessal::MirrorHorizontal(&inImageData, inBmapInfo, nullptr, nullptr); });
}

// Reverses the pixels within each row, whereas MirrorHorizontal reverses the order of the rows.
void MirrorVertical(BYTE* inImageData, BITMAPINFO* inBmapInfo) {
  RunGuarded([&] { CWindowsTessal::MirrorVertical(&inImageData, inBmapInfo, nullptr, nullptr); });
}

// Works in place. A refused header and a depth other than 24 or 32 bits both leave the pixels
// alone, and the host cannot tell the two apart.
void Antique(BYTE* inImageData, BITMAPINFO* inBmapInfo) {
  RunGuarded([&] { CWindowsTessal::ApplyAntique(inImageData, inBmapInfo); });
}

void Sepia(BYTE* inImageData, BITMAPINFO* inBmapInfo) {
  RunGuarded([&] { CWindowsTessal::ApplySepia(inImageData, inBmapInfo); });
}

void Litho(BYTE* inImageData, BITMAPINFO* inBmapInfo) {
  RunGuarded([&] { CWindowsTessal::ApplyLitho(inImageData, inBmapInfo); });
}

void Solarize(BYTE* inImageData, BITMAPINFO* inBmapInfo) {
  RunGuarded([&] { CWindowsTessal::ApplySolarize(inImageData, inBmapInfo); });
}

void SoftGlow(BYTE* inImageData, BITMAPINFO* inBmapInfo) {
  RunGuarded([&] { CWindowsTessal::ApplySoftGlow(inImageData, inBmapInfo); });
}

void ConvertToGrayscale(BYTE* inImageData, BITMAPINFO* inBmapInfo) {
  // Both filter colours are passed as 0; the four-argument call selects the overload that takes
  // two filters.
  RunGuarded([&] { CWindowsTessal::ConvertToGrayscale(0, 0, inImageData, inBmapInfo); });
}

void ColorHue(BYTE* inImageData, BITMAPINFO* inBmapInfo) {
  // The angle is finite and both values are fixed, so only the image or its header can cause a
  // refusal.
  RunGuarded([&] { CWindowsTessal::ApplyColorHueShift(128.0, 0.5, inImageData, inBmapInfo); });
}

void ColorSaturation(BYTE* inImageData, BITMAPINFO* inBmapInfo) {
  RunGuarded([&] { CWindowsTessal::ApplyColorSaturationShift(0.5, inImageData, inBmapInfo); });
}

void ColorTemperature(BYTE* inImageData, BITMAPINFO* inBmapInfo) {
  RunGuarded([&] { CWindowsTessal::ApplyColorTemperatureShift(128.0, inImageData, inBmapInfo); });
}

void FadeRestore(BYTE* inImageData, BITMAPINFO* inBmapInfo) {
  RunGuarded([&] { CWindowsTessal::AutoApplyFadeRestore(inImageData, inBmapInfo); });
}

void Metallic(BYTE* inImageData, BITMAPINFO* inBmapInfo) {
  RunGuarded([&] { CWindowsTessal::ApplyMetallic(inImageData, inBmapInfo); });
}

void Oilify(BYTE* inImageData, BITMAPINFO* inBmapInfo) {
  RunGuarded([&] { CWindowsTessal::ApplyOilify(inImageData, inBmapInfo); });
}

void Posterize(BYTE* inImageData, BITMAPINFO* inBmapInfo) {
  RunGuarded([&] { CWindowsTessal::ApplyPosterize(inImageData, inBmapInfo); });
}

// Needs an odd count from 3 to 15, with every frame matching the single pSourceBMI. The middle
// frame is the reference, index 2 of 5. The destination must have the source's size or twice its
// width and height: 320 x 240 gives 320 x 240 or 640 x 480. On failure it stays untouched, and the
// host gets no other sign.
void VedirSuperResolution(int nNoOfImages, BYTE** ppSourceImageDataArray, BITMAPINFO* pSourceBMI,
                          BYTE** ppDestinationImageData, BITMAPINFO* pDestinationBMI) {
  RunGuarded([&] {
    CWindowsTessal::ApplySuperResolution(nNoOfImages, ppSourceImageDataArray, pSourceBMI,
                                         ppDestinationImageData, pDestinationBMI);
  });
}


} // extern "C"
