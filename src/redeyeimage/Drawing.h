// The random grey of the colourless mask painting, with its generator's
// seed in the caller's hands, so that a run can be repeated.
#pragma once

#include <cstdint>

#include "redeyeimage/Image.h"

namespace tessal {
namespace redeyeimage {

// 128 + r x 128 / max in 64 bits, at most 255.
unsigned int MaskGreyLevel(uint64_t r, uint64_t max);

// Every pixel of `image` whose `mask` pixel is 0, in scan order, gets
// the grey of one draw of a private minimal-standard generator started
// from `seed`; -1 for a mask of another size, else 0.
int PaintMaskedGreys(RR_Image& image, RR_Image& mask, uint32_t seed);

} // namespace redeyeimage
} // namespace tessal
