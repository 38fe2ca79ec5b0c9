// Allocation and release of byte pyramids.
#include "superresolution/g_pyr.h"
#include "superresolution/vp_image.h"
#include "superresolution/vp_pyramid.h"

namespace tessal {
namespace superresolution {

// Both functions only bind the shared pyramid templates to byte images. The allocating template
// receives vp_free_bimg as well as vp_alloc_bimg, the releasing one only vp_free_bimg, and the
// template's error result goes back to the caller unchanged.
VP_ERROR* vp_alloc_bpyr(VP_STRUCT_BIMG* pyr, int startlev, int stoplev, int startlev_w, int startlev_h,
                        int border) {
  return g_pyr_alloc<VP_STRUCT_BIMG, vp_alloc_bimg, vp_free_bimg>(pyr, startlev, stoplev, startlev_w,
                                                                  startlev_h, border);
}

VP_ERROR* vp_free_bpyr(VP_STRUCT_BIMG* pyr, int startlev, int stoplev) {
  return g_pyr_free<VP_STRUCT_BIMG, vp_free_bimg>(pyr, startlev, stoplev);
}

} // namespace superresolution
} // namespace tessal
