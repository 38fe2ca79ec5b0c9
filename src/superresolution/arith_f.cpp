// Point operations on float images.
#include "superresolution/g_arith.h"
#include "superresolution/vp_convert.h"

namespace tessal {
namespace superresolution {

// Defines the float image operations by handing a small per-pixel lambda to a shared template:
// g_unary_const for an image and a constant, g_binary for two images, with g_sub_img and g_set_img
// for subtraction and filling. Errors from the templates are returned unchanged.
VP_ERROR* vp_lower_bound_f(VP_STRUCT_FIMG* dest, const VP_STRUCT_FIMG* src, float k) {
  return g_unary_const(dest, src, k, [](float v, float bound) { return bound <= v ? v : bound; });
}

// The comparison is false for a NaN pixel, so such a pixel takes the bound.
VP_ERROR* vp_upper_bound_f(VP_STRUCT_FIMG* dest, const VP_STRUCT_FIMG* src, float k) {
  return g_unary_const(dest, src, k, [](float v, float bound) { return v <= bound ? v : bound; });
}

VP_ERROR* vp_mult_fk(VP_STRUCT_FIMG* dest, const VP_STRUCT_FIMG* src, float k) {
  return g_unary_const(dest, src, k, [](float v, float factor) { return v * factor; });
}

// Divides each pixel directly. Multiplying by 1 / k instead could change the last bits, because a
// reciprocal such as 1 / 3 is already rounded.
VP_ERROR* vp_divide_fk(VP_STRUCT_FIMG* dest, const VP_STRUCT_FIMG* src, float k) {
  return g_unary_const(dest, src, k, [](float v, float divisor) { return v / divisor; });
}

VP_ERROR* vp_mult_f(const VP_STRUCT_FIMG* img1, const VP_STRUCT_FIMG* img2, VP_STRUCT_FIMG* imgdst) {
  return g_binary(img1, img2, imgdst, [](float a, float b) { return a * b; });
}

VP_ERROR* vp_add_noscale_f(const VP_STRUCT_FIMG* img1, const VP_STRUCT_FIMG* img2, VP_STRUCT_FIMG* imgdst) {
  return g_binary(img1, img2, imgdst, [](float a, float b) { return a + b; });
}

VP_ERROR* vp_sub_f(const VP_STRUCT_FIMG* img1, const VP_STRUCT_FIMG* img2, VP_STRUCT_FIMG* imgdst,
                   VP_STORAGE_METHOD storage) {
  return g_sub_img(img1, img2, imgdst, storage);
}

void vp_set_f(VP_STRUCT_FIMG* image, float c) { g_set_img(image, c); }

} // namespace superresolution
} // namespace tessal
