// Warping. The high-quality warps enlarge the input twice with a four-tap
// kernel, then sample the enlargement (the zoom) bilinearly in double
// precision. The bilinear flow warp, written once for any single-channel
// record, is the flow estimator's warp (float images). And the conversions
// between affine parameters and motion matrices.
#include "superresolution/warp.h"

#include <cmath>
#include <cstdint>
#include <type_traits>

#include "superresolution/border.h"
#include "superresolution/convert.h"
#include "superresolution/error_list.h"
#include "superresolution/g_alloc_img.h"
#include "superresolution/image_alloc.h"
#include "superresolution/memory.h"
#include "superresolution/scoped.h"
#include "superresolution/simd.h"

namespace tessal {
namespace superresolution {

// One axis of a sample position: the integer part and its neighbour, or
// false outside [0, n-1] widened by the extrapolation band (-1, 0). The
// test comes before the conversion, so NaN and huge positions are outside.
inline bool BilinearAxis(float pos, int n, int* i0, int* i1, float* frac) {
  if (!(pos > -1.0f && pos <= static_cast<float>(n - 1))) return false;
  *i0 = static_cast<int>(pos);
  // Only the last sample itself lands on i0 = n - 1, with fraction 0: it
  // pairs with itself instead of the border beside it.
  *i1 = *i0 + 1 < n ? *i0 + 1 : *i0;
  *frac = pos - static_cast<float>(*i0);
  return true;
}

typedef int32_t Int4 __attribute__((vector_size(16)));

// The bilinear flow warp of row y, four pixels at a time, lane by lane as
// the one-pixel loop below computes it; a lane outside the input reads the
// first pixel and writes 0. Returns the first column left to that loop.
inline int WarpFourAtATime(VP_STRUCT_FIMG* out, const VP_STRUCT_FIMG* in, const VP_STRUCT_FIMG* imgDx,
                           const VP_STRUCT_FIMG* imgDy, const VP_SUBWINDOW& r, int y) {
  const float* dxRow = imgDx->ptr[y];
  const float* dyRow = imgDy->ptr[y];
  float* o = out->ptr[y];
  const Float4 lastX = Splat4(static_cast<float>(in->w - 1)), lastY = Splat4(static_cast<float>(in->h - 1));
  const Int4 w = {in->w, in->w, in->w, in->w}, h = {in->h, in->h, in->h, in->h};
  const Float4 zero = {};
  int x = r.xo;
  for (; x + 4 <= r.xo + r.w; x += 4) {
    const Float4 xs = {static_cast<float>(x), static_cast<float>(x + 1), static_cast<float>(x + 2),
                       static_cast<float>(x + 3)};
    Float4 px = xs - Load4(dxRow + x);
    Float4 py = Splat4(static_cast<float>(y)) - Load4(dyRow + x);
    const Int4 inside = (px > -1.0f) & (px <= lastX) & (py > -1.0f) & (py <= lastY);
    px = inside ? px : zero;
    py = inside ? py : zero;
    const Int4 i0 = __builtin_convertvector(px, Int4), j0 = __builtin_convertvector(py, Int4);
    const Float4 fx = px - __builtin_convertvector(i0, Float4), fy = py - __builtin_convertvector(j0, Float4);
    const Int4 i1 = i0 + 1 < w ? i0 + 1 : i0, j1 = j0 + 1 < h ? j0 + 1 : j0;
    Float4 a, b, c, d;
    for (int k = 0; k < 4; ++k) {
      const float* r0 = in->ptr[j0[k]];
      const float* r1 = in->ptr[j1[k]];
      a[k] = r0[i0[k]];
      b[k] = r0[i1[k]];
      c[k] = r1[i0[k]];
      d[k] = r1[i1[k]];
    }
    const Float4 top = a + (b - a) * fx;
    const Float4 bottom = c + (d - c) * fx;
    Store4(o + x, inside ? top + (bottom - top) * fy : zero);
  }
  return x;
}

template <class Record>
VP_ERROR* g_warp_flow(Record* out, const Record* in, const VP_STRUCT_FIMG* imgDx, const VP_STRUCT_FIMG* imgDy,
                      const VP_SUBWINDOW* roi) {
  if (out == nullptr || in == nullptr || imgDx == nullptr || imgDy == nullptr || roi == nullptr)
    return vp_make_error(VP_ERR_OTHER, "Null parameter(s) passed to function\n");
  const VP_SUBWINDOW r = *roi;
  if (!RegionFits(r, out->w, out->h) || !RegionFits(r, imgDx->w, imgDx->h) || !RegionFits(r, imgDy->w, imgDy->h))
    return vp_make_error(VP_ERR_OTHER, "Specified region of interest does not fit in the image\n");
  for (int y = r.yo; y < r.yo + r.h; ++y) {
    const float* dxRow = imgDx->ptr[y];
    const float* dyRow = imgDy->ptr[y];
    auto* o = out->ptr[y];
    int x = r.xo;
    if constexpr (std::is_same<PelOf<Record>, float>::value) x = WarpFourAtATime(out, in, imgDx, imgDy, r, y);
    for (; x < r.xo + r.w; ++x) {
      int i0, i1, j0, j1;
      float fx, fy;
      const float px = static_cast<float>(x) - dxRow[x];
      const float py = static_cast<float>(y) - dyRow[x];
      if (!BilinearAxis(px, in->w, &i0, &i1, &fx) || !BilinearAxis(py, in->h, &j0, &j1, &fy)) {
        o[x] = 0;
        continue;
      }
      const auto* r0 = in->ptr[j0];
      const auto* r1 = in->ptr[j1];
      const float top = r0[i0] + (r0[i1] - r0[i0]) * fx;
      const float bottom = r1[i0] + (r1[i1] - r1[i0]) * fx;
      o[x] = top + (bottom - top) * fy;
    }
  }
  return nullptr;
}

namespace {

constexpr double kOuterTap = -3.0 / 32.0; // k1
constexpr double kInnerTap = 19.0 / 32.0; // k2
constexpr int kWorkBorder = 3;

bool IsColourOrBanded(VP_IMGTYPE type) { return (type & (VP_IMGTYPE_BANDED | kImgTypeLayoutMask)) != 0; }
bool IsFloatBand(VP_IMGTYPE type) {
  return !IsColourOrBanded(type) && (type & kImgTypeSampleMask) == VP_IMGTYPE_FLOAT;
}
// Only an unflipped float image is read and written in place; anything else
// goes through vp_convert_img, which also honours the flipped flag.
bool IsPlainFloat(const VP_STRUCT_COLORIMG* img) { return img->type == VP_IMGTYPE_FLOAT; }

VP_STRUCT_FIMG* AsFloat(VP_STRUCT_COLORIMG* img) { return reinterpret_cast<VP_STRUCT_FIMG*>(img); }
const VP_STRUCT_FIMG* AsFloat(const VP_STRUCT_COLORIMG* img) {
  return reinterpret_cast<const VP_STRUCT_FIMG*>(img);
}

VP_ERROR* NullParameters() { return vp_make_error(VP_ERR_OTHER, "Null parameter(s) passed to function\n"); }
VP_ERROR* RegionDoesNotFit() { return vp_make_error(VP_ERR_OTHER, "Region of interest does not fit in image\n"); }

// ---- Enlargement -----------------------------------------------------------

// (outerA + outerB)·k1 + (innerA + innerB)·k2: the pairs summed in float,
// the kernel applied in double.
inline float HalfSample(float outerA, float innerA, float innerB, float outerB) {
  return static_cast<float>(static_cast<double>(outerA + outerB) * kOuterTap +
                            static_cast<double>(innerA + innerB) * kInnerTap);
}

// The first and last half-sample columns, their outer neighbour replaced by
// the edge sample.
void EdgeColumns(float* row, int W) {
  row[1] = HalfSample(row[0], row[0], row[2], row[4]);
  row[W - 2] = HalfSample(row[W - 5], row[W - 3], row[W - 1], row[W - 1]);
}

typedef double Double2 __attribute__((vector_size(16)));

// HalfSample of four lanes, each in the scalar's precision and order.
inline Float4 HalfSample4(Float4 outerA, Float4 innerA, Float4 innerB, Float4 outerB) {
  const Float4 outer = outerA + outerB, inner = innerA + innerB;
  const Double2 low = Double2{outer[0], outer[1]} * kOuterTap + Double2{inner[0], inner[1]} * kInnerTap;
  const Double2 high = Double2{outer[2], outer[3]} * kOuterTap + Double2{inner[2], inner[3]} * kInnerTap;
  return Float4{static_cast<float>(low[0]), static_cast<float>(low[1]), static_cast<float>(high[0]),
                static_cast<float>(high[1])};
}

// The samples at the even columns, the half samples between them: column
// 2k + 1 lies between samples k and k + 1, its outer neighbours k - 1 and
// k + 2.
void EvenRow(float* row, const float* samples, int w, int W) {
  int k = 1;
  for (; k + 4 <= w - 2; k += 4) {
    const Float4 half = HalfSample4(Load4(samples + k - 1), Load4(samples + k), Load4(samples + k + 1),
                                    Load4(samples + k + 2));
    const Float4 even = Load4(samples + k);
    Store4(row + 2 * k, InterleaveLow(even, half));
    Store4(row + 2 * k + 4, InterleaveHigh(even, half));
  }
  for (int i = 0; i < w; ++i) row[2 * i] = samples[i];
  for (int x = 2 * k + 1; x < W - 3; x += 2) row[x] = HalfSample(row[x - 3], row[x - 1], row[x + 1], row[x + 3]);
  EdgeColumns(row, W);
}

// out[x] = (a[x] + d[x])·k1 + (b[x] + c[x])·k2 for every column.
void VerticalRow(float* out, const float* a, const float* b, const float* c, const float* d, int W) {
  int x = 0;
  for (; x + 4 <= W; x += 4)
    Store4(out + x, HalfSample4(Load4(a + x), Load4(b + x), Load4(c + x), Load4(d + x)));
  for (; x < W; ++x) out[x] = HalfSample(a[x], b[x], c[x], d[x]);
}

// Odd row r of a zoom of H rows from the even rows around it; the first and
// last take the edge row for their missing outer neighbour and keep their
// edge columns as the vertical pass gives them.
void OddRow(float* const* z, int r, int W, int H) {
  if (r == 1) {
    VerticalRow(z[1], z[0], z[0], z[2], z[4], W);
  } else if (r == H - 2) {
    VerticalRow(z[r], z[r - 3], z[r - 1], z[r + 1], z[r + 1], W);
  } else {
    VerticalRow(z[r], z[r - 3], z[r - 1], z[r + 1], z[r + 3], W);
    EdgeColumns(z[r], W);
  }
}

// ---- Sampling ----------------------------------------------------------------

// Positions up to one zoom pixel (half an input pixel) past the last sample
// read the edge sample, which the zoom's border repeats: a blend with the
// fill value there would tint the last column and row of every warp.
struct ZoomView {
  float* const* rows;
  int w, h;
};

// The bilinear sample at zoom position (p, q), or false when the position
// lies outside. The tests come before any conversion to int, so NaN and
// huge positions are simply outside.
inline bool SampleZoom(const ZoomView& z, double p, double q, float* value) {
  const bool inX = p > -1.0 && p <= z.w;
  const bool inY = q > -1.0 && q <= z.h;
  if (!inX || !inY) return false;
  const int i = static_cast<int>(p);
  const int j = static_cast<int>(q);
  const double fx = p - i;
  const double fy = q - j;
  const float* r0 = z.rows[j];
  const float* r1 = z.rows[j + 1];
  const double a = r0[i], b = r0[i + 1], c = r1[i], d = r1[i + 1];
  const double top = a + (b - a) * fx;
  const double bottom = c + (d - c) * fx;
  *value = static_cast<float>(top + (bottom - top) * fy);
  return true;
}

// Position(x, y, &p, &q) gives the zoom position of region pixel (x, y), or
// false for the fill value.
template <class Position>
void SampleRegion(const ZoomView& z, const VP_SUBWINDOW& r, VP_STRUCT_FIMG* work, float fill, Position position) {
  for (int y = r.yo; y < r.yo + r.h; ++y) {
    float* out = work->ptr[y];
    for (int x = r.xo; x < r.xo + r.w; ++x) {
      double p = 0.0, q = 0.0;
      float v = fill;
      if (position(x, y, &p, &q) && !SampleZoom(z, p, q, &v)) v = fill;
      out[x] = v;
    }
  }
}

bool CoversImage(const VP_SUBWINDOW& r, int w, int h) { return r.xo == 0 && r.yo == 0 && r.w == w && r.h == h; }

void FillOutsideRegion(VP_STRUCT_FIMG* img, const VP_SUBWINDOW& r, float fill) {
  if (CoversImage(r, img->w, img->h)) return;
  for (int y = 0; y < img->h; ++y) {
    float* row = img->ptr[y];
    const bool inRows = y >= r.yo && y < r.yo + r.h;
    for (int x = 0; x < img->w; ++x)
      if (!inRows || x < r.xo || x >= r.xo + r.w) row[x] = fill;
  }
}

// The zoom of a single-band input, and the input's float copy when it is
// not a plain float image. Released with the object.
class Enlargement {
public:
  Enlargement() = default;
  Enlargement(const Enlargement&) = delete;
  Enlargement& operator=(const Enlargement&) = delete;
  ~Enlargement() {
    vp_free_errstack(vp_free_fimg(&zoom_));
    vp_free_errstack(vp_free_fimg(&converted_));
  }

  // The zoom's border repeats the edge samples.
  VP_ERROR* Build(const VP_STRUCT_COLORIMG* in) {
    if (in->w < 1 || in->h < 1 || in->w > INT32_MAX / 2 || in->h > INT32_MAX / 2)
      return vp_make_error(VP_ERR_SIZES_NOT_IDENTICAL, "Image sizes do not match.");
    if (VP_ERROR* err = vp_alloc_fimg(&zoom_, 2 * in->w - 1, 2 * in->h - 1, kWorkBorder))
      return SR_CALLED_FROM(err);
    const VP_STRUCT_FIMG* samples = AsFloat(in);
    if (!IsPlainFloat(in)) {
      if (VP_ERROR* err = vp_alloc_fimg(&converted_, in->w, in->h, kWorkBorder)) return SR_CALLED_FROM(err);
      if (VP_ERROR* err = vp_convert_img(AsColorRecord(&converted_), in)) return SR_CALLED_FROM(err);
      samples = &converted_;
    }
    if (VP_ERROR* err = expand_interp(&zoom_, samples)) return SR_CALLED_FROM(err);
    if (VP_ERROR* err = vp_border_f(&zoom_, kWorkBorder, VP_BORDER_REPEAT)) return SR_CALLED_FROM(err);
    view_ = ZoomView{zoom_.ptr, zoom_.w, zoom_.h};
    return nullptr;
  }

  const ZoomView& view() const { return view_; }
  bool inputConverted() const { return converted_.ptr != nullptr; }
  VP_STRUCT_FIMG* converted() { return &converted_; }

private:
  VP_STRUCT_FIMG zoom_{};
  VP_STRUCT_FIMG converted_{};
  ZoomView view_{nullptr, 0, 0};
};

// The zoom of a single-band input built a strip of rows at a time, for
// warps whose strips of output rows sample a few zoom rows each: the zoom
// is four times its input, the rows a strip reads are a few dozen. Rows are
// formed as expand_interp forms them and bordered as vp_border_f repeats
// the edge, so every sample is the one the whole zoom would give.
class StripZoom {
public:
  StripZoom() = default;
  StripZoom(const StripZoom&) = delete;
  StripZoom& operator=(const StripZoom&) = delete;
  ~StripZoom() {
    MemFree(block_);
    MemFree(rows_);
    vp_free_errstack(vp_free_fimg(&converted_));
  }

  VP_ERROR* Prepare(const VP_STRUCT_COLORIMG* in) {
    if (in->w < 1 || in->h < 1 || in->w > INT32_MAX / 2 || in->h > INT32_MAX / 2)
      return vp_make_error(VP_ERR_SIZES_NOT_IDENTICAL, "Image sizes do not match.");
    if (in->w < 3 || in->h < 3) return vp_make_error(VP_ERR_OTHER, "Image too small to enlarge.");
    samples_ = AsFloat(in);
    if (!IsPlainFloat(in)) {
      if (VP_ERROR* err = vp_alloc_fimg(&converted_, in->w, in->h, kWorkBorder)) return SR_CALLED_FROM(err);
      if (VP_ERROR* err = vp_convert_img(AsColorRecord(&converted_), in)) return SR_CALLED_FROM(err);
      samples_ = &converted_;
    }
    W_ = 2 * in->w - 1;
    H_ = 2 * in->h - 1;
    return nullptr;
  }

  int W() const { return W_; }
  int H() const { return H_; }
  bool inputConverted() const { return converted_.ptr != nullptr; }
  VP_STRUCT_FIMG* converted() { return &converted_; }

  // Zoom rows first .. last (0 <= first <= last <= H + 1) in the view;
  // rows from H on repeat row H - 1.
  VP_ERROR* Cover(int first, int last, ZoomView* view) {
    const int top = last < H_ - 1 ? last : H_ - 1;
    const int from = first - 4 > 0 ? first - 4 : 0;
    const int to = top + 4 < H_ - 1 ? top + 4 : H_ - 1;
    if (VP_ERROR* err = Reserve(to - from + 1)) return err;
    const size_t stride = static_cast<size_t>(W_) + 2 * kWorkBorder;
    float** z = rows_;
    for (int r = from; r <= to; ++r) z[r] = block_ + static_cast<size_t>(r - from) * stride + kWorkBorder;
    const float* const* in = samples_->ptr;
    for (int r = from + (from & 1); r <= to; r += 2) EvenRow(z[r], in[r / 2], samples_->w, W_);
    for (int r = first | 1; r <= top; r += 2) OddRow(z, r, W_, H_);
    for (int r = first; r <= top; ++r) {
      float* row = z[r];
      for (int j = 1; j <= kWorkBorder; ++j) {
        row[-j] = row[0];
        row[W_ - 1 + j] = row[W_ - 1];
      }
    }
    for (int r = top + 1; r <= last; ++r) z[r] = z[top];
    *view = ZoomView{z, W_, H_};
    return nullptr;
  }

private:
  // Room for `rows` zoom rows, and a table of every zoom row and the two
  // beyond the last.
  VP_ERROR* Reserve(int rows) {
    const size_t stride = static_cast<size_t>(W_) + 2 * kWorkBorder;
    size_t need = 0, bytes = 0;
    if (!SizeProduct(static_cast<size_t>(rows), stride, &need) || !SizeProduct(need, sizeof(float), &bytes))
      return vp_make_error(VP_ERR_MALLOC_FAILED, "Out of memory.");
    if (need > floats_) {
      MemFree(block_);
      block_ = static_cast<float*>(MemAlloc(bytes));
      floats_ = block_ != nullptr ? need : 0;
      if (block_ == nullptr) return vp_make_error(VP_ERR_MALLOC_FAILED, "Out of memory.");
    }
    if (rows_ == nullptr) {
      rows_ = static_cast<float**>(MemCalloc(static_cast<size_t>(H_) + 2, sizeof(float*)));
      if (rows_ == nullptr) return vp_make_error(VP_ERR_MALLOC_FAILED, "Out of memory.");
    }
    return nullptr;
  }

  const VP_STRUCT_FIMG* samples_ = nullptr;
  VP_STRUCT_FIMG converted_{};
  int W_ = 0, H_ = 0;
  float* block_ = nullptr;
  size_t floats_ = 0;
  float** rows_ = nullptr;
};

// The zoom rows that rows y0 .. y0 + rows - 1 of a flow warp can read, from
// the extremes of the rows' vertical flow (q = scale·(y - dy)); false when
// none is read. NaN flows read nothing and are passed over.
bool StripRows(const VP_STRUCT_FIMG* imgDy, const VP_SUBWINDOW& r, int y0, int rows, double scale, int H,
               int* first, int* last) {
  double lowest = 0.0, highest = 0.0;
  bool any = false;
  for (int y = y0; y < y0 + rows; ++y) {
    const float* dy = imgDy->ptr[y] + r.xo;
    float least = dy[0], most = dy[0];
    for (int x = 1; x < r.w; ++x) {
      least = dy[x] < least ? dy[x] : least;
      most = dy[x] > most ? dy[x] : most;
    }
    // A NaN first value would hide the others from the comparisons.
    if (std::isnan(least) || std::isnan(most)) {
      least = INFINITY, most = -INFINITY;
      for (int x = 0; x < r.w; ++x) {
        if (std::isnan(dy[x])) continue;
        least = dy[x] < least ? dy[x] : least;
        most = dy[x] > most ? dy[x] : most;
      }
      if (!(least <= most)) continue;
    }
    const double low = scale * (y - static_cast<double>(most));
    const double high = scale * (y - static_cast<double>(least));
    if (!any || low < lowest) lowest = low;
    if (!any || high > highest) highest = high;
    any = true;
  }
  // Positions in (-1, H] read rows (int)q and (int)q + 1.
  if (!any || !(highest > -1.0) || !(lowest <= H)) return false;
  *first = lowest > 0.0 ? static_cast<int>(lowest) : 0;
  *last = (highest < H ? static_cast<int>(highest) : H) + 1;
  return true;
}

// The region of a flow warp sampled a strip of rows at a time, each strip
// from the zoom rows its flow reaches.
template <class Position>
VP_ERROR* SampleInStrips(StripZoom* zoom, const VP_SUBWINDOW& r, VP_STRUCT_FIMG* work, float fill,
                         const VP_STRUCT_FIMG* imgDy, double scale, Position position) {
  constexpr int kStripRows = 16;
  for (int y0 = r.yo; y0 < r.yo + r.h; y0 += kStripRows) {
    const int rows = r.yo + r.h - y0 < kStripRows ? r.yo + r.h - y0 : kStripRows;
    ZoomView view{nullptr, zoom->W(), zoom->H()};
    int first = 0, last = 0;
    if (r.w > 0 && StripRows(imgDy, r, y0, rows, scale, zoom->H(), &first, &last)) {
      if (VP_ERROR* err = zoom->Cover(first, last, &view)) return SR_CALLED_FROM(err);
    }
    SampleRegion(view, VP_SUBWINDOW{r.xo, y0, r.w, rows, 0, 0}, work, fill, position);
  }
  return nullptr;
}

// Where the samples go: straight into a plain float output, or into a float
// working image that is converted into the output at the end.
class Target {
public:
  Target() = default;
  Target(const Target&) = delete;
  Target& operator=(const Target&) = delete;
  ~Target() { vp_free_errstack(vp_free_fimg(&own_)); }

  void Direct(VP_STRUCT_COLORIMG* out) { image_ = AsFloat(out); }
  void Reuse(VP_STRUCT_FIMG* img) {
    image_ = img;
    convert_ = true;
  }
  // A new working image starts at the fill value, so that what lies
  // outside a partial region is defined.
  VP_ERROR* Allocate(int w, int h, float fill) {
    if (VP_ERROR* err = vp_alloc_fimg(&own_, w, h, kWorkBorder)) return SR_CALLED_FROM(err);
    vp_set_f(&own_, fill);
    image_ = &own_;
    convert_ = true;
    return nullptr;
  }

  VP_STRUCT_FIMG* image() { return image_; }
  int w() const { return image_->w; }
  int h() const { return image_->h; }

  VP_ERROR* Finish(VP_STRUCT_COLORIMG* out, const VP_SUBWINDOW& region, float fill) {
    if (!convert_) {
      FillOutsideRegion(image_, region, fill);
      return nullptr;
    }
    if (VP_ERROR* err = vp_convert_img(out, AsColorRecord(image_))) return SR_CALLED_FROM(err);
    return nullptr;
  }

private:
  VP_STRUCT_FIMG own_{};
  VP_STRUCT_FIMG* image_ = nullptr;
  bool convert_ = false;
};

VP_SUBWINDOW RegionOr(const VP_SUBWINDOW* roi, int w, int h) {
  return roi != nullptr ? *roi : VP_SUBWINDOW{0, 0, w, h, 0, 0};
}

enum class FlowGrid { Input, Fine };

// The single-band flow warps. The fine grid reads p = x - dx directly; on
// the input grid p = 2(x - dx).
VP_ERROR* WarpFlowBand(VP_STRUCT_COLORIMG* outImg, VP_STRUCT_COLORIMG* inImg, VP_STRUCT_FIMG* imgDx,
                       VP_STRUCT_FIMG* imgDy, const VP_SUBWINDOW* in_roi, int initValue, FlowGrid grid) {
  const float fill = static_cast<float>(initValue);
  const VP_SUBWINDOW region = RegionOr(in_roi, inImg->w, inImg->h);
  StripZoom zoom;
  if (VP_ERROR* err = zoom.Prepare(inImg)) return SR_CALLED_FROM(err);

  Target target;
  if (IsPlainFloat(outImg)) {
    target.Direct(outImg);
  } else if (grid == FlowGrid::Input && !IsFloatBand(outImg->type) && zoom.inputConverted()) {
    target.Reuse(zoom.converted());
  } else {
    const bool outputSized = grid == FlowGrid::Fine || IsFloatBand(outImg->type);
    if (VP_ERROR* err = target.Allocate(outputSized ? outImg->w : inImg->w, outputSized ? outImg->h : inImg->h,
                                        fill))
      return SR_CALLED_FROM(err);
  }
  if (!RegionFits(region, target.w(), target.h()) || !RegionFits(region, imgDx->w, imgDx->h) ||
      !RegionFits(region, imgDy->w, imgDy->h))
    return RegionDoesNotFit();

  // Scaling by 1 or 2 is exact, so both grids share one expression.
  const double scale = grid == FlowGrid::Fine ? 1.0 : 2.0;
  const auto position = [&](int x, int y, double* p, double* q) {
    *p = scale * (x - static_cast<double>(imgDx->ptr[y][x]));
    *q = scale * (y - static_cast<double>(imgDy->ptr[y][x]));
    return true;
  };
  if (VP_ERROR* err = SampleInStrips(&zoom, region, target.image(), fill, imgDy, scale, position))
    return SR_CALLED_FROM(err);
  return target.Finish(outImg, region, fill);
}

VP_ERROR* WarpMotionBand(VP_STRUCT_COLORIMG* outImg, VP_STRUCT_COLORIMG* inImg, const VP_MOTION* mot,
                         const VP_SUBWINDOW* in_roi, int initValue) {
  if (mot->type > VP_MOTION_PROJECTIVE) return vp_make_error(VP_ERR_BADMOTION_MODEL, "Motion Model Not handled");
  const float fill = static_cast<float>(initValue);
  const VP_SUBWINDOW region = RegionOr(in_roi, inImg->w, inImg->h);
  Enlargement zoom;
  if (VP_ERROR* err = zoom.Build(inImg)) return SR_CALLED_FROM(err);

  Target target;
  if (IsPlainFloat(outImg)) {
    target.Direct(outImg);
  } else {
    const bool outputSized = IsFloatBand(outImg->type) || zoom.inputConverted();
    if (VP_ERROR* err = target.Allocate(outputSized ? outImg->w : inImg->w, outputSized ? outImg->h : inImg->h,
                                        fill))
      return SR_CALLED_FROM(err);
  }
  if (!RegionFits(region, target.w(), target.h())) return RegionDoesNotFit();

  const VP_PAR* p = mot->par;
  SampleRegion(zoom.view(), region, target.image(), fill, [p](int x, int y, double* qx, double* qy) {
    const double d = p[12] * x + p[13] * y + p[15];
    if (d == 0.0) return false;
    *qx = 2 * (p[0] * x + p[1] * y + p[3]) / d;
    *qy = 2 * (p[4] * x + p[5] * y + p[7]) / d;
    return true;
  });
  return target.Finish(outImg, region, fill);
}

// ---- Colour path -------------------------------------------------------------

unsigned char ClampToByte(int v) { return static_cast<unsigned char>(v < 0 ? 0 : v > 255 ? 255 : v); }

// Three 8-bit planes and their packed image, released together.
struct RgbWork {
  VP_STRUCT_RGBIMG img{};
  ScopedImage<VP_STRUCT_RGBIMG> guard{&img};
  VP_STRUCT_BIMG* plane(int i) { return i == 0 ? &img.r : i == 1 ? &img.g : &img.b; }
};

VP_ERROR* SplitIntoPlanes(RgbWork* rgb, int w, int h) {
  for (int i = 0; i < 3; ++i) {
    if (VP_ERROR* err = vp_alloc_bimg(rgb->plane(i), w, h, kWorkBorder)) return SR_CALLED_FROM(err);
  }
  for (int y = 0; y < h; ++y) {
    const unsigned char* s = rgb->img.ptr[y];
    for (int x = 0; x < w; ++x, s += 3)
      for (int i = 0; i < 3; ++i) rgb->plane(i)->ptr[y][x] = s[i];
  }
  return nullptr;
}

void JoinPlanes(RgbWork* rgb) {
  for (int y = 0; y < rgb->img.h; ++y) {
    unsigned char* d = rgb->img.ptr[y];
    for (int x = 0; x < rgb->img.w; ++x, d += 3)
      for (int i = 0; i < 3; ++i) d[i] = rgb->plane(i)->ptr[y][x];
  }
}

// BandWarp(outBand, inBand) warps one 8-bit plane. The output planes are
// bandW x bandH; with fatalBandAllocation their allocation failing ends the
// work (the motion warp's rule).
template <class BandWarp>
VP_ERROR* WarpColour(VP_STRUCT_COLORIMG* outImg, VP_STRUCT_COLORIMG* inImg, int bandW, int bandH, int initValue,
                     bool fatalBandAllocation, BandWarp warpBand) {
  if (!IsColourOrBanded(outImg->type))
    return vp_make_error(VP_ERR_OTHER, "Both images should be color or multibanded");
  RgbWork in;
  if (VP_ERROR* err = vp_alloc_rgbimg(&in.img, inImg->w, inImg->h, kWorkBorder)) return SR_CALLED_FROM(err);
  if (VP_ERROR* err = vp_convert_img(AsColorRecord(&in.img), inImg)) return SR_CALLED_FROM(err);
  if (VP_ERROR* err = SplitIntoPlanes(&in, inImg->w, inImg->h)) return err;

  RgbWork out;
  for (int i = 0; i < 3; ++i) {
    VP_ERROR* err = vp_alloc_bimg(out.plane(i), bandW, bandH, kWorkBorder);
    if (err != nullptr && fatalBandAllocation) FatalExit(err, __LINE__, SR_SOURCE_FILE);
    if (err != nullptr) return SR_CALLED_FROM(err);
    vp_set_b(out.plane(i), ClampToByte(initValue));
    if (VP_ERROR* err = vp_border_b(out.plane(i), kWorkBorder, VP_BORDER_REFLECTEVEN)) return SR_CALLED_FROM(err);
  }
  for (int i = 0; i < 3; ++i) {
    if (VP_ERROR* err = warpBand(AsColorRecord(out.plane(i)), AsColorRecord(in.plane(i))))
      return SR_CALLED_FROM(err);
  }
  if (VP_ERROR* err = vp_alloc_rgbimg(&out.img, bandW, bandH, kWorkBorder)) return SR_CALLED_FROM(err);
  JoinPlanes(&out);
  if (VP_ERROR* err = vp_convert_img(outImg, AsColorRecord(&out.img))) return SR_CALLED_FROM(err);
  return nullptr;
}

VP_ERROR* WarpFlow(VP_STRUCT_COLORIMG* outImg, VP_STRUCT_COLORIMG* inImg, VP_STRUCT_FIMG* imgDx,
                   VP_STRUCT_FIMG* imgDy, VP_SUBWINDOW* in_roi, int initValue, FlowGrid grid) {
  if (outImg == nullptr || inImg == nullptr || imgDx == nullptr || imgDy == nullptr) return NullParameters();
  if (!IsColourOrBanded(inImg->type)) return WarpFlowBand(outImg, inImg, imgDx, imgDy, in_roi, initValue, grid);
  // On the fine grid the planes are warped at the output's size.
  const bool fine = grid == FlowGrid::Fine;
  return WarpColour(outImg, inImg, fine ? outImg->w : inImg->w, fine ? outImg->h : inImg->h, initValue, false,
                    [&](VP_STRUCT_COLORIMG* out, VP_STRUCT_COLORIMG* in) {
                      return WarpFlowBand(out, in, imgDx, imgDy, in_roi, initValue, grid);
                    });
}

} // namespace

VP_ERROR* expand_interp(VP_STRUCT_FIMG* zoom, const VP_STRUCT_FIMG* in) {
  const int W = zoom->w;
  const int H = zoom->h;
  if (static_cast<int64_t>(W) != 2 * static_cast<int64_t>(in->w) - 1 ||
      static_cast<int64_t>(H) != 2 * static_cast<int64_t>(in->h) - 1)
    return vp_make_error(VP_ERR_SIZES_NOT_IDENTICAL, "Image sizes do not match.");
  // The edge formulas reach four zoom pixels in.
  if (in->w < 3 || in->h < 3) return vp_make_error(VP_ERR_OTHER, "Image too small to enlarge.");
  float* const* z = zoom->ptr;
  for (int j = 0; j < in->h; ++j) EvenRow(z[2 * j], in->ptr[j], in->w, W);
  for (int y = 1; y < H; y += 2) OddRow(z, y, W, H);
  return nullptr;
}

VP_ERROR* vp_warpHQ_flow(VP_STRUCT_COLORIMG* outImg, VP_STRUCT_BIMG*, VP_STRUCT_COLORIMG* inImg,
                         VP_STRUCT_FIMG* imgDx, VP_STRUCT_FIMG* imgDy, VP_SUBWINDOW* in_roi, int initValue) {
  return WarpFlow(outImg, inImg, imgDx, imgDy, in_roi, initValue, FlowGrid::Input);
}

VP_ERROR* vp_warpHQ_flow_super(VP_STRUCT_COLORIMG* outImg, VP_STRUCT_BIMG*, VP_STRUCT_COLORIMG* inImg,
                               VP_STRUCT_FIMG* imgDx, VP_STRUCT_FIMG* imgDy, VP_SUBWINDOW* in_roi,
                               int initValue) {
  return WarpFlow(outImg, inImg, imgDx, imgDy, in_roi, initValue, FlowGrid::Fine);
}

VP_ERROR* vp_warpHQ_motion2d(VP_STRUCT_COLORIMG* outImg, VP_STRUCT_BIMG*, VP_STRUCT_COLORIMG* inImg,
                             VP_MOTION* mot, VP_SUBWINDOW* in_roi, int initValue) {
  if (outImg == nullptr || inImg == nullptr || mot == nullptr) return NullParameters();
  if (!IsColourOrBanded(inImg->type)) return WarpMotionBand(outImg, inImg, mot, in_roi, initValue);
  return WarpColour(outImg, inImg, outImg->w, outImg->h, initValue, true,
                    [&](VP_STRUCT_COLORIMG* out, VP_STRUCT_COLORIMG* in) {
                      return WarpMotionBand(out, in, mot, in_roi, initValue);
                    });
}

VP_ERROR* vp_warpHQ_affine(VP_STRUCT_COLORIMG* outImg, VP_STRUCT_BIMG* mask, VP_STRUCT_COLORIMG* inImg,
                           VP_AFFINE aff, VP_SUBWINDOW* roi, int initValue) {
  VP_MOTION mot{};
  vp_convert_aff_to_motion(aff, &mot, true);
  if (VP_ERROR* err = vp_warpHQ_motion2d(outImg, mask, inImg, &mot, roi, initValue)) return SR_CALLED_FROM(err);
  return nullptr;
}

VP_ERROR* vp_warpHQ_floataffine(VP_STRUCT_COLORIMG* outImg, VP_STRUCT_BIMG* mask, VP_STRUCT_COLORIMG* inImg,
                                const float* aff, VP_SUBWINDOW* roi, int initValue) {
  if (aff == nullptr) return NullParameters();
  VP_MOTION mot{};
  vp_convert_floataff_to_motion(aff, &mot, true);
  if (VP_ERROR* err = vp_warpHQ_motion2d(outImg, mask, inImg, &mot, roi, initValue)) return SR_CALLED_FROM(err);
  return nullptr;
}

VP_ERROR* vp_warp_flowBL_nomask_f(VP_STRUCT_FIMG* out, VP_STRUCT_FIMG* in, VP_STRUCT_FIMG* imgDx,
                                  VP_STRUCT_FIMG* imgDy, VP_SUBWINDOW* roi) {
  return g_warp_flow(out, in, imgDx, imgDy, roi);
}

namespace {

// The identity, typed affine; the frame identifiers stay as they were.
void SetAffine(VP_MOTION* mot, double a0, double b0, double c0, double a1, double b1, double c1) {
  for (int k = 0; k < 16; ++k) mot->par[k] = k % 5 == 0 ? 1.0 : 0.0;
  mot->type = VP_MOTION_AFFINE;
  mot->par[3] = a0;
  mot->par[0] = b0;
  mot->par[1] = c0;
  mot->par[7] = a1;
  mot->par[4] = b1;
  mot->par[5] = c1;
}

} // namespace

void vp_convert_aff_to_motion(VP_AFFINE aff, VP_MOTION* mot, bool incremental_p) {
  const double one = incremental_p ? 1.0 : 0.0;
  SetAffine(mot, aff.u.a, aff.u.b + one, aff.u.c, aff.v.a, aff.v.b, aff.v.c + one);
}

void vp_convert_floataff_to_motion(const float* aff, VP_MOTION* mot, bool incremental_p) {
  vp_convert_aff_to_motion(VP_AFFINE{{aff[0], aff[1], aff[2]}, {aff[3], aff[4], aff[5]}}, mot, incremental_p);
}

void vp_convert_motion_to_aff(const VP_MOTION* mot, VP_AFFINE* aff, bool incremental_p) {
  const double one = incremental_p ? 1.0 : 0.0;
  const VP_PAR* p = mot->par;
  aff->u = VP_AFFINE_PARAMS{static_cast<float>(p[3]), static_cast<float>(p[0] - one), static_cast<float>(p[1])};
  aff->v = VP_AFFINE_PARAMS{static_cast<float>(p[7]), static_cast<float>(p[4]), static_cast<float>(p[5] - one)};
}

VP_ERROR* vp_convert_motion_to_floataff(const VP_MOTION* mot, float* aff, bool incremental_p) {
  VP_AFFINE a{};
  vp_convert_motion_to_aff(mot, &a, incremental_p);
  const float values[6] = {a.u.a, a.u.b, a.u.c, a.v.a, a.v.b, a.v.c};
  for (int k = 0; k < 6; ++k) aff[k] = values[k];
  return nullptr;
}

} // namespace superresolution
} // namespace tessal
