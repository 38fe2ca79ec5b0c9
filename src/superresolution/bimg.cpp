// Byte images: the single-channel allocators for VP_STRUCT_BIMG.
#include "superresolution/g_alloc_img.h"

namespace tessal {
namespace superresolution {

// Binds the generic image allocators to byte pixels by fixing VP_IMGTYPE_UINT8 as a template
// argument. An image over a caller's area is given vp_free_bimg_ptrs as its release function, so
// the two kinds of allocation keep separate releases.
VP_ERROR* vp_alloc_bimg(VP_STRUCT_BIMG* img, int width, int height, int border) {
  return g_alloc_img<VP_STRUCT_BIMG, VP_IMGTYPE_UINT8>(img, width, height, border);
}

VP_ERROR* vp_alloc_bimg_ptrs(VP_STRUCT_BIMG* img, int width, int height, int border, void* area) {
  return g_alloc_img_ptrs<VP_STRUCT_BIMG, VP_IMGTYPE_UINT8>(img, width, height, border, area,
                                                            &vp_free_bimg_ptrs);
}

VP_ERROR* vp_free_bimg(VP_STRUCT_BIMG* img) { return g_free_img(img); }

VP_ERROR* vp_free_bimg_ptrs(VP_STRUCT_BIMG* img) { return g_free_img_ptrs(img); }

} // namespace superresolution
} // namespace tessal
