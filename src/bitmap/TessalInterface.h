// The plug-in's exported entry points over in-memory bitmaps. The host looks
// each up by its plain name; each returns nothing, and a refused argument
// leaves the buffer and its header as they were.
#pragma once

#include "bitmap/Tessal_Win32.h"

#define TESSAL_EXPORT __attribute__((visibility("default")))

extern "C" {

typedef void (*TessalBitmapEntryPoint)(tessal::BYTE* inImageData, tessal::BITMAPINFO* inBmapInfo);
typedef void (*TessalBitmapEntryPointWithInt)(int nValue, tessal::BYTE* inImageData,
                                              tessal::BITMAPINFO* inBmapInfo);
typedef void (*TessalSuperResolutionEntryPoint)(int nNoOfImages,
                                                tessal::BYTE** ppSourceImageDataArray,
                                                tessal::BITMAPINFO* pSourceBMI,
                                                tessal::BYTE** ppDestinationImageData,
                                                tessal::BITMAPINFO* pDestinationBMI);

TESSAL_EXPORT void AutoACE(tessal::BYTE* inImageData, tessal::BITMAPINFO* inBmapInfo);
TESSAL_EXPORT void AutoLACE_Ivro_Ivro(tessal::BYTE* inImageData, tessal::BITMAPINFO* inBmapInfo);
TESSAL_EXPORT void AutoLACE_Ivro_Kesk(tessal::BYTE* inImageData, tessal::BITMAPINFO* inBmapInfo);
TESSAL_EXPORT void RotateFlip(tessal::CWindowsTessal::RotateFlipType nRotateFlipType,
                              tessal::BYTE* inImageData, tessal::BITMAPINFO* inBmapInfo);
TESSAL_EXPORT void Rotate(int nAngle, tessal::BYTE* inImageData, tessal::BITMAPINFO* inBmapInfo);
TESSAL_EXPORT void MirrorHorizontal(tessal::BYTE* inImageData, tessal::BITMAPINFO* inBmapInfo);
TESSAL_EXPORT void MirrorVertical(tessal::BYTE* inImageData, tessal::BITMAPINFO* inBmapInfo);
TESSAL_EXPORT void Antique(tessal::BYTE* inImageData, tessal::BITMAPINFO* inBmapInfo);
TESSAL_EXPORT void Sepia(tessal::BYTE* inImageData, tessal::BITMAPINFO* inBmapInfo);
TESSAL_EXPORT void Litho(tessal::BYTE* inImageData, tessal::BITMAPINFO* inBmapInfo);
TESSAL_EXPORT void Solarize(tessal::BYTE* inImageData, tessal::BITMAPINFO* inBmapInfo);
TESSAL_EXPORT void SoftGlow(tessal::BYTE* inImageData, tessal::BITMAPINFO* inBmapInfo);
TESSAL_EXPORT void ConvertToGrayscale(tessal::BYTE* inImageData, tessal::BITMAPINFO* inBmapInfo);
TESSAL_EXPORT void ColorHue(tessal::BYTE* inImageData, tessal::BITMAPINFO* inBmapInfo);
TESSAL_EXPORT void ColorSaturation(tessal::BYTE* inImageData, tessal::BITMAPINFO* inBmapInfo);
TESSAL_EXPORT void ColorTemperature(tessal::BYTE* inImageData, tessal::BITMAPINFO* inBmapInfo);
TESSAL_EXPORT void FadeRestore(tessal::BYTE* inImageData, tessal::BITMAPINFO* inBmapInfo);
TESSAL_EXPORT void Metallic(tessal::BYTE* inImageData, tessal::BITMAPINFO* inBmapInfo);
TESSAL_EXPORT void Oilify(tessal::BYTE* inImageData, tessal::BITMAPINFO* inBmapInfo);
TESSAL_EXPORT void Posterize(tessal::BYTE* inImageData, tessal::BITMAPINFO* inBmapInfo);
TESSAL_EXPORT void VedirSuperResolution(int nNoOfImages, tessal::BYTE** ppSourceImageDataArray,
                                        tessal::BITMAPINFO* pSourceBMI,
                                        tessal::BYTE** ppDestinationImageData,
                                        tessal::BITMAPINFO* pDestinationBMI);

} // extern "C"

namespace tessal {

// Diagnostic: prints the eleven header fields to standard output.
void printBitmapInfo(const BITMAPINFO* inBmap);

} // namespace tessal
