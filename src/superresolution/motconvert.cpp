// Conversions between affine parameters and motion matrices.
#include "superresolution/vp_warp.h"

namespace tessal {
namespace superresolution {
namespace {

// The identity, typed affine; the frame identifiers stay as they were.
void SetAffine(VP_MOTION* mot, double a0, double b0, double c0, double a1, double b1, double c1) {
  // Indices 0, 5, 10 and 15 are the diagonal of a row-major 4x4 matrix. The assignments below
  // touch only the first two rows, so par[15], the divisor in vp_init_flow_from_motion, stays 1.
  for (int k = 0; k < 16; ++k) mot->par[k] = k % 5 == 0 ? 1.0 : 0.0;
  mot->type = VP_MOTION_AFFINE;
  mot->par[3] = a0;
  mot->par[0] = b0;
  mot->par[1] = c0;
  mot->par[7] = a1;
  mot->par[4] = b1;
  mot->par[5] = c1;
}

} // namespace

void vp_convert_aff_to_motion(VP_AFFINE aff, VP_MOTION* mot, bool incremental_p) {
  // Incremental parameters are differences from the identity: u.b = 0.25 is stored as par[0] =
  // 1.25, and six zeros give the identity.
  const double one = incremental_p ? 1.0 : 0.0;
  SetAffine(mot, aff.u.a, aff.u.b + one, aff.u.c, aff.v.a, aff.v.b, aff.v.c + one);
}

void vp_convert_floataff_to_motion(const float* aff, VP_MOTION* mot, bool incremental_p) {
  vp_convert_aff_to_motion(VP_AFFINE{{aff[0], aff[1], aff[2]}, {aff[3], aff[4], aff[5]}}, mot, incremental_p);
}

void vp_convert_motion_to_aff(const VP_MOTION* mot, VP_AFFINE* aff, bool incremental_p) {
  const double one = incremental_p ? 1.0 : 0.0;
  const VP_PAR* p = mot->par;
  // The 1 is subtracted in double before narrowing, which keeps digits of a factor close to 1 that
  // a float would lose.
  aff->u = VP_AFFINE_PARAMS{static_cast<float>(p[3]), static_cast<float>(p[0] - one), static_cast<float>(p[1])};
  aff->v = VP_AFFINE_PARAMS{static_cast<float>(p[7]), static_cast<float>(p[4]), static_cast<float>(p[5] - one)};
}

VP_ERROR* vp_convert_motion_to_floataff(const VP_MOTION* mot, float* aff, bool incremental_p) {
  VP_AFFINE a{};
  vp_convert_motion_to_aff(mot, &a, incremental_p);
  // Same order as vp_convert_floataff_to_motion reads: offset, x factor, y factor, first for u,
  // then for v.
  const float values[6] = {a.u.a, a.u.b, a.u.c, a.v.a, a.v.b, a.v.c};
  for (int k = 0; k < 6; ++k) aff[k] = values[k];
  return nullptr;
}

} // namespace superresolution
} // namespace tessal
