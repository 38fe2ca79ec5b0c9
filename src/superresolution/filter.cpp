// Symmetric filters: the built-in filter tables, filter allocation, and the
// horizontal and vertical passes over float images.
//
// Each output is s = taps[c]·in[x], then s = s + taps[c-k]·(in[x-k·spread] +
// in[x+k·spread]) for k = 1..c, then s / scale. The kernels below keep that
// order per pixel and run four pixels at a time; the vertical pass walks the
// image row by row, reading the 2c + 1 input rows of one output row together.
#include "superresolution/filter.h"

#include <algorithm>
#include <cstdint>

#include "superresolution/border.h"
#include "superresolution/error_list.h"
#include "superresolution/g_alloc_img.h"
#include "superresolution/g_border.h"
#include "superresolution/memory.h"
#include "superresolution/simd.h"

namespace tessal {
namespace superresolution {

namespace {

float fsym_gaussian_binomial[] = {1, 4, 6, 4, 1};
int isym_gaussian_binomial[] = {1, 4, 6, 4, 1};
float fsym_gaussian_st_binomial[] = {1, 0, 4, 0, 6, 0, 4, 0, 1};
int isym_gaussian_st_binomial[] = {1, 0, 4, 0, 6, 0, 4, 0, 1};
float f1d_centered_difference[] = {-1, 0, 1};
int i1d_centered_difference[] = {-1, 0, 1};

const VP_FFILTER_SYM fsym_def_filter[3] = {
    {5, fsym_gaussian_binomial, 16.0f}, {0, nullptr, 0.0f}, {9, fsym_gaussian_st_binomial, 16.0f}};
const VP_IFILTER_SYM isym_def_filter[3] = {
    {5, isym_gaussian_binomial, 16}, {0, nullptr, 0}, {9, isym_gaussian_st_binomial, 16}};
const VP_FFILTER_1D f1d_def_filter[3] = {{-2, 2, fsym_gaussian_binomial, 16.0f},
                                         {-1, 1, f1d_centered_difference, 1.0f},
                                         {-4, 4, fsym_gaussian_st_binomial, 16.0f}};
const VP_IFILTER_1D i1d_def_filter[3] = {{-2, 2, isym_gaussian_binomial, 16},
                                         {-1, 1, i1d_centered_difference, 1},
                                         {-4, 4, isym_gaussian_st_binomial, 16}};

template <class Filter>
VP_ERROR* LookUp(const Filter (&table)[3], int deffilter, const Filter** filter) {
  if (deffilter < 0 || deffilter > 2) return vp_make_error(VP_ERR_OTHER, "Invalid default filter.");
  if (table[deffilter].taps == nullptr)
    return vp_make_error(VP_ERR_OTHER, "Default filter not defined with this type.");
  *filter = &table[deffilter];
  return nullptr;
}

} // namespace

VP_ERROR* vp_fil_fsym_def(int deffilter, const VP_FFILTER_SYM** filter) {
  return LookUp(fsym_def_filter, deffilter, filter);
}

VP_ERROR* vp_fil_isym_def(int deffilter, const VP_IFILTER_SYM** filter) {
  return LookUp(isym_def_filter, deffilter, filter);
}

VP_ERROR* vp_fil_f1d_def(int deffilter, const VP_FFILTER_1D** filter) {
  return LookUp(f1d_def_filter, deffilter, filter);
}

VP_ERROR* vp_fil_i1d_def(int deffilter, const VP_IFILTER_1D** filter) {
  return LookUp(i1d_def_filter, deffilter, filter);
}

VP_ERROR* vp_alloc_ffil_sym(VP_FFILTER_SYM* filter, int num_taps) {
  if (num_taps < 1 || num_taps % 2 == 0) return vp_make_error(VP_ERR_OTHER, "Invalid number of filter taps.");
  float* taps = static_cast<float*>(MemCalloc(static_cast<size_t>(num_taps), sizeof(float)));
  if (taps == nullptr) return vp_make_error(VP_ERR_MALLOC_FAILED, "Out of memory.");
  filter->num_taps = num_taps;
  filter->taps = taps;
  return nullptr;
}

VP_ERROR* vp_free_ffil_sym(VP_FFILTER_SYM* filter) {
  MemFree(filter->taps);
  filter->taps = nullptr;
  return nullptr;
}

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

const char kSizesText[] = "Image sizes do not match.";
const char kSameText[] = "Input and output images cannot be the same.";
const char kBorderText[] = "Border is too small to filter image.";
const char kTapsText[] = "Symmetric filters must an odd number of filter taps.";

// ---- Both passes row by row ---------------------------------------------------
//
// vp_reduce_sym_f's scratch image is its own, so the horizontal pass need not
// be written out whole: its rows are produced into a ring as the vertical
// pass reaches them. The scratch's vertical border would hold copies of rows
// near the edge (or values made from them, or zeros), which the ring holds
// too; the kinds that reach across the image (wrap-around, and the taper,
// which also rewrites the end rows) go through the whole scratch instead.

bool IsValidFillKind(int kind) { return kind >= 0 && kind <= VP_BORDER_REPEATST && kind != VP_BORDER_MIRROR; }

bool IsNearEdgeKind(int kind) {
  return kind == VP_BORDER_REFLECTODD || kind == VP_BORDER_REPEAT || kind == VP_BORDER_ODDDIFF ||
         kind == VP_BORDER_ZERO || kind == VP_BORDER_REFLECTEVEN || kind == VP_BORDER_REPEATST;
}

// True when every step of the two passes through a scratch image would
// succeed and the vertical kind keeps to the rows near the edges.
bool CanReduceRowByRow(const VP_STRUCT_FIMG* in, const VP_FFILTER_SYM* f, const VP_STRUCT_FIMG* out, int dec,
                       int spread) {
  const int c = f->num_taps / 2;
  const int64_t span = static_cast<int64_t>(c) * spread;
  return IsOddTapCount(f->num_taps) && dec >= 1 && out->w == ReducedSize(in->w, dec) &&
         out->h == ReducedSize(in->h, dec) && c <= in->border_size && span >= 0 && span <= in->border_size &&
         IsValidFillKind(RecordedOrOdd(in->border_type_hor)) &&
         IsNearEdgeKind(RecordedOrOdd(in->border_type_vert));
}

// The interior row whose horizontal pass stands in for scratch row r, by the
// rule of the vertical border fill (kinds that copy a row).
int SourceRow(int r, int m, int kind) {
  if (r >= 0 && r <= m) return r;
  // The vertical-only form of the alternating repeat: row -j takes row
  // 2 - j, row m + j takes row m + j - 2 (a one-row image just repeats).
  if (kind == VP_BORDER_REPEATST && m > 0) return SourceRow(r < 0 ? r + 2 : r - 2, m, kind);
  const int j = r < 0 ? -r : r - m;
  const BorderSources s = SourcesOf(kind, j, m);
  return r < 0 ? s.before : s.after;
}

class PassRing {
public:
  PassRing(int width, int rows, int span, int c) : width_(width), rows_(rows), span_(span), c_(c) {}
  PassRing(const PassRing&) = delete;
  PassRing& operator=(const PassRing&) = delete;
  ~PassRing() { MemFree(block_); }

  // Ring rows, a zero row, 2c rows for values made from others, and the
  // 2·span + 1 row pointers of one output row.
  bool Allocate() {
    const size_t stride = static_cast<size_t>(width_ > 0 ? width_ : 1);
    const size_t rowCount = static_cast<size_t>(rows_) + 1 + 2 * static_cast<size_t>(c_);
    size_t floats = 0, floatBytes = 0, pointerBytes = 0;
    if (!SizeProduct(rowCount, stride, &floats) || !SizeProduct(floats, sizeof(float), &floatBytes) ||
        !SizeProduct(2 * static_cast<size_t>(span_) + 1, sizeof(float*), &pointerBytes) ||
        floatBytes > SIZE_MAX - pointerBytes)
      return false;
    block_ = static_cast<unsigned char*>(MemCalloc(floatBytes + pointerBytes, 1));
    if (block_ == nullptr) return false;
    rowsAround_ = reinterpret_cast<const float**>(block_);
    floats_ = reinterpret_cast<float*>(block_ + pointerBytes);
    stride_ = stride;
    return true;
  }

  float* Row(int r) { return floats_ + static_cast<size_t>(r % rows_) * stride_; }
  const float* ZeroRow() const { return floats_ + static_cast<size_t>(rows_) * stride_; }
  float* MadeRow(int i) { return floats_ + static_cast<size_t>(rows_ + 1 + i) * stride_; }
  // rowsAround()[span + d] is scratch row centre + d.
  const float** RowsAround() { return rowsAround_; }

private:
  int width_, rows_, span_, c_;
  unsigned char* block_ = nullptr;
  const float** rowsAround_ = nullptr;
  float* floats_ = nullptr;
  size_t stride_ = 0;
};

// Points the taps of output row `centre` at ring rows, the zero row, or rows
// made by the odd difference 2·edge - mirrored.
void GatherRows(PassRing& ring, int centre, int h, int spread, int c, int span, int w, int kind) {
  const int m = h - 1;
  const float** around = ring.RowsAround();
  int made = 0;
  for (int i = -c; i <= c; ++i) {
    const int r = centre + i * spread;
    const float*& slot = around[span + i * spread];
    if ((r >= 0 && r <= m) || (kind != VP_BORDER_ZERO && kind != VP_BORDER_ODDDIFF)) {
      slot = ring.Row(SourceRow(r, m, kind));
    } else if (kind == VP_BORDER_ZERO) {
      slot = ring.ZeroRow();
    } else {
      const float* edge = ring.Row(r < 0 ? 0 : m);
      const float* mirrored = ring.Row(SourceRow(r, m, kind));
      float* row = ring.MadeRow(made++);
      for (int x = 0; x < w; ++x) row[x] = BorderArithmetic<float>::OddDiff(edge[x], mirrored[x]);
      slot = row;
    }
  }
}

VP_ERROR* ReduceRowByRow(VP_STRUCT_FIMG* in, const VP_FFILTER_SYM* f, VP_STRUCT_FIMG* out, int dec,
                         int spread) {
  const int c = f->num_taps / 2;
  const int span = c * spread;
  const int w = out->w;
  const int h = in->h;
  if (VP_ERROR* err = vp_border_hor_f(in, span, RecordedOrOdd(in->border_type_hor)))
    return SR_CALLED_FROM(err);
  const int kind = RecordedOrOdd(in->border_type_vert);
  PassRing ring(w, std::max(1, std::min(2 * span + 1, h)), span, c);
  if (!ring.Allocate()) return SR_CALLED_FROM(vp_make_error(VP_ERR_MALLOC_FAILED, "Out of memory."));
  const Kernel k{f->taps, c, f->scale};
  const int reach = in->w - 1 + in->border_size;
  int next = 0; // the next input row to pass horizontally
  for (int oy = 0; oy < out->h; ++oy) {
    const int centre = oy * dec;
    for (const int last = std::min(centre + span, h - 1); next <= last; ++next)
      FilterRow(in->ptr[next], ring.Row(next), w, dec, spread, reach, k);
    GatherRows(ring, centre, h, spread, c, span, w, kind);
    FilterColumns(ring.RowsAround() + span, 0, spread, w, out->ptr[oy], k);
  }
  ClearBorderBookkeeping(out);
  return nullptr;
}

} // namespace

VP_ERROR* vp_reduce_symh_f(VP_STRUCT_FIMG* inimg, const VP_FFILTER_SYM* filter, VP_STRUCT_FIMG* outimg,
                           int dec, int spread) {
  const int c = filter->num_taps / 2;
  if (outimg->h != inimg->h || outimg->w != ReducedSize(inimg->w, dec))
    return vp_make_error(VP_ERR_SIZES_NOT_IDENTICAL, kSizesText);
  if (inimg->ptr[0] == outimg->ptr[0]) return vp_make_error(VP_ERR_OTHER, kSameText);
  if (c > inimg->border_size) return vp_make_error(VP_ERR_INSUFFICIENT_BORDER, kBorderText);
  if (VP_ERROR* err = vp_border_hor_f(inimg, FillWidth(c, spread), RecordedOrOdd(inimg->border_type_hor)))
    return SR_CALLED_FROM(err);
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
    return SR_CALLED_FROM(err);
  if (!IsOddTapCount(filter->num_taps)) return vp_make_error(VP_ERR_OTHER, kTapsText);
  const Kernel k{filter->taps, c, filter->scale};
  for (int oy = 0; oy < outimg->h; ++oy)
    FilterColumns(inimg->ptr, oy * dec, spread, inimg->w, outimg->ptr[oy], k);
  ClearBorderBookkeeping(outimg);
  return nullptr;
}

VP_ERROR* vp_reducei_sym_f(VP_STRUCT_FIMG* inimg, const VP_FFILTER_SYM* filter, VP_STRUCT_FIMG* scratch,
                           VP_STRUCT_FIMG* outimg, int dec, int spread) {
  if (VP_ERROR* err = vp_reduce_symh_f(inimg, filter, scratch, dec, spread)) return SR_CALLED_FROM(err);
  // The vertical pass fills the scratch's border with the input's kinds.
  scratch->border_type_hor = inimg->border_type_hor;
  scratch->border_type_vert = inimg->border_type_vert;
  scratch->border_type_cor = inimg->border_type_cor;
  scratch->border_init_hor = scratch->border_init_vert = scratch->border_init_cor = 0;
  if (VP_ERROR* err = vp_reduce_symv_f(scratch, filter, outimg, dec, spread)) return SR_CALLED_FROM(err);
  return nullptr;
}

VP_ERROR* vp_reduce_sym_f(VP_STRUCT_FIMG* inimg, const VP_FFILTER_SYM* filter, VP_STRUCT_FIMG* outimg,
                          int dec, int spread) {
  if (CanReduceRowByRow(inimg, filter, outimg, dec, spread))
    return ReduceRowByRow(inimg, filter, outimg, dec, spread);
  const int64_t scratchWidth = ReducedSize(inimg->w, dec);
  VP_STRUCT_FIMG scratch{};
  if (VP_ERROR* err = vp_alloc_fimg(&scratch, scratchWidth < 0 ? -1 : static_cast<int>(scratchWidth),
                                    inimg->h, inimg->border_size))
    return SR_CALLED_FROM(err);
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
  if (VP_ERROR* err = vp_reduce_sym_f(inimg, filter, outimg, 1, 1)) return SR_CALLED_FROM(err);
  return nullptr;
}

VP_ERROR* vp_fili_sym_f(VP_STRUCT_FIMG* inimg, const VP_FFILTER_SYM* filter, VP_STRUCT_FIMG* tempimg,
                        VP_STRUCT_FIMG* outimg) {
  return vp_reducei_sym_f(inimg, filter, tempimg, outimg, 1, 1);
}

} // namespace superresolution
} // namespace tessal
