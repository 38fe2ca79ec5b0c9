// Chaining two flows into one.
#include <cmath>

#include "superresolution/vp_border.h"
#include "superresolution/vp_lsqconf.h"

namespace tessal {
namespace superresolution {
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
