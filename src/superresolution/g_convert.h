// Single-channel conversion, written once for every pair of sample types
// (instantiated by convert.cpp).
#pragma once

#include "superresolution/g_alloc_img.h"
#include "superresolution/vp_error.h"

namespace tessal {
namespace superresolution {

// Converts every interior pixel by `rule`; kReset marks the members that
// reset the destination's border bookkeeping afterwards.
template <class Dst, class Src, PelOf<Dst> (*rule)(PelOf<Src>), bool kReset>
VP_ERROR* g_convert(Dst* dst, const Src* src) {
  if (dst->w != src->w || dst->h != src->h)
    return vp_make_error(VP_ERR_SIZES_NOT_IDENTICAL, "Image sizes not identical.");
  for (int y = 0; y < src->h; ++y) {
    const PelOf<Src>* in = src->ptr[y];
    PelOf<Dst>* out = dst->ptr[y];
    for (int x = 0; x < src->w; ++x) out[x] = rule(in[x]);
  }
  if (kReset) ClearBorderBookkeeping(dst);
  return nullptr;
}

} // namespace superresolution
} // namespace tessal
