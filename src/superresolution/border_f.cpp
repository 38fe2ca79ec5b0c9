// Border fills of float images.
#include "superresolution/g_border.h"
#include "superresolution/vp_border.h"

namespace tessal {
namespace superresolution {

// Instantiates the generic border fills for float images; checks and pixel rules stay in the
// shared templates, so a change there reaches these functions without edits here.
VP_ERROR* vp_border_hor_f(VP_STRUCT_FIMG* image, int border, VP_BORDERTYPE bortype) {
  return g_border_hor(image, border, bortype);
}

VP_ERROR* vp_border_vert_f(VP_STRUCT_FIMG* image, int border, VP_BORDERTYPE bortype) {
  return g_border_vert(image, border, bortype);
}

VP_ERROR* vp_border_f(VP_STRUCT_FIMG* image, int border, VP_BORDERTYPE bortype) {
  return g_border(image, border, bortype);
}

} // namespace superresolution
} // namespace tessal
