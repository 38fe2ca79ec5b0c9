// The registration state, the registration chain onto the reference frame,
// and the warps of the frames with their correlation masks.
#include "superresolution/registration.h"

#include "superresolution/convert.h"
#include "superresolution/correlation.h"
#include "superresolution/error_list.h"
#include "superresolution/image_alloc.h"
#include "superresolution/memory.h"
#include "superresolution/pyramid.h"
#include "superresolution/scoped.h"

namespace tessal {
namespace superresolution {

namespace {

// The chain's fixed registration: levels 0 to 2, two iterations for an
// adjacent pair and one for refining a chained flow.
constexpr int kChainFinestLevel = 0;
constexpr int kChainCoarsestLevel = 2;
constexpr int kPairIterations = 2;
constexpr int kRefineIterations = 1;

// A count of zero or less asks for zero elements, so a negative n never turns into a huge size_t.
// The records start zeroed, which lets the cleanup pass over images that were never allocated.
template <class Record>
Record* NewArray(int n) {
  return static_cast<Record*>(MemCalloc(static_cast<size_t>(n > 0 ? n : 0), sizeof(Record)));
}

// Frees only the array of records. The images the records own have to be released first, because
// their row tables are reachable only through it.
template <class Record>
void FreeArray(Record** array) {
  MemFree(*array);
  *array = nullptr;
}

// A null array is skipped whatever n says, so cleanup also works on a state whose array allocation
// stopped partway.
void ReleaseFloats(VP_STRUCT_FIMG* images, int n) {
  if (images == nullptr) return;
  for (int i = 0; i < n; ++i) SR_FATAL_ON_ERROR(vp_free_fimg(&images[i]));
}

// The flow arrays of both sides, in their order.
struct FlowArrays {
  VP_STRUCT_FIMG** arrays[8];
};
// Returns the addresses of the state's array pointers, not the arrays, so one loop can null,
// allocate or free all eight members in place.
FlowArrays FlowsOf(ENHState* s) {
  return {{&s->dx_up, &s->dy_up, &s->dx_down, &s->dy_down, &s->cdx_up, &s->cdy_up, &s->cdx_down, &s->cdy_down}};
}

// The frame arrays of warped bands and masks.
struct WarpedArrays {
  VP_STRUCT_FIMG** arrays[4];
};
WarpedArrays WarpedOf(ENHState* s) { return {{&s->ywarped, &s->uwarped, &s->vwarped, &s->corrfwarp}}; }

// A slot whose images the caller released is left empty: the adjacent
// flows of the head slots are read by nothing after the chain.
void CopyLevel0Flow(LSQState* lsq, VP_STRUCT_FIMG* dx, VP_STRUCT_FIMG* dy) {
  if (dx->ptr == nullptr && dy->ptr == nullptr) return;
  SR_FATAL_ON_ERROR(vp_copy_fimg(dx, &lsq->dx[0]));
  SR_FATAL_ON_ERROR(vp_copy_fimg(dy, &lsq->dy[0]));
}

// Borrowed pointers to one direction's flow arrays: dx and dy hold the flow between neighbouring
// frames, cdx and cdy the flow chained back to the current frame. SubFlow and WarpAndMask serve
// both directions through it.
struct Side {
  VP_STRUCT_FIMG* dx;
  VP_STRUCT_FIMG* dy;
  VP_STRUCT_FIMG* cdx;
  VP_STRUCT_FIMG* cdy;
};

// Extends the chain by one frame: joins the chained flow of slot k1 with the adjacent flow of slot
// k, then refines the sum by registering frame ind_img1 directly against ind_img. Slot k1 must
// already be final, and dx[k], dy[k] already filled.
void SubFlow(ENHState* enh, LSQState* lsq, const Side& side, int k, int k1, int ind_img, int ind_img1, int flev,
             int clev, int iter, int border) {
  vp_catflow(side.cdx[k1], side.dx[k], side.cdy[k1], side.dy[k], side.cdx[k], side.cdy[k], border);
  // Goes with the flow seeded below; enh_regflow sets 1 instead, as it has no earlier flow to
  // start from.
  lsq->resetflow = 0;
  lsq->inspyr = enh->org_pyr[ind_img1];
  lsq->refpyr = enh->org_pyr[ind_img];
  lsq->flev = flev;
  lsq->clev = clev;
  lsq->iter = iter;
  SR_FATAL_ON_ERROR(vp_init_flow_from_flow(&side.cdx[k], &side.cdy[k], 0, lsq));
  SR_FATAL_ON_ERROR(vp_coarse_fine_lsqconf(lsq));
  // The refined level 0 flow replaces the plain concatenation, so the next slot builds on the
  // refined result.
  CopyLevel0Flow(lsq, &side.cdx[k], &side.cdy[k]);
}

// Clears elements 1 to 8 and leaves element 0 alone, so trs needs room for at least nine floats.
void ZeroTransform(float* trs) {
  for (int i = 1; i <= 8; ++i) trs[i] = 0.0f;
}

// Warps the Y, U and V bands of frame i towards frame c with the chained flow in slot, then
// correlates the warped Y with frame c's Y to fill corrfwarp[i]. With clearFirst no mask or region
// limits the warps; otherwise the state's wrp_mask and wrp_roi apply to all three bands.
void WarpAndMask(ENHState* s, int i, int slot, int c, const Side& side, bool clearFirst, int cx, int cy,
                 int border, const VP_FFILTER_SYM* gfilter, float cthresh, float sigthresh, float signormthresh,
                 float timethresh) {
  VP_STRUCT_FIMG ref{};
  ScopedImage<VP_STRUCT_FIMG> refGuard(&ref);
  // The frames' size, and that of pyramid level 1, where the mask is
  // computed; the pyramids themselves may be gone by now.
  const VP_STRUCT_BIMG& refY = s->yuvimg[c].y;
  // Odd sides round up as in the pyramid: a width of 5 gives 5 - 2 = 3.
  const int w1 = NextLevelSize(refY.w);
  const int h1 = NextLevelSize(refY.h);
  SR_FATAL_ON_ERROR(vp_alloc_fimg(&ref, refY.w, refY.h, border));
  // This changes the state itself, so U and V below also see null, and so does a later call with
  // clearFirst false unless the caller sets the mask and region again.
  if (clearFirst) {
    s->wrp_mask = nullptr;
    s->wrp_roi = nullptr;
  }
  VP_STRUCT_FIMG* dx = &side.cdx[slot];
  VP_STRUCT_FIMG* dy = &side.cdy[slot];
  // The up variant always warps Y over the whole frame.
  VP_STRUCT_BIMG* yMask = clearFirst ? nullptr : s->wrp_mask;
  VP_SUBWINDOW* yRegion = clearFirst ? nullptr : s->wrp_roi;
  VP_STRUCT_YUVIMG& frame = s->yuvimg[i];
  SR_FATAL_ON_ERROR(
      vp_warpHQ_flow(AsColorRecord(&s->ywarped[i]), yMask, AsColorRecord(&frame.y), dx, dy, yRegion, 0));
  SR_FATAL_ON_ERROR(
      vp_warpHQ_flow(AsColorRecord(&s->uwarped[i]), s->wrp_mask, AsColorRecord(&frame.u), dx, dy, s->wrp_roi, 0));
  SR_FATAL_ON_ERROR(
      vp_warpHQ_flow(AsColorRecord(&s->vwarped[i]), s->wrp_mask, AsColorRecord(&frame.v), dx, dy, s->wrp_roi, 0));
  // The correlation compares float images, so the byte Y band of frame c is converted first. It
  // also reads ywarped[i], so the Y warp has to come before it.
  SR_FATAL_ON_ERROR(vp_convert_bf(&ref, &s->yuvimg[c].y));
  enh_correlate_L1L0(ref, s->ywarped[i], s->corrfwarp[i], w1, h1, cx, cy, border, gfilter, cthresh,
                     sigthresh, signormthresh, timethresh);
}

} // namespace

// Sets up the buffers for N frames and M flow slots per direction. An invalid size or a failed
// array allocation is returned as an error, while a failed image allocation goes through
// SR_FATAL_ON_ERROR.
VP_ERROR* vp_init_enhstate(ENHState* state, int botlev, int toplev, int w, int h, int M, int N, int Image_border) {
  ENHState* s = state;
  s->N = N;
  s->M = M;
  // Every pointer and record is emptied before the size check, so an early return leaves no stale
  // pointer behind.
  s->org_pyr = nullptr;
  s->yuvimg = nullptr;
  for (VP_STRUCT_FIMG** a : WarpedOf(s).arrays) *a = nullptr;
  for (VP_STRUCT_FIMG** a : FlowsOf(s).arrays) *a = nullptr;
  s->conf = VP_STRUCT_FIMG{};
  for (VP_STRUCT_BIMG& level : s->roi_pyr) level = VP_STRUCT_BIMG{};
  // Pyramid levels are indexed up to toplev + 2 in arrays of kPyramidLevels.
  if (N < 1 || M < 0 || botlev < 0 || toplev < botlev || toplev + 2 >= kPyramidLevels) {
    // The highest toplev accepted is 9, since 9 + 2 = 11 is the last index of a 12-level array.
    // Zero counts keep later loops over frames and slots from running.
    s->N = s->M = 0;
    return vp_make_error(VP_ERR_OTHER, "Invalid ENH State sizes");
  }
  s->org_pyr = NewArray<VP_FPYR>(N);
  s->yuvimg = NewArray<VP_STRUCT_YUVIMG>(N);
  for (VP_STRUCT_FIMG** a : WarpedOf(s).arrays) *a = NewArray<VP_STRUCT_FIMG>(N);
  for (VP_STRUCT_FIMG** a : FlowsOf(s).arrays) *a = NewArray<VP_STRUCT_FIMG>(M);
  bool allocated = s->org_pyr != nullptr && s->yuvimg != nullptr;
  for (VP_STRUCT_FIMG** a : WarpedOf(s).arrays) allocated = allocated && *a != nullptr;
  for (VP_STRUCT_FIMG** a : FlowsOf(s).arrays) allocated = allocated && *a != nullptr;
  // Arrays that were obtained stay in the state; vp_clean_enhstate checks for the null ones and
  // frees the rest.
  if (!allocated) return vp_make_error(VP_ERR_OTHER, "Error Allocating ENH State");

  for (int f = 0; f < N; ++f) {
    // Level botlev gets the full w x h. The frame pyramids go two levels beyond toplev, unlike
    // roi_pyr, and cleanup has to use the same range.
    SR_FATAL_ON_ERROR(vp_alloc_fpyr(s->org_pyr[f], botlev, toplev + 2, w, h, Image_border));
    SR_FATAL_ON_ERROR(vp_alloc_yuvimg(&s->yuvimg[f], w, h, Image_border));
  }
  for (int k = 0; k < M; ++k)
    for (VP_STRUCT_FIMG** a : FlowsOf(s).arrays) SR_FATAL_ON_ERROR(vp_alloc_fimg(&(*a)[k], w, h, Image_border));
  SR_FATAL_ON_ERROR(vp_alloc_fimg(&s->conf, w, h, Image_border));
  for (int f = 0; f < N; ++f)
    for (VP_STRUCT_FIMG** a : WarpedOf(s).arrays) SR_FATAL_ON_ERROR(vp_alloc_fimg(&(*a)[f], w, h, Image_border));
  SR_FATAL_ON_ERROR(vp_alloc_bpyr(s->roi_pyr, botlev, toplev, w, h, Image_border));
  return nullptr;
}

// botlev and toplev must be the values given to vp_init_enhstate, or levels are missed. Images go
// before the arrays that hold their records, and the arrays end up null.
VP_ERROR* vp_clean_enhstate(ENHState* state, int botlev, int toplev, int, int) {
  ENHState* s = state;
  for (int f = 0; f < s->N; ++f) {
    if (s->org_pyr != nullptr) SR_FATAL_ON_ERROR(vp_free_fpyr(s->org_pyr[f], botlev, toplev + 2));
    if (s->yuvimg != nullptr) SR_FATAL_ON_ERROR(ReleaseRecord(&s->yuvimg[f]));
  }
  for (VP_STRUCT_FIMG** a : WarpedOf(s).arrays) ReleaseFloats(*a, s->N);
  for (VP_STRUCT_FIMG** a : FlowsOf(s).arrays) ReleaseFloats(*a, s->M);
  SR_FATAL_ON_ERROR(vp_free_bpyr(s->roi_pyr, botlev, toplev));
  SR_FATAL_ON_ERROR(vp_free_fimg(&s->conf));
  FreeArray(&s->org_pyr);
  FreeArray(&s->yuvimg);
  for (VP_STRUCT_FIMG** a : WarpedOf(s).arrays) FreeArray(a);
  for (VP_STRUCT_FIMG** a : FlowsOf(s).arrays) FreeArray(a);
  return nullptr;
}

// Estimates the flow between two frames from scratch and leaves it in lsqstate, where the next
// registration overwrites it; callers copy level 0 out at once. The last three parameters are
// ignored.
void enh_regflow(LSQState* lsqstate, ENHState* enhstate, int lfinlev, int ltoplev, int iter, int ind_ins,
                 int ind_ref, float*, int*, int) {
  lsqstate->resetflow = 1;
  lsqstate->flev = lfinlev;
  lsqstate->clev = ltoplev;
  lsqstate->iter = iter;
  lsqstate->inspyr = enhstate->org_pyr[ind_ins];
  lsqstate->refpyr = enhstate->org_pyr[ind_ref];
  // A failed estimate would leave a half-computed flow behind.
  SR_FATAL_ON_ERROR(vp_coarse_fine_lsqconf(lsqstate));
}

void enh_sub_flow_up(ENHState* enhstate, LSQState* lsqstate, int ind_flow, int ind_flow1, int ind_img,
                     int ind_img1, int flev, int clev, int iter, int Image_border) {
  const Side up{enhstate->dx_up, enhstate->dy_up, enhstate->cdx_up, enhstate->cdy_up};
  SubFlow(enhstate, lsqstate, up, ind_flow, ind_flow1, ind_img, ind_img1, flev, clev, iter, Image_border);
}

void enh_sub_flow_down(ENHState* enhstate, LSQState* lsqstate, int ind_flow, int ind_flow1, int ind_img,
                       int ind_img1, int flev, int clev, int iter, int Image_border) {
  const Side down{enhstate->dx_down, enhstate->dy_down, enhstate->cdx_down, enhstate->cdy_down};
  SubFlow(enhstate, lsqstate, down, ind_flow, ind_flow1, ind_img, ind_img1, flev, clev, iter, Image_border);
}

// Fills H slots per direction, working outwards from frame c: first the neighbour, then each
// farther frame through the slot before it. With N = 5, c = 2 and H = 2, the up side handles
// frames 1 and 0 and the down side frames 3 and 4.
void enh_initflow(LSQState* lsqstate, ENHState* enhstate, int, int, int, int, int, int, int, int, float* trs,
                  int* iseq, int nis, int img_current, int, int, int flow_up_head, int, int flow_down_head, int,
                  int hframe, int M, int Image_border, float, float, float, float) {
  ENHState* e = enhstate;
  const int c = img_current;
  const int H = hframe;
  const int u = flow_up_head;
  const int d = flow_down_head;
  // The chain reads frames c-H .. c+H and fills H slots from each head.
  if (H < 1 || c - H < 0 || c + H >= e->N || u < 0 || d < 0 || u + H > e->M || d + H > e->M)
    SR_FATAL_TEXT("Registration chain does not fit the state");
  const int fin = kChainFinestLevel;
  const int top = kChainCoarsestLevel;

  ZeroTransform(trs);
  enh_regflow(lsqstate, e, fin, top, kPairIterations, c - 1, c, trs, iseq, nis);
  CopyLevel0Flow(lsqstate, &e->dx_up[u], &e->dy_up[u]);
  // For the nearest frame the adjacent flow already leads to c, so it also starts the chain that
  // slot u + 1 extends.
  CopyLevel0Flow(lsqstate, &e->cdx_up[u], &e->cdy_up[u]);
  for (int k = u + 1, f = c - 2; f >= c - H; ++k, --f) {
    enh_regflow(lsqstate, e, fin, top, kPairIterations, f, f + 1, trs, iseq, nis);
    // Must come before enh_sub_flow_up, which reads this adjacent flow from slot k and reuses
    // lsqstate for the refinement.
    CopyLevel0Flow(lsqstate, &e->dx_up[k], &e->dy_up[k]);
    // The frame index M - k - 1 equals f when c + u == M. With M = c = 2 and u = 0, slot k = 1
    // gives frame 0, the same as f.
    enh_sub_flow_up(e, lsqstate, k, k - 1, c, M - k - 1, fin, top, kRefineIterations, Image_border);
  }

  ZeroTransform(trs);
  enh_regflow(lsqstate, e, fin, top, kPairIterations, c + 1, c, trs, iseq, nis);
  CopyLevel0Flow(lsqstate, &e->dx_down[d], &e->dy_down[d]);
  CopyLevel0Flow(lsqstate, &e->cdx_down[d], &e->cdy_down[d]);
  for (int k = d + 1, f = c + 2; f <= c + H; ++k, ++f) {
    enh_regflow(lsqstate, e, fin, top, kPairIterations, f, f - 1, trs, iseq, nis);
    CopyLevel0Flow(lsqstate, &e->dx_down[k], &e->dy_down[k]);
    // Here k + M + 1 equals f when c == M + d: with M = c = 2 and d = 0, slot 1 gives frame 4.
    enh_sub_flow_down(e, lsqstate, k, k - 1, c, k + M + 1, fin, top, kRefineIterations, Image_border);
  }
}

// The current frame needs no warp: its bands are converted to float as they are, and its mask is 1
// at every pixel, so it sits in the same arrays as the warped frames.
void enh_set_current(ENHState* state, int img_current) {
  VP_STRUCT_YUVIMG& frame = state->yuvimg[img_current];
  SR_FATAL_ON_ERROR(vp_convert_bf(&state->ywarped[img_current], &frame.y));
  SR_FATAL_ON_ERROR(vp_convert_bf(&state->uwarped[img_current], &frame.u));
  SR_FATAL_ON_ERROR(vp_convert_bf(&state->vwarped[img_current], &frame.v));
  vp_set_f(&state->corrfwarp[img_current], 1.0f);
}

void enh_yuvwarp_corrmask_up(ENHState* state, int img_ind, int flow_ind, int img_current, int corr_xsize,
                             int corr_ysize, int Image_border, const VP_FFILTER_SYM* gfilter, float cthresh,
                             float sigthresh, float signormthresh, float timethresh) {
  // Passing true drops any mask and region held in the state, so all three bands are warped over
  // the whole frame.
  const Side up{state->dx_up, state->dy_up, state->cdx_up, state->cdy_up};
  WarpAndMask(state, img_ind, flow_ind, img_current, up, true, corr_xsize, corr_ysize, Image_border, gfilter,
              cthresh, sigthresh, signormthresh, timethresh);
}

void enh_yuvwarp_corrmask_down(ENHState* state, int img_ind, int flow_ind, int img_current, int corr_xsize,
                               int corr_ysize, int Image_border, const VP_FFILTER_SYM* gfilter, float cthresh,
                               float sigthresh, float signormthresh, float timethresh) {
  // Passing false keeps the state's mask and region, which the caller must have set, or left null,
  // before this call.
  const Side down{state->dx_down, state->dy_down, state->cdx_down, state->cdy_down};
  WarpAndMask(state, img_ind, flow_ind, img_current, down, false, corr_xsize, corr_ysize, Image_border, gfilter,
              cthresh, sigthresh, signormthresh, timethresh);
}

} // namespace superresolution
} // namespace tessal
