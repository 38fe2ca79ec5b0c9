// The exported bitmap entry points: each forwards to the bitmap class and
// drops its result. Nothing escapes into the host.
#include "TessalInterface.h"

#include <cstdio>

namespace tessal {
namespace {

template <typename Operation>
void RunGuarded(Operation&& operation) noexcept {
  try {
    operation();
  } catch (...) {
    // A failed operation leaves the host's bitmap as it is.
  }
}

} // namespace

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

} // namespace tessal

using tessal::BITMAPINFO;
using tessal::BYTE;
using tessal::CWindowsTessal;
using tessal::RunGuarded;

extern "C" {

void AutoACE(BYTE* inImageData, BITMAPINFO* inBmapInfo) {
  RunGuarded([&] {
    int nZ1Val = 0, nZ9Val = 0, nGeoMeanVal = 0;
    double dContrastGamma = 1.0;
    CWindowsTessal::EstimateACE_Tolv(&nZ1Val, &nZ9Val, &nGeoMeanVal, &dContrastGamma,
                                     inImageData, inBmapInfo);
    CWindowsTessal::ApplyACE_Tolv(nZ1Val, nZ9Val, nGeoMeanVal, dContrastGamma, inImageData,
                                  inBmapInfo);
  });
}

void RotateFlip(CWindowsTessal::RotateFlipType nRotateFlipType, BYTE* inImageData,
                BITMAPINFO* inBmapInfo) {
  RunGuarded([&] { CWindowsTessal::RotateFlip(nRotateFlipType, inImageData, inBmapInfo); });
}

void VedirSuperResolution(int nNoOfImages, BYTE** ppSourceImageDataArray, BITMAPINFO* pSourceBMI,
                          BYTE** ppDestinationImageData, BITMAPINFO* pDestinationBMI) {
  RunGuarded([&] {
    CWindowsTessal::ApplySuperResolution(nNoOfImages, ppSourceImageDataArray, pSourceBMI,
                                         ppDestinationImageData, pDestinationBMI);
  });
}

// The operations of these entry points are not built yet: until they are,
// each leaves the bitmap as it is.
void AutoLACE_Ivro_Ivro(BYTE*, BITMAPINFO*) {}
void AutoLACE_Ivro_Kesk(BYTE*, BITMAPINFO*) {}
void Rotate(int, BYTE*, BITMAPINFO*) {}
void MirrorHorizontal(BYTE*, BITMAPINFO*) {}
void MirrorVertical(BYTE*, BITMAPINFO*) {}
void Antique(BYTE*, BITMAPINFO*) {}
void Sepia(BYTE*, BITMAPINFO*) {}
void Litho(BYTE*, BITMAPINFO*) {}
void Solarize(BYTE*, BITMAPINFO*) {}
void SoftGlow(BYTE*, BITMAPINFO*) {}
void ConvertToGrayscale(BYTE*, BITMAPINFO*) {}
void ColorHue(BYTE*, BITMAPINFO*) {}
void ColorSaturation(BYTE*, BITMAPINFO*) {}
void ColorTemperature(BYTE*, BITMAPINFO*) {}
void FadeRestore(BYTE*, BITMAPINFO*) {}
void Metallic(BYTE*, BITMAPINFO*) {}
void Oilify(BYTE*, BITMAPINFO*) {}
void Posterize(BYTE*, BITMAPINFO*) {}

} // extern "C"
