// Correlation masks: windowed correlation of two images from running window
// sums, and the same at half resolution expanded back.
//
// Every sum is kept up to date by subtracting the value that leaves the
// window and adding the one that enters it; the values that leave are the
// stored ones, so the sums of products lose exactly what they gained.
#include "superresolution/correlation.h"

#include <cmath>
#include <cstdio>

#include "superresolution/border.h"
#include "superresolution/convert.h"
#include "superresolution/error_list.h"
#include "superresolution/filter.h"
#include "superresolution/image_alloc.h"
#include "superresolution/memory.h"
#include "superresolution/pyramid.h"
#include "superresolution/scoped.h"

namespace tessal {
namespace superresolution {

namespace {

// The ring buffers hold at most this many values or rows.
constexpr int kMaxWindow = 11;
enum Moment { kA, kB, kAA, kBB, kAB, kMoments };

bool IsWindowSize(int n) { return n >= 1 && n <= kMaxWindow && n % 2 == 1; }

// The row sums of the last ysize rows (a ring) and the window sums, five
// moments each, for rows of w columns.
class ColumnSums {
public:
  ColumnSums(int w, int ysize) : w_(w), ysize_(ysize) {
    const size_t values = static_cast<size_t>(ysize + 1) * kMoments * static_cast<size_t>(w);
    block_ = static_cast<float*>(MemCalloc(values, sizeof(float)));
    if (block_ == nullptr) FatalExit(vp_make_error(VP_ERR_MALLOC_FAILED, "Out of memory."), __LINE__,
                                         SR_SOURCE_FILE);
  }
  ColumnSums(const ColumnSums&) = delete;
  ColumnSums& operator=(const ColumnSums&) = delete;
  ~ColumnSums() { MemFree(block_); }

  float* row(int slot, int moment) { return block_ + (static_cast<size_t>(slot) * kMoments + moment) * w_; }
  float* sum(int moment) { return row(ysize_, moment); }

  void Compute(const VP_STRUCT_FIMG& a, const VP_STRUCT_FIMG& b, int y, int xsize, int slot) {
    corr_row_moment_sum(a, b, y, xsize, ysize_, row(slot, kA), row(slot, kB), row(slot, kAA), row(slot, kBB),
                        row(slot, kAB));
  }
  void Add(int slot) {
    for (int m = 0; m < kMoments; ++m) {
      const float* r = row(slot, m);
      float* s = sum(m);
      for (int x = 0; x < w_; ++x) s[x] = s[x] + r[x];
    }
  }
  void Subtract(int slot) {
    for (int m = 0; m < kMoments; ++m) {
      const float* r = row(slot, m);
      float* s = sum(m);
      for (int x = 0; x < w_; ++x) s[x] = s[x] - r[x];
    }
  }

private:
  int w_;
  int ysize_;
  float* block_ = nullptr;
};

struct Thresholds {
  float cthresh, sigthresh, signormthresh, timethresh;
};

float Correlation(float n, float s1, float s2, float s11, float s22, float s12, const Thresholds& t) {
  const float m = s1 / n - s2 / n;
  const float d1 = n * s11 - s1 * s1;
  const float d2 = n * s22 - s2 * s2;
  const float v1 = 0.0f <= d1 ? d1 : 0.0f;
  const float v2 = 0.0f <= d2 ? d2 : 0.0f;
  const float r1 = v1 / (s1 * s1 + t.cthresh);
  const float r2 = v2 / (s2 * s2 + t.cthresh);
  if (v1 == 0.0f || v2 == 0.0f) return m * m < 9 * t.sigthresh ? 1.0f : 0.0f;
  const float nn = n * n;
  const bool varies = r1 >= t.signormthresh || r2 >= t.signormthresh;
  const bool bothNearlyFlat = v1 / nn < t.sigthresh && v2 / nn < t.sigthresh;
  if (varies && !bothNearlyFlat) {
    const float product = v1 * v2;
    if (std::isnan(product)) return 0.0f;
    // The coefficient is blind to an offset: a moving object or a failed
    // registration can follow the reference's texture at a quite different
    // level. Windows whose means lie further apart than a uniform window
    // may differ do not match.
    if (m * m >= 9 * t.sigthresh) return 0.0f;
    return (n * s12 - s1 * s2) / std::sqrt(product);
  }
  return m * m < t.sigthresh * t.timethresh ? 1.0f : 0.0f;
}

} // namespace

void corr_row_moment_sum(VP_STRUCT_FIMG img1, VP_STRUCT_FIMG img2, int y, int xsize, int, float* p1sum,
                         float* p2sum, float* p1sqrsum, float* p2sqrsum, float* p12sum) {
  if (!IsWindowSize(xsize)) SR_FATAL_TEXT("Correlation window must be odd and at most 11 wide");
  const float* a = img1.ptr[y];
  const float* b = img2.ptr[y];
  const int first = -(xsize - 1) / 2;
  float ring[kMoments][kMaxWindow];
  float s[kMoments] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  float* out[kMoments] = {p1sum, p2sum, p1sqrsum, p2sqrsum, p12sum};
  const auto moments = [&](int col, float* v) {
    v[kA] = a[col];
    v[kB] = b[col];
    v[kAA] = a[col] * a[col];
    v[kBB] = b[col] * b[col];
    v[kAB] = a[col] * b[col];
  };
  for (int k = 0; k < xsize; ++k) {
    float v[kMoments];
    moments(first + k, v);
    for (int m = 0; m < kMoments; ++m) {
      ring[m][k] = v[m];
      s[m] = s[m] + v[m];
    }
  }
  for (int m = 0; m < kMoments; ++m) out[m][0] = s[m];
  for (int x = 1; x < img1.w; ++x) {
    const int slot = (x - 1) % xsize;
    float v[kMoments];
    moments(x + first + xsize - 1, v);
    for (int m = 0; m < kMoments; ++m) {
      s[m] = s[m] - ring[m][slot];
      s[m] = s[m] + v[m];
      ring[m][slot] = v[m];
      out[m][x] = s[m];
    }
  }
}

void vp_correlate_fast(VP_STRUCT_FIMG corr, VP_STRUCT_FIMG img1, VP_STRUCT_FIMG img2, int xsize, int ysize,
                       int Image_border, float cthresh, float sigthresh, float signormthresh, float timethresh) {
  if (!IsWindowSize(xsize) || !IsWindowSize(ysize))
    SR_FATAL_TEXT("Correlation window must be odd and at most 11 wide");
  const int w = img1.w;
  const int h = img1.h;
  if (img2.w < w || img2.h < h || corr.w < w || corr.h < h)
    SR_FATAL_TEXT("Images must be the same size.");
  if (Image_border < (xsize - 1) / 2 || Image_border < (ysize - 1) / 2)
    SR_FATAL_TEXT("Border is too small for the correlation window");
  vp_reflect(img1, Image_border, VP_BORDER_REPEAT);
  vp_reflect(img2, Image_border, VP_BORDER_REPEAT);
  if (w == 0 || h == 0) return;

  const Thresholds t{cthresh, sigthresh, signormthresh, timethresh};
  const float n = static_cast<float>(xsize * ysize);
  const int first = -(ysize - 1) / 2;
  ColumnSums sums(w, ysize);
  for (int k = 0; k < ysize; ++k) {
    sums.Compute(img1, img2, first + k, xsize, k);
    sums.Add(k);
  }
  for (int y = 0; y < h; ++y) {
    if (y > 0) {
      // The oldest row leaves, the next one below the window enters.
      const int slot = (y - 1) % ysize;
      sums.Subtract(slot);
      sums.Compute(img1, img2, y + first + ysize - 1, xsize, slot);
      sums.Add(slot);
    }
    const float* s1 = sums.sum(kA);
    const float* s2 = sums.sum(kB);
    const float* s11 = sums.sum(kAA);
    const float* s22 = sums.sum(kBB);
    const float* s12 = sums.sum(kAB);
    float* out = corr.ptr[y];
    for (int x = 0; x < w; ++x) {
      const float c = Correlation(n, s1[x], s2[x], s11[x], s22[x], s12[x], t);
      if (std::isnan(c)) std::fprintf(stderr, " %d %d ", y, x);
      out[x] = c;
    }
  }
}

void enh_correlate_L1L0(VP_STRUCT_FIMG in_img0, VP_STRUCT_FIMG in_img1, VP_STRUCT_FIMG corr_img, int w, int h,
                        int corr_xsize, int corr_ysize, int Image_border, const VP_FFILTER_SYM* gfilter,
                        float cthresh, float sigthresh, float signormthresh, float timethresh) {
  VP_STRUCT_FIMG half0{};
  VP_STRUCT_FIMG half1{};
  ScopedImage<VP_STRUCT_FIMG> guard0(&half0);
  ScopedImage<VP_STRUCT_FIMG> guard1(&half1);
  SR_FATAL_ON_ERROR(vp_alloc_fimg(&half0, w, h, Image_border));
  SR_FATAL_ON_ERROR(vp_alloc_fimg(&half1, w, h, Image_border));
  SR_FATAL_ON_ERROR(vp_reduce_sym_f(&in_img0, gfilter, &half0, 2, 1));
  SR_FATAL_ON_ERROR(vp_reduce_sym_f(&in_img1, gfilter, &half1, 2, 1));
  vp_correlate_fast(half0, half0, half1, corr_xsize, corr_ysize, Image_border, cthresh, sigthresh, signormthresh,
                    timethresh);
  vp_set_f(&corr_img, 0.0f);
  SR_FATAL_ON_ERROR(vp_expand_sym_f(&half0, &corr_img, gfilter, 1));
}

} // namespace superresolution
} // namespace tessal
