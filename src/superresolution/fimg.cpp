// Float images: the single-channel allocators for VP_STRUCT_FIMG.
#include "superresolution/g_alloc_img.h"

namespace tessal {
namespace superresolution {

// Sizes pass through unchecked, so the width of -1 that vp_reduce_sym_f sends for a decimation
// below 1 is left for g_alloc_img to judge.
VP_ERROR* vp_alloc_fimg(VP_STRUCT_FIMG* img, int width, int height, int border) {
  return g_alloc_img<VP_STRUCT_FIMG, VP_IMGTYPE_FLOAT>(img, width, height, border);
}

// The matching release, vp_free_fimg_ptrs, goes along as a function pointer.
VP_ERROR* vp_alloc_fimg_ptrs(VP_STRUCT_FIMG* img, int width, int height, int border, void* area) {
  return g_alloc_img_ptrs<VP_STRUCT_FIMG, VP_IMGTYPE_FLOAT>(img, width, height, border, area,
                                                            &vp_free_fimg_ptrs);
}

VP_ERROR* vp_free_fimg(VP_STRUCT_FIMG* img) { return g_free_img(img); }

VP_ERROR* vp_free_fimg_ptrs(VP_STRUCT_FIMG* img) { return g_free_img_ptrs(img); }

} // namespace superresolution
} // namespace tessal
