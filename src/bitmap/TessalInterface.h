// The plug-in's exported entry points over in-memory bitmaps. The host looks
// each up by its plain name; each returns nothing, and a refused argument
// leaves the buffer and its header as they were.
#pragma once

#include "bitmap/Tessal_Win32.h"

#define TESSAL_EXPORT __attribute__((visibility("default")))

extern "C" {

typedef void (*TessalBitmapEntryPoint)(tessal::bitmap::BYTE* inImageData,
                                       tessal::bitmap::BITMAPINFO* inBmapInfo);
typedef void (*TessalBitmapEntryPointWithInt)(int nValue, tessal::bitmap::BYTE* inImageData,
                                              tessal::bitmap::BITMAPINFO* inBmapInfo);
typedef void (*TessalSuperResolutionEntryPoint)(int nNoOfImages,
                                                tessal::bitmap::BYTE** ppSourceImageDataArray,
                                                tessal::bitmap::BITMAPINFO* pSourceBMI,
                                                tessal::bitmap::BYTE** ppDestinationImageData,
                                                tessal::bitmap::BITMAPINFO* pDestinationBMI);

TESSAL_EXPORT void AutoACE(tessal::bitmap::BYTE* inImageData,
                           tessal::bitmap::BITMAPINFO* inBmapInfo);
TESSAL_EXPORT void AutoLACE_Ivro_Ivro(tessal::bitmap::BYTE* inImageData,
                                      tessal::bitmap::BITMAPINFO* inBmapInfo);
TESSAL_EXPORT void AutoLACE_Ivro_Kesk(tessal::bitmap::BYTE* inImageData,
                                      tessal::bitmap::BITMAPINFO* inBmapInfo);
TESSAL_EXPORT void RotateFlip(tessal::bitmap::CWindowsTessal::RotateFlipType nRotateFlipType,
                              tessal::bitmap::BYTE* inImageData,
                              tessal::bitmap::BITMAPINFO* inBmapInfo);
TESSAL_EXPORT void Rotate(int nAngle, tessal::bitmap::BYTE* inImageData,
                          tessal::bitmap::BITMAPINFO* inBmapInfo);
TESSAL_EXPORT void MirrorHorizontal(tessal::bitmap::BYTE* inImageData,
                                    tessal::bitmap::BITMAPINFO* inBmapInfo);
TESSAL_EXPORT void MirrorVertical(tessal::bitmap::BYTE* inImageData,
                                  tessal::bitmap::BITMAPINFO* inBmapInfo);
TESSAL_EXPORT void Antique(tessal::bitmap::BYTE* inImageData,
                           tessal::bitmap::BITMAPINFO* inBmapInfo);
TESSAL_EXPORT void Sepia(tessal::bitmap::BYTE* inImageData, tessal::bitmap::BITMAPINFO* inBmapInfo);
TESSAL_EXPORT void Litho(tessal::bitmap::BYTE* inImageData, tessal::bitmap::BITMAPINFO* inBmapInfo);
TESSAL_EXPORT void Solarize(tessal::bitmap::BYTE* inImageData,
                            tessal::bitmap::BITMAPINFO* inBmapInfo);
TESSAL_EXPORT void SoftGlow(tessal::bitmap::BYTE* inImageData,
                            tessal::bitmap::BITMAPINFO* inBmapInfo);
TESSAL_EXPORT void ConvertToGrayscale(tessal::bitmap::BYTE* inImageData,
                                      tessal::bitmap::BITMAPINFO* inBmapInfo);
TESSAL_EXPORT void ColorHue(tessal::bitmap::BYTE* inImageData,
                            tessal::bitmap::BITMAPINFO* inBmapInfo);
TESSAL_EXPORT void ColorSaturation(tessal::bitmap::BYTE* inImageData,
                                   tessal::bitmap::BITMAPINFO* inBmapInfo);
TESSAL_EXPORT void ColorTemperature(tessal::bitmap::BYTE* inImageData,
                                    tessal::bitmap::BITMAPINFO* inBmapInfo);
TESSAL_EXPORT void FadeRestore(tessal::bitmap::BYTE* inImageData,
                               tessal::bitmap::BITMAPINFO* inBmapInfo);
TESSAL_EXPORT void Metallic(tessal::bitmap::BYTE* inImageData,
                            tessal::bitmap::BITMAPINFO* inBmapInfo);
TESSAL_EXPORT void Oilify(tessal::bitmap::BYTE* inImageData,
                          tessal::bitmap::BITMAPINFO* inBmapInfo);
TESSAL_EXPORT void Posterize(tessal::bitmap::BYTE* inImageData,
                             tessal::bitmap::BITMAPINFO* inBmapInfo);
TESSAL_EXPORT void VedirSuperResolution(int nNoOfImages,
                                        tessal::bitmap::BYTE** ppSourceImageDataArray,
                                        tessal::bitmap::BITMAPINFO* pSourceBMI,
                                        tessal::bitmap::BYTE** ppDestinationImageData,
                                        tessal::bitmap::BITMAPINFO* pDestinationBMI);

} // extern "C"

namespace tessal {
namespace bitmap {

// Diagnostic: prints the eleven header fields to standard output.
void printBitmapInfo(const BITMAPINFO* inBmap);

} // namespace bitmap
} // namespace tessal
