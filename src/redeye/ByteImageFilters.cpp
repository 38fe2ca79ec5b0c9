// Separable and one-sided filters of the 8-bit image.
#include <algorithm>
#include <cmath>
#include <memory>

#include "redeye/ByteImage.h"

namespace tessal {
namespace redeye {
namespace {

// A position mirrored into 0 .. n - 1 without repeating the edge sample.
int Mirror(int q, int n) {
  if (q < 0) q = -q;
  if (q >= n) q = 2 * (n - 1) - q;
  return std::min(std::max(q, 0), n - 1); // lines shorter than the mask
}

// Along a line of n samples `stride` apart: |sum of mask[0 .. msize - 1]
// over the msize samples before each one|; near the start, where fewer
// precede it, the sum of the taps that exist divided by their weights.
void OneSided(const unsigned char* in, unsigned char* out, size_t stride, int n, const double* mask, int msize) {
  for (int x = 0; x < n; ++x) {
    const int first = std::max(0, x - msize);
    double sum = 0, weights = 0;
    for (int q = first; q < x; ++q) {
      const double weight = mask[msize - (x - q)];
      sum += weight * in[q * stride];
      weights += weight;
    }
    if (x < msize && weights != 0) sum /= weights;
    out[x * stride] = static_cast<unsigned char>(static_cast<int>(std::fabs(sum)));
  }
}

} // namespace

int cImage::DoSeConvolv(const double* mask, int msize, cImage* out) const {
  if (msize < 1 || msize % 2 == 0) return 0;
  const int half = (msize - 1) / 2;
  cImage work(h, w, static_cast<const unsigned char*>(nullptr));
  for (int r = 0; r < h; ++r) {
    const unsigned char* row = p + size_t(r) * w;
    for (int x = 0; x < w; ++x) {
      double sum = 0;
      for (int j = 0; j < msize; ++j) sum += mask[j] * row[Mirror(x - half + j, w)];
      work.p[size_t(r) * w + x] = static_cast<unsigned char>(static_cast<int>(sum));
    }
  }
  for (int r = 0; r < h; ++r)
    for (int x = 0; x < w; ++x) {
      double sum = 0, weights = 0;
      for (int j = 0; j < msize; ++j) {
        const int q = r - half + j;
        if (q < 0 || q >= h) continue;
        sum += mask[j] * work.p[size_t(q) * w + x];
        weights += mask[j];
      }
      const bool nearEdge = r < half || r >= h - half;
      if (nearEdge && weights != 0) sum /= weights;
      out->p[size_t(r) * w + x] = static_cast<unsigned char>(static_cast<int>(sum));
    }
  return 1;
}

int cImage::DoRowConvolv(const double* mask, int msize, cImage* out) const {
  if (msize < 1) return 0;
  for (int r = 0; r < h; ++r) OneSided(p + size_t(r) * w, out->p + size_t(r) * w, 1, w, mask, msize);
  return 1;
}

int cImage::DoColConvolv(const double* mask, int msize, cImage* out) const {
  if (msize < 1) return 0;
  for (int c = 0; c < w; ++c) OneSided(p + c, out->p + c, size_t(w), h, mask, msize);
  return 1;
}

} // namespace redeye
} // namespace tessal
