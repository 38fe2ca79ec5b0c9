// Pieces of the super-resolution driver (SuperResolution.cpp) that the
// tests reach directly.
#pragma once

#include <cstddef>

#include "bitmap/Tessal_Win32.h"

namespace tessal {
namespace bitmap {

// Coarsest pyramid level for a frame of width x height: 3 up to 240 x 320,
// 4 up to 480 x 640 (either way round), else 5.
int SuperResolutionTopLevel(size_t width, size_t height);

// The chroma bands the driver carries through registration and fusion. The
// library's 8-bit YUV truncates every band and clamps V (whose range is
// about -156 .. 156) to the byte range, so saturated reds and greens come
// back several levels off. The driver keeps the library's Y band and codes
// U and V itself, rounded, U scaled by 1.2 and V by 0.8 about 128: both fill
// the byte range without clipping (bytes 3 .. 253, never the warps' 0 for
// "outside the frame").
struct SuperResolutionChroma {
  BYTE u, v;
};
SuperResolutionChroma SuperResolutionChromaOf(BYTE r, BYTE g, BYTE b);

// The output pixel from the fused Y, U and V bytes: Y is a truncated value,
// so each channel is the smallest integer not below Y + its chroma term,
// clamped to 0 .. 255 (identical frames come back within one level). Where
// the result inverts a dark reference pixel (all channels <= 79) into a
// bright one (all > 180) or the other way round, the reference pixel
// (r, g, b) is written instead. Returns the packed COLORREF.
COLORREF SuperResolutionOutputPixel(BYTE y, BYTE u, BYTE v, BYTE r, BYTE g, BYTE b);

} // namespace bitmap
} // namespace tessal
