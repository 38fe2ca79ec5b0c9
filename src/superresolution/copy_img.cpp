// Copies of colour, band and float images.
#include <cstring>

#include "superresolution/g_alloc_img.h"
#include "superresolution/vp_convert.h"

namespace tessal {
namespace superresolution {
namespace {

// Rows may be the very same memory when a record is copied onto itself.
VP_ERROR* CopyPacked(VP_IMGHEADER* dst, const VP_IMGHEADER* src) {
  if (dst->w != src->w || dst->h != src->h)
    return vp_make_error(VP_ERR_SIZES_NOT_IDENTICAL, "Sizes must be the same");
  // Rows of different pixel sizes cannot be copied byte for byte: the
  // source row would be read past its end.
  const int pel = vp_imgtype_sizeofpel(dst->type);
  if (pel != vp_imgtype_sizeofpel(src->type))
    return vp_make_error(VP_ERR_INCOMPATIBLE_SIZES, "Pixel sizes must be the same");
  const size_t rowBytes = static_cast<size_t>(dst->w) * static_cast<size_t>(pel);
  for (int y = 0; y < dst->h; ++y) std::memmove(dst->ptr[y], src->ptr[y], rowBytes);
  return nullptr;
}

} // namespace

VP_ERROR* vp_copy_img(VP_STRUCT_COLORIMG* dst, const VP_STRUCT_COLORIMG* src) {
  if (dst == nullptr || src == nullptr) return vp_make_error(VP_ERR_NULL_POINTER, "Null pointer specified");
  if (!IsBanded(src->type)) return CopyPacked(vp_header(dst), vp_header(src));
  if (!IsBanded(dst->type)) return vp_make_error(VP_ERR_OTHER, "both images must be banded.");
  // Bands the source does not have are not allocated; they are skipped.
  const int dstColours = vp_imgtype_numberofcolors(dst->type);
  const int srcColours = vp_imgtype_numberofcolors(src->type);
  for (int i = 0; i < dstColours && i < srcColours; ++i)
    vp_free_errstack(vp_copy_img(vp_as_colorimg(&dst->band[i]), vp_as_colorimg(&src->band[i])));
  return nullptr;
}

VP_ERROR* vp_copy_fimg(VP_STRUCT_FIMG* out, const VP_STRUCT_FIMG* in) {
  if (out == nullptr || in == nullptr) return vp_make_error(VP_ERR_OTHER, "Null image pointer given.");
  if (out->w != in->w || out->h != in->h) return vp_make_error(VP_ERR_OTHER, "Images must be the same size.");
  const size_t rowBytes = static_cast<size_t>(in->w) * sizeof(float);
  for (int y = 0; y < in->h; ++y) std::memmove(out->ptr[y], in->ptr[y], rowBytes);
  ClearBorderBookkeeping(out);
  return nullptr;
}

} // namespace superresolution
} // namespace tessal
