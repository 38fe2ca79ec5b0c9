// Horizontal and vertical symmetric filter passes over float images.
//
// Each output is s = taps[c]·in[x], then s = s + taps[c-k]·(in[x-k·spread] +
// in[x+k·spread]) for k = 1..c, then s / scale. The kernels below keep that
// order per pixel and run four pixels at a time; the vertical pass walks the
// image row by row, reading the 2c + 1 input rows of one output row together.
#include <cstdint>

#include "g_alloc_img.h"
#include "vp_border.h"
#include "vp_error.h"
#include "vp_filter.h"
#include "vp_simd.h"

namespace tessal {
namespace superres {
namespace {

// (n + dec - 1) / dec, or -1 for a decimation below 1 (no image has it).
int64_t ReducedSize(int n, int dec) {
  if (dec < 1) return -1;
  return (static_cast<int64_t>(n) + dec - 1) / dec;
}

// c · spread, saturated so that the border fill refuses it.
int FillWidth(int c, int spread) {
  const int64_t width = static_cast<int64_t>(c) * spread;
  return width > INT32_MAX ? INT32_MAX : width < INT32_MIN ? INT32_MIN : static_cast<int>(width);
}

VP_BORDERTYPE RecordedOrOdd(int kind) {
  return kind != VP_BORDER_UNINIT ? static_cast<VP_BORDERTYPE>(kind) : VP_BORDER_REFLECTODD;
}

struct Kernel {
  const float* taps; // taps[0..c] are read
  int c;
  float scale;
};

float FilterAt(const float* p, ptrdiff_t step, const Kernel& k) {
  float s = k.taps[k.c] * p[0];
  for (int i = 1; i <= k.c; ++i) s = s + k.taps[k.c - i] * (p[-i * step] + p[i * step]);
  return s / k.scale;
}

// Outputs o = 0..count-1 of one row, at input columns o·dec. `reach` is the
// last column of the row that may be read (w - 1 + border_size).
void FilterRow(const float* in, float* out, int count, int dec, int spread, int reach, const Kernel& k) {
  const Float4 scale = Splat4(k.scale);
  const int span = k.c * spread;
  int o = 0;
  if (dec == 1) {
    for (; o + 4 <= count; o += 4) {
      const float* p = in + o;
      Float4 s = Splat4(k.taps[k.c]) * Load4(p);
      for (int i = 1; i <= k.c; ++i)
        s = s + Splat4(k.taps[k.c - i]) * (Load4(p - i * spread) + Load4(p + i * spread));
      Store4(out + o, s / scale);
    }
  } else if (dec == 2) {
    // Even samples come from pairs of loads, which read one column further
    // than the filter; the last vectors are left to the scalar loop.
    for (; o + 4 <= count && 2 * o + 7 + span <= reach; o += 4) {
      const float* p = in + 2 * o;
      Float4 s = Splat4(k.taps[k.c]) * LoadEven4(p);
      for (int i = 1; i <= k.c; ++i)
        s = s + Splat4(k.taps[k.c - i]) * (LoadEven4(p - i * spread) + LoadEven4(p + i * spread));
      Store4(out + o, s / scale);
    }
  }
  for (; o < count; ++o) out[o] = FilterAt(in + static_cast<ptrdiff_t>(o) * dec, spread, k);
}

// One output row from the input rows centre - c·spread .. centre + c·spread.
void FilterColumns(const float* const* rows, int centre, int spread, int w, float* out, const Kernel& k) {
  const Float4 scale = Splat4(k.scale);
  const float* mid = rows[centre];
  int x = 0;
  for (; x + 4 <= w; x += 4) {
    Float4 s = Splat4(k.taps[k.c]) * Load4(mid + x);
    for (int i = 1; i <= k.c; ++i)
      s = s + Splat4(k.taps[k.c - i]) *
                  (Load4(rows[centre - i * spread] + x) + Load4(rows[centre + i * spread] + x));
    Store4(out + x, s / scale);
  }
  for (; x < w; ++x) {
    float s = k.taps[k.c] * mid[x];
    for (int i = 1; i <= k.c; ++i)
      s = s + k.taps[k.c - i] * (rows[centre - i * spread][x] + rows[centre + i * spread][x]);
    out[x] = s / k.scale;
  }
}

bool IsOddTapCount(int numTaps) { return numTaps >= 1 && numTaps % 2 == 1; }

const char kSizesText[] = "Image sizes do not match.";
const char kSameText[] = "Input and output images cannot be the same.";
const char kBorderText[] = "Border is too small to filter image.";
const char kTapsText[] = "Symmetric filters must an odd number of filter taps.";

} // namespace

VP_ERROR* vp_reduce_symh_f(VP_STRUCT_FIMG* inimg, const VP_FFILTER_SYM* filter, VP_STRUCT_FIMG* outimg,
                           int dec, int spread) {
  const int c = filter->num_taps / 2;
  if (outimg->h != inimg->h || outimg->w != ReducedSize(inimg->w, dec))
    return vp_make_error(VP_ERR_SIZES_NOT_IDENTICAL, kSizesText);
  if (inimg->ptr[0] == outimg->ptr[0]) return vp_make_error(VP_ERR_OTHER, kSameText);
  if (c > inimg->border_size) return vp_make_error(VP_ERR_INSUFFICIENT_BORDER, kBorderText);
  if (VP_ERROR* err = vp_border_hor_f(inimg, FillWidth(c, spread), RecordedOrOdd(inimg->border_type_hor)))
    return VP_CALLED_FROM(err);
  if (!IsOddTapCount(filter->num_taps)) return vp_make_error(VP_ERR_OTHER, kTapsText);
  const Kernel k{filter->taps, c, filter->scale};
  const int reach = inimg->w - 1 + inimg->border_size;
  for (int y = 0; y < inimg->h; ++y)
    FilterRow(inimg->ptr[y], outimg->ptr[y], outimg->w, dec, spread, reach, k);
  ClearBorderBookkeeping(outimg);
  return nullptr;
}

VP_ERROR* vp_reduce_symv_f(VP_STRUCT_FIMG* inimg, const VP_FFILTER_SYM* filter, VP_STRUCT_FIMG* outimg,
                           int dec, int spread) {
  const int c = filter->num_taps / 2;
  if (outimg->h != ReducedSize(inimg->h, dec) || outimg->w != inimg->w)
    return vp_make_error(VP_ERR_OTHER, kSizesText);
  if (inimg->ptr[0] == outimg->ptr[0]) return vp_make_error(VP_ERR_OTHER, kSameText);
  if (c > inimg->border_size) return vp_make_error(VP_ERR_OTHER, kBorderText);
  if (VP_ERROR* err = vp_border_vert_f(inimg, FillWidth(c, spread), RecordedOrOdd(inimg->border_type_vert)))
    return VP_CALLED_FROM(err);
  if (!IsOddTapCount(filter->num_taps)) return vp_make_error(VP_ERR_OTHER, kTapsText);
  const Kernel k{filter->taps, c, filter->scale};
  for (int oy = 0; oy < outimg->h; ++oy)
    FilterColumns(inimg->ptr, oy * dec, spread, inimg->w, outimg->ptr[oy], k);
  ClearBorderBookkeeping(outimg);
  return nullptr;
}

VP_ERROR* vp_reducei_sym_f(VP_STRUCT_FIMG* inimg, const VP_FFILTER_SYM* filter, VP_STRUCT_FIMG* scratch,
                           VP_STRUCT_FIMG* outimg, int dec, int spread) {
  if (VP_ERROR* err = vp_reduce_symh_f(inimg, filter, scratch, dec, spread)) return VP_CALLED_FROM(err);
  // The vertical pass fills the scratch's border with the input's kinds.
  scratch->border_type_hor = inimg->border_type_hor;
  scratch->border_type_vert = inimg->border_type_vert;
  scratch->border_type_cor = inimg->border_type_cor;
  scratch->border_init_hor = scratch->border_init_vert = scratch->border_init_cor = 0;
  if (VP_ERROR* err = vp_reduce_symv_f(scratch, filter, outimg, dec, spread)) return VP_CALLED_FROM(err);
  return nullptr;
}

VP_ERROR* vp_reduce_sym_f(VP_STRUCT_FIMG* inimg, const VP_FFILTER_SYM* filter, VP_STRUCT_FIMG* outimg,
                          int dec, int spread) {
  const int64_t scratchWidth = ReducedSize(inimg->w, dec);
  VP_STRUCT_FIMG scratch{};
  if (VP_ERROR* err = vp_alloc_fimg(&scratch, scratchWidth < 0 ? -1 : static_cast<int>(scratchWidth),
                                    inimg->h, inimg->border_size))
    return VP_CALLED_FROM(err);
  VP_ERROR* err = vp_reducei_sym_f(inimg, filter, &scratch, outimg, dec, spread);
  vp_free_errstack(vp_free_fimg(&scratch));
  return err;
}

VP_ERROR* vp_fil_symh_f(VP_STRUCT_FIMG* inimg, const VP_FFILTER_SYM* filter, VP_STRUCT_FIMG* outimg) {
  return vp_reduce_symh_f(inimg, filter, outimg, 1, 1);
}

VP_ERROR* vp_fil_symv_f(VP_STRUCT_FIMG* inimg, const VP_FFILTER_SYM* filter, VP_STRUCT_FIMG* outimg) {
  return vp_reduce_symv_f(inimg, filter, outimg, 1, 1);
}

VP_ERROR* vp_fil_sym_f(VP_STRUCT_FIMG* inimg, const VP_FFILTER_SYM* filter, VP_STRUCT_FIMG* outimg) {
  if (VP_ERROR* err = vp_reduce_sym_f(inimg, filter, outimg, 1, 1)) return VP_CALLED_FROM(err);
  return nullptr;
}

VP_ERROR* vp_fili_sym_f(VP_STRUCT_FIMG* inimg, const VP_FFILTER_SYM* filter, VP_STRUCT_FIMG* tempimg,
                        VP_STRUCT_FIMG* outimg) {
  return vp_reducei_sym_f(inimg, filter, tempimg, outimg, 1, 1);
}

} // namespace superres
} // namespace tessal
