// Point operations on float and byte images, written once per pixel type.
#include "common/IeeeDivision.h"
#include "superresolution/convert.h"
#include "superresolution/error_list.h"
#include "superresolution/g_alloc_img.h"

namespace tessal {
namespace superresolution {

// A destination smaller than the region would be written past its rows.
template <class Record>
bool Covers(const Record* dest, const Record* src) {
  // A larger destination passes: 8 x 8 covers 6 x 4, and its pixels outside the 6 x 4 region keep
  // their values.
  return dest->w >= src->w && dest->h >= src->h;
}

// dest = op(src, k) over src's w x h.
template <class Record, class Op>
VP_ERROR* g_unary_const(Record* dest, const Record* src, PelOf<Record> k, Op op) {
  // dest may be src itself, since each pixel is read before the same position is written;
  // vp_boxcar_2d_f scales its result this way. The border fields of dest are not touched.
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
  // The two inputs must match exactly, while the destination only has to cover them.
  if (img1->w != img2->w || img1->h != img2->h || !Covers(imgdst, img1))
    return vp_make_error(VP_ERR_SIZES_NOT_IDENTICAL, "Images must be the same size.");
  for (int y = 0; y < img1->h; ++y) {
    const PelOf<Record>* a = img1->ptr[y];
    const PelOf<Record>* b = img2->ptr[y];
    PelOf<Record>* d = imgdst->ptr[y];
    for (int x = 0; x < img1->w; ++x) d[x] = op(a[x], b[x]);
  }
  // The interior has changed, so a border filled earlier no longer follows from it and its record
  // must not survive.
  ClearBorderBookkeeping(imgdst);
  return nullptr;
}

// Subtracts img2 from img1 after checking sizes first and the storage method second, so a call
// wrong in both reports the sizes.
template <class Record>
VP_ERROR* g_sub_img(const Record* img1, const Record* img2, Record* imgdst, VP_STORAGE_METHOD storage) {
  // Stricter than g_binary: the destination must have exactly the inputs' size.
  if (img1->w != img2->w || img1->h != img2->h || img1->w != imgdst->w || img1->h != imgdst->h)
    return vp_make_error(VP_ERR_SIZES_NOT_IDENTICAL, "Images must be the same size.");
  if (storage == VP_STORAGE_SHIFT || storage == VP_STORAGE_CLIPSHIFT)
    return vp_make_error(VP_ERR_OTHER, "Cannot shift this accumulator type.");
  if (storage != VP_STORAGE_CLIP) return vp_make_error(VP_ERR_OTHER, "Invalid storage method.");
  // The difference is stored as it comes, without clamping: 0.25 - 0.75 gives -0.5.
  return g_binary(img1, img2, imgdst, [](PelOf<Record> a, PelOf<Record> b) { return a - b; });
}

// Writes c to the w x h interior only; border pixels keep their old values, which is why the
// bookkeeping is cleared afterwards.
template <class Record>
void g_set_img(Record* image, PelOf<Record> c) {
  for (int y = 0; y < image->h; ++y) {
    PelOf<Record>* d = image->ptr[y];
    for (int x = 0; x < image->w; ++x) d[x] = c;
  }
  ClearBorderBookkeeping(image);
}

// Raises pixels below k to k. With k = 0, -3 becomes 0 and 5 stays. A NaN pixel fails the
// comparison and also becomes k.
VP_ERROR* vp_lower_bound_f(VP_STRUCT_FIMG* dest, const VP_STRUCT_FIMG* src, float k) {
  return g_unary_const(dest, src, k, [](float v, float bound) { return bound <= v ? v : bound; });
}

// Lowers pixels above k to k; here too a NaN pixel fails the comparison and is replaced by k.
VP_ERROR* vp_upper_bound_f(VP_STRUCT_FIMG* dest, const VP_STRUCT_FIMG* src, float k) {
  return g_unary_const(dest, src, k, [](float v, float bound) { return v <= bound ? v : bound; });
}

VP_ERROR* vp_mult_fk(VP_STRUCT_FIMG* dest, const VP_STRUCT_FIMG* src, float k) {
  return g_unary_const(dest, src, k, [](float v, float factor) { return v * factor; });
}

// Each quotient goes through common::IeeeDivide, with the pixel as first argument and k as second.
VP_ERROR* vp_divide_fk(VP_STRUCT_FIMG* dest, const VP_STRUCT_FIMG* src, float k) {
  return g_unary_const(dest, src, k, [](float v, float divisor) { return common::IeeeDivide(v, divisor); });
}

VP_ERROR* vp_mult_f(const VP_STRUCT_FIMG* img1, const VP_STRUCT_FIMG* img2, VP_STRUCT_FIMG* imgdst) {
  return g_binary(img1, img2, imgdst, [](float a, float b) { return a * b; });
}

// The sum is stored unscaled, so 0.75 + 0.5 gives 1.25.
VP_ERROR* vp_add_noscale_f(const VP_STRUCT_FIMG* img1, const VP_STRUCT_FIMG* img2, VP_STRUCT_FIMG* imgdst) {
  return g_binary(img1, img2, imgdst, [](float a, float b) { return a + b; });
}

// VP_STORAGE_CLIP is the one storage method that g_sub_img accepts; the others return an error.
VP_ERROR* vp_sub_f(const VP_STRUCT_FIMG* img1, const VP_STRUCT_FIMG* img2, VP_STRUCT_FIMG* imgdst,
                   VP_STORAGE_METHOD storage) {
  return g_sub_img(img1, img2, imgdst, storage);
}

void vp_set_f(VP_STRUCT_FIMG* image, float c) { g_set_img(image, c); }

void vp_set_b(VP_STRUCT_BIMG* image, unsigned char c) { g_set_img(image, c); }

} // namespace superresolution
} // namespace tessal
