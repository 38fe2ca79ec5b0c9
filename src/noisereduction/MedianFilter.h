// Medians of fixed small sets and the 3x3 median filter of a float plane.
#pragma once

namespace tessal {
namespace noisereduction {

// Median of p[0..8] by a fixed network of 19 compare-exchange steps;
// reorders p.
float opt_med9(float* p);
// Median of p[0..24]; reorders p.
float opt_med25(float* p);

// Every pixel off the one-pixel frame becomes the median of its 3x3
// neighbourhood; the frame (everything, for planes under 3 x 3) is copied.
// out and in are separate planes.
void medianFilter3by3(float* out, const float* in, int width, int height);

} // namespace noisereduction
} // namespace tessal
