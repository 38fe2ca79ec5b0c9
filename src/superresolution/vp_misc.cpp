// Type-code helpers and rounding.
#include <climits>
#include <cmath>

#include "superresolution/vp_image.h"

namespace tessal {
namespace superresolution {
namespace {

int SampleSize(VP_IMGTYPE type) {
  switch (type & VP_IMGTYPE_SAMPLE_MASK) {
  case VP_IMGTYPE_INT8:
  case VP_IMGTYPE_UINT8: return 1;
  case VP_IMGTYPE_INT16:
  case VP_IMGTYPE_UINT16: return 2;
  case VP_IMGTYPE_INT32:
  case VP_IMGTYPE_FLOAT: return 4;
  case VP_IMGTYPE_FLOAT64: return 8;
  // An unlisted sample code gives size 0, which vp_imgtype_sizeofpel passes on as a pel size of 0.
  default: return 0;
  }
}

} // namespace

int vp_imgtype_numberofcolors(VP_IMGTYPE type) {
  switch (type & VP_IMGTYPE_LAYOUT_MASK) {
  case VP_IMGTYPE_ABGR: return 4;
  case VP_IMGTYPE_RGB:
  case VP_IMGTYPE_BGR:
  case VP_IMGTYPE_YUV: return 3;
  case VP_IMGTYPE_YC: return 2;
  default: return 1;
  }
}

int vp_imgtype_sizeofpel(VP_IMGTYPE type) {
  // Banded types count one sample whatever the layout; otherwise the colours multiply it, so
  // 16-bit YUV gives 2 * 3 = 6.
  if ((type & VP_IMGTYPE_BANDED) != 0) return SampleSize(type);
  return SampleSize(type) * vp_imgtype_numberofcolors(type);
}

// Halves round away from zero: 2.5 gives 3, -2.5 gives -3.
int vp_nint(double x) {
  const double r = x > 0 ? std::floor(x + 0.5) : std::ceil(x - 0.5);
  // Written negated so that NaN, which fails every comparison, also returns INT_MIN instead of
  // reaching the undefined int conversion.
  if (!(r > static_cast<double>(INT_MIN))) return INT_MIN;
  if (r >= 2147483648.0) return INT_MAX;
  return static_cast<int>(r);
}

} // namespace superresolution
} // namespace tessal
