// The packed image of a three-plane RGB record.
#include "superresolution/vp_image.h"

namespace tessal {
namespace superresolution {

VP_ERROR* vp_alloc_rgbimg(VP_STRUCT_RGBIMG* img, int width, int height, int border) {
  return vp_alloc_colorimg(vp_as_colorimg(img), width, height, border, VP_IMGTYPE_RGB | VP_IMGTYPE_UINT8);
}

VP_ERROR* vp_free_rgbimg(VP_STRUCT_RGBIMG* img) { return vp_free_colorimg(vp_as_colorimg(img)); }

VP_ERROR* vp_free_rgbimg_ptrs(VP_STRUCT_RGBIMG* img) { return vp_free_colorimg_ptrs(vp_as_colorimg(img)); }

} // namespace superresolution
} // namespace tessal
