// Coarse-to-fine least-squares optical flow with a confidence per pixel,
// and the chaining of two flows.
//
// The flow (dx, dy) lives on the reference grid: reference pixel (x, y)
// corresponds to input position (x - dx, y - dy), in pixels of the level it
// is stored on. Each iteration warps the input by the current flow, forms
// the gradients and their window sums over (2·hwin+1)² pixels and solves the
// 2 x 2 least-squares system per pixel; an update never exceeds hwin.
#pragma once

#include "superresolution/filter.h"
#include "superresolution/records.h"
#include "superresolution/warp.h"

namespace tessal {
namespace superresolution {

// Every pyramid below is an array of level records; the state owns them all,
// except what inspyr and refpyr point at after a caller redirected them.
struct LSQState {
  VP_STRUCT_FIMG* inspyr; // levels 0 .. clev+2
  VP_STRUCT_FIMG* refpyr;
  VP_STRUCT_FIMG* dx; // levels 0 .. clev+nblur
  VP_STRUCT_FIMG* dy;
  VP_STRUCT_FIMG* conf; // levels 0 .. clev
  int32_t botlev;
  int32_t flev;
  int32_t clev;
  int32_t iter;
  int32_t lapflag;
  int32_t hwin;
  int32_t nblur;
  const VP_FFILTER_SYM* filt;
  int32_t initstate;
  int32_t border;
  int32_t resetflow;
  int32_t bidirectional; // gradient method 0, 1 or 2
  // Working pyramids, levels flev .. clev.
  VP_STRUCT_FIMG* vx;
  VP_STRUCT_FIMG* vy;
  VP_STRUCT_FIMG* wrp;
  VP_STRUCT_BIMG* wrpmsk;
  VP_STRUCT_FIMG* keepDx; // clev+1 records; a level with pixels keeps its flow
  VP_STRUCT_FIMG* keepDy;
  // Scratch of the flow smoothing; the window sums of the solve are formed
  // row by row and need no images of the level.
  VP_STRUCT_FIMG* Gxx;
  VP_STRUCT_FIMG* Gxy;
  int32_t blurmode; // 0 none or pyramid smoothing, 1 Gaussian, 2 box
  int32_t blurtaps;
  float blursigma;
  VP_FFILTER_SYM bfilt;
  int32_t extendflag;
  int32_t lutflag;
  float* lut; // 256 x 256 entries of inv00, inv01, inv11, larger eigenvalue
  int32_t curlev;
  int32_t flowcomputed;
};

// Allocates the state for images of w x h. A failure leaves what was
// allocated in the state; vp_clean_lsqconf_state releases it.
VP_ERROR* vp_init_lsqconf_state(LSQState* state, int w, int h, int flev, int clev, int iter, int lapflag,
                                int hwin, int nblur, int lutflag);
// Releases what initialisation allocated, by the level ranges in the state;
// a caller that redirected inspyr or refpyr or changed flev or clev puts them
// back first. Safe on a state whose initialisation failed part way.
VP_ERROR* vp_clean_lsqconf_state(LSQState* state);
// Copies the two images into level 0, builds the pyramids and estimates.
VP_ERROR* vp_lsqconf(VP_STRUCT_FIMG* ins, VP_STRUCT_FIMG* ref, LSQState* state);
// The estimate on the pyramids in place, levels clev down to flev.
VP_ERROR* vp_coarse_fine_lsqconf(LSQState* state);
// Starting flow at clev from a motion mapping reference to input at level 0.
VP_ERROR* vp_init_flow_from_motion(VP_MOTION* Qri, LSQState* state);
// Starting flow from a flow given at level inflowlev (<= clev).
VP_ERROR* vp_init_flow_from_flow(VP_STRUCT_FIMG* indx, VP_STRUCT_FIMG* indy, int inflowlev, LSQState* state);
VP_ERROR* vp_get_current_flowfields(LSQState* state, VP_STRUCT_FIMG** dx, VP_STRUCT_FIMG** dy,
                                    VP_STRUCT_FIMG** conf, int* flowlev);
// The flow carried down to level 0 (and scaled) when flev > 0; conf may be
// null.
VP_ERROR* vp_get_level0_flowfields(LSQState* state, VP_STRUCT_FIMG** dx, VP_STRUCT_FIMG** dy,
                                   VP_STRUCT_FIMG** conf);
// Spatial gradients and the temporal difference ins - ref over ref's size;
// method 0 uses ref alone, 1 averages both images, 2 is four times method 1.
// tmp is scratch (not touched by method 0).
VP_ERROR* vp_grad_estimate(VP_STRUCT_FIMG* ins, VP_STRUCT_FIMG* ref, VP_STRUCT_FIMG* dx, VP_STRUCT_FIMG* dy,
                           VP_STRUCT_FIMG* dt, VP_STRUCT_FIMG* tmp, int bidirectional);

// o(x) = d1(x) + d2(x - d1(x)): the first flow (idx_img1, idy_img1) chained
// with the second, which lives on the grid the first points into. The
// images share the caller's pixels; the second flow needs a border of at
// least 3 (it is refilled by edge repetition).
void vp_catflow(VP_STRUCT_FIMG idx_img1, VP_STRUCT_FIMG idx_img2, VP_STRUCT_FIMG idy_img1,
                VP_STRUCT_FIMG idy_img2, VP_STRUCT_FIMG odx_img, VP_STRUCT_FIMG ody_img, int Image_border);

// The estimator's helpers. Eigenvalues of [[Axx, Axy], [Axy, Ayy]], larger
// first, and their unit eigenvectors as the columns of eigen_vec.
void vp_eigens_sym2(float Axx, float Axy, float Ayy, float* eigen, float eigen_vec[2][2]);

// The window sums of pixels for the least-squares solve by eigenvectors,
// and where its results go.
struct EigenSolveRow {
  const float *xx, *xy, *yy, *xt, *yt;
  float *vx, *vy, *conf;
};
// Solves pixel x of the row: the confidence is the larger eigenvalue; the
// increments are written only where the window has texture. The second
// solves pixels x .. x + 3 at once, with the same results.
void SolveOneByEigenvectors(const EigenSolveRow& row, int x);
void SolveFourByEigenvectors(const EigenSolveRow& row, int x);
// The n outermost columns and rows take the values of the nearest column and
// row n pixels in.
void vp_extend_f(VP_STRUCT_FIMG* img, int n);
// dst = src1·alpha1 + src2·alpha2, through scratch (which may be src1).
void vp_blend_f(VP_STRUCT_FIMG* src1, float alpha1, VP_STRUCT_FIMG* src2, float alpha2, VP_STRUCT_FIMG* scratch,
                VP_STRUCT_FIMG* dst);

} // namespace superresolution
} // namespace tessal
