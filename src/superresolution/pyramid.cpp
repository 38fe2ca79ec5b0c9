// Gaussian and Laplacian pyramids: allocation and release of float and byte
// pyramids (written once for both), reduction, and EXPAND with the
// level-wise expansions built on it.
//
// The expansion inserts zeros between the coarse samples and filters with
// the full kernel in both directions (gain 2 per direction), adding the
// result to the destination. Its vertical interpolation produces one
// intermediate row per destination row and the horizontal interpolation of
// that row needs nothing else, so each destination row is finished before
// the next one starts: the intermediate image is a single row.
#include "superresolution/pyramid.h"

#include <cstdint>

#include "superresolution/border.h"
#include "superresolution/convert.h"
#include "superresolution/error_list.h"
#include "superresolution/image_alloc.h"
#include "superresolution/simd.h"

namespace tessal {
namespace superresolution {

// Half the size, odd sizes taken upwards, without overflow.

template <class Record, VP_ERROR* (*alloc)(Record*, int, int, int), VP_ERROR* (*release)(Record*)>
VP_ERROR* g_pyr_alloc(Record* pyr, int startlev, int stoplev, int w, int h, int border) {
  if (startlev > stoplev)
    return vp_make_error(VP_ERR_OTHER, "Start pyramid level greater than stop pyramid level.");
  for (int l = startlev; l <= stoplev; ++l) {
    if (VP_ERROR* err = alloc(&pyr[l], w, h, border)) {
      while (l-- > startlev) vp_free_errstack(release(&pyr[l]));
      return err;
    }
    w = NextLevelSize(w);
    h = NextLevelSize(h);
  }
  return nullptr;
}

template <class Record, VP_ERROR* (*release)(Record*)>
VP_ERROR* g_pyr_free(Record* pyr, int startlev, int stoplev) {
  if (startlev > stoplev)
    return vp_make_error(VP_ERR_OTHER, "Start pyramid level greater than stop pyramid level.");
  for (int l = startlev; l <= stoplev; ++l) {
    if (VP_ERROR* err = release(&pyr[l])) return SR_CALLED_FROM(err);
  }
  return nullptr;
}

VP_ERROR* vp_alloc_fpyr(VP_STRUCT_FIMG* pyr, int startlev, int stoplev, int startlev_w, int startlev_h,
                        int border) {
  return g_pyr_alloc<VP_STRUCT_FIMG, vp_alloc_fimg, vp_free_fimg>(pyr, startlev, stoplev, startlev_w,
                                                                  startlev_h, border);
}

VP_ERROR* vp_free_fpyr(VP_STRUCT_FIMG* pyr, int startlev, int stoplev) {
  return g_pyr_free<VP_STRUCT_FIMG, vp_free_fimg>(pyr, startlev, stoplev);
}

VP_ERROR* vp_alloc_bpyr(VP_STRUCT_BIMG* pyr, int startlev, int stoplev, int startlev_w, int startlev_h,
                        int border) {
  return g_pyr_alloc<VP_STRUCT_BIMG, vp_alloc_bimg, vp_free_bimg>(pyr, startlev, stoplev, startlev_w,
                                                                  startlev_h, border);
}

VP_ERROR* vp_free_bpyr(VP_STRUCT_BIMG* pyr, int startlev, int stoplev) {
  return g_pyr_free<VP_STRUCT_BIMG, vp_free_bimg>(pyr, startlev, stoplev);
}

VP_ERROR* vp_reduce_fpyr_sym(VP_STRUCT_FIMG* pyr, const VP_FFILTER_SYM* filter, int startlev, int stoplev) {
  if (startlev > stoplev)
    return vp_make_error(VP_ERR_OTHER, "Start level cannot be greater than stop level.");
  for (int l = startlev; l < stoplev; ++l) {
    if (VP_ERROR* err = vp_reduce_sym_f(&pyr[l], filter, &pyr[l + 1], 2, 1)) return SR_CALLED_FROM(err);
  }
  return nullptr;
}

namespace {

struct Expansion {
  const float* t; // t[i] = taps[c + i], i = 0..c
  int c;
  float gain;
};

// Even destination row 2p: t[0]·src[p] + Σ even i of t[i]·(src[p - i/2] +
// src[p + i/2]).
void InterpolateEvenRow(float* const* src, int p, int w, const Expansion& e, float* out) {
  int x = 0;
  for (; x + 4 <= w; x += 4) {
    Float4 s = Splat4(e.t[0]) * Load4(src[p] + x);
    for (int i = 2; i <= e.c; i += 2)
      s = s + Splat4(e.t[i]) * (Load4(src[p - i / 2] + x) + Load4(src[p + i / 2] + x));
    Store4(out + x, s);
  }
  for (; x < w; ++x) {
    float s = e.t[0] * src[p][x];
    for (int i = 2; i <= e.c; i += 2) s = s + e.t[i] * (src[p - i / 2][x] + src[p + i / 2][x]);
    out[x] = s;
  }
}

// Odd destination row 2p + 1: Σ odd i of t[i]·(src[p - (i-1)/2] + src[p + (i+1)/2]).
void InterpolateOddRow(float* const* src, int p, int w, const Expansion& e, float* out) {
  int x = 0;
  for (; x + 4 <= w; x += 4) {
    Float4 s = Splat4(0.0f);
    for (int i = 1; i <= e.c; i += 2)
      s = s + Splat4(e.t[i]) * (Load4(src[p - (i - 1) / 2] + x) + Load4(src[p + (i + 1) / 2] + x));
    Store4(out + x, s);
  }
  for (; x < w; ++x) {
    float s = 0.0f;
    for (int i = 1; i <= e.c; i += 2) s = s + e.t[i] * (src[p - (i - 1) / 2][x] + src[p + (i + 1) / 2][x]);
    out[x] = s;
  }
}

float EvenSample(const float* tmp, const Expansion& e) {
  float s = e.t[0] * tmp[0];
  for (int i = 2; i <= e.c; i += 2) s = s + e.t[i] * (tmp[-i / 2] + tmp[i / 2]);
  return s;
}

float OddSample(const float* tmp, const Expansion& e) {
  float s = 0.0f;
  for (int i = 1; i <= e.c; i += 2) s = s + e.t[i] * (tmp[-(i - 1) / 2] + tmp[(i + 1) / 2]);
  return s;
}

// dst[2q] += gain·(even sum at q), dst[2q + 1] += gain·(odd sum at q).
void InterpolateRowInto(const float* tmp, int dstWidth, const Expansion& e, float* dst) {
  const Float4 gain = Splat4(e.gain);
  int q = 0;
  for (; 2 * q + 8 <= dstWidth; q += 4) {
    const float* t = tmp + q;
    Float4 even = Splat4(e.t[0]) * Load4(t);
    for (int i = 2; i <= e.c; i += 2) even = even + Splat4(e.t[i]) * (Load4(t - i / 2) + Load4(t + i / 2));
    Float4 odd = Splat4(0.0f);
    for (int i = 1; i <= e.c; i += 2)
      odd = odd + Splat4(e.t[i]) * (Load4(t - (i - 1) / 2) + Load4(t + (i + 1) / 2));
    const Float4 ge = gain * even;
    const Float4 go = gain * odd;
    Store4(dst + 2 * q, Load4(dst + 2 * q) + InterleaveLow(ge, go));
    Store4(dst + 2 * q + 4, Load4(dst + 2 * q + 4) + InterleaveHigh(ge, go));
  }
  for (; 2 * q < dstWidth; ++q) {
    dst[2 * q] = dst[2 * q] + e.gain * EvenSample(tmp + q, e);
    if (2 * q + 1 < dstWidth) dst[2 * q + 1] = dst[2 * q + 1] + e.gain * OddSample(tmp + q, e);
  }
}

// Edge pixels repeated into the row's border.
void RepeatRowEnds(float* row, int w, int need) {
  if (w == 0) return;
  for (int j = 1; j <= need; ++j) {
    row[-j] = row[0];
    row[w - 1 + j] = row[w - 1];
  }
}

} // namespace

VP_ERROR* vp_expand_sym_f(VP_STRUCT_FIMG* src, VP_STRUCT_FIMG* dst, const VP_FFILTER_SYM* efilter, int mode) {
  const int c = efilter->num_taps / 2;
  const float S = efilter->scale;
  const int need = (c + 1) / 2;
  if (2 * static_cast<int64_t>(src->w) < dst->w || 2 * static_cast<int64_t>(src->h) < dst->h)
    return vp_make_error(VP_ERR_INCOMPATIBLE_SIZES, "vp_expand_sym_f: output image too large\n");
  if (need > src->border_size)
    return vp_make_error(VP_ERR_INSUFFICIENT_BORDER, "vp_expand_sym_f: input image border too small\n");
  // An even or empty filter has no upper half to read.
  if (!IsOddTapCount(efilter->num_taps))
    return vp_make_error(VP_ERR_OTHER, "Symmetric filters must an odd number of filter taps.");
  const Expansion e{efilter->taps + c, c, static_cast<float>(4 * static_cast<int64_t>(mode)) / (S * S)};

  VP_STRUCT_FIMG tmp{};
  if (VP_ERROR* err = vp_alloc_fimg(&tmp, src->w, 1, need)) return SR_CALLED_FROM(err);
  // Only the pixels change: src's border fields stay as they were.
  VP_STRUCT_FIMG view = *src;
  VP_ERROR* err = vp_border_vert_f(&view, need, VP_BORDER_REPEAT);
  if (err != nullptr) err = SR_CALLED_FROM(err);
  for (int y = 0; err == nullptr && y < dst->h; ++y) {
    if (y % 2 == 0) {
      InterpolateEvenRow(src->ptr, y / 2, src->w, e, tmp.ptr[0]);
    } else {
      InterpolateOddRow(src->ptr, y / 2, src->w, e, tmp.ptr[0]);
    }
    RepeatRowEnds(tmp.ptr[0], src->w, need);
    InterpolateRowInto(tmp.ptr[0], dst->w, e, dst->ptr[y]);
  }
  if (VP_ERROR* freed = vp_free_fimg(&tmp)) {
    if (err == nullptr) return SR_CALLED_FROM(freed);
    vp_free_errstack(freed);
  }
  return err;
}

VP_ERROR* vp_expand_fpyr_sym(VP_STRUCT_FIMG* pyr, const VP_FFILTER_SYM* efilter, int botlev, int toplev) {
  for (int l = toplev - 1; l >= botlev; --l) {
    vp_set_f(&pyr[l], 0.0f);
    if (VP_ERROR* err = vp_expand_sym_f(&pyr[l + 1], &pyr[l], efilter, 1)) return SR_CALLED_FROM(err);
  }
  return nullptr;
}

VP_ERROR* vp_expand_add_fpyr_sym(VP_STRUCT_FIMG* pyr, const VP_FFILTER_SYM* efilter, int botlev, int toplev) {
  for (int l = toplev; l > botlev; --l) {
    if (VP_ERROR* err = vp_expand_sym_f(&pyr[l], &pyr[l - 1], efilter, 1)) return SR_CALLED_FROM(err);
  }
  return nullptr;
}

VP_ERROR* vp_expand_sub_fpyr_sym(VP_STRUCT_FIMG* pyr, const VP_FFILTER_SYM* efilter, int botlev, int toplev) {
  for (int l = botlev + 1; l <= toplev; ++l) {
    if (VP_ERROR* err = vp_expand_sym_f(&pyr[l], &pyr[l - 1], efilter, -1)) return SR_CALLED_FROM(err);
  }
  return nullptr;
}

VP_ERROR* vp_redexp_fpyr_sym(VP_STRUCT_FIMG* pyr, const VP_FFILTER_SYM* rfilter,
                             const VP_FFILTER_SYM* efilter, int botlev, int toplev) {
  if (VP_ERROR* err = vp_reduce_fpyr_sym(pyr, rfilter, botlev, toplev)) return SR_CALLED_FROM(err);
  if (VP_ERROR* err = vp_expand_sub_fpyr_sym(pyr, efilter, botlev, toplev)) return SR_CALLED_FROM(err);
  return nullptr;
}

} // namespace superresolution
} // namespace tessal
