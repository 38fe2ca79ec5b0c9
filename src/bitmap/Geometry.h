// Internal pieces of the geometry operations, for the Rotate entry point, the
// pixel kernels and the tests.
#pragma once

#include <cstddef>

#include "bitmap/BitmapLayout.h"
#include "bitmap/Tessal_Win32.h"

namespace tessal {
namespace bitmap {

// The number of counterclockwise quarter turns (0..3) of an angle in
// degrees, reduced with fmod into [0, 360); -1 for an angle that is not a
// finite multiple of 90.
int QuarterTurns(double dRotationAngle);

// The Rotate entry point: the host owns its buffer and cannot receive a new
// one, so a quarter turn is written into that same buffer, rows padded to 4
// bytes when that fits in biSizeImage and tight otherwise (the turned image
// never needs more bytes than the source's pixels), and the header's width,
// height and stride are updated; biSizeImage stays the buffer's size. When
// the padded image needs exactly biSizeImage bytes, this is the in-place
// form of Rotate, and the header becomes the one InitializeBITMAPINFO
// writes. A half turn works in place. False, changing nothing, for a
// refused header or angle.
bool RotateInCallersBuffer(double dRotationAngle, BYTE* pImageData, BITMAPINFO* pBMI);

// How a quarter turn moves its pixels: one at a time, or in tiles
// transposed in vector registers, with SSE2 alone or with SSSE3's byte
// shuffle for 24-bit pixels. All give the same bytes.
enum class TurnKernel { PixelByPixel, Sse2Tiles, Ssse3Tiles };

// True when this build and processor run the kernel.
bool TurnKernelRuns(TurnKernel kernel);
TurnKernel FastestTurnKernel();

// The pixels of a quarter turn of the described image (GeometryKernels.cpp):
// destination (x, y) reads source (W - 1 - y, x) counterclockwise and
// (y, H - 1 - x) clockwise; destination rows are destinationStride apart.
// The bytes after each destination row's pixels are not written. Without
// a kernel, the fastest that runs.
void TurnPixels(const BYTE* pixels, const BitmapLayout& layout, bool counterclockwise, BYTE* destination,
                size_t destinationStride, TurnKernel kernel);
void TurnPixels(const BYTE* pixels, const BitmapLayout& layout, bool counterclockwise, BYTE* destination,
                size_t destinationStride);

} // namespace bitmap
} // namespace tessal
