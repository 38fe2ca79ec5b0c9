// Release of three-plane records with their planes.
#include "superresolution/scoped.h"

namespace tessal {
namespace superresolution {

namespace {

// The planes first, then the packed image; the first error is returned and
// later ones are dropped, so everything releasable is released.
template <class Record>
VP_ERROR* ReleaseWithPlanes(Record* img, VP_STRUCT_BIMG* planes[3], VP_ERROR* (*releasePacked)(Record*)) {
  VP_ERROR* first = nullptr;
  for (int i = 0; i < 3; ++i) {
    VP_ERROR* err = vp_free_bimg(planes[i]);
    if (first == nullptr) {
      first = err;
    } else {
      vp_free_errstack(err);
    }
  }
  VP_ERROR* err = releasePacked(img);
  if (first == nullptr) return err;
  vp_free_errstack(err);
  return first;
}

} // namespace

VP_ERROR* ReleaseRecord(VP_STRUCT_RGBIMG* img) {
  VP_STRUCT_BIMG* planes[3] = {&img->r, &img->g, &img->b};
  return ReleaseWithPlanes(img, planes, &vp_free_rgbimg);
}

VP_ERROR* ReleaseRecord(VP_STRUCT_YUVIMG* img) {
  VP_STRUCT_BIMG* planes[3] = {&img->y, &img->u, &img->v};
  return ReleaseWithPlanes(img, planes, &vp_free_yuvimg);
}

} // namespace superresolution
} // namespace tessal
