// The bilinear flow warp, written once for any single-channel record
// (instantiated for float images by warp_flowBL_nomask_f.cpp).
#pragma once

#include "superresolution/vp_error.h"
#include "superresolution/vp_warp.h"

namespace tessal {
namespace superresolution {

// One axis of a sample position: the integer part and its neighbour, or
// false outside [0, n-1] widened by the extrapolation band (-1, 0). The
// test comes before the conversion, so NaN and huge positions are outside.
inline bool BilinearAxis(float pos, int n, int* i0, int* i1, float* frac) {
  if (!(pos > -1.0f && pos <= static_cast<float>(n - 1))) return false;
  *i0 = static_cast<int>(pos);
  // Only the last sample itself lands on i0 = n - 1, with fraction 0: it
  // pairs with itself instead of the border beside it.
  *i1 = *i0 + 1 < n ? *i0 + 1 : *i0;
  *frac = pos - static_cast<float>(*i0);
  return true;
}

template <class Record>
VP_ERROR* g_warp_flow(Record* out, const Record* in, const VP_STRUCT_FIMG* imgDx, const VP_STRUCT_FIMG* imgDy,
                      const VP_SUBWINDOW* roi) {
  if (out == nullptr || in == nullptr || imgDx == nullptr || imgDy == nullptr || roi == nullptr)
    return vp_make_error(VP_ERR_OTHER, "Null parameter(s) passed to function\n");
  const VP_SUBWINDOW r = *roi;
  if (!RegionFits(r, out->w, out->h) || !RegionFits(r, imgDx->w, imgDx->h) || !RegionFits(r, imgDy->w, imgDy->h))
    return vp_make_error(VP_ERR_OTHER, "Specified region of interest does not fit in the image\n");
  for (int y = r.yo; y < r.yo + r.h; ++y) {
    const float* dxRow = imgDx->ptr[y];
    const float* dyRow = imgDy->ptr[y];
    auto* o = out->ptr[y];
    for (int x = r.xo; x < r.xo + r.w; ++x) {
      int i0, i1, j0, j1;
      float fx, fy;
      const float px = static_cast<float>(x) - dxRow[x];
      const float py = static_cast<float>(y) - dyRow[x];
      if (!BilinearAxis(px, in->w, &i0, &i1, &fx) || !BilinearAxis(py, in->h, &j0, &j1, &fy)) {
        o[x] = 0;
        continue;
      }
      const auto* r0 = in->ptr[j0];
      const auto* r1 = in->ptr[j1];
      const float top = r0[i0] + (r0[i1] - r0[i0]) * fx;
      const float bottom = r1[i0] + (r1[i1] - r1[i0]) * fx;
      o[x] = top + (bottom - top) * fy;
    }
  }
  return nullptr;
}

} // namespace superresolution
} // namespace tessal
