// Border fills of byte images.
#include "superresolution/g_border.h"
#include "superresolution/vp_border.h"

namespace tessal {
namespace superresolution {

// Instantiates the generic border fills for byte images, horizontal, vertical and both together,
// passing width and kind through unchanged and returning the template's error to the caller.
VP_ERROR* vp_border_hor_b(VP_STRUCT_BIMG* image, int border, VP_BORDERTYPE bortype) {
  return g_border_hor(image, border, bortype);
}

VP_ERROR* vp_border_vert_b(VP_STRUCT_BIMG* image, int border, VP_BORDERTYPE bortype) {
  return g_border_vert(image, border, bortype);
}

VP_ERROR* vp_border_b(VP_STRUCT_BIMG* image, int border, VP_BORDERTYPE bortype) {
  return g_border(image, border, bortype);
}

} // namespace superresolution
} // namespace tessal
