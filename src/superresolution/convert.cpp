// The eighteen single-channel conversions and their value rules.
#include "superresolution/g_convert.h"
#include "superresolution/vp_convert.h"

namespace tessal {
namespace superresolution {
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

} // namespace superresolution
} // namespace tessal
