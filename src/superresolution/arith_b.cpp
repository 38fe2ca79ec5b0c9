// Point operations on byte images.
#include "superresolution/g_arith.h"
#include "superresolution/vp_convert.h"

namespace tessal {
namespace superresolution {

void vp_set_b(VP_STRUCT_BIMG* image, unsigned char c) { g_set_img(image, c); }

} // namespace superresolution
} // namespace tessal
