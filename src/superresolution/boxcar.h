// Running-sum box filters over float images. A window of n pixels covers
// the offsets -(n/2) .. n - n/2 - 1: odd windows are centred, even ones reach
// one pixel further left or up. Each output costs one subtraction and one
// addition whatever the window.
#pragma once

#include "superresolution/records.h"

namespace tessal {
namespace superresolution {

// out[y][x] = sum of in[y][x + lo .. x + hi]; inimg's horizontal border is
// filled first (its recorded kind, or VP_BORDER_REFLECTODD). outimg has
// inimg's size and is another image; its border fields become 0.
VP_ERROR* vp_boxcar_1dh_noscale_f(VP_STRUCT_FIMG* inimg, VP_STRUCT_FIMG* outimg, int filt_width);
// The same down the columns, walking the image row by row with the first
// row of accrowimg (at least inimg's width) as the running accumulator.
VP_ERROR* vp_boxcar_1dv_noscale_f(VP_STRUCT_FIMG* inimg, VP_STRUCT_FIMG* outimg, int filt_h,
                                  VP_STRUCT_FIMG* accrowimg);
// Window sums over filt_w x filt_h: horizontal pass into scratch, vertical
// pass into outimg (which may be inimg). A null scratch or scratchrow is
// allocated for the call and released, whatever the outcome.
VP_ERROR* vp_boxcar_2d_noscale_f(VP_STRUCT_FIMG* inimg, int filt_w, int filt_h, VP_STRUCT_FIMG* scratch,
                                 VP_STRUCT_FIMG* scratchrow, VP_STRUCT_FIMG* outimg);
// Window means: the sums times (float)(1.0 / (filt_w · filt_h)).
VP_ERROR* vp_boxcar_2d_f(VP_STRUCT_FIMG* inimg, int filt_w, int filt_h, VP_STRUCT_FIMG* scratch,
                         VP_STRUCT_FIMG* scratchrow, VP_STRUCT_FIMG* outimg);

// The passes' steps on single rows, for callers that form their rows on
// the fly; each gives the bits of the whole-image pass. The horizontal sum
// of a window of n reads in[lo .. w - 1 + hi], for five independent rows
// side by side.
void BoxSumFiveRows(const float* const* in, float* const* out, int w, int n);
// The vertical pass: acc += row while the first window fills, then
// acc = acc - leaving + entering per output row, copied to out (which may be
// acc).
void BoxAddRow(float* acc, const float* row, int w);
void BoxSlideRow(float* acc, const float* leaving, const float* entering, float* out, int w);

} // namespace superresolution
} // namespace tessal
