// Warping: resampling an image through a dense flow, a parametric motion or
// an affine transform.
//
// A flow is a pair of float images (dx, dy) on the output grid: output pixel
// (x, y) reads the input at (x - dx, y - dy). A motion is a row-major 4 x 4
// matrix mapping output (x, y) to the input position
//   X = (p[0]x + p[1]y + p[3]) / D, Y = (p[4]x + p[5]y + p[7]) / D,
//   D = p[12]x + p[13]y + p[15].
//
// The high-quality warps first enlarge the input twice with a four-tap
// kernel (the zoom) and then sample the zoom bilinearly, in double
// precision. Input and output are taken as colour records but may be any
// record: a banded or colour type selects the colour path (each band warped
// on its own), anything else the single-band path. The mask argument is not
// read. `initValue` is the value of output pixels whose source lies outside
// the input; a null region means the whole input-sized region at (0, 0).
#pragma once

#include <cstdint>

#include "superresolution/records.h"

namespace tessal {
namespace superresolution {

// A region of interest: columns xo .. xo+w-1, rows yo .. yo+h-1. xb and yb
// are carried for the caller.
struct VP_SUBWINDOW {
  int32_t xo, yo, w, h, xb, yb;
};

// True when the region lies inside a w x h image (an empty region at an
// edge included); the sums are formed wide, so no corner overflows.
inline bool RegionFits(const VP_SUBWINDOW& r, int w, int h) {
  return r.xo >= 0 && r.yo >= 0 && r.w >= 0 && r.h >= 0 && static_cast<int64_t>(r.xo) + r.w <= w &&
         static_cast<int64_t>(r.yo) + r.h <= h;
}

typedef double VP_PAR;
typedef VP_PAR VP_TRS[16];

enum VP_MOTION_MODEL : int32_t {
  VP_MOTION_NONE = 0,
  VP_MOTION_TRANSLATION = 10,
  VP_MOTION_SCALE = 11,
  VP_MOTION_ROTATE = 12,
  VP_MOTION_SIMILARITY = 15,
  VP_MOTION_AFFINE = 20,
  VP_MOTION_PROJECTIVE = 30,
  VP_MOTION_PROJ_3D = 40,
  VP_MOTION_SEMI_PROJ_3D = 80,
  VP_SIMILARITY = 100,
  VP_VFE_AFFINE = 120,
};

struct VP_MOTION {
  VP_TRS par;
  VP_MOTION_MODEL type;
  int32_t refid, insid;
};

// u(x, y) = a + b·x + c·y, v likewise. The float-array form holds u.a, u.b,
// u.c, v.a, v.b, v.c.
struct VP_AFFINE_PARAMS {
  float a, b, c;
};
struct VP_AFFINE {
  VP_AFFINE_PARAMS u, v;
};

// Flow warp at the input's resolution.
VP_ERROR* vp_warpHQ_flow(VP_STRUCT_COLORIMG* outImg, VP_STRUCT_BIMG* in_mask, VP_STRUCT_COLORIMG* inImg,
                         VP_STRUCT_FIMG* imgDx, VP_STRUCT_FIMG* imgDy, VP_SUBWINDOW* in_roi, int initValue);
// Flow warp onto a grid twice as fine as the input: output pixel X stands
// for input position X / 2 and the flow counts fine-grid pixels. Zoom
// positions up to half an input pixel past the last sample read the edge
// sample, so a 2w x 2h output has no fill-valued last column and row.
VP_ERROR* vp_warpHQ_flow_super(VP_STRUCT_COLORIMG* outImg, VP_STRUCT_BIMG* in_mask, VP_STRUCT_COLORIMG* inImg,
                               VP_STRUCT_FIMG* imgDx, VP_STRUCT_FIMG* imgDy, VP_SUBWINDOW* in_roi,
                               int initValue);
// Parametric warp; input and output may differ in size. Like the super warp
// it reads the edge sample up to half an input pixel past the last one, so
// enlarging by two covers the whole output.
VP_ERROR* vp_warpHQ_motion2d(VP_STRUCT_COLORIMG* outImg, VP_STRUCT_BIMG* in_mask, VP_STRUCT_COLORIMG* inImg,
                             VP_MOTION* mot, VP_SUBWINDOW* in_roi, int initValue);
// The affine parameters as increments over the identity, warped by
// vp_warpHQ_motion2d.
VP_ERROR* vp_warpHQ_affine(VP_STRUCT_COLORIMG* outImg, VP_STRUCT_BIMG* mask, VP_STRUCT_COLORIMG* inImg,
                           VP_AFFINE aff, VP_SUBWINDOW* roi, int initValue);
VP_ERROR* vp_warpHQ_floataffine(VP_STRUCT_COLORIMG* outImg, VP_STRUCT_BIMG* mask, VP_STRUCT_COLORIMG* inImg,
                                const float* aff, VP_SUBWINDOW* roi, int initValue);

// Bilinear float flow warp over a region of `out`, single precision. Every
// position in [0, w-1] x [0, h-1] is sampled, the last column and row
// included, so a zero flow reproduces the input; positions between -1 and 0
// extrapolate from the first two samples; everything else is 0. Pixels of
// `out` outside the region are untouched.
VP_ERROR* vp_warp_flowBL_nomask_f(VP_STRUCT_FIMG* out, VP_STRUCT_FIMG* in, VP_STRUCT_FIMG* imgDx,
                                  VP_STRUCT_FIMG* imgDy, VP_SUBWINDOW* roi);

// The warps' two-fold enlargement: zoom is (2w-1) x (2h-1) for an input of
// w x h (at least 3 x 3); zoom(2i, 2j) = in(i, j) and the half-sample
// positions come from the kernel (-3, 19, 19, -3) / 32, with the edge sample
// standing in for missing outer neighbours.
VP_ERROR* expand_interp(VP_STRUCT_FIMG* zoom, const VP_STRUCT_FIMG* in);

// Conversions between affine parameters and motions. With incremental_p
// the b of u and the c of v are increments over the identity.
void vp_convert_aff_to_motion(VP_AFFINE aff, VP_MOTION* mot, bool incremental_p);
void vp_convert_floataff_to_motion(const float* aff, VP_MOTION* mot, bool incremental_p);
void vp_convert_motion_to_aff(const VP_MOTION* mot, VP_AFFINE* aff, bool incremental_p);
VP_ERROR* vp_convert_motion_to_floataff(const VP_MOTION* mot, float* aff, bool incremental_p);

} // namespace superresolution
} // namespace tessal
