// The eighteen single-channel conversions and their value rules, written
// once for every pair of sample types; copies of colour, band and float
// images.
#include "superresolution/convert.h"

#include <cstring>

#include "superresolution/error_list.h"
#include "superresolution/g_alloc_img.h"

namespace tessal {
namespace superresolution {

// Converts every interior pixel by `rule`; kReset marks the members that
// reset the destination's border bookkeeping afterwards.
template <class Dst, class Src, PelOf<Dst> (*rule)(PelOf<Src>), bool kReset>
VP_ERROR* g_convert(Dst* dst, const Src* src) {
  if (dst->w != src->w || dst->h != src->h)
    return vp_make_error(VP_ERR_SIZES_NOT_IDENTICAL, "Image sizes not identical.");
  for (int y = 0; y < src->h; ++y) {
    const PelOf<Src>* in = src->ptr[y];
    PelOf<Dst>* out = dst->ptr[y];
    for (int x = 0; x < src->w; ++x) out[x] = rule(in[x]);
  }
  if (kReset) ClearBorderBookkeeping(dst);
  return nullptr;
}

namespace {

template <class To, class From>
To Widen(From v) {
  return static_cast<To>(v);
}

template <class To, int kLow, int kHigh, class From>
To ClampInt(From v) {
  return static_cast<To>(v < kLow ? kLow : v > kHigh ? kHigh : v);
}

// Float rules: not-a-number fails every comparison and takes the low branch;
// values that would truncate outside the range take the limits.
unsigned char FloatToB(float v) {
  if (!(v > 0.0f)) return 0;
  if (v > 255.0f) return 255;
  return static_cast<unsigned char>(v);
}

signed char FloatToC(float v) {
  if (!(v > -128.0f)) return -128;
  if (v >= 127.0f) return 127;
  return static_cast<signed char>(v);
}

short FloatToS(float v) {
  if (!(v > -32768.0f)) return -32768;
  if (v > 32767.0f) return 32767;
  return static_cast<short>(v);
}

// 2147483647 is not a float: every float at or above 2^31 is above it.
int FloatToL(float v) {
  if (!(v > -2147483648.0f)) return -2147483647 - 1;
  if (v >= 2147483648.0f) return 2147483647;
  return static_cast<int>(v);
}

typedef unsigned char B;
typedef signed char C;

} // namespace

VP_ERROR* vp_convert_bf(VP_STRUCT_FIMG* dst, const VP_STRUCT_BIMG* src) {
  return g_convert<VP_STRUCT_FIMG, VP_STRUCT_BIMG, Widen<float, B>, true>(dst, src);
}
VP_ERROR* vp_convert_bl(VP_STRUCT_LIMG* dst, const VP_STRUCT_BIMG* src) {
  return g_convert<VP_STRUCT_LIMG, VP_STRUCT_BIMG, Widen<int, B>, true>(dst, src);
}
VP_ERROR* vp_convert_bs(VP_STRUCT_SIMG* dst, const VP_STRUCT_BIMG* src) {
  return g_convert<VP_STRUCT_SIMG, VP_STRUCT_BIMG, Widen<short, B>, false>(dst, src);
}
VP_ERROR* vp_convert_cf(VP_STRUCT_FIMG* dst, const VP_STRUCT_CIMG* src) {
  return g_convert<VP_STRUCT_FIMG, VP_STRUCT_CIMG, Widen<float, C>, true>(dst, src);
}
VP_ERROR* vp_convert_cl(VP_STRUCT_LIMG* dst, const VP_STRUCT_CIMG* src) {
  return g_convert<VP_STRUCT_LIMG, VP_STRUCT_CIMG, Widen<int, C>, false>(dst, src);
}
VP_ERROR* vp_convert_cs(VP_STRUCT_SIMG* dst, const VP_STRUCT_CIMG* src) {
  return g_convert<VP_STRUCT_SIMG, VP_STRUCT_CIMG, Widen<short, C>, false>(dst, src);
}
VP_ERROR* vp_convert_fb(VP_STRUCT_BIMG* dst, const VP_STRUCT_FIMG* src) {
  return g_convert<VP_STRUCT_BIMG, VP_STRUCT_FIMG, FloatToB, true>(dst, src);
}
VP_ERROR* vp_convert_fc(VP_STRUCT_CIMG* dst, const VP_STRUCT_FIMG* src) {
  return g_convert<VP_STRUCT_CIMG, VP_STRUCT_FIMG, FloatToC, false>(dst, src);
}
VP_ERROR* vp_convert_fl(VP_STRUCT_LIMG* dst, const VP_STRUCT_FIMG* src) {
  return g_convert<VP_STRUCT_LIMG, VP_STRUCT_FIMG, FloatToL, false>(dst, src);
}
VP_ERROR* vp_convert_fs(VP_STRUCT_SIMG* dst, const VP_STRUCT_FIMG* src) {
  return g_convert<VP_STRUCT_SIMG, VP_STRUCT_FIMG, FloatToS, false>(dst, src);
}
VP_ERROR* vp_convert_lb(VP_STRUCT_BIMG* dst, const VP_STRUCT_LIMG* src) {
  return g_convert<VP_STRUCT_BIMG, VP_STRUCT_LIMG, ClampInt<B, 0, 255, int>, false>(dst, src);
}
VP_ERROR* vp_convert_lc(VP_STRUCT_CIMG* dst, const VP_STRUCT_LIMG* src) {
  return g_convert<VP_STRUCT_CIMG, VP_STRUCT_LIMG, ClampInt<C, -128, 127, int>, false>(dst, src);
}
VP_ERROR* vp_convert_lf(VP_STRUCT_FIMG* dst, const VP_STRUCT_LIMG* src) {
  return g_convert<VP_STRUCT_FIMG, VP_STRUCT_LIMG, Widen<float, int>, false>(dst, src);
}
VP_ERROR* vp_convert_ls(VP_STRUCT_SIMG* dst, const VP_STRUCT_LIMG* src) {
  return g_convert<VP_STRUCT_SIMG, VP_STRUCT_LIMG, ClampInt<short, -32768, 32767, int>, false>(dst, src);
}
VP_ERROR* vp_convert_sb(VP_STRUCT_BIMG* dst, const VP_STRUCT_SIMG* src) {
  return g_convert<VP_STRUCT_BIMG, VP_STRUCT_SIMG, ClampInt<B, 0, 255, short>, true>(dst, src);
}
VP_ERROR* vp_convert_sc(VP_STRUCT_CIMG* dst, const VP_STRUCT_SIMG* src) {
  return g_convert<VP_STRUCT_CIMG, VP_STRUCT_SIMG, ClampInt<C, -128, 127, short>, false>(dst, src);
}
VP_ERROR* vp_convert_sf(VP_STRUCT_FIMG* dst, const VP_STRUCT_SIMG* src) {
  return g_convert<VP_STRUCT_FIMG, VP_STRUCT_SIMG, Widen<float, short>, false>(dst, src);
}
VP_ERROR* vp_convert_sl(VP_STRUCT_LIMG* dst, const VP_STRUCT_SIMG* src) {
  return g_convert<VP_STRUCT_LIMG, VP_STRUCT_SIMG, Widen<int, short>, false>(dst, src);
}

namespace {

// Rows may be the very same memory when a record is copied onto itself.
VP_ERROR* CopyPacked(ImageHeader* dst, const ImageHeader* src) {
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
  if (!IsBanded(src->type)) return CopyPacked(HeaderOf(dst), HeaderOf(src));
  if (!IsBanded(dst->type)) return vp_make_error(VP_ERR_OTHER, "both images must be banded.");
  // Bands the source does not have are not allocated; they are skipped.
  const int dstColours = vp_imgtype_numberofcolors(dst->type);
  const int srcColours = vp_imgtype_numberofcolors(src->type);
  for (int i = 0; i < dstColours && i < srcColours; ++i)
    vp_free_errstack(vp_copy_img(AsColorRecord(&dst->band[i]), AsColorRecord(&src->band[i])));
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
