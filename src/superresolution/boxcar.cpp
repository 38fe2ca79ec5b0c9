// Box filters: horizontal and vertical running sums and their two-dimensional
// compositions.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "superresolution/border.h"
#include "superresolution/boxcar.h"
#include "superresolution/convert.h"
#include "superresolution/error_list.h"
#include "superresolution/g_alloc_img.h"
#include "superresolution/simd.h"

namespace tessal {
namespace superresolution {
namespace {

// Computes box filters as running sums, so the cost per pixel does not grow with the window.
// WindowOf turns a window size into offsets, and each whole-image pass checks its images, fills
// the input's border and then slides the sum along rows or down columns. BoxcarTwoPasses chains
// the horizontal pass into a scratch image and the vertical pass into the output, then runs a
// finishing step that does nothing for sums and scales for means. Additions follow a fixed order,
// because float rounding makes the result depend on it.
struct Window {
  int lo;
  int hi;
  int need; // border the window reads: max(|lo|, |hi|)
};

// For n = 5 this gives lo -2, hi 2, need 2; for n = 4 it gives lo -2, hi 1, need 2, the extra
// pixel lying on the left or top.
Window WindowOf(int n) {
  const int half = n / 2;
  const int lo = -half;
  const int hi = n - half - 1;
  return {lo, hi, std::max(std::abs(lo), std::abs(hi))};
}

// The checks both passes make, in their order.
VP_ERROR* CheckPass(const VP_STRUCT_FIMG* inimg, const VP_STRUCT_FIMG* outimg, const Window& win) {
  if (outimg->h != inimg->h || outimg->w != inimg->w)
    return vp_make_error(VP_ERR_SIZES_NOT_IDENTICAL, "Image sizes do not match.");
  // The slide subtracts input pixels after outputs at those positions have been written, so shared
  // pixels would corrupt the sum.
  if (inimg->ptr[0] == outimg->ptr[0])
    return vp_make_error(VP_ERR_OTHER, "Input and output images cannot be the same.");
  if (win.need > inimg->border_size)
    return vp_make_error(VP_ERR_INSUFFICIENT_BORDER, "Border is too small to filter image.");
  return nullptr;
}

// The running sum of one row.
void SumRow(const float* in, float* out, int w, const Window& win) {
  // Rounding carries along the row, so starting the sum anywhere but column 0 could give different
  // bits.
  float s = 0.0f;
  for (int k = win.lo; k <= win.hi; ++k) s = s + in[k];
  out[0] = s;
  for (int x = 1; x < w; ++x) {
    s = s - in[x - 1 + win.lo];
    s = s + in[x + win.hi];
    out[x] = s;
  }
}

// K rows at once: each row's sum is its own chain of additions, and the K
// chains interleave.
template <int K>
void SumRowsTogether(const float* const* in, float* const* out, int w, const Window& win) {
  float s[K];
  for (int j = 0; j < K; ++j) s[j] = 0.0f;
  for (int k = win.lo; k <= win.hi; ++k)
    for (int j = 0; j < K; ++j) s[j] = s[j] + in[j][k];
  for (int j = 0; j < K; ++j) out[j][0] = s[j];
  // Offset from x to the pixel that drops out. For n = 3, lo is -1 and leave is -2, so x = 1
  // subtracts in[-1] and adds in[2].
  const int leave = win.lo - 1;
  for (int x = 1; x < w; ++x) {
#pragma GCC unroll 8
    for (int j = 0; j < K; ++j) {
      // Subtract first, then add, as SumRow does; the two must agree so that a row's result does
      // not depend on which of them handled it.
      s[j] = (s[j] - in[j][x + leave]) + in[j][x + win.hi];
      out[j][x] = s[j];
    }
  }
}

} // namespace

void BoxAddRow(float* acc, const float* row, int w) {
  int x = 0;
  // Four floats at a time, then the rest singly: w = 10 takes blocks at 0 and 4 and finishes 8 and
  // 9 alone.
  for (; x + 4 <= w; x += 4) Store4(acc + x, Load4(acc + x) + Load4(row + x));
  for (; x < w; ++x) acc[x] = acc[x] + row[x];
}

void BoxSlideRow(float* acc, const float* leaving, const float* entering, float* out, int w) {
  int x = 0;
  for (; x + 4 <= w; x += 4) {
    // The sum is complete before either store, so out may be the accumulator itself.
    const Float4 a = (Load4(acc + x) - Load4(leaving + x)) + Load4(entering + x);
    Store4(acc + x, a);
    Store4(out + x, a);
  }
  for (; x < w; ++x) {
    acc[x] = acc[x] - leaving[x];
    acc[x] = acc[x] + entering[x];
    out[x] = acc[x];
  }
}

// Neither checks nor fills a border. The caller must supply rows readable over the whole window
// and a w of at least 1, since column 0 is written unconditionally.
void BoxSumFiveRows(const float* const* in, float* const* out, int w, int n) {
  SumRowsTogether<5>(in, out, w, WindowOf(n));
}

VP_ERROR* vp_boxcar_1dh_noscale_f(VP_STRUCT_FIMG* inimg, VP_STRUCT_FIMG* outimg, int filt_width) {
  const Window win = WindowOf(filt_width);
  if (VP_ERROR* err = CheckPass(inimg, outimg, win)) return err;
  // Writes into inimg's border pixels, so the input is not read-only. It comes after the checks,
  // so a call they refuse leaves the image untouched.
  if (VP_ERROR* err = vp_border_hor_f(inimg, win.need, RecordedOrOdd(inimg->border_type_hor)))
    return SR_CALLED_FROM(err);
  const int w = inimg->w;
  // The row sums write column 0 without testing the width.
  if (w > 0) {
    int y = 0;
    for (; y + 4 <= inimg->h; y += 4) SumRowsTogether<4>(inimg->ptr + y, outimg->ptr + y, w, win);
    for (; y < inimg->h; ++y) SumRow(inimg->ptr[y], outimg->ptr[y], w, win);
  }
  ClearBorderBookkeeping(outimg);
  return nullptr;
}

VP_ERROR* vp_boxcar_1dv_noscale_f(VP_STRUCT_FIMG* inimg, VP_STRUCT_FIMG* outimg, int filt_h,
                                  VP_STRUCT_FIMG* accrowimg) {
  const Window win = WindowOf(filt_h);
  if (VP_ERROR* err = CheckPass(inimg, outimg, win)) return err;
  // The accumulator row must hold a whole row of the input.
  if (accrowimg == nullptr || accrowimg->w < inimg->w || accrowimg->h < 1)
    return vp_make_error(VP_ERR_SIZES_NOT_IDENTICAL, "Image sizes do not match.");
  if (VP_ERROR* err = vp_border_vert_f(inimg, win.need, RecordedOrOdd(inimg->border_type_vert)))
    return SR_CALLED_FROM(err);
  const int w = inimg->w;
  float* acc = accrowimg->ptr[0];
  float* const* in = inimg->ptr;
  if (inimg->h > 0) {
    // The accumulator row may hold values from earlier use, so it starts from zero before the
    // first window is added.
    std::fill(acc, acc + w, 0.0f);
    for (int k = win.lo; k <= win.hi; ++k) BoxAddRow(acc, in[k], w);
    std::memcpy(outimg->ptr[0], acc, static_cast<size_t>(w) * sizeof(float));
  }
  // Row y drops row y - 1 + lo and takes in row y + hi; near the top and bottom these are border
  // rows, which the fill above has supplied.
  for (int y = 1; y < inimg->h; ++y) BoxSlideRow(acc, in[y - 1 + win.lo], in[y + win.hi], outimg->ptr[y], w);
  ClearBorderBookkeeping(outimg);
  return nullptr;
}

namespace {

// The two passes with the caller's scratch images or ones of the call's
// own, then `finish` on the result; the images of the call are released
// whatever the outcome.
template <class Finish>
VP_ERROR* BoxcarTwoPasses(VP_STRUCT_FIMG* inimg, int filt_w, int filt_h, VP_STRUCT_FIMG* scratch,
                          VP_STRUCT_FIMG* scratchrow, VP_STRUCT_FIMG* outimg, Finish finish) {
  VP_STRUCT_FIMG ownScratch{};
  VP_STRUCT_FIMG ownRow{};
  VP_ERROR* err = nullptr;
  if (scratch == nullptr) {
    // The vertical pass reads border rows of this image, so its border has to reach half of
    // filt_h; the larger window size is more than enough.
    err = vp_alloc_fimg(&ownScratch, inimg->w, inimg->h, std::max(filt_w, filt_h));
    if (err != nullptr) err = SR_CALLED_FROM(err);
    scratch = &ownScratch;
  }
  if (err == nullptr && scratchrow == nullptr) {
    err = vp_alloc_fimg(&ownRow, inimg->w, 1, filt_w);
    if (err != nullptr) err = SR_CALLED_FROM(err);
    scratchrow = &ownRow;
  }
  if (err == nullptr) {
    err = vp_boxcar_1dh_noscale_f(inimg, scratch, filt_w);
    if (err != nullptr) err = SR_CALLED_FROM(err);
  }
  if (err == nullptr) {
    // Reads only scratch, which is complete by now, so outimg may be the original input.
    err = vp_boxcar_1dv_noscale_f(scratch, outimg, filt_h, scratchrow);
    if (err != nullptr) err = SR_CALLED_FROM(err);
  }
  if (err == nullptr) {
    err = finish();
    if (err != nullptr) err = SR_CALLED_FROM(err);
  }
  for (VP_STRUCT_FIMG* own : {&ownRow, &ownScratch}) {
    VP_ERROR* freed = vp_free_fimg(own);
    // The first error is the one returned. A failed release is reported only if nothing failed
    // before it; otherwise its error is discarded.
    if (freed != nullptr && err == nullptr) {
      err = SR_CALLED_FROM(freed);
    } else {
      vp_free_errstack(freed);
    }
  }
  return err;
}

} // namespace

VP_ERROR* vp_boxcar_2d_noscale_f(VP_STRUCT_FIMG* inimg, int filt_w, int filt_h, VP_STRUCT_FIMG* scratch,
                                 VP_STRUCT_FIMG* scratchrow, VP_STRUCT_FIMG* outimg) {
  return BoxcarTwoPasses(inimg, filt_w, filt_h, scratch, scratchrow, outimg,
                         [] { return static_cast<VP_ERROR*>(nullptr); });
}

VP_ERROR* vp_boxcar_2d_f(VP_STRUCT_FIMG* inimg, int filt_w, int filt_h, VP_STRUCT_FIMG* scratch,
                         VP_STRUCT_FIMG* scratchrow, VP_STRUCT_FIMG* outimg) {
  // The product is formed in long long because two int sizes can overflow: 50000 · 50000 is 2.5
  // billion. For 3 x 3, k is 1/9 rounded to float, so a window sum of 18 becomes about 2.
  const float k = static_cast<float>(1.0 / static_cast<float>(static_cast<long long>(filt_w) * filt_h));
  // Scales the finished sums in place, and runs only if both passes succeeded.
  return BoxcarTwoPasses(inimg, filt_w, filt_h, scratch, scratchrow, outimg,
                         [outimg, k] { return vp_mult_fk(outimg, outimg, k); });
}

} // namespace superresolution
} // namespace tessal
