/*
 * Finds medians by partial sorting and uses the nine-value one to smooth a plane of floats. The
 * filter gathers the neighbourhood of an inner pixel into a small array and takes its median,
 * while border pixels are copied.
 */
#include "noisereduction/MedianFilter.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace tessal {
namespace noisereduction {

namespace {

inline void sortPair(float& a, float& b) {
  if (a > b) std::swap(a, b);
}

} // namespace

float opt_med9(float* p) {
  sortPair(p[1], p[2]), sortPair(p[4], p[5]), sortPair(p[7], p[8]);
  sortPair(p[0], p[1]), sortPair(p[3], p[4]), sortPair(p[6], p[7]);
  sortPair(p[1], p[2]), sortPair(p[4], p[5]), sortPair(p[7], p[8]);
  // The triples are now sorted. The next steps bring the largest minimum to p[6], the median of
  // the middles to p[4] and the smallest maximum to p[2]; the median of those three is the result.
  sortPair(p[0], p[3]), sortPair(p[5], p[8]), sortPair(p[4], p[7]);
  sortPair(p[3], p[6]), sortPair(p[1], p[4]), sortPair(p[2], p[5]);
  sortPair(p[4], p[7]), sortPair(p[4], p[2]), sortPair(p[6], p[4]);
  sortPair(p[4], p[2]);
  return p[4];
}

float opt_med25(float* p) {
  std::nth_element(p, p + 12, p + 25);
  return p[12];
}

void medianFilter3by3(float* out, const float* in, int width, int height) {
  if (width <= 0 || height <= 0) return;
  const size_t w = static_cast<size_t>(width);
  if (width < 3 || height < 3) {
    std::memcpy(out, in, sizeof(float) * w * static_cast<size_t>(height));
    return;
  }
  std::memcpy(out, in, sizeof(float) * w);
  for (int r = 1; r < height - 1; ++r) {
    const float* above = in + (r - 1) * w;
    const float* centre = above + w;
    const float* below = centre + w;
    float* o = out + r * w;
    o[0] = centre[0];
    for (size_t x = 1; x + 1 < w; ++x) {
      // A fresh copy for each pixel, because opt_med9 reorders its input.
      float p[9] = {above[x - 1],  above[x],  above[x + 1],  centre[x - 1], centre[x],
                    centre[x + 1], below[x - 1], below[x], below[x + 1]};
      o[x] = opt_med9(p);
    }
    o[w - 1] = centre[w - 1];
  }
  std::memcpy(out + (height - 1) * w, in + (height - 1) * w, sizeof(float) * w);
}

} // namespace noisereduction
} // namespace tessal
