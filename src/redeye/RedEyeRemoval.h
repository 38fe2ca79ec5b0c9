// The red-eye file tools: read an image through the red-eye image library
// into one RGB buffer, find and recolour red pupils (all of them, or the
// one under a clicked point) and write the buffer as a JPEG file. The
// entry points doAutomaticRedEyeRemoval and doManualRedEyeRemoval are
// declared in the public header.
#pragma once

#include "tessal.h"

namespace tessal {
namespace redeye {

// The manual tool's worker: true when the pupil containing (xPos, yPos)
// (column, row) was recoloured and the output written.
bool performManualRedEyeRemove(const char* inFile, const char* outFile, int xPos, int yPos);

// Whether the manual tool corrects a rectangle w x h in an image width x
// height: at most 3.5 % of each side, and unless a side is 8 or less, a
// height-to-width ratio strictly between 0.5 and 1.9.
bool ManualRectangleFits(int w, int h, int width, int height);

} // namespace redeye
} // namespace tessal
