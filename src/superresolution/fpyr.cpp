// Allocation and release of float pyramids.
#include "superresolution/g_pyr.h"
#include "superresolution/vp_image.h"
#include "superresolution/vp_pyramid.h"

namespace tessal {
namespace superresolution {

// Levels use the same vp_alloc_fimg and vp_free_fimg as single images, bound at compile time as
// template arguments.
VP_ERROR* vp_alloc_fpyr(VP_STRUCT_FIMG* pyr, int startlev, int stoplev, int startlev_w, int startlev_h,
                        int border) {
  return g_pyr_alloc<VP_STRUCT_FIMG, vp_alloc_fimg, vp_free_fimg>(pyr, startlev, stoplev, startlev_w,
                                                                  startlev_h, border);
}

// The level range is taken from the caller, so it must match the one given to vp_alloc_fpyr.
VP_ERROR* vp_free_fpyr(VP_STRUCT_FIMG* pyr, int startlev, int stoplev) {
  return g_pyr_free<VP_STRUCT_FIMG, vp_free_fimg>(pyr, startlev, stoplev);
}

} // namespace superresolution
} // namespace tessal
