// Image borders: writing the pixels around an image from its own pixels.
//
// A line (a row for the horizontal fill, a column for the vertical one) of n
// pixels p[0..n-1] gets p[-1..-border] and p[n..n-1+border] by the rule of a
// VP_BORDERTYPE. A line of length 0 gets nothing.
#pragma once

#include "superresolution/records.h"

namespace tessal {
namespace superresolution {

// Border fills: refuse a width beyond border_size, a negative width and the
// kinds above 9 or VP_BORDER_MIRROR; on success record kind and width in the
// image's border fields. _hor fills the columns beside rows 0..h-1, _vert the
// rows above and below columns 0..w-1, and the two-dimensional fill does the
// rows first and then every column of the bordered width (corners included).
// The kind a filter fills its input's border with: the kind recorded by the
// last fill in that direction, or the odd reflection when none is.
inline VP_BORDERTYPE RecordedOrOdd(int kind) {
  return kind != VP_BORDER_UNINIT ? static_cast<VP_BORDERTYPE>(kind) : VP_BORDER_REFLECTODD;
}

VP_ERROR* vp_border_hor_f(VP_STRUCT_FIMG* image, int border, VP_BORDERTYPE bortype);
VP_ERROR* vp_border_vert_f(VP_STRUCT_FIMG* image, int border, VP_BORDERTYPE bortype);
VP_ERROR* vp_border_f(VP_STRUCT_FIMG* image, int border, VP_BORDERTYPE bortype);
VP_ERROR* vp_border_hor_b(VP_STRUCT_BIMG* image, int border, VP_BORDERTYPE bortype);
VP_ERROR* vp_border_vert_b(VP_STRUCT_BIMG* image, int border, VP_BORDERTYPE bortype);
VP_ERROR* vp_border_b(VP_STRUCT_BIMG* image, int border, VP_BORDERTYPE bortype);

// Reflections: the same regions, on a copy of the record (no field of the
// caller's record changes; the pixels are shared). A kind the operation does
// not accept, or a width outside 0..border_size, prints
// "reflect: Invalid reflection type %d\n" (or the width message) and throws
// FatalError with exit status -1.
void vp_hor_reflect(VP_STRUCT_FIMG h, int border, int rtype); // kinds 1 to 8
void vp_ver_reflect(VP_STRUCT_FIMG v, int border, int rtype); // kinds 1 to 8
void vp_reflect(VP_STRUCT_FIMG image, int border, int rtype); // kinds 1 to 6 and 8
// Along the diagonals: the w + h - 1 lines of direction (1, 1) for dp and
// (1, -1) for dn, each extended `border` pixels beyond both ends by the
// line rule. Kinds 1, 4 and 8.
void vp_dp_reflect(VP_STRUCT_FIMG d, int border, int rtype);
void vp_dn_reflect(VP_STRUCT_FIMG d, int border, int rtype);
void vp_hor_breflect(VP_STRUCT_BIMG h, int border, int rtype); // kinds 1 to 7
void vp_ver_breflect(VP_STRUCT_BIMG v, int border, int rtype); // kinds 1 to 7
void vp_breflect(VP_STRUCT_BIMG image, int border, int rtype); // kinds 1 to 6

} // namespace superresolution
} // namespace tessal
