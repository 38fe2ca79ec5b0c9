// Border fills of float and byte images, and the reflections: border fills
// on a copy of the record, without bookkeeping (a refused kind is fatal for
// the work in progress).
#include "superresolution/border.h"

#include <cstdio>

#include "superresolution/g_border.h"

namespace tessal {
namespace superresolution {

VP_ERROR* vp_border_hor_f(VP_STRUCT_FIMG* image, int border, VP_BORDERTYPE bortype) {
  return g_border_hor(image, border, bortype);
}

VP_ERROR* vp_border_vert_f(VP_STRUCT_FIMG* image, int border, VP_BORDERTYPE bortype) {
  return g_border_vert(image, border, bortype);
}

VP_ERROR* vp_border_f(VP_STRUCT_FIMG* image, int border, VP_BORDERTYPE bortype) {
  return g_border(image, border, bortype);
}

VP_ERROR* vp_border_hor_b(VP_STRUCT_BIMG* image, int border, VP_BORDERTYPE bortype) {
  return g_border_hor(image, border, bortype);
}

VP_ERROR* vp_border_vert_b(VP_STRUCT_BIMG* image, int border, VP_BORDERTYPE bortype) {
  return g_border_vert(image, border, bortype);
}

VP_ERROR* vp_border_b(VP_STRUCT_BIMG* image, int border, VP_BORDERTYPE bortype) {
  return g_border(image, border, bortype);
}

namespace {

[[noreturn]] void RefuseKind(int rtype) {
  std::fprintf(stderr, "reflect: Invalid reflection type %d\n", rtype);
  throw FatalError(nullptr, -1);
}

// Writing beyond the allocated border would write outside the image's block.
[[noreturn]] void RefuseWidth(int border, int borderSize) {
  std::fprintf(stderr, "reflect: Border width %d outside the allocated border %d\n", border, borderSize);
  throw FatalError(nullptr, -1);
}

// Sets of accepted kinds: bit k stands for kind k.
constexpr unsigned kOneToEight = 0x1FE;
constexpr unsigned kOneToSeven = 0xFE;
constexpr unsigned kOneToSix = 0x7E;
constexpr unsigned kOneToSixAndMirror = 0x17E;
constexpr unsigned kDiagonalKinds = 0x112;

template <class Record>
void Check(const Record& img, int border, int rtype, unsigned accepted) {
  if (rtype < 0 || rtype > 31 || ((accepted >> rtype) & 1u) == 0) RefuseKind(rtype);
  if (border < 0 || border > img.border_size) RefuseWidth(border, img.border_size);
}

// Positive diagonals start on the top row or the left column and run down
// to the right.
void ReflectPositiveDiagonals(const VP_STRUCT_FIMG& d, int border, int rtype) {
  for (int x0 = 0; x0 < d.w; ++x0)
    ApplyLineRule(DiagonalLine<float>{d.ptr, x0, 0, 1}, std::min(d.w - x0, d.h), border, rtype, false);
  for (int y0 = 1; y0 < d.h; ++y0)
    ApplyLineRule(DiagonalLine<float>{d.ptr, 0, y0, 1}, std::min(d.w, d.h - y0), border, rtype, false);
}

// Negative diagonals start on the left column or the bottom row and run up
// to the right.
void ReflectNegativeDiagonals(const VP_STRUCT_FIMG& d, int border, int rtype) {
  for (int y0 = 0; y0 < d.h; ++y0)
    ApplyLineRule(DiagonalLine<float>{d.ptr, 0, y0, -1}, std::min(d.w, y0 + 1), border, rtype, false);
  for (int x0 = 1; x0 < d.w; ++x0)
    ApplyLineRule(DiagonalLine<float>{d.ptr, x0, d.h - 1, -1}, std::min(d.w - x0, d.h), border, rtype, false);
}

} // namespace

void vp_hor_reflect(VP_STRUCT_FIMG h, int border, int rtype) {
  Check(h, border, rtype, kOneToEight);
  FillRows(h.ptr, h.w, h.h, border, rtype);
}

void vp_ver_reflect(VP_STRUCT_FIMG v, int border, int rtype) {
  Check(v, border, rtype, kOneToEight);
  FillColumns(v.ptr, 0, v.w, v.h, border, rtype, false);
}

void vp_reflect(VP_STRUCT_FIMG image, int border, int rtype) {
  Check(image, border, rtype, kOneToSixAndMirror);
  FillBothDirections(image.ptr, image.w, image.h, border, rtype);
}

void vp_dp_reflect(VP_STRUCT_FIMG d, int border, int rtype) {
  Check(d, border, rtype, kDiagonalKinds);
  ReflectPositiveDiagonals(d, border, rtype);
}

void vp_dn_reflect(VP_STRUCT_FIMG d, int border, int rtype) {
  Check(d, border, rtype, kDiagonalKinds);
  ReflectNegativeDiagonals(d, border, rtype);
}

void vp_hor_breflect(VP_STRUCT_BIMG h, int border, int rtype) {
  Check(h, border, rtype, kOneToSeven);
  FillRows(h.ptr, h.w, h.h, border, rtype);
}

void vp_ver_breflect(VP_STRUCT_BIMG v, int border, int rtype) {
  Check(v, border, rtype, kOneToSeven);
  FillColumns(v.ptr, 0, v.w, v.h, border, rtype, false);
}

void vp_breflect(VP_STRUCT_BIMG image, int border, int rtype) {
  Check(image, border, rtype, kOneToSix);
  FillBothDirections(image.ptr, image.w, image.h, border, rtype);
}

} // namespace superresolution
} // namespace tessal
