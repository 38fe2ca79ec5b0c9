// Point operations written once per pixel type (instantiated by arith_f.cpp
// and arith_b.cpp).
#pragma once

#include "superresolution/g_alloc_img.h"
#include "superresolution/vp_error.h"

namespace tessal {
namespace superresolution {

// A destination smaller than the region would be written past its rows.
template <class Record>
bool Covers(const Record* dest, const Record* src) {
  return dest->w >= src->w && dest->h >= src->h;
}

// dest = op(src, k) over src's w x h.
template <class Record, class Op>
VP_ERROR* g_unary_const(Record* dest, const Record* src, PelOf<Record> k, Op op) {
  if (!Covers(dest, src)) return vp_make_error(VP_ERR_SIZES_NOT_IDENTICAL, "Images must be the same size.");
  for (int y = 0; y < src->h; ++y) {
    const PelOf<Record>* s = src->ptr[y];
    PelOf<Record>* d = dest->ptr[y];
    for (int x = 0; x < src->w; ++x) d[x] = op(s[x], k);
  }
  return nullptr;
}

// imgdst = op(img1, img2) over img1's w x h; resets imgdst's bookkeeping.
template <class Record, class Op>
VP_ERROR* g_binary(const Record* img1, const Record* img2, Record* imgdst, Op op) {
  if (img1->w != img2->w || img1->h != img2->h || !Covers(imgdst, img1))
    return vp_make_error(VP_ERR_SIZES_NOT_IDENTICAL, "Images must be the same size.");
  for (int y = 0; y < img1->h; ++y) {
    const PelOf<Record>* a = img1->ptr[y];
    const PelOf<Record>* b = img2->ptr[y];
    PelOf<Record>* d = imgdst->ptr[y];
    for (int x = 0; x < img1->w; ++x) d[x] = op(a[x], b[x]);
  }
  ClearBorderBookkeeping(imgdst);
  return nullptr;
}

template <class Record>
VP_ERROR* g_sub_img(const Record* img1, const Record* img2, Record* imgdst, VP_STORAGE_METHOD storage) {
  if (img1->w != img2->w || img1->h != img2->h || img1->w != imgdst->w || img1->h != imgdst->h)
    return vp_make_error(VP_ERR_SIZES_NOT_IDENTICAL, "Images must be the same size.");
  if (storage == VP_STORAGE_SHIFT || storage == VP_STORAGE_CLIPSHIFT)
    return vp_make_error(VP_ERR_OTHER, "Cannot shift this accumulator type.");
  if (storage != VP_STORAGE_CLIP) return vp_make_error(VP_ERR_OTHER, "Invalid storage method.");
  return g_binary(img1, img2, imgdst, [](PelOf<Record> a, PelOf<Record> b) { return a - b; });
}

template <class Record>
void g_set_img(Record* image, PelOf<Record> c) {
  for (int y = 0; y < image->h; ++y) {
    PelOf<Record>* d = image->ptr[y];
    for (int x = 0; x < image->w; ++x) d[x] = c;
  }
  ClearBorderBookkeeping(image);
}

} // namespace superresolution
} // namespace tessal
