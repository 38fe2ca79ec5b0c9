// Coarse-to-fine least-squares optical flow with confidence, and the
// chaining of two flows into one.
#include "superresolution/optical_flow.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "superresolution/border.h"
#include "superresolution/boxcar.h"
#include "superresolution/convert.h"
#include "superresolution/error_list.h"
#include "superresolution/g_alloc_img.h"
#include "superresolution/image_alloc.h"
#include "superresolution/memory.h"
#include "superresolution/pyramid.h"
#include "superresolution/simd.h"

namespace tessal {
namespace superresolution {

namespace {

constexpr int kStateBorder = 4;
constexpr int kLutSide = 256;
constexpr int kLutEntry = 4; // inv00, inv01, inv11, larger eigenvalue
constexpr int kGaussianTaps = 7;
constexpr double kGaussianSigma = 1.2;
// Levels halve in size; beyond this every level is one pixel.
constexpr int kMaxLevel = 40;

VP_ERROR* AllocationError() { return vp_make_error(VP_ERR_OTHER, "Error Allocating LSQ State"); }

template <class Record>
Record* NewLevelArray(int levels) {
  return static_cast<Record*>(MemCalloc(static_cast<size_t>(levels), sizeof(Record)));
}

// Releases levels from..to of an array and the array; null arrays and
// levels never allocated are skipped.
template <class Record, VP_ERROR* (*release)(Record*, int, int)>
VP_ERROR* ReleaseLevels(Record** levels, int from, int to) {
  if (*levels == nullptr) return nullptr;
  if (from <= to) {
    if (VP_ERROR* err = release(*levels, from, to)) return SR_CALLED_FROM(err);
  }
  MemFree(*levels);
  *levels = nullptr;
  return nullptr;
}

VP_ERROR* ReleaseFloatLevels(VP_STRUCT_FIMG** levels, int from, int to) {
  return ReleaseLevels<VP_STRUCT_FIMG, vp_free_fpyr>(levels, from, to);
}

// An array of `levels` records and its pyramid from..to, level `from` of
// w x h.
VP_ERROR* NewFloatPyramid(VP_STRUCT_FIMG** levels, int count, int from, int to, int w, int h) {
  *levels = NewLevelArray<VP_STRUCT_FIMG>(count);
  if (*levels == nullptr) return AllocationError();
  if (VP_ERROR* err = vp_alloc_fpyr(*levels, from, to, w, h, kStateBorder)) return SR_CALLED_FROM(err);
  return nullptr;
}

void FillLookupTable(float* lut) {
  for (int i = 0; i < kLutSide; ++i) {
    const float a = static_cast<float>(i / 255.0);
    for (int j = 0; j < kLutSide; ++j) {
      const float b = static_cast<float>(j * 2 / 255.0 - 1);
      float eigen[2];
      float vec[2][2];
      vp_eigens_sym2(a, b, 1 - a, eigen, vec);
      const float e0x = vec[0][0], e0y = vec[1][0], e1x = vec[0][1], e1y = vec[1][1];
      float* entry = lut + (i * kLutSide + j) * kLutEntry;
      entry[0] = e0x * e0x / eigen[0];
      entry[1] = e0x * e0y / eigen[0];
      entry[2] = e0y * e0y / eigen[0];
      // A nearly singular matrix is inverted along its dominant direction only.
      if (!(eigen[0] > 100 * eigen[1])) {
        entry[0] = entry[0] + e1x * e1x / eigen[1];
        entry[1] = entry[1] + e1x * e1y / eigen[1];
        entry[2] = entry[2] + e1y * e1y / eigen[1];
      }
      entry[3] = eigen[0];
    }
  }
}

VP_ERROR* BuildGaussian(VP_FFILTER_SYM* f) {
  if (VP_ERROR* err = vp_alloc_ffil_sym(f, kGaussianTaps)) return SR_CALLED_FROM(err);
  const int c = kGaussianTaps / 2;
  f->taps[c] = 1.0f;
  for (int i = 1; i <= c; ++i) {
    const float t = static_cast<float>(std::exp(-(i * i) / (2 * kGaussianSigma * kGaussianSigma)));
    f->taps[c - i] = t;
    f->taps[c + i] = t;
  }
  float sum = 0.0f;
  for (int k = 0; k < kGaussianTaps; ++k) sum = sum + f->taps[k];
  f->scale = sum;
  return nullptr;
}

void ChooseSmoothing(LSQState* s, int nblurArgument) {
  if (nblurArgument == -2) {
    s->blurmode = 2;
    s->blurtaps = 5;
    s->blursigma = 0.04f;
  } else if (nblurArgument == -1) {
    s->blurmode = 1;
    s->blurtaps = kGaussianTaps;
    s->blursigma = static_cast<float>(kGaussianSigma);
  } else {
    s->blurmode = 0;
    s->blurtaps = 0;
    s->blursigma = 0.0f;
  }
}

// The working pyramids, levels flev..clev from fw x fh, in their order.
VP_ERROR* AllocateWorkingPyramids(LSQState* s, int fw, int fh) {
  VP_STRUCT_FIMG** first[] = {&s->vx, &s->vy, &s->wrp};
  for (VP_STRUCT_FIMG** levels : first) {
    if (VP_ERROR* err = NewFloatPyramid(levels, s->clev + 1, s->flev, s->clev, fw, fh)) return err;
  }
  s->wrpmsk = NewLevelArray<VP_STRUCT_BIMG>(s->clev + 1);
  if (s->wrpmsk == nullptr) return AllocationError();
  if (VP_ERROR* err = vp_alloc_bpyr(s->wrpmsk, s->flev, s->clev, fw, fh, kStateBorder)) return SR_CALLED_FROM(err);
  VP_STRUCT_FIMG** rest[] = {&s->Gxx, &s->Gxy};
  for (VP_STRUCT_FIMG** levels : rest) {
    if (VP_ERROR* err = NewFloatPyramid(levels, s->clev + 1, s->flev, s->clev, fw, fh)) return err;
  }
  return nullptr;
}

// ---- Gradients ------------------------------------------------------------------

// The size checks of the gradients and the repeated edge both images are
// read through.
VP_ERROR* PrepareGradients(VP_STRUCT_FIMG* ins, VP_STRUCT_FIMG* ref, const VP_STRUCT_FIMG* dx,
                           const VP_STRUCT_FIMG* dy, const VP_STRUCT_FIMG* dt) {
  if (ins->w < ref->w || ins->h < ref->h || dx->w < ref->w || dx->h < ref->h || dy->w < ref->w ||
      dy->h < ref->h || dt->w < ref->w || dt->h < ref->h)
    return vp_make_error(VP_ERR_SIZES_NOT_IDENTICAL, "Image sizes do not match.");
  if (VP_ERROR* err = vp_border_f(ins, 2, VP_BORDER_REPEAT)) return SR_CALLED_FROM(err);
  if (VP_ERROR* err = vp_border_f(ref, 2, VP_BORDER_REPEAT)) return SR_CALLED_FROM(err);
  return nullptr;
}

// Rows y - 1, y and y + 1 of both images and, for methods 1 and 2, of their
// difference ins - ref, each readable one pixel beyond both ends.
struct GradientRowInput {
  const float *insAbove, *ins, *insBelow;
  const float *refAbove, *ref, *refBelow;
  const float *diffAbove, *diff, *diffBelow;
};

void GradientRow(const GradientRowInput& in, int w, int method, float* dx, float* dy, float* dt) {
  const float* r = in.ref;
  const float* i = in.ins;
  if (method == 0) {
    for (int x = 0; x < w; ++x) {
      dx[x] = (r[x + 1] - r[x - 1]) * 0.5f;
      dy[x] = (in.refBelow[x] - in.refAbove[x]) * 0.5f;
      dt[x] = i[x] - r[x];
    }
    return;
  }
  const float* t = in.diff;
  if (method == 2) {
    for (int x = 0; x < w; ++x) {
      const float gx = (r[x + 1] - r[x - 1]) + (i[x + 1] - i[x - 1]);
      const float gy = (in.refBelow[x] - in.refAbove[x]) + (in.insBelow[x] - in.insAbove[x]);
      const float sum = t[x] + t[x - 1] + t[x + 1] + in.diffAbove[x] + in.diffBelow[x];
      dx[x] = gx;
      dy[x] = gy;
      dt[x] = static_cast<float>(0.8 * sum);
    }
    return;
  }
  for (int x = 0; x < w; ++x) {
    const float gx = (r[x + 1] - r[x - 1]) + (i[x + 1] - i[x - 1]);
    const float gy = (in.refBelow[x] - in.refAbove[x]) + (in.insBelow[x] - in.insAbove[x]);
    const float sum = t[x] + t[x - 1] + t[x + 1] + in.diffAbove[x] + in.diffBelow[x];
    dx[x] = gx * 0.25f;
    dy[x] = gy * 0.25f;
    dt[x] = static_cast<float>(sum / 5.0);
  }
}

// Index of line position i (-border .. m + border) in a line of m + 1
// pixels reflected oddly about its end pixels.
int ReflectOdd(int i, int m) {
  if (i < 0) return -i < m ? -i : m;
  if (i > m) return m - (i - m) > 0 ? m - (i - m) : 0;
  return i;
}

// ---- Window sums, row by row ------------------------------------------------------

// The five window sums of one level over (2·hwin+1)² pixels, a row at a
// time: the gradients of a row, their products Gx², Gy², GxGy, GxGt and
// GyGt, the products' horizontal running sums over the odd reflection of
// the row, then the vertical running sums over the odd reflection of the
// rows. These are the whole-image passes' operations in their order, on a
// ring of rows instead of eight images of the level.
class RowWindowSums {
public:
  static constexpr int kProducts = 5;

  RowWindowSums(const VP_STRUCT_FIMG* ins, const VP_STRUCT_FIMG* ref, int hwin, int method)
      : ins_(ins), ref_(ref), w_(ref->w), h_(ref->h), hwin_(hwin), method_(method), ring_(2 * hwin + 2) {}
  RowWindowSums(const RowWindowSums&) = delete;
  RowWindowSums& operator=(const RowWindowSums&) = delete;
  ~RowWindowSums() { MemFree(block_); }

  VP_ERROR* Allocate() {
    const size_t w = static_cast<size_t>(w_);
    const size_t padded = w + 2 * static_cast<size_t>(hwin_);
    // Differences (3 rows of w + 2), gradients (3 of w), products (5 of
    // padded), horizontal sums (5 rings) and the accumulators (5 of w).
    const size_t floats = 3 * (w + 2) + 3 * w + kProducts * padded + kProducts * ring_ * w + kProducts * w;
    block_ = static_cast<float*>(MemAlloc(floats * sizeof(float)));
    if (block_ == nullptr) return vp_make_error(VP_ERR_MALLOC_FAILED, "Out of memory.");
    float* p = block_;
    for (float*& d : diff_) d = (p += w + 2) - w - 1;
    for (float*& g : grad_) g = (p += w) - w;
    for (float*& q : product_) q = (p += padded) - padded + hwin_;
    for (float*& hs : hsum_) hs = (p += ring_ * w) - ring_ * w;
    for (float*& a : acc_) a = (p += w) - w;
    return nullptr;
  }

  // Moves on to row y (0, 1, 2, ... in turn); the accumulators then hold
  // the window sums of row y.
  void Advance(int y) {
    const int last = y + hwin_ < h_ - 1 ? y + hwin_ : h_ - 1;
    while (rowsSummed_ <= last) SumRow(rowsSummed_++);
    const int m = h_ - 1;
    for (int k = 0; k < kProducts; ++k) {
      if (y == 0) {
        std::fill(acc_[k], acc_[k] + w_, 0.0f);
        for (int j = -hwin_; j <= hwin_; ++j) BoxAddRow(acc_[k], Sums(k, ReflectOdd(j, m)), w_);
      } else {
        BoxSlideRow(acc_[k], Sums(k, ReflectOdd(y - 1 - hwin_, m)), Sums(k, ReflectOdd(y + hwin_, m)), acc_[k],
                    w_);
      }
    }
  }

  // The sums of the row Advance reached, for the solvers.
  EigenSolveRow Row(float* vx, float* vy, float* conf) const {
    return EigenSolveRow{acc_[0], acc_[2], acc_[1], acc_[3], acc_[4], vx, vy, conf};
  }

private:
  float* Sums(int k, int row) const { return hsum_[k] + static_cast<size_t>(row % ring_) * w_; }

  // Row y of ins - ref, its ends repeated.
  void DiffRow(int y) {
    float* d = diff_[y % 3];
    const float* a = ins_->ptr[y];
    const float* b = ref_->ptr[y];
    for (int x = 0; x < w_; ++x) d[x] = a[x] - b[x];
    d[-1] = d[0];
    d[w_] = d[w_ - 1];
  }

  // The gradients of row y, their products and the products' horizontal
  // sums into the rings.
  void SumRow(int y) {
    const int m = h_ - 1;
    GradientRowInput in{ins_->ptr[y - 1], ins_->ptr[y], ins_->ptr[y + 1], ref_->ptr[y - 1], ref_->ptr[y],
                        ref_->ptr[y + 1], nullptr,      nullptr,          nullptr};
    if (method_ != 0) {
      const int below = y + 1 < m ? y + 1 : m;
      while (diffsDone_ <= below) DiffRow(diffsDone_++);
      in.diffAbove = diff_[(y > 0 ? y - 1 : 0) % 3];
      in.diff = diff_[y % 3];
      in.diffBelow = diff_[below % 3];
    }
    float* gx = grad_[0];
    float* gy = grad_[1];
    float* gt = grad_[2];
    GradientRow(in, w_, method_, gx, gy, gt);
    const struct {
      const float *a, *b;
    } factors[kProducts] = {{gx, gx}, {gy, gy}, {gx, gy}, {gx, gt}, {gy, gt}};
    const int mw = w_ - 1;
    for (int k = 0; k < kProducts; ++k) {
      float* q = product_[k];
      const float* a = factors[k].a;
      const float* b = factors[k].b;
      for (int x = 0; x < w_; ++x) q[x] = a[x] * b[x];
      for (int j = 1; j <= hwin_; ++j) {
        q[-j] = q[ReflectOdd(-j, mw)];
        q[mw + j] = q[ReflectOdd(mw + j, mw)];
      }
    }
    const int n = 2 * hwin_ + 1;
    const float* products[kProducts] = {product_[0], product_[1], product_[2], product_[3], product_[4]};
    float* sums[kProducts] = {Sums(0, y), Sums(1, y), Sums(2, y), Sums(3, y), Sums(4, y)};
    BoxSumFiveRows(products, sums, w_, n);
  }

  const VP_STRUCT_FIMG* ins_;
  const VP_STRUCT_FIMG* ref_;
  const int w_, h_, hwin_, method_, ring_;
  float* block_ = nullptr;
  float* diff_[3] = {};
  float* grad_[3] = {};
  float* product_[kProducts] = {};
  float* hsum_[kProducts] = {};
  float* acc_[kProducts] = {};
  int rowsSummed_ = 0;
  int diffsDone_ = 0;
};

// ---- One iteration -----------------------------------------------------------

// ---- The eigenvector solve, four pixels at a time ------------------------------
//
// Lane by lane the same operations as vp_eigens_sym2 and the scalar solve,
// in the same order and precision: the single-precision steps in four float
// lanes, the double-precision steps in two pairs of double lanes. Both sides
// of each branch are computed and every lane selects its own; a divisor a
// lane does not use is replaced by 1 first.

typedef double Double2 __attribute__((vector_size(16)));
typedef int32_t Mask4 __attribute__((vector_size(16)));

inline Double2 LowPair(Float4 v) { return Double2{v[0], v[1]}; }
inline Double2 HighPair(Float4 v) { return Double2{v[2], v[3]}; }
inline Float4 Narrowed(Double2 low, Double2 high) {
  return Float4{static_cast<float>(low[0]), static_cast<float>(low[1]), static_cast<float>(high[0]),
                static_cast<float>(high[1])};
}
inline Double2 Sqrt2(Double2 v) { return Double2{std::sqrt(v[0]), std::sqrt(v[1])}; }
inline Float4 Abs4(Float4 v) { return reinterpret_cast<Float4>(reinterpret_cast<Mask4>(v) & 0x7FFFFFFF); }

// The largest float below 1e-6: |Axy| < 1e-6 compared in double is
// |Axy| <= this in float.
float BelowOneMillionth() {
  float c = static_cast<float>(1e-6);
  if (static_cast<double>(c) >= 1e-6) c = std::nextafter(c, 0.0f);
  return c;
}

struct Eigens4 {
  Float4 e0, e1;             // larger first
  Float4 v00, v01, v10, v11; // the eigenvectors in the columns
};

Eigens4 EigensSym2(Float4 xx, Float4 xy, Float4 yy, float flatLimit) {
  const Float4 m = (xx + yy) * 0.5f;
  const Float4 diff = xx - yy;
  const Float4 inner = diff * diff + 4.0f * xy * xy;
  const Double2 rLow = 0.5 * Sqrt2(LowPair(inner)), rHigh = 0.5 * Sqrt2(HighPair(inner));
  const Double2 mLow = LowPair(m), mHigh = HighPair(m);
  Eigens4 r;
  r.e0 = Narrowed(mLow + rLow, mHigh + rHigh);
  r.e1 = Narrowed(mLow - rLow, mHigh - rHigh);
  const Float4 one = {1.0f, 1.0f, 1.0f, 1.0f}, zero = {};
  const Float4 d0 = r.e0 - xx, d1 = r.e1 - xx;
  // The axes where the coupling is negligible or both eigenvalues rounded
  // to Axx, as in vp_eigens_sym2.
  const Mask4 flat = (Abs4(xy) <= flatLimit) | ((d0 == 0.0f) & (d1 == 0.0f));
  const Mask4 xFirst = xx > yy;
  const Mask4 k0 = Abs4(d0) > Abs4(d1);
  const Float4 t = xy / (flat ? one : (k0 ? d0 : d1));
  const Float4 tt = t * t + 1.0f;
  const Float4 n = Narrowed(1.0 / Sqrt2(LowPair(tt)), 1.0 / Sqrt2(HighPair(tt)));
  const Float4 tn = t * n, ntn = -t * n;
  r.v00 = flat ? (xFirst ? one : zero) : (k0 ? tn : n);
  r.v01 = flat ? (xFirst ? zero : one) : (k0 ? n : tn);
  r.v10 = flat ? (xFirst ? zero : one) : (k0 ? n : ntn);
  r.v11 = flat ? (xFirst ? one : zero) : (k0 ? ntn : n);
  return r;
}

// Pixels hwin .. w - hwin - 1 of one row.
void SolveRowByEigenvectors(const EigenSolveRow& row, int w, int hwin) {
  int x = hwin;
  for (; x + 4 <= w - hwin; x += 4) SolveFourByEigenvectors(row, x);
  for (; x < w - hwin; ++x) SolveOneByEigenvectors(row, x);
}

// A table index from its double value, kept inside the table (NaN at 0).
int LutIndex(double v) { return !(v >= 0.0) ? 0 : v >= kLutSide - 1 ? kLutSide - 1 : static_cast<int>(v); }

float AtLeastZero(float v) { return 0.0f <= v ? v : 0.0f; }

void SolveRowByTable(const EigenSolveRow& row, const float* lut, int w, int hwin) {
  for (int x = hwin; x < w - hwin; ++x) {
    const float trace = AtLeastZero(row.xx[x] + row.yy[x]);
    const float sxx = AtLeastZero(row.xx[x]);
    if (!(trace >= 5.0)) continue;
    const float s = 1 / trace;
    const int i = LutIndex(2 * sxx * (127.5f * s) + 0.5);
    const int j = LutIndex(127.5f * s * row.xy[x] + 128.0);
    const float* entry = lut + (i * kLutSide + j) * kLutEntry;
    const float sxt = row.xt[x], syt = row.yt[x];
    row.vx[x] = (sxt * entry[0] + syt * entry[1]) * s;
    row.vy[x] = (sxt * entry[1] + syt * entry[2]) * s;
    row.conf[x] = entry[3] * s;
  }
}

VP_ERROR* Smooth(LSQState* s, VP_STRUCT_FIMG* flow, int lev) {
  VP_STRUCT_FIMG* scratch = &s->Gxx[lev];
  switch (s->blurmode) {
  case 1:
    if (VP_ERROR* err = vp_fili_sym_f(&flow[lev], &s->bfilt, scratch, &flow[lev])) return SR_CALLED_FROM(err);
    return nullptr;
  case 2:
    if (VP_ERROR* err = vp_boxcar_2d_f(&flow[lev], s->blurtaps, s->blurtaps, scratch, &s->Gxy[lev], &flow[lev]))
      return SR_CALLED_FROM(err);
    return nullptr;
  default:
    if (s->nblur <= 0) return nullptr;
    if (VP_ERROR* err = vp_reduce_fpyr_sym(flow, s->filt, lev, lev + s->nblur)) return SR_CALLED_FROM(err);
    if (VP_ERROR* err = vp_expand_fpyr_sym(flow, s->filt, lev, lev + s->nblur)) return SR_CALLED_FROM(err);
    return nullptr;
  }
}

// The increments and confidences of one level from its window sums, formed
// row by row.
VP_ERROR* SolveLevel(LSQState* s, int lev) {
  VP_STRUCT_FIMG* ins = &s->wrp[lev];
  VP_STRUCT_FIMG* ref = &s->refpyr[lev];
  VP_STRUCT_FIMG* vx = &s->vx[lev];
  if (VP_ERROR* err = PrepareGradients(ins, ref, vx, vx, vx)) return err;
  if (ref->w != vx->w || ref->h != vx->h)
    return vp_make_error(VP_ERR_SIZES_NOT_IDENTICAL, "Image sizes do not match.");
  if (s->hwin > kStateBorder)
    return vp_make_error(VP_ERR_INSUFFICIENT_BORDER, "Border is too small to filter image.");
  RowWindowSums sums(ins, ref, s->hwin, s->bidirectional);
  if (VP_ERROR* err = sums.Allocate()) return err;
  const bool byTable = s->lutflag != 0 && s->lut != nullptr;
  VP_STRUCT_FIMG* results[] = {vx, &s->vy[lev], &s->conf[lev]};
  for (int y = 0; y < vx->h; ++y) {
    // Zero where the solve writes nothing: the margins, and the
    // increments of windows without texture.
    for (VP_STRUCT_FIMG* r : results) std::fill(r->ptr[y], r->ptr[y] + r->w, 0.0f);
    if (y >= vx->h - s->hwin) continue;
    sums.Advance(y);
    if (y < s->hwin) continue;
    const EigenSolveRow row = sums.Row(vx->ptr[y], s->vy[lev].ptr[y], s->conf[lev].ptr[y]);
    if (byTable) {
      SolveRowByTable(row, s->lut, vx->w, s->hwin);
    } else {
      SolveRowByEigenvectors(row, vx->w, s->hwin);
    }
  }
  for (VP_STRUCT_FIMG* r : results) ClearBorderBookkeeping(r);
  return nullptr;
}

// The increments bounded to ±limit, kept so, and added to the flow, in one
// pass.
VP_ERROR* AddBoundedIncrements(VP_STRUCT_FIMG* v, VP_STRUCT_FIMG* flow, float limit) {
  if (flow->w != v->w || flow->h != v->h) return vp_make_error(VP_ERR_SIZES_NOT_IDENTICAL, "Images must be the same size.");
  for (int y = 0; y < v->h; ++y) {
    float* inc = v->ptr[y];
    float* f = flow->ptr[y];
    for (int x = 0; x < v->w; ++x) {
      float a = inc[x];
      a = -limit <= a ? a : -limit;
      a = a <= limit ? a : limit;
      inc[x] = a;
      f[x] = f[x] + a;
    }
  }
  ClearBorderBookkeeping(flow);
  return nullptr;
}

VP_ERROR* Iterate(LSQState* s, int lev) {
  VP_SUBWINDOW whole{0, 0, s->dx[lev].w, s->dx[lev].h, 0, 0};
  if (VP_ERROR* err = vp_warp_flowBL_nomask_f(&s->wrp[lev], &s->inspyr[lev], &s->dx[lev], &s->dy[lev], &whole))
    return SR_CALLED_FROM(err);
  if (VP_ERROR* err = SolveLevel(s, lev)) return SR_CALLED_FROM(err);
  if (s->extendflag != 0) {
    vp_extend_f(&s->vx[lev], s->hwin);
    vp_extend_f(&s->vy[lev], s->hwin);
    vp_extend_f(&s->conf[lev], s->hwin);
  }
  const float limit = static_cast<float>(s->hwin);
  if (VP_ERROR* err = AddBoundedIncrements(&s->vx[lev], &s->dx[lev], limit)) return SR_CALLED_FROM(err);
  if (VP_ERROR* err = AddBoundedIncrements(&s->vy[lev], &s->dy[lev], limit)) return SR_CALLED_FROM(err);
  if (VP_ERROR* err = Smooth(s, s->dx, lev)) return SR_CALLED_FROM(err);
  if (VP_ERROR* err = Smooth(s, s->dy, lev)) return SR_CALLED_FROM(err);
  return nullptr;
}

bool Kept(const VP_STRUCT_FIMG* keep, int lev) { return keep != nullptr && keep[lev].ptr != nullptr; }

// A failed copy of a kept level ends the work.
void CopyOrFail(VP_STRUCT_FIMG* out, const VP_STRUCT_FIMG* in) { SR_FATAL_ON_ERROR(vp_copy_fimg(out, in)); }


// The axes as eigenvectors, x first or y first.
void AxisEigenvectors(bool xFirst, float eigen_vec[2][2]) {
  eigen_vec[0][0] = xFirst ? 1.0f : 0.0f;
  eigen_vec[0][1] = xFirst ? 0.0f : 1.0f;
  eigen_vec[1][0] = xFirst ? 0.0f : 1.0f;
  eigen_vec[1][1] = xFirst ? 1.0f : 0.0f;
}

} // namespace

void vp_eigens_sym2(float Axx, float Axy, float Ayy, float* eigen, float eigen_vec[2][2]) {
  const float m = (Axx + Ayy) * 0.5f;
  const float diff = Axx - Ayy;
  const double r = 0.5 * std::sqrt(static_cast<double>(diff * diff + 4 * Axy * Axy));
  eigen[0] = static_cast<float>(m + r);
  eigen[1] = static_cast<float>(m - r);
  if (std::fabs(Axy) < 1e-6) {
    AxisEigenvectors(Axx > Ayy, eigen_vec);
    return;
  }
  const float d0 = eigen[0] - Axx;
  const float d1 = eigen[1] - Axx;
  // Both eigenvalues rounded to Axx: to float precision the matrix is Axx
  // times the identity, so every orthonormal pair is an eigenbasis and the
  // flow solved in it is the same. The axes are exact; dividing by either
  // vanished distance would make the eigenvectors NaN.
  if (d0 == 0 && d1 == 0) {
    AxisEigenvectors(Axx > Ayy, eigen_vec);
    return;
  }
  // The eigenvector (t·n, n) of the eigenvalue whose distance to Axx is
  // larger is the better conditioned; the other is perpendicular to it.
  const int k = std::fabs(d0) > std::fabs(d1) ? 0 : 1;
  const float t = Axy / (k == 0 ? d0 : d1);
  const float n = static_cast<float>(1.0 / std::sqrt(static_cast<double>(t * t + 1)));
  eigen_vec[0][k] = t * n;
  eigen_vec[1][k] = n;
  eigen_vec[0][1 - k] = n;
  eigen_vec[1][1 - k] = -t * n;
}

void SolveOneByEigenvectors(const EigenSolveRow& row, int x) {
  const float sxx = row.xx[x], syy = row.yy[x], sxy = row.xy[x];
  const float sxt = row.xt[x], syt = row.yt[x];
  float eigen[2];
  float e[2][2];
  vp_eigens_sym2(sxx, sxy, syy, eigen, e);
  if ((sxx + syy) * eigen[0] > 5.0) {
    const float p0 = (sxt * e[0][0] + syt * e[1][0]) / eigen[0];
    if (eigen[0] > 100 * eigen[1]) {
      row.vx[x] = p0 * e[0][0];
      row.vy[x] = p0 * e[1][0];
    } else {
      const float p1 = (sxt * e[0][1] + syt * e[1][1]) / eigen[1];
      row.vx[x] = p0 * e[0][0] + p1 * e[0][1];
      row.vy[x] = p0 * e[1][0] + p1 * e[1][1];
    }
  }
  row.conf[x] = eigen[0];
}

void SolveFourByEigenvectors(const EigenSolveRow& row, int x) {
  static const float flatLimit = BelowOneMillionth();
  const Float4 sxx = Load4(row.xx + x), syy = Load4(row.yy + x), sxy = Load4(row.xy + x);
  const Float4 sxt = Load4(row.xt + x), syt = Load4(row.yt + x);
  const Eigens4 e = EigensSym2(sxx, sxy, syy, flatLimit);
  const Float4 one = {1.0f, 1.0f, 1.0f, 1.0f};
  const Mask4 take = (sxx + syy) * e.e0 > 5.0f;
  const Mask4 strong = e.e0 > 100.0f * e.e1;
  const Float4 p0 = (sxt * e.v00 + syt * e.v10) / (take ? e.e0 : one);
  const Float4 p1 = (sxt * e.v01 + syt * e.v11) / ((take & ~strong) ? e.e1 : one);
  const Float4 newX = strong ? p0 * e.v00 : p0 * e.v00 + p1 * e.v01;
  const Float4 newY = strong ? p0 * e.v10 : p0 * e.v10 + p1 * e.v11;
  Store4(row.vx + x, take ? newX : Load4(row.vx + x));
  Store4(row.vy + x, take ? newY : Load4(row.vy + x));
  Store4(row.conf + x, e.e0);
}

void vp_extend_f(VP_STRUCT_FIMG* img, int n) {
  if (n <= 0) return;
  const int w = img->w;
  const int h = img->h;
  // Levels narrower than 2n + 1 take their nearest existing column or row.
  const int left = n < w ? n : w - 1;
  const int right = w - 1 - n >= 0 ? w - 1 - n : 0;
  const int top = n < h ? n : h - 1;
  const int bottom = h - 1 - n >= 0 ? h - 1 - n : 0;
  for (int y = 0; y < h; ++y) {
    float* row = img->ptr[y];
    for (int x = 0; x < n && x < w; ++x) row[x] = row[left];
    for (int x = w - n > 0 ? w - n : 0; x < w; ++x) row[x] = row[right];
  }
  const size_t rowBytes = static_cast<size_t>(w) * sizeof(float);
  for (int y = 0; y < n && y < h; ++y) std::memmove(img->ptr[y], img->ptr[top], rowBytes);
  for (int y = h - n > 0 ? h - n : 0; y < h; ++y) std::memmove(img->ptr[y], img->ptr[bottom], rowBytes);
}

void vp_blend_f(VP_STRUCT_FIMG* src1, float alpha1, VP_STRUCT_FIMG* src2, float alpha2, VP_STRUCT_FIMG* scratch,
                VP_STRUCT_FIMG* dst) {
  vp_free_errstack(vp_mult_fk(dst, src1, alpha1));
  vp_free_errstack(vp_mult_fk(scratch, src2, alpha2));
  vp_free_errstack(vp_add_noscale_f(dst, scratch, dst));
}

VP_ERROR* vp_grad_estimate(VP_STRUCT_FIMG* ins, VP_STRUCT_FIMG* ref, VP_STRUCT_FIMG* dx, VP_STRUCT_FIMG* dy,
                           VP_STRUCT_FIMG* dt, VP_STRUCT_FIMG* tmp, int bidirectional) {
  if (VP_ERROR* err = PrepareGradients(ins, ref, dx, dy, dt)) return err;
  const int w = ref->w;
  const int h = ref->h;
  if (bidirectional != 0) {
    if (VP_ERROR* err = vp_sub_f(ins, ref, tmp, VP_STORAGE_CLIP)) return SR_CALLED_FROM(err);
    if (VP_ERROR* err = vp_border_f(tmp, 2, VP_BORDER_REPEAT)) return SR_CALLED_FROM(err);
  }
  for (int y = 0; y < h; ++y) {
    GradientRowInput in{ins->ptr[y - 1], ins->ptr[y], ins->ptr[y + 1], ref->ptr[y - 1], ref->ptr[y], ref->ptr[y + 1],
                        nullptr,         nullptr,     nullptr};
    if (bidirectional != 0) {
      in.diffAbove = tmp->ptr[y - 1];
      in.diff = tmp->ptr[y];
      in.diffBelow = tmp->ptr[y + 1];
    }
    GradientRow(in, w, bidirectional, dx->ptr[y], dy->ptr[y], dt->ptr[y]);
  }
  return nullptr;
}

VP_ERROR* vp_init_lsqconf_state(LSQState* state, int w, int h, int flev, int clev, int iter, int lapflag,
                                int hwin, int nblur, int lutflag) {
  *state = LSQState{};
  state->flev = flev;
  state->clev = clev;
  state->iter = iter;
  state->lapflag = lapflag;
  state->hwin = hwin;
  state->nblur = nblur > 0 ? nblur : 0;
  // Level arrays are indexed by these; out of range they would be written
  // past their ends.
  if (flev < 0 || clev < flev || clev + state->nblur > kMaxLevel || hwin < 0 || w < 1 || h < 1) {
    state->clev = state->flev = -1;
    return vp_make_error(VP_ERR_OTHER, "Invalid LSQ State levels");
  }
  const int nb = state->nblur;
  if (VP_ERROR* err = NewFloatPyramid(&state->inspyr, clev + 3, 0, clev + 2, w, h)) return err;
  if (VP_ERROR* err = NewFloatPyramid(&state->refpyr, clev + 3, 0, clev + 2, w, h)) return err;
  if (VP_ERROR* err = NewFloatPyramid(&state->dx, clev + nb + 1, 0, clev + nb, w, h)) return err;
  if (VP_ERROR* err = NewFloatPyramid(&state->dy, clev + nb + 1, 0, clev + nb, w, h)) return err;
  if (VP_ERROR* err = NewFloatPyramid(&state->conf, clev + 1, 0, clev, w, h)) return err;

  if (VP_ERROR* err = vp_fil_fsym_def(0, &state->filt)) return SR_CALLED_FROM(err);
  state->resetflow = 1;
  state->bidirectional = 1;
  state->border = kStateBorder;
  if (VP_ERROR* err = AllocateWorkingPyramids(state, state->dx[flev].w, state->dx[flev].h)) return err;

  ChooseSmoothing(state, nblur);
  if (state->blurmode == 1) {
    if (VP_ERROR* err = BuildGaussian(&state->bfilt)) return SR_CALLED_FROM(err);
  }
  state->extendflag = 1;
  state->lutflag = lutflag;
  state->lut = nullptr;
  if (lutflag != 0) {
    state->lut = static_cast<float*>(MemAlloc(sizeof(float) * kLutSide * kLutSide * kLutEntry));
    if (state->lut == nullptr) {
      // The table is an acceleration: without it the eigen path solves.
      state->lutflag = 0;
    } else {
      FillLookupTable(state->lut);
    }
  }
  state->curlev = -1;
  state->flowcomputed = 0;
  state->keepDx = NewLevelArray<VP_STRUCT_FIMG>(clev + 1);
  state->keepDy = NewLevelArray<VP_STRUCT_FIMG>(clev + 1);
  if (state->keepDx == nullptr || state->keepDy == nullptr) return AllocationError();
  state->initstate = 1;
  return nullptr;
}

VP_ERROR* vp_clean_lsqconf_state(LSQState* state) {
  state->initstate = 0;
  const int flev = state->flev;
  const int clev = state->clev;
  const int nb = state->nblur;
  struct {
    VP_STRUCT_FIMG** levels;
    int from, to;
  } ranges[] = {{&state->inspyr, 0, clev + 2}, {&state->refpyr, 0, clev + 2}, {&state->dx, 0, clev + nb},
                {&state->dy, 0, clev + nb},    {&state->conf, 0, clev},       {&state->vx, flev, clev},
                {&state->vy, flev, clev},      {&state->wrp, flev, clev},     {&state->Gxx, flev, clev},
                {&state->Gxy, flev, clev}};
  for (const auto& r : ranges) {
    if (VP_ERROR* err = ReleaseFloatLevels(r.levels, r.from, r.to)) return SR_CALLED_FROM(err);
  }
  if (VP_ERROR* err = ReleaseLevels<VP_STRUCT_BIMG, vp_free_bpyr>(&state->wrpmsk, flev, clev))
    return SR_CALLED_FROM(err);
  if (state->blurtaps != 0 && state->blurmode == 1) vp_free_errstack(vp_free_ffil_sym(&state->bfilt));
  if (state->lut != nullptr) {
    MemFree(state->lut);
    state->lut = nullptr;
  }
  VP_STRUCT_FIMG** keeps[] = {&state->keepDx, &state->keepDy};
  for (VP_STRUCT_FIMG** keep : keeps) {
    if (*keep == nullptr) continue;
    for (int lev = 0; lev <= clev; ++lev) SR_FATAL_ON_ERROR(vp_free_fimg(&(*keep)[lev]));
    MemFree(*keep);
    *keep = nullptr;
  }
  return nullptr;
}

VP_ERROR* vp_coarse_fine_lsqconf(LSQState* state) {
  LSQState* s = state;
  if (s->resetflow != 0) {
    vp_set_f(&s->dx[s->clev], 0.0f);
    vp_set_f(&s->dy[s->clev], 0.0f);
  }
  for (int lev = s->clev; lev >= s->flev; --lev) {
    s->curlev = lev;
    if (lev < s->clev) {
      VP_STRUCT_FIMG* flows[] = {s->dx, s->dy};
      for (VP_STRUCT_FIMG* flow : flows) {
        if (VP_ERROR* err = vp_mult_fk(&flow[lev + 1], &flow[lev + 1], 2.0f)) return SR_CALLED_FROM(err);
        if (VP_ERROR* err = vp_expand_fpyr_sym(flow, s->filt, lev, lev + 1)) return SR_CALLED_FROM(err);
      }
    }
    for (int i = 0; i < s->iter; ++i) {
      if (VP_ERROR* err = Iterate(s, lev)) return SR_CALLED_FROM(err);
    }
    if (Kept(s->keepDx, lev) && Kept(s->keepDy, lev)) {
      CopyOrFail(&s->keepDx[lev], &s->dx[lev]);
      CopyOrFail(&s->keepDy[lev], &s->dy[lev]);
    }
  }
  // The coarser levels were doubled in place on the way down.
  for (int lev = s->clev; lev >= s->flev; --lev) {
    if (Kept(s->keepDx, lev) && Kept(s->keepDy, lev)) {
      CopyOrFail(&s->dx[lev], &s->keepDx[lev]);
      CopyOrFail(&s->dy[lev], &s->keepDy[lev]);
    }
  }
  s->flowcomputed = 1;
  return nullptr;
}

VP_ERROR* vp_lsqconf(VP_STRUCT_FIMG* ins, VP_STRUCT_FIMG* ref, LSQState* state) {
  if (state->initstate == 0) return vp_make_error(VP_ERR_OTHER, "LSQState not initialized");
  if (VP_ERROR* err = vp_copy_fimg(&state->inspyr[0], ins)) return SR_CALLED_FROM(err);
  if (VP_ERROR* err = vp_copy_fimg(&state->refpyr[0], ref)) return SR_CALLED_FROM(err);
  VP_STRUCT_FIMG* pyramids[] = {state->inspyr, state->refpyr};
  for (VP_STRUCT_FIMG* pyr : pyramids) {
    VP_ERROR* err = state->lapflag != 0 ? vp_redexp_fpyr_sym(pyr, state->filt, state->filt, 0, state->clev + 1)
                                        : vp_reduce_fpyr_sym(pyr, state->filt, 0, state->clev);
    if (err != nullptr) return SR_CALLED_FROM(err);
  }
  if (VP_ERROR* err = vp_coarse_fine_lsqconf(state)) return SR_CALLED_FROM(err);
  return nullptr;
}

VP_ERROR* vp_init_flow_from_motion(VP_MOTION* Qri, LSQState* state) {
  if (state->initstate == 0) return vp_make_error(VP_ERR_OTHER, "LSQState not initialized");
  const double s = std::ldexp(1.0, state->clev);
  state->resetflow = 0;
  if (Qri->type > VP_MOTION_PROJECTIVE) return vp_make_error(VP_ERR_OTHER, "bad motion type\n");
  const VP_PAR* p = Qri->par;
  VP_STRUCT_FIMG* dx = &state->dx[state->clev];
  VP_STRUCT_FIMG* dy = &state->dy[state->clev];
  for (int y = 0; y < dx->h; ++y) {
    for (int x = 0; x < dx->w; ++x) {
      const double den = s * p[12] * x + s * p[13] * y + p[15];
      dx->ptr[y][x] = static_cast<float>(x - (p[0] * x + p[1] * y + p[3] / s) / den);
      dy->ptr[y][x] = static_cast<float>(y - (p[4] * x + p[5] * y + p[7] / s) / den);
    }
  }
  return nullptr;
}

VP_ERROR* vp_init_flow_from_flow(VP_STRUCT_FIMG* indx, VP_STRUCT_FIMG* indy, int inflowlev, LSQState* state) {
  if (inflowlev > state->clev) return vp_make_error(VP_ERR_OTHER, "input flow level should be <= clevel");
  if (inflowlev < 0) return vp_make_error(VP_ERR_OTHER, "input flow level should be >= 0");
  if (VP_ERROR* err = vp_copy_fimg(&state->dx[inflowlev], indx)) return SR_CALLED_FROM(err);
  if (VP_ERROR* err = vp_copy_fimg(&state->dy[inflowlev], indy)) return SR_CALLED_FROM(err);
  if (inflowlev < state->clev) {
    const float factor = static_cast<float>(std::ldexp(1.0, inflowlev - state->clev));
    VP_STRUCT_FIMG* flows[] = {state->dx, state->dy};
    for (VP_STRUCT_FIMG* flow : flows) {
      if (VP_ERROR* err = vp_reduce_fpyr_sym(flow, state->filt, inflowlev, state->clev)) return SR_CALLED_FROM(err);
      if (VP_ERROR* err = vp_mult_fk(&flow[state->clev], &flow[state->clev], factor)) return SR_CALLED_FROM(err);
    }
  }
  state->resetflow = 0;
  return nullptr;
}

VP_ERROR* vp_get_current_flowfields(LSQState* state, VP_STRUCT_FIMG** dx, VP_STRUCT_FIMG** dy,
                                    VP_STRUCT_FIMG** conf, int* flowlev) {
  if (state->flowcomputed == 0) return vp_make_error(VP_ERR_OTHER, "Flow has not been computed");
  *dx = state->dx;
  *dy = state->dy;
  *conf = state->conf;
  *flowlev = state->flev;
  return nullptr;
}

VP_ERROR* vp_get_level0_flowfields(LSQState* state, VP_STRUCT_FIMG** dx, VP_STRUCT_FIMG** dy,
                                   VP_STRUCT_FIMG** conf) {
  VP_STRUCT_FIMG* confLevels = nullptr;
  int flowlev = 0;
  if (VP_ERROR* err = vp_get_current_flowfields(state, dx, dy, &confLevels, &flowlev)) return SR_CALLED_FROM(err);
  if (conf != nullptr) *conf = confLevels;
  if (flowlev > 0) {
    const float factor = static_cast<float>(std::ldexp(1.0, flowlev));
    VP_STRUCT_FIMG* flows[] = {state->dx, state->dy};
    for (VP_STRUCT_FIMG* flow : flows) {
      if (VP_ERROR* err = vp_expand_fpyr_sym(flow, state->filt, 0, flowlev)) return SR_CALLED_FROM(err);
      if (VP_ERROR* err = vp_mult_fk(&flow[0], &flow[0], factor)) return SR_CALLED_FROM(err);
    }
    if (VP_ERROR* err = vp_expand_fpyr_sym(state->conf, state->filt, 0, flowlev)) return SR_CALLED_FROM(err);
  }
  return nullptr;
}

namespace {

// The pair of samples around position `pos` on a line of n, and the
// fraction between them. Outside the line the pair is the border sample
// next to the edge and the edge (or the two beyond it), the fraction kept
// as computed; the comparisons stay in float, so NaN and huge positions
// never reach an int conversion.
struct Pair {
  int first;
  float frac;
};

Pair PairAround(float pos, int n) {
  const float whole = std::floor(pos);
  const float frac = pos - whole;
  if (whole < -1.0f) return {-1, frac};
  if (whole < static_cast<float>(n)) return {static_cast<int>(whole), frac};
  return {n, frac};
}

float Bilinear(const VP_STRUCT_FIMG& img, const Pair& col, const Pair& row) {
  const float* r0 = img.ptr[row.first];
  const float* r1 = img.ptr[row.first + 1];
  const float top = r0[col.first] + (r0[col.first + 1] - r0[col.first]) * col.frac;
  const float bottom = r1[col.first] + (r1[col.first + 1] - r1[col.first]) * col.frac;
  return top + (bottom - top) * row.frac;
}

} // namespace

void vp_catflow(VP_STRUCT_FIMG idx_img1, VP_STRUCT_FIMG idx_img2, VP_STRUCT_FIMG idy_img1,
                VP_STRUCT_FIMG idy_img2, VP_STRUCT_FIMG odx_img, VP_STRUCT_FIMG ody_img, int) {
  // The samples reach two columns and rows beyond the second flow; three
  // are filled.
  vp_reflect(idx_img2, 3, VP_BORDER_REPEAT);
  vp_reflect(idy_img2, 3, VP_BORDER_REPEAT);
  for (int y = 0; y < idx_img1.h; ++y) {
    for (int x = 0; x < idx_img1.w; ++x) {
      const float d1x = idx_img1.ptr[y][x];
      const float d1y = idy_img1.ptr[y][x];
      const Pair col = PairAround(static_cast<float>(x) - d1x, idx_img2.w);
      const Pair row = PairAround(static_cast<float>(y) - d1y, idx_img2.h);
      odx_img.ptr[y][x] = Bilinear(idx_img2, col, row) + d1x;
      ody_img.ptr[y][x] = Bilinear(idy_img2, col, row) + d1y;
    }
  }
}

} // namespace superresolution
} // namespace tessal
