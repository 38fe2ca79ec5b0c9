// Correlation masks: the windowed correlation of two images, from running
// window sums, at full or half resolution. Like the registration, a failing
// call ends the work with the fatal report (FatalError).
#pragma once

#include "superresolution/filter.h"
#include "superresolution/records.h"

namespace tessal {
namespace superresolution {

// The correlation of in_img0 and in_img1 at half resolution (w x h, the
// inputs' size halved and rounded up), expanded into corr_img. corr_img may
// be in_img0.
void enh_correlate_L1L0(VP_STRUCT_FIMG in_img0, VP_STRUCT_FIMG in_img1, VP_STRUCT_FIMG corr_img, int w, int h,
                        int corr_xsize, int corr_ysize, int Image_border, const VP_FFILTER_SYM* gfilter,
                        float cthresh, float sigthresh, float signormthresh, float timethresh);
// Windowed correlation of img1 and img2 into corr (which may be img1), over
// odd xsize x ysize windows. Flat windows match when their means are close.
void vp_correlate_fast(VP_STRUCT_FIMG corr, VP_STRUCT_FIMG img1, VP_STRUCT_FIMG img2, int xsize, int ysize,
                       int Image_border, float cthresh, float sigthresh, float signormthresh, float timethresh);
// Horizontal window sums of row y of a, b, a², b² and ab, for every column.
void corr_row_moment_sum(VP_STRUCT_FIMG img1, VP_STRUCT_FIMG img2, int y, int xsize, int ysize, float* p1sum,
                         float* p2sum, float* p1sqrsum, float* p2sqrsum, float* p12sum);

} // namespace superresolution
} // namespace tessal
