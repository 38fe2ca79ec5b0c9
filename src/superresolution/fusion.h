// Correlation-weighted fusion of the frames warped onto the reference, and
// the selection between the fused and the reference bands. A failing call
// ends the work with the fatal report (FatalError).
#pragma once

#include "superresolution/records.h"
#include "superresolution/registration.h"

namespace tessal {
namespace superresolution {

// The fusion's settings.
struct FusionSettings {
  int intfrac;          // frames dropped at each end of a per-pixel ordering by Y; 0: no ordering
  float fthresh;        // correlation a frame needs to count
  bool use_correlation; // false: every frame weighs 1
  bool minimum_choose;  // weigh badly matching frames (3 - c for c <= fthresh) instead
  bool uni_weights;     // a counting frame weighs 1 instead of its correlation
  float sigma;
};
extern const FusionSettings kFusionSettings;

// Correlation-weighted mean of the warped frames over out_yimg's size; at
// most 15 frames. The projected form reads the fine-grid masks.
void vp_corr_trimmean(ENHState* state, VP_STRUCT_FIMG out_yimg, VP_STRUCT_FIMG out_uimg, VP_STRUCT_FIMG out_vimg,
                      int Image_border);
void vp_corr_trimmean_project(ENHState* state, VP_STRUCT_FIMG out_yimg, VP_STRUCT_FIMG out_uimg,
                              VP_STRUCT_FIMG out_vimg, int Image_border);
// The same with other settings and masks.
void CorrTrimmeanWith(ENHState* state, const VP_STRUCT_FIMG* masks, const FusionSettings& settings,
                           VP_STRUCT_FIMG out_yimg, VP_STRUCT_FIMG out_uimg, VP_STRUCT_FIMG out_vimg);
// The fused bands where corr reaches thresh, else frame index's warped
// bands, rounded and clamped into out_yuvimg's y, u and v planes.
void vp_corr_select(ENHState* state, VP_STRUCT_FIMG in_yimg, VP_STRUCT_FIMG in_uimg, VP_STRUCT_FIMG in_vimg,
                    VP_STRUCT_FIMG corr, VP_STRUCT_YUVIMG out_yuvimg, int index, float thresh);

} // namespace superresolution
} // namespace tessal
