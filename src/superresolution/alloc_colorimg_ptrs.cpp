// Colour and band images over blocks that the caller owns.
#include "g_alloc_img.h"
#include "vp_image.h"

namespace tessal {
namespace superres {
namespace {

bool IsBanded(VP_IMGTYPE type) { return (type & VP_IMGTYPE_BANDED) != 0; }

VP_IMGTYPE BandType(VP_IMGTYPE type) { return type & ~(VP_IMGTYPE_LAYOUT_MASK | VP_IMGTYPE_BANDED); }

VP_ERROR* AllocPackedPtrs(VP_STRUCT_IMG* img, int width, int height, int border, VP_IMGTYPE type,
                          void* area) {
  if (area == nullptr) return vp_make_error(VP_ERR_NULL_POINTER, "NULL image struct or image area");
  if (VP_ERROR* err = CheckImageShape(width, height, border)) return err;
  img->w = width;
  img->h = height;
  img->border_size = border;
  img->type = type;
  img->free = &vp_free_bandimg_ptrs;
  img->userdata = nullptr;
  img->ptr = vp_alloc_img_ptrs(width, height, border, vp_imgtype_sizeofpel(type), area);
  if (img->ptr == nullptr) {
    img->free = nullptr;
    return vp_make_error(VP_ERR_MALLOC_FAILED, "Out of memory.");
  }
  return nullptr;
}

VP_ERROR* AllocBandedPtrs(VP_STRUCT_COLORIMG* img, int width, int height, int border, VP_IMGTYPE type,
                          void** area) {
  const int n = vp_imgtype_numberofcolors(type);
  for (int i = 0; i < n; ++i) {
    if (VP_ERROR* err = AllocPackedPtrs(&img->band[i], width, height, border, BandType(type), area[i])) {
      while (i-- > 0) vp_free_errstack(vp_free_bandimg_ptrs(&img->band[i]));
      return err;
    }
  }
  img->ptr = img->band[0].ptr;
  img->w = img->band[0].w;
  img->h = img->band[0].h;
  img->type = type;
  img->contiguous = 0;
  img->free = &vp_free_colorimg_ptrs;
  img->userdata = nullptr;
  return nullptr;
}

} // namespace

VP_ERROR* vp_alloc_colorimg_ptrs(VP_STRUCT_COLORIMG* img, int width, int height, int border, VP_IMGTYPE type,
                                 void** area) {
  if (img == nullptr || area == nullptr)
    return vp_make_error(VP_ERR_NULL_POINTER, "NULL image struct or image area");
  if (IsBanded(type)) return AllocBandedPtrs(img, width, height, border, type, area);
  return AllocPackedPtrs(vp_as_img(img), width, height, border, type, area[0]);
}

VP_ERROR* vp_free_bandimg_ptrs(VP_STRUCT_IMG* img) { return g_free_img_ptrs(img); }

VP_ERROR* vp_free_colorimg_ptrs(VP_STRUCT_COLORIMG* img) {
  if (img == nullptr) return nullptr;
  if (!IsBanded(img->type)) return vp_free_bandimg_ptrs(vp_as_img(img));
  if (img->userdata != nullptr) return vp_make_error(VP_ERR_OTHER, "Userdata pointer is not NULL");
  const int n = vp_imgtype_numberofcolors(img->type);
  for (int i = 0; i < n; ++i) vp_free_errstack(vp_free_bandimg_ptrs(&img->band[i]));
  img->ptr = img->band[0].ptr;
  return nullptr;
}

} // namespace superres
} // namespace tessal
