/*
 * Moves float planes between neighbouring pyramid levels and smooths them within one. The
 * reductions share a 2x2 box mean, which the Gaussian one uses along its border, where a 4x4
 * window would leave the plane. Both anti-alias plane filters run the same row filter and differ
 * in how they keep unfiltered neighbour rows available. The functions keep no state between calls,
 * and callers supply all planes.
 */
#include "noisereduction/Pyramid.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

namespace tessal {
namespace noisereduction {

namespace {

// Both factors are widened before multiplying, so large planes do not overflow int; row and col
// must not be negative.
size_t at(int row, int col, int width) {
  return static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(col);
}

float boxMean(const float* top, const float* bottom, int col) {
  return 0.25f * (top[col] + top[col + 1] + bottom[col] + bottom[col + 1]);
}

// Reads columns 0 to 2 * outWidth - 1, so the last column of an odd width is left out.
void boxRow(float* out, const float* top, const float* bottom, int outWidth) {
  for (int i = 0; i < outWidth; ++i) out[i] = boxMean(top, bottom, 2 * i);
}

// The 4x4 weights of a Gaussian 2:1 reduction, row by row.
struct GaussTaps {
  float weight[4][4];
};

// An output pixel's centre lies between input pixels, at offsets 0.5 and 1.5 on each axis. Squared
// distances 0.5, 2.5 and 4.5 over 2 sigma^2 give the exponents 0.25, 1.25 and 2.25. The window
// holds 4 ta, 8 tb and 4 tc, which sum to 1, so flat areas keep their level. A sigma so small that
// S becomes 0 would give 0 / 0.
GaussTaps gaussTaps(float sigma) {
  const float sigmaSq = sigma * sigma;
  const float wa = std::exp(-0.25f / sigmaSq);
  const float wb = std::exp(-1.25f / sigmaSq);
  const float wc = std::exp(-2.25f / sigmaSq);
  const float S = wa + 2.0f * wb + wc;
  const float ta = wa / (4.0f * S), tb = wb / (4.0f * S), tc = wc / (4.0f * S);
  return {{{tc, tb, tb, tc}, {tb, ta, ta, tb}, {tb, ta, ta, tb}, {tc, tb, tb, tc}}};
}

// The 4x4 Gaussian sum of output column i over the four rows, row by row.
inline float gaussSum(const float* const* rows, int i, const GaussTaps& t) {
  // The window is columns 2i - 1 to 2i + 2, one beyond the 2x2 block on either side; i must
  // therefore stay off the first and last output columns.
  const int c = 2 * i - 1;
  float sum = 0.0f;
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 4; ++k) sum += t.weight[r][k] * rows[r][c + k];
  return sum;
}

// Column of x + offset with the edge sample repeated, clamped for planes of
// one column.
int mirrorColumn(int x, int width) {
  // Column -1 maps to 1 and column width to width - 2. With width 1, -1 becomes 1, then -1 again,
  // and the final clamp brings it to 0.
  if (x < 0) x = -x;
  if (x > width - 1) x = 2 * (width - 1) - x;
  return std::min(std::max(x, 0), width - 1);
}

} // namespace

void downSampleImage(float* out, const float* in, int width, int height) {
  const int ow = width / 2, oh = height / 2;
  for (int j = 0; j < oh; ++j)
    boxRow(out + at(j, 0, ow), in + at(2 * j, 0, width), in + at(2 * j + 1, 0, width), ow);
}

void downSampleImage2(float* out, const float* in, float sigma, int width, int height) {
  const int ow = width / 2, oh = height / 2;
  if (ow <= 0 || oh <= 0) return;
  const GaussTaps taps = gaussTaps(sigma);
  // Row 0 is a box mean because the 4x4 window would need input row -1.
  boxRow(out, in, in + at(1, 0, width), ow);
  // The window's lowest row is 2j + 2, at most 2 * oh - 2 here, so it stays inside the plane.
  for (int j = 1; j < oh - 1; ++j) {
    const float* rows[4] = {in + at(2 * j - 1, 0, width), in + at(2 * j, 0, width),
                            in + at(2 * j + 1, 0, width), in + at(2 * j + 2, 0, width)};
    float* o = out + at(j, 0, ow);
    o[0] = boxMean(rows[1], rows[2], 0);
    for (int i = 1; i < ow - 1; ++i) o[i] = gaussSum(rows, i, taps);
    // With ow equal to 1 this rewrites o[0] with the same value.
    o[ow - 1] = boxMean(rows[1], rows[2], 2 * (ow - 1));
  }
  // Skipped for a single output row, which the first boxRow call has already written.
  if (oh > 1) boxRow(out + at(oh - 1, 0, ow), in + at(height - 2, 0, width), in + at(height - 1, 0, width), ow);
}

// out must not be the row above or below: the diagonal taps at x + 1 read column x, which has been
// overwritten by then.
void antiAliasRow(float* out, const float* above, const float* centre, const float* below,
                  float tapCenter, float tapDiag, int width) {
  if (width <= 0) return;
  auto filterAt = [&](int x) {
    const int l = mirrorColumn(x - 1, width), r = mirrorColumn(x + 1, width);
    return tapCenter * centre[x] + tapDiag * (above[l] + above[r] + below[l] + below[r]);
  };
  out[0] = filterAt(0);
  // Interior columns have both neighbours, so they skip the mirroring that filterAt does.
  for (int x = 1; x < width - 1; ++x)
    out[x] = tapCenter * centre[x] + tapDiag * (above[x - 1] + above[x + 1] + below[x - 1] + below[x + 1]);
  if (width > 1) out[width - 1] = filterAt(width - 1);
}

void antiAliasImage(float* out, const float* in, float tapCenter, float tapDiag, int width,
                    int height) {
  // out must be a separate plane, since row r + 1 reads the unfiltered row r;
  // antiAliasImageInPlace covers the shared case.
  for (int r = 0; r < height; ++r) {
    const float* above = in + at(std::max(r - 1, 0), 0, width);
    const float* below = in + at(std::min(r + 1, height - 1), 0, width);
    antiAliasRow(out + at(r, 0, width), above, in + at(r, 0, width), below, tapCenter, tapDiag, width);
  }
}

void antiAliasImageInPlace(float* inOut, float tapCenter, float tapDiag, int width, int height) {
  if (width <= 0 || height <= 0) return;
  // Row r is filtered from the unfiltered rows r-1, r and r+1: a copy of
  // the unfiltered row above (already overwritten) and of row r itself
  // (about to be), while row r+1 is still untouched in the plane.
  std::vector<float> above(inOut, inOut + width), centre(static_cast<size_t>(width));
  // above starts as a copy of row 0, which makes row -1 repeat the edge as in antiAliasImage.
  for (int r = 0; r < height; ++r) {
    float* row = inOut + at(r, 0, width);
    std::memcpy(centre.data(), row, sizeof(float) * static_cast<size_t>(width));
    // The last row uses its saved copy as the row below, because the row in the plane is being
    // overwritten.
    const float* below = r + 1 < height ? row + width : centre.data();
    antiAliasRow(row, above.data(), centre.data(), below, tapCenter, tapDiag, width);
    // The unfiltered row r becomes the next row's above; the other buffer is refilled by the next
    // memcpy.
    above.swap(centre);
  }
}

void correctLargeImage5_2(float* correctedLrIm, const float* correctedSmIm, const float* noisySmIm,
                          const float* noisyLrIm, int widthLr, int heightLr) {
  const int ws = widthLr / 2, hs = heightLr / 2;
  for (int j = 0; j < hs; ++j) {
    for (int dy = 0; dy < 2; ++dy) {
      const size_t row = at(2 * j + dy, 0, widthLr);
      const float* cs = correctedSmIm + at(j, 0, ws);
      const float* ns = noisySmIm + at(j, 0, ws);
      for (int i = 0; i < ws; ++i) {
        // One difference serves the whole 2x2 block, so its detail survives: a small pixel going
        // from 10 to 12 turns 8, 9, 11, 12 into 10, 11, 13, 14.
        const float d = cs[i] - ns[i];
        correctedLrIm[row + 2 * i] = noisyLrIm[row + 2 * i] + d;
        correctedLrIm[row + 2 * i + 1] = noisyLrIm[row + 2 * i + 1] + d;
      }
      if (widthLr % 2 != 0) correctedLrIm[row + widthLr - 1] = noisyLrIm[row + widthLr - 1];
    }
  }
  // The loops cover only 2 * hs rows, so an odd last row is copied here, unless both planes are
  // the same and it is already in place.
  if (heightLr % 2 != 0 && heightLr > 0) {
    const size_t row = at(heightLr - 1, 0, widthLr);
    if (correctedLrIm != noisyLrIm)
      std::memcpy(correctedLrIm + row, noisyLrIm + row, sizeof(float) * static_cast<size_t>(widthLr));
  }
}

void upSampleImage(float* LrIm, const float* SmIm, int widthLr, int heightLr) {
  const int ws = widthLr / 2, hs = heightLr / 2;
  // Without a small pixel there is nothing to repeat, and s[ws - 1] or row heightLr - 2 would lie
  // before the data; the large plane stays untouched.
  if (ws <= 0 || hs <= 0) return;
  for (int j = 0; j < hs; ++j) {
    const float* s = SmIm + at(j, 0, ws);
    float* top = LrIm + at(2 * j, 0, widthLr);
    float* bottom = top + widthLr;
    for (int i = 0; i < ws; ++i) top[2 * i] = top[2 * i + 1] = s[i];
    if (widthLr % 2 != 0) top[widthLr - 1] = s[ws - 1];
    // Copied after the odd column is filled, so the lower row gets that column too.
    std::memcpy(bottom, top, sizeof(float) * static_cast<size_t>(widthLr));
  }
  // Row heightLr - 2 was written by the last pass above; for height 5, row 4 repeats row 3.
  if (heightLr % 2 != 0)
    std::memcpy(LrIm + at(heightLr - 1, 0, widthLr), LrIm + at(heightLr - 2, 0, widthLr),
                sizeof(float) * static_cast<size_t>(widthLr));
}

} // namespace noisereduction
} // namespace tessal
