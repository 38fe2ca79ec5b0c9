// Bilinear flow warp of float images, the flow estimator's warp.
#include "superresolution/g_warp_flow.h"

namespace tessal {
namespace superresolution {

VP_ERROR* vp_warp_flowBL_nomask_f(VP_STRUCT_FIMG* out, VP_STRUCT_FIMG* in, VP_STRUCT_FIMG* imgDx,
                                  VP_STRUCT_FIMG* imgDy, VP_SUBWINDOW* roi) {
  return g_warp_flow(out, in, imgDx, imgDy, roi);
}

} // namespace superresolution
} // namespace tessal
