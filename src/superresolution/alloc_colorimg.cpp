// Colour and band images over blocks of their own.
#include "superresolution/g_alloc_img.h"
#include "superresolution/vp_image.h"

namespace tessal {
namespace superresolution {
namespace {

// Allocates and releases colour images whose pixel blocks belong to the image. A banded type gets
// one block and row table per band through g_alloc_banded, while any other type is treated as a
// single packed image by AllocPacked. Each record stores its release function in its free field,
// and vp_free_colorimg goes through that field, so a record is released the way it was allocated.
// A non-null userdata blocks a release.
VP_ERROR* AllocPacked(VP_STRUCT_IMG* img, int width, int height, int border, VP_IMGTYPE type) {
  if (VP_ERROR* err = CheckImageShape(width, height, border)) return err;
  img->w = width;
  img->h = height;
  img->border_size = border;
  img->type = type;
  img->contiguous = 1;
  ClearBorderBookkeeping(img);
  img->free = &vp_free_bandimg;
  img->userdata = nullptr;
  img->ptr = vp_alloc_img(width, height, border, vp_imgtype_sizeofpel(type));
  if (img->ptr == nullptr) return vp_make_error(VP_ERR_MALLOC_FAILED, "Out of memory.");
  return nullptr;
}

} // namespace

VP_ERROR* vp_alloc_colorimg(VP_STRUCT_COLORIMG* img, int width, int height, int border, VP_IMGTYPE type) {
  if (img == nullptr) return vp_make_error(VP_ERR_NULL_POINTER, "NULL image struct or image area");
  if (IsBanded(type)) {
    // Each band is a packed image of the full width, height and border, with its pixel size taken
    // from BandType(type) rather than from the banded type.
    const auto allocBand = [=](VP_STRUCT_IMG* band, int) {
      return AllocPacked(band, width, height, border, BandType(type));
    };
    return g_alloc_banded(img, type, allocBand, &vp_free_bandimg, &vp_free_colorimg);
  }
  return AllocPacked(vp_as_img(img), width, height, border, type);
}

VP_ERROR* vp_free_bandimg(VP_STRUCT_IMG* img) {
  if (img == nullptr) return nullptr;
  if (img->userdata != nullptr) return vp_make_error(VP_ERR_OTHER, "Userdata pointer is not NULL");
  if (img->ptr != nullptr) {
    // Row -border points at its column 0, which lies border pixels into the block. With border 2
    // and 4 bytes per pixel the lead is 8, and subtracting it gives back the address that was
    // allocated.
    const size_t lead =
        static_cast<size_t>(img->border_size) * static_cast<size_t>(vp_imgtype_sizeofpel(img->type));
    // The pixel block goes first because its address is read from the row table, which the next
    // line releases.
    vp_mfree(static_cast<unsigned char*>(img->ptr[-img->border_size]) - lead);
    vp_mfree(img->ptr - img->border_size);
  }
  img->ptr = nullptr;
  img->free = nullptr;
  return nullptr;
}

VP_ERROR* vp_free_colorimg(VP_STRUCT_COLORIMG* img) {
  if (img == nullptr) return nullptr;
  if (!IsBanded(img->type)) {
    VP_STRUCT_IMG* packed = vp_as_img(img);
    return packed->free != nullptr ? packed->free(packed) : vp_free_bandimg(packed);
  }
  if (img->userdata != nullptr) return vp_make_error(VP_ERR_OTHER, "Userdata pointer is not NULL");
  const int n = vp_imgtype_numberofcolors(img->type);
  for (int i = 0; i < n; ++i) {
    VP_STRUCT_IMG* band = &img->band[i];
    if (band->free == nullptr) {
      vp_free_errstack(vp_free_bandimg(band));
      continue;
    }
    // A band that refuses its release (userdata set) stays as it is, so its
    // pixels are not lost.
    VP_ERROR* err = band->free(band);
    if (err == nullptr) *band = VP_STRUCT_IMG{};
    vp_free_errstack(err);
  }
  // The header shares band 0's row table.
  img->ptr = img->band[0].ptr;
  return nullptr;
}

} // namespace superresolution
} // namespace tessal
