// The packed image of a three-plane YUV record, and banded YUV over caller
// blocks.
#include "superresolution/vp_image.h"

namespace tessal {
namespace superresolution {

VP_ERROR* vp_alloc_yuvimg(VP_STRUCT_YUVIMG* img, int width, int height, int border) {
  return vp_alloc_colorimg(vp_as_colorimg(img), width, height, border, VP_IMGTYPE_YUV | VP_IMGTYPE_UINT8);
}

VP_ERROR* vp_free_yuvimg(VP_STRUCT_YUVIMG* img) { return vp_free_colorimg(vp_as_colorimg(img)); }

VP_ERROR* vp_alloc_yuvimg_ptrs(VP_STRUCT_COLORIMG* img, int width, int height, int border, void** area) {
  return vp_alloc_colorimg_ptrs(img, width, height, border,
                                VP_IMGTYPE_YUV | VP_IMGTYPE_UINT8 | VP_IMGTYPE_BANDED, area);
}

VP_ERROR* vp_free_yuvimg_ptrs(VP_STRUCT_YUVIMG* img) { return vp_free_colorimg_ptrs(vp_as_colorimg(img)); }

} // namespace superresolution
} // namespace tessal
