// Multi-frame registration onto the middle frame (the reference, or current
// frame): the registration state, the chain of flows onto the reference, and
// the warps of the frames with their correlation masks.
//
// Frames are numbered 0 .. N-1. Slot k of the up side belongs to the frame
// k+1 before the reference, slot k of the down side to the frame k+1 after
// it. None of these operations returns a failure: a failing call ends the
// work with the fatal report (FatalError), and the caller that owns the
// state releases it.
#pragma once

#include "superresolution/filter.h"
#include "superresolution/optical_flow.h"
#include "superresolution/pyramid.h"
#include "superresolution/records.h"
#include "superresolution/warp.h"

namespace tessal {
namespace superresolution {

struct ENHState {
  int32_t N;
  int32_t M;
  VP_FPYR* org_pyr;          // N luminance pyramids, levels botlev .. toplev+2
  VP_STRUCT_YUVIMG* yuvimg;  // N frames in YUV with their bands y, u, v
  VP_STRUCT_FIMG* ywarped;   // N bands warped onto the reference
  VP_STRUCT_FIMG* uwarped;
  VP_STRUCT_FIMG* vwarped;
  VP_STRUCT_FIMG* corrfwarp; // N masks against the reference (1 for itself)
  VP_STRUCT_FIMG* dx_up;     // M: frame c-k-1 to frame c-k
  VP_STRUCT_FIMG* dy_up;
  VP_STRUCT_FIMG* dx_down;   // M: frame c+k+1 to frame c+k
  VP_STRUCT_FIMG* dy_down;
  VP_STRUCT_FIMG* cdx_up;    // M: chained, frame c-k-1 to the reference
  VP_STRUCT_FIMG* cdy_up;
  VP_STRUCT_FIMG* cdx_down;
  VP_STRUCT_FIMG* cdy_down;
  VP_STRUCT_FIMG conf;
  VP_BPYR roi_pyr;           // levels botlev .. toplev, filled by the caller
  VP_SUBWINDOW* wrp_roi;     // handed to the U and V warps
  VP_STRUCT_BIMG* wrp_mask;
  // The fine grid of the enlarging path: allocated, filled and released by
  // the caller, never by vp_init_enhstate or vp_clean_enhstate.
  VP_STRUCT_FIMG* project_cdx_up;
  VP_STRUCT_FIMG* project_cdy_up;
  VP_STRUCT_FIMG* project_cdx_down;
  VP_STRUCT_FIMG* project_cdy_down;
  VP_STRUCT_FIMG* project_corrfwarp;
};

// Allocates everything but the fine-grid arrays (and the y, u, v bands of
// the YUV frames, which the caller allocates). An array that cannot be
// allocated is returned as an error; what was allocated stays in the state
// for vp_clean_enhstate.
VP_ERROR* vp_init_enhstate(ENHState* state, int botlev, int toplev, int w, int h, int M, int N, int Image_border);
// Releases what initialisation allocated and the frames' bands; safe on a
// state whose initialisation stopped part way.
VP_ERROR* vp_clean_enhstate(ENHState* state, int botlev, int toplev, int w, int h);

// Flow from frame ind_ins to frame ind_ref from zero, levels lfinlev ..
// ltoplev; the LSQ state reads the frames' pyramids in place.
void enh_regflow(LSQState* lsqstate, ENHState* enhstate, int lfinlev, int ltoplev, int iter, int ind_ins,
                 int ind_ref, float* trs, int* iseq, int nis);
// Chains slot ind_flow1's flow with slot ind_flow's adjacent flow and
// refines the result against the reference ind_img from the far frame
// ind_img1.
void enh_sub_flow_up(ENHState* enhstate, LSQState* lsqstate, int ind_flow, int ind_flow1, int ind_img,
                     int ind_img1, int flev, int clev, int iter, int Image_border);
void enh_sub_flow_down(ENHState* enhstate, LSQState* lsqstate, int ind_flow, int ind_flow1, int ind_img,
                       int ind_img1, int flev, int clev, int iter, int Image_border);
// The whole chain onto img_current, hframe frames per side. Every
// registration runs on levels 0 to 2 with 2 iterations (1 for refining a
// chained flow), whatever the level and iteration arguments say.
void enh_initflow(LSQState* lsqstate, ENHState* enhstate, int aux_width, int aux_height, int gfinlev,
                  int gtoplev, int giter, int lfinlev, int ltoplev, int iter, float* trs, int* iseq, int nis,
                  int img_current, int img_head, int img_tail, int flow_up_head, int flow_up_tail,
                  int flow_down_head, int flow_down_tail, int hframe, int M, int Image_border, float cthresh,
                  float sigthresh, float signormthresh, float timethresh);
// The reference's own bands as its warped bands, and its mask 1.
void enh_set_current(ENHState* state, int img_current);
// Warps frame img_ind by slot flow_ind onto the reference and computes its
// mask. The up variant clears wrp_mask and wrp_roi first.
void enh_yuvwarp_corrmask_up(ENHState* state, int img_ind, int flow_ind, int img_current, int corr_xsize,
                             int corr_ysize, int Image_border, const VP_FFILTER_SYM* gfilter, float cthresh,
                             float sigthresh, float signormthresh, float timethresh);
void enh_yuvwarp_corrmask_down(ENHState* state, int img_ind, int flow_ind, int img_current, int corr_xsize,
                               int corr_ysize, int Image_border, const VP_FFILTER_SYM* gfilter, float cthresh,
                               float sigthresh, float signormthresh, float timethresh);

} // namespace superresolution
} // namespace tessal
