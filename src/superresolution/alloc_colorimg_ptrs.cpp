// Colour and band images over blocks that the caller owns.
#include "superresolution/g_alloc_img.h"
#include "superresolution/vp_image.h"

namespace tessal {
namespace superresolution {
namespace {

// Builds colour images over pixel memory supplied by the caller, so only the row tables are
// allocated here. Banded types take one area per band and other types use area[0] alone. The
// matching release functions go through g_free_img_ptrs, and the caller's areas must outlive the
// image because the row tables point into them.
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
  // The area must hold (width + 2·border) · (height + 2·border) pixels without padding between
  // rows. For 10 x 4 with border 1 and 3 bytes per pixel that is 12 · 6 · 3 = 216 bytes.
  img->ptr = vp_alloc_img_ptrs(width, height, border, vp_imgtype_sizeofpel(type), area);
  if (img->ptr == nullptr) {
    img->free = nullptr;
    return vp_make_error(VP_ERR_MALLOC_FAILED, "Out of memory.");
  }
  return nullptr;
}

} // namespace

VP_ERROR* vp_alloc_colorimg_ptrs(VP_STRUCT_COLORIMG* img, int width, int height, int border, VP_IMGTYPE type,
                                 void** area) {
  if (img == nullptr || area == nullptr)
    return vp_make_error(VP_ERR_NULL_POINTER, "NULL image struct or image area");
  if (IsBanded(type)) {
    const auto allocBand = [=](VP_STRUCT_IMG* band, int i) {
      // The band index selects the area, so the array needs an entry for each band; a null entry
      // makes that band fail.
      return AllocPackedPtrs(band, width, height, border, BandType(type), area[i]);
    };
    return g_alloc_banded(img, type, allocBand, &vp_free_bandimg_ptrs, &vp_free_colorimg_ptrs);
  }
  return AllocPackedPtrs(vp_as_img(img), width, height, border, type, area[0]);
}

VP_ERROR* vp_free_bandimg_ptrs(VP_STRUCT_IMG* img) { return g_free_img_ptrs(img); }

VP_ERROR* vp_free_colorimg_ptrs(VP_STRUCT_COLORIMG* img) {
  if (img == nullptr) return nullptr;
  if (!IsBanded(img->type)) return vp_free_bandimg_ptrs(vp_as_img(img));
  if (img->userdata != nullptr) return vp_make_error(VP_ERR_OTHER, "Userdata pointer is not NULL");
  const int n = vp_imgtype_numberofcolors(img->type);
  // Bands are released independently: an error from one is discarded and the loop goes on to the
  // next.
  for (int i = 0; i < n; ++i) vp_free_errstack(vp_free_bandimg_ptrs(&img->band[i]));
  img->ptr = img->band[0].ptr;
  return nullptr;
}

} // namespace superresolution
} // namespace tessal
