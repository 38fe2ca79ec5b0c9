// The multi-level denoising of float planes. Both operations build a
// Gaussian pyramid of the noisy planes and work from the coarsest level to
// the full size: estimate how noisy the plane still is, scale the image's
// noise profile to it, filter with an edge-preserving bilateral filter and
// carry the change down to each 2x2 block of the finer level. Chroma is
// filtered jointly with the filtered luminance as a guide.
//
// Both expect the image in rows BDH to BDH+height-1 of each plane (Y, or Y,
// Cb and Cr, each width x (BDH + height) floats), `im` filled by the
// forward transform and with the size, and `DN` capped for the size; on
// return the denoised image occupies rows 0 to height-1. They throw
// std::bad_alloc when their pyramid or work planes cannot be allocated.
#pragma once

#include <cstddef>

#include "noisereduction/DenoiseParameters.h"

namespace tessal {
namespace noisereduction {

// Level k is half of level k-1 in each direction (remainders dropped), for
// k = 1 to maxLevel (at most 4); returns the pixels of levels 1 to maxLevel.
size_t computeImageSize(int* w, int* h, int width, int height, int maxLevel);

void denoiseYVer6(float* L0Y, const imPara* im, const DNPara* DN);
void denoiseYCCVer6(float* L0Y, float* L0Cb, float* L0Cr, const imPara* im, const DNPara* DN);

} // namespace noisereduction
} // namespace tessal
