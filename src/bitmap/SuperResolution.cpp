// The super-resolution driver: the host's bitmaps become the library's
// frames, the frames are registered onto the middle one and fused, and the
// result is written back into the destination bitmap, at the source's size
// or enlarged twice.
//
// Every frame is read before anything is written, so the destination may be
// one of the frames. A failure anywhere prints the library's fatal report,
// releases everything the call holds and leaves the destination untouched.
#include "bitmap/SuperResolution.h"

#include <cstdint>

#include "bitmap/BitmapLayout.h"
#include "bitmap/Tessal_Win32.h"
#include "superresolution/memory.h"
#include "superresolution/superresolution.h"

namespace tessal {
namespace bitmap {
namespace {

using namespace superresolution;

constexpr int kBorder = 10;
constexpr int kMinFrames = 3;
constexpr int kMaxFrames = 15;
// The registration works on pyramid levels 0 to 2 with 5 x 5 windows, so
// level 2 needs at least 5 pixels a side.
constexpr size_t kMinSide = 17;
// Keeps twice the size, plus borders, inside the library's int sizes.
constexpr size_t kMaxSide = size_t{1} << 28;
// Pyramid levels are records 0 .. 11, and the frames' pyramids reach two
// levels above the top.
constexpr int kMaxTopLevel = kPyramidLevels - 3;
// The registration chain's own coarsest level, which the flow state must hold.
constexpr int kChainCoarsestLevel = 2;

// Correlation windows and thresholds of the masks and the final selection.
// Nearly flat windows match while their means lie less than 12 levels apart
// (sigthresh times timethresh is 12 squared), the limit of uniform and of
// textured windows: at 40 levels a flat object would pass for the flat
// background it covers in the reference.
constexpr int kCorrSize = 3;
constexpr float kCorrThresh = 100.0f;
constexpr float kSigThresh = 16.0f;
constexpr float kSigNormThresh = 0.003f;
constexpr float kTimeThresh = 9.0f;
constexpr float kSelectThresh = 0.8f;

// ---- Colour ------------------------------------------------------------------

constexpr double kUScale = 1.2;
constexpr double kVScale = 0.8;

// x rounded half away from zero.
int RoundHalfAway(double x) { return x >= 0.0 ? static_cast<int>(x + 0.5) : -static_cast<int>(0.5 - x); }

// The smallest integer not below v (v well inside the int range).
int Ceiling(double v) {
  const int t = static_cast<int>(v);
  return v > t ? t + 1 : t;
}

BYTE ClampByte(int v) { return static_cast<BYTE>(v < 0 ? 0 : v > 255 ? 255 : v); }

// The chroma formulas' products per sample value, summed in the formulas'
// order.
struct ChromaTables {
  double ur[256], ug[256], ub[256], vr[256], vg[256], vb[256];
  ChromaTables() {
    for (int i = 0; i < 256; ++i) {
      const double s = i;
      ur[i] = -0.136657 * s, ug[i] = 0.268303 * s, ub[i] = 0.404961 * s;
      vr[i] = 0.6123 * s, vg[i] = 0.519618 * s, vb[i] = 0.092681 * s;
    }
  }
  SuperResolutionChroma Of(BYTE r, BYTE g, BYTE b) const {
    const double u = ur[r] - ug[g] + ub[b];
    const double v = vr[r] - vg[g] - vb[b];
    return {ClampByte(RoundHalfAway(kUScale * u) + 128), ClampByte(RoundHalfAway(kVScale * v) + 128)};
  }
};

// The chroma terms of the return conversion per band byte.
struct ReturnTables {
  double rv[256], gu[256], gv[256], bu[256];
  ReturnTables() {
    for (int i = 0; i < 256; ++i) {
      const double u = (i - 128) / kUScale;
      const double v = (i - 128) / kVScale;
      rv[i] = 1.1403 * v, gu[i] = 0.3939 * u, gv[i] = 0.5808 * v, bu[i] = 2.2084 * u;
    }
  }
};

const ChromaTables& Chroma() {
  static const ChromaTables tables;
  return tables;
}

const ReturnTables& Return() {
  static const ReturnTables tables;
  return tables;
}

bool AllAtMost79(int r, int g, int b) { return r <= 79 && g <= 79 && b <= 79; }
bool AllAbove180(int r, int g, int b) { return r > 180 && g > 180 && b > 180; }

COLORREF Pack(int r, int g, int b) {
  return (static_cast<COLORREF>(r) << 16) | (static_cast<COLORREF>(g) << 8) | static_cast<COLORREF>(b);
}

// ---- Arguments ------------------------------------------------------------------

CWindowsTessal::SuperResolutionDovrinParams DefaultParams(size_t width, size_t height) {
  CWindowsTessal::SuperResolutionDovrinParams p{};
  p.nTopLevelPyramidGlobal = SuperResolutionTopLevel(width, height);
  p.nTopLevelPyramidFlow = p.nTopLevelPyramidGlobal;
  p.nBottomLevelPyramidGlobal = 1;
  p.nBottomLevelPyramidFlow = 0;
  p.nIterationGlobal = 3;
  p.nIterationFlow = 5;
  p.fXShift = p.fYShift = p.fDilation = p.fRotation = true;
  p.fHorizontalStrain = p.fDiagonalStrain = false;
  p.fShear = true;
  p.fXTilt = p.fYTilt = p.fQuadratic = false;
  p.nLevelsForFlowBlur = 1;
  p.nImageGradientMethod = 1;
  p.fUseLaplacian = false;
  p.fUseLUT = false;
  return p;
}

// The registration chain runs on levels 0 to 2 of the flow state, which
// must therefore reach from level 0 to at least level 2.
bool ParamsUsable(const CWindowsTessal::SuperResolutionDovrinParams& p) {
  const int toplev = p.nTopLevelPyramidGlobal > p.nTopLevelPyramidFlow ? p.nTopLevelPyramidGlobal
                                                                        : p.nTopLevelPyramidFlow;
  const int blur = p.nLevelsForFlowBlur > 0 ? p.nLevelsForFlowBlur : 0;
  return p.nBottomLevelPyramidFlow == 0 && p.nTopLevelPyramidFlow >= kChainCoarsestLevel &&
         toplev <= kMaxTopLevel && blur <= kPyramidLevels && p.nIterationFlow >= 0;
}

struct Request {
  int frames = 0;      // N
  int reference = 0;   // M = (N - 1) / 2
  int width = 0;       // W
  int height = 0;      // H
  int factor = 1;      // 1: same size, 2: doubled
  DWORD srcStride = 0; // the source header's biClrImportant
  DWORD dstStride = 0;
};

// Everything the driver refuses before touching anything: null pointers and
// even counts, then the frame counts, depths, sizes and strides the work
// needs to stay inside the buffers and the fusion's 15 frames.
bool AcceptRequest(int nNoOfImages, BYTE** ppSource, BITMAPINFO* pSourceBMI, BYTE** ppDestination,
                   BITMAPINFO* pDestinationBMI, Request* request) {
  if (nNoOfImages % 2 == 0 || ppSource == nullptr || pSourceBMI == nullptr || ppDestination == nullptr ||
      *ppDestination == nullptr || pDestinationBMI == nullptr)
    return false;
  if (nNoOfImages < kMinFrames || nNoOfImages > kMaxFrames) return false;
  for (int f = 0; f < nNoOfImages; ++f)
    if (ppSource[f] == nullptr) return false;
  BitmapLayout source, destination;
  // One header describes every frame; each buffer is checked against it.
  for (int f = 0; f < nNoOfImages; ++f)
    if (DescribeBitmap(ppSource[f], pSourceBMI, &source) != BitmapCheck::Valid) return false;
  if (DescribeBitmap(*ppDestination, pDestinationBMI, &destination) != BitmapCheck::Valid) return false;
  if (source.width < kMinSide || source.height < kMinSide || source.width > kMaxSide || source.height > kMaxSide)
    return false;
  int factor = 0;
  if (destination.width == source.width && destination.height == source.height) factor = 1;
  if (destination.width == 2 * source.width && destination.height == 2 * source.height) factor = 2;
  if (factor == 0) return false;
  request->frames = nNoOfImages;
  request->reference = (nNoOfImages - 1) / 2;
  request->width = static_cast<int>(source.width);
  request->height = static_cast<int>(source.height);
  request->factor = factor;
  request->srcStride = static_cast<DWORD>(source.stride);
  request->dstStride = static_cast<DWORD>(destination.stride);
  return true;
}

// ---- The work of one call ----------------------------------------------------------

#define CHECK(call) SR_FATAL_ON_ERROR(call)

// Releases quietly: on the way out after a failure there is nobody left to
// report to, and a destructor must not throw.
template <class Release>
void Quietly(Release release) noexcept {
  try {
    release();
  } catch (const FatalError&) {
  }
}

VP_STRUCT_FIMG* NewImageArray(int n) {
  return static_cast<VP_STRUCT_FIMG*>(MemCalloc(static_cast<size_t>(n), sizeof(VP_STRUCT_FIMG)));
}

void ReleaseImageArray(VP_STRUCT_FIMG** images, int n) {
  if (*images == nullptr) return;
  for (int i = 0; i < n; ++i) CHECK(vp_free_fimg(&(*images)[i]));
  MemFree(*images);
  *images = nullptr;
}

class SuperResolutionWork {
public:
  SuperResolutionWork(const CWindowsTessal::SuperResolutionDovrinParams& params, const Request& request)
      : p_(params), r_(request) {
    toplev_ = p_.nTopLevelPyramidGlobal > p_.nTopLevelPyramidFlow ? p_.nTopLevelPyramidGlobal
                                                                   : p_.nTopLevelPyramidFlow;
    method_ = p_.nImageGradientMethod < 3 ? p_.nImageGradientMethod : 1;
    wide_ = r_.factor * r_.width;
    high_ = r_.factor * r_.height;
  }
  SuperResolutionWork(const SuperResolutionWork&) = delete;
  SuperResolutionWork& operator=(const SuperResolutionWork&) = delete;
  ~SuperResolutionWork() {
    Quietly([this] { ReleaseFlowState(); });
    Quietly([this] { ReleaseRegistration(); });
    Quietly([this] { ReleaseImages(); });
  }

  void Run(BYTE** frames, BITMAPINFO* pSourceBMI) {
    CHECK(vp_fil_fsym_def(0, &filter_));
    CHECK(vp_alloc_rgbimg(&rgb_, r_.width, r_.height, kBorder));
    CHECK(vp_init_enhstate(&enh_, 0, toplev_, r_.width, r_.height, r_.reference, r_.frames, kBorder));
    vp_getrectroimask(enh_.roi_pyr, 0, 0, toplev_, 0, 0, r_.width, r_.height);
    // Nothing reads the region pyramid or the state's confidence image.
    CHECK(vp_free_bpyr(enh_.roi_pyr, 0, toplev_));
    CHECK(vp_free_fimg(&enh_.conf));
    frames_ = frames;
    sourceBMI_ = pSourceBMI;
    for (int f = 0; f < r_.frames; ++f) ReadFrame(f, frames[f], pSourceBMI);
    ReleaseImage(&rgb_);
    Register();
    FuseAtSourceSize();
    if (r_.factor == 1) {
      SelectAtSourceSize();
    } else {
      FuseOnFineGrid();
    }
  }

  // The output into the destination, after everything that could fail.
  void Write(BYTE* destination, BITMAPINFO* pDestinationBMI) {
    ReleaseFlowState();
    ReleaseRegistration();
    ReleaseFused();
    const VP_STRUCT_BIMG* ref[3] = {&refPlanes_.r, &refPlanes_.g, &refPlanes_.b};
    for (int y = 0; y < high_; ++y) {
      for (int x = 0; x < wide_; ++x) {
        const COLORREF pixel = SuperResolutionOutputPixel(out_.y.ptr[y][x], out_.u.ptr[y][x], out_.v.ptr[y][x],
                                                          ref[0]->ptr[y][x], ref[1]->ptr[y][x], ref[2]->ptr[y][x]);
        CWindowsTessal::SetPixel(pixel, static_cast<DWORD>(x), static_cast<DWORD>(y), destination,
                                 pDestinationBMI, r_.dstStride);
      }
    }
  }

private:
  int M() const { return r_.reference; }
  int N() const { return r_.frames; }

  void ReadFrame(int f, BYTE* frame, BITMAPINFO* pSourceBMI) {
    for (int y = 0; y < r_.height; ++y) {
      BYTE* row = rgb_.ptr[y];
      for (int x = 0; x < r_.width; ++x, row += 3) {
        const COLORREF c = CWindowsTessal::GetPixel(static_cast<DWORD>(x), static_cast<DWORD>(y), frame,
                                                    pSourceBMI, r_.srcStride);
        row[0] = static_cast<BYTE>(c >> 16);
        row[1] = static_cast<BYTE>(c >> 8);
        row[2] = static_cast<BYTE>(c);
      }
    }
    VP_STRUCT_YUVIMG& yuv = enh_.yuvimg[f];
    CHECK(vp_convert_img(AsColorRecord(&yuv), AsColorRecord(&rgb_)));
    CHECK(vp_alloc_bimg(&yuv.y, r_.width, r_.height, kBorder));
    CHECK(vp_alloc_bimg(&yuv.u, r_.width, r_.height, kBorder));
    CHECK(vp_alloc_bimg(&yuv.v, r_.width, r_.height, kBorder));
    SplitBands(&yuv);
    // Only the bands are read from here on.
    CHECK(vp_free_yuvimg(&yuv));

    VP_STRUCT_FIMG* pyr = enh_.org_pyr[f];
    CHECK(vp_convert_bf(&pyr[0], &yuv.y));
    if (p_.fUseLaplacian) {
      CHECK(vp_redexp_fpyr_sym(pyr, filter_, filter_, 0, toplev_ + 1));
    } else {
      CHECK(vp_reduce_fpyr_sym(pyr, filter_, 0, toplev_));
    }
  }

  // Y from the library's conversion; U and V in the driver's own coding,
  // from the frame's RGB.
  void SplitBands(VP_STRUCT_YUVIMG* yuv) {
    const ChromaTables& chroma = Chroma();
    for (int y = 0; y < r_.height; ++y) {
      const BYTE* packed = yuv->ptr[y];
      const BYTE* rgb = rgb_.ptr[y];
      BYTE* yRow = yuv->y.ptr[y];
      BYTE* uRow = yuv->u.ptr[y];
      BYTE* vRow = yuv->v.ptr[y];
      for (int x = 0; x < r_.width; ++x, packed += 3, rgb += 3) {
        const SuperResolutionChroma c = chroma.Of(rgb[0], rgb[1], rgb[2]);
        yRow[x] = packed[0];
        uRow[x] = c.u;
        vRow[x] = c.v;
      }
    }
  }

  void Register() {
    VP_ERROR* err = vp_init_lsqconf_state(&lsq_, r_.width, r_.height, p_.nBottomLevelPyramidFlow,
                                                p_.nTopLevelPyramidFlow, p_.nIterationFlow, p_.fUseLaplacian, 2,
                                                p_.nLevelsForFlowBlur, p_.fUseLUT);
    // Kept whatever the outcome: the chain redirects these, and the release
    // must see the state's own.
    keptIns_ = lsq_.inspyr;
    keptRef_ = lsq_.refpyr;
    keptFlev_ = lsq_.flev;
    keptClev_ = lsq_.clev;
    lsqHeld_ = true;
    CHECK(err);
    lsq_.bidirectional = method_;

    // The warped bands and masks are allocated when their frame is warped,
    // from the blocks the registration leaves behind; the adjacent flows of
    // the head slots are read by nothing after the chain.
    for (int f = 0; f < N(); ++f) ReleaseWarped(f);
    for (VP_STRUCT_FIMG* head : {enh_.dx_up, enh_.dy_up, enh_.dx_down, enh_.dy_down}) ReleaseImage(&head[0]);

    float work[9] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    int sequence[3] = {4, 3, 2};
    enh_initflow(&lsq_, &enh_, r_.width, r_.height, 2, 4, 1, p_.nBottomLevelPyramidFlow, p_.nTopLevelPyramidFlow,
                 p_.nIterationFlow, work, sequence, 3, M(), 0, N() - 1, 0, M() - 1, 0, M() - 1, M(), M(), kBorder,
                 16.0f, -1.0f, 0.5f, 1.0f);
    // The chained flows are all the warps need of the registration.
    ReleaseFlowState();
    for (int f = 0; f < N(); ++f) CHECK(vp_free_fpyr(enh_.org_pyr[f], 0, toplev_ + 2));
    for (VP_STRUCT_FIMG* adjacent : {enh_.dx_up, enh_.dy_up, enh_.dx_down, enh_.dy_down})
      for (int k = 0; k < M(); ++k) ReleaseImage(&adjacent[k]);
    for (int k = 0; k < M(); ++k) {
      WarpFrame(k, M() - 1 - k, true);
      WarpFrame(M() + 1 + k, k, false);
    }
    AllocateWarped(M());
    enh_set_current(&enh_, M());
  }

  void AllocateWarped(int f) {
    for (VP_STRUCT_FIMG* band : {&enh_.ywarped[f], &enh_.uwarped[f], &enh_.vwarped[f], &enh_.corrfwarp[f]})
      CHECK(vp_alloc_fimg(band, r_.width, r_.height, kBorder));
  }

  void ReleaseWarped(int f) {
    for (VP_STRUCT_FIMG* band : {&enh_.ywarped[f], &enh_.uwarped[f], &enh_.vwarped[f], &enh_.corrfwarp[f]})
      ReleaseImage(band);
  }

  // Frame f through the chained flow of `slot`. At the source size the
  // frame's bands and the flow are done with; the enlarging path warps the
  // bands again through the flow resampled onto the fine grid.
  void WarpFrame(int f, int slot, bool up) {
    AllocateWarped(f);
    if (up) {
      enh_yuvwarp_corrmask_up(&enh_, f, slot, M(), kCorrSize, kCorrSize, kBorder, filter_, kCorrThresh, kSigThresh,
                              kSigNormThresh, kTimeThresh);
    } else {
      enh_yuvwarp_corrmask_down(&enh_, f, slot, M(), kCorrSize, kCorrSize, kBorder, filter_, kCorrThresh,
                                kSigThresh, kSigNormThresh, kTimeThresh);
    }
    if (r_.factor != 1) return;
    VP_STRUCT_YUVIMG& frame = enh_.yuvimg[f];
    for (VP_STRUCT_BIMG* band : {&frame.y, &frame.u, &frame.v}) ReleaseImage(band);
    ReleaseImage(up ? &enh_.cdx_up[slot] : &enh_.cdx_down[slot]);
    ReleaseImage(up ? &enh_.cdy_up[slot] : &enh_.cdy_down[slot]);
  }

  void AllocateFused(int w, int h) {
    VP_STRUCT_FIMG* fused[] = {&fusedY_, &fusedU_, &fusedV_};
    for (VP_STRUCT_FIMG* f : fused) {
      CHECK(vp_free_fimg(f));
      CHECK(vp_alloc_fimg(f, w, h, kBorder));
    }
  }

  void FuseAtSourceSize() {
    AllocateFused(r_.width, r_.height);
    vp_corr_trimmean(&enh_, fusedY_, fusedU_, fusedV_, kBorder);
    // At the source size the selection reads only the reference's bands of
    // the warped ones.
    if (r_.factor == 1) {
      for (int f = 0; f < N(); ++f) {
        if (f != M()) ReleaseWarped(f);
      }
      ReleaseImage(&enh_.corrfwarp[M()]);
    }
    // How well the fused luminance matches the reference's, at the size of
    // pyramid level 1.
    CHECK(vp_alloc_fimg(&corr_, r_.width, r_.height, kBorder));
    CHECK(vp_convert_bf(&corr_, &enh_.yuvimg[M()].y));
    enh_correlate_L1L0(corr_, fusedY_, corr_, NextLevelSize(r_.width), NextLevelSize(r_.height), kCorrSize,
                       kCorrSize, kBorder, filter_, kCorrThresh, kSigThresh, kSigNormThresh, kTimeThresh);
  }

  void AllocateOutput() {
    CHECK(vp_alloc_bimg(&out_.y, wide_, high_, kBorder));
    CHECK(vp_alloc_bimg(&out_.u, wide_, high_, kBorder));
    CHECK(vp_alloc_bimg(&out_.v, wide_, high_, kBorder));
  }

  // The reference frame's planes, for the inversion guard, read again from
  // its bitmap: nothing has been written yet.
  void SplitReference(VP_STRUCT_RGBIMG* planes) {
    CHECK(vp_alloc_bimg(&planes->r, r_.width, r_.height, kBorder));
    CHECK(vp_alloc_bimg(&planes->g, r_.width, r_.height, kBorder));
    CHECK(vp_alloc_bimg(&planes->b, r_.width, r_.height, kBorder));
    BYTE* frame = frames_[M()];
    for (int y = 0; y < r_.height; ++y) {
      for (int x = 0; x < r_.width; ++x) {
        const COLORREF c = CWindowsTessal::GetPixel(static_cast<DWORD>(x), static_cast<DWORD>(y), frame,
                                                    sourceBMI_, r_.srcStride);
        planes->r.ptr[y][x] = static_cast<BYTE>(c >> 16);
        planes->g.ptr[y][x] = static_cast<BYTE>(c >> 8);
        planes->b.ptr[y][x] = static_cast<BYTE>(c);
      }
    }
  }

  void SelectAtSourceSize() {
    AllocateOutput();
    vp_corr_select(&enh_, fusedY_, fusedU_, fusedV_, corr_, out_, M(), kSelectThresh);
    ReleaseFused();
    ReleaseRegistration();
    SplitReference(&refPlanes_);
  }

  // Resamples an image onto the fine grid (x, y) -> (x / 2, y / 2).
  void Project(VP_STRUCT_COLORIMG* out, VP_STRUCT_COLORIMG* in) {
    CHECK(vp_warpHQ_motion2d(out, nullptr, in, &motion_, &fineGrid_, 0));
  }
  template <class Out, class In>
  void Project(Out* out, In* in) {
    Project(AsColorRecord(out), AsColorRecord(in));
  }

  // The array is the state's before its images are allocated, so that the
  // release finds whatever was allocated when one of them fails.
  void NewFineArray(VP_STRUCT_FIMG** images, int n) {
    *images = NewImageArray(n);
    if (*images == nullptr)
      FatalExit(vp_make_error(VP_ERR_MALLOC_FAILED, "Out of memory."), __LINE__, SR_SOURCE_FILE);
    for (int i = 0; i < n; ++i) CHECK(vp_alloc_fimg(&(*images)[i], wide_, high_, kBorder));
  }

  // The enlarging path: flows, masks and bands resampled onto the fine grid,
  // the frames warped onto it, fused there and selected against the
  // resampled correlation.
  void FuseOnFineGrid() {
    AllocateFineGrid();
    ProjectFlowsAndMasks();
    ProjectCorrelationAndReference();
    WarpFramesOntoFineGrid();
    AllocateFused(wide_, high_);
    vp_corr_trimmean_project(&enh_, fusedY_, fusedU_, fusedV_, kBorder);
    AllocateOutput();
    vp_corr_select(&enh_, fusedY_, fusedU_, fusedV_, projCorr_, out_, M(), kSelectThresh);
  }

  // The motion that reads the source grid at (x / 2, y / 2), and every image
  // of the fine grid; the warped bands of every frame are allocated again at
  // the fine size.
  void AllocateFineGrid() {
    const float sx = static_cast<float>(r_.factor);
    const float sy = static_cast<float>(r_.factor);
    motion_ = VP_MOTION{};
    motion_.type = VP_MOTION_AFFINE;
    motion_.par[0] = 1.0 / sx;
    motion_.par[5] = 1.0 / sy;
    motion_.par[10] = 1.0;
    motion_.par[15] = 1.0;
    fineGrid_ = VP_SUBWINDOW{0, 0, wide_, high_, 0, 0};

    CHECK(vp_alloc_fimg(&projCorr_, wide_, high_, kBorder));
    CHECK(vp_alloc_bimg(&refPlanes_.r, wide_, high_, kBorder));
    CHECK(vp_alloc_bimg(&refPlanes_.g, wide_, high_, kBorder));
    CHECK(vp_alloc_bimg(&refPlanes_.b, wide_, high_, kBorder));
    NewFineArray(&enh_.project_cdx_up, M());
    NewFineArray(&enh_.project_cdy_up, M());
    NewFineArray(&enh_.project_cdx_down, M());
    NewFineArray(&enh_.project_cdy_down, M());
    NewFineArray(&enh_.project_corrfwarp, N());
    for (int f = 0; f < N(); ++f) {
      VP_STRUCT_FIMG* bands[] = {&enh_.ywarped[f], &enh_.uwarped[f], &enh_.vwarped[f]};
      for (VP_STRUCT_FIMG* band : bands) {
        CHECK(vp_free_fimg(band));
        CHECK(vp_alloc_fimg(band, wide_, high_, kBorder));
      }
    }
  }

  // The chained flows, counted in fine-grid pixels, and the masks of the
  // other frames; the reference's mask is 1.
  void ProjectFlowsAndMasks() {
    const float sx = static_cast<float>(r_.factor);
    const float sy = static_cast<float>(r_.factor);
    for (int k = 0; k < M(); ++k) {
      Project(&enh_.project_cdx_up[k], &enh_.cdx_up[k]);
      Project(&enh_.project_cdy_up[k], &enh_.cdy_up[k]);
      Project(&enh_.project_cdx_down[k], &enh_.cdx_down[k]);
      Project(&enh_.project_cdy_down[k], &enh_.cdy_down[k]);
      Project(&enh_.project_corrfwarp[k], &enh_.corrfwarp[k]);
      CHECK(vp_mult_fk(&enh_.project_cdx_up[k], &enh_.project_cdx_up[k], sx));
      CHECK(vp_mult_fk(&enh_.project_cdy_up[k], &enh_.project_cdy_up[k], sy));
      CHECK(vp_mult_fk(&enh_.project_cdx_down[k], &enh_.project_cdx_down[k], sx));
      CHECK(vp_mult_fk(&enh_.project_cdy_down[k], &enh_.project_cdy_down[k], sy));
    }
    for (int f = M() + 1; f < N(); ++f) Project(&enh_.project_corrfwarp[f], &enh_.corrfwarp[f]);
    vp_set_f(&enh_.project_corrfwarp[M()], 1.0f);
  }

  // The fused luminance's correlation with the reference, the reference's
  // RGB planes for the inversion guard and its own bands as its warped ones.
  void ProjectCorrelationAndReference() {
    Project(&projCorr_, &corr_);
    ReleaseImage(&corr_);
    VP_STRUCT_RGBIMG source{};
    ScopedImage<VP_STRUCT_RGBIMG> sourceGuard(&source);
    SplitReference(&source);
    Project(&refPlanes_.r, &source.r);
    Project(&refPlanes_.g, &source.g);
    Project(&refPlanes_.b, &source.b);

    VP_STRUCT_YUVIMG& ref = enh_.yuvimg[M()];
    Project(&enh_.ywarped[M()], &ref.y);
    Project(&enh_.uwarped[M()], &ref.u);
    Project(&enh_.vwarped[M()], &ref.v);
  }

  // Every other frame's bands through its chained flow on the fine grid.
  void WarpFramesOntoFineGrid() {
    for (int f = 0; f < N(); ++f) {
      if (f == M()) continue;
      const int slot = f < M() ? M() - 1 - f : f - M() - 1;
      VP_STRUCT_FIMG* dx = f < M() ? &enh_.project_cdx_up[slot] : &enh_.project_cdx_down[slot];
      VP_STRUCT_FIMG* dy = f < M() ? &enh_.project_cdy_up[slot] : &enh_.project_cdy_down[slot];
      VP_STRUCT_YUVIMG& frame = enh_.yuvimg[f];
      const struct {
        VP_STRUCT_FIMG* out;
        VP_STRUCT_BIMG* in;
      } bands[] = {{&enh_.ywarped[f], &frame.y}, {&enh_.uwarped[f], &frame.u}, {&enh_.vwarped[f], &frame.v}};
      for (const auto& b : bands)
        CHECK(vp_warpHQ_flow_super(AsColorRecord(b.out), nullptr, AsColorRecord(b.in), dx, dy, &fineGrid_, 0));
    }
  }

  // Puts back what the chain redirected, then releases the flow state.
  void ReleaseFlowState() {
    if (!lsqHeld_) return;
    lsqHeld_ = false;
    lsq_.inspyr = keptIns_;
    lsq_.refpyr = keptRef_;
    lsq_.flev = keptFlev_;
    lsq_.clev = keptClev_;
    CHECK(vp_clean_lsqconf_state(&lsq_));
  }

  void ReleaseRegistration() {
    ReleaseImageArray(&enh_.project_cdx_up, M());
    ReleaseImageArray(&enh_.project_cdy_up, M());
    ReleaseImageArray(&enh_.project_cdx_down, M());
    ReleaseImageArray(&enh_.project_cdy_down, M());
    ReleaseImageArray(&enh_.project_corrfwarp, N());
    CHECK(vp_clean_enhstate(&enh_, 0, toplev_, r_.width, r_.height));
  }

  template <class Record>
  void ReleaseImage(Record* img) {
    CHECK(ReleaseRecord(img));
  }

  void ReleaseFused() {
    ReleaseImage(&corr_);
    ReleaseImage(&projCorr_);
    ReleaseImage(&fusedY_);
    ReleaseImage(&fusedU_);
    ReleaseImage(&fusedV_);
  }

  void ReleaseImages() {
    ReleaseImage(&rgb_);
    ReleaseImage(&refPlanes_);
    ReleaseFused();
    ReleaseImage(&out_);
  }

  const CWindowsTessal::SuperResolutionDovrinParams p_;
  const Request r_;
  int toplev_ = 0;
  int method_ = 1;
  int wide_ = 0; // the output's size
  int high_ = 0;
  const VP_FFILTER_SYM* filter_ = nullptr;

  BYTE** frames_ = nullptr;
  BITMAPINFO* sourceBMI_ = nullptr;
  VP_STRUCT_RGBIMG rgb_{};
  VP_STRUCT_RGBIMG refPlanes_{}; // only the planes, at the output's size
  ENHState enh_{};
  LSQState lsq_{};
  bool lsqHeld_ = false;
  VP_STRUCT_FIMG* keptIns_ = nullptr;
  VP_STRUCT_FIMG* keptRef_ = nullptr;
  int keptFlev_ = 0;
  int keptClev_ = 0;
  VP_STRUCT_FIMG corr_{};
  VP_STRUCT_FIMG fusedY_{}, fusedU_{}, fusedV_{};
  VP_STRUCT_YUVIMG out_{}; // only the planes
  VP_MOTION motion_{};
  VP_SUBWINDOW fineGrid_{};
  VP_STRUCT_FIMG projCorr_{};
};

#undef CHECK

} // namespace

int SuperResolutionTopLevel(size_t width, size_t height) {
  const auto fits = [width, height](size_t a, size_t b) {
    return (width <= a && height <= b) || (width <= b && height <= a);
  };
  if (fits(240, 320)) return 3;
  if (fits(480, 640)) return 4;
  return 5;
}

SuperResolutionChroma SuperResolutionChromaOf(BYTE r, BYTE g, BYTE b) { return Chroma().Of(r, g, b); }

COLORREF SuperResolutionOutputPixel(BYTE y, BYTE u, BYTE v, BYTE r, BYTE g, BYTE b) {
  const ReturnTables& t = Return();
  const double yd = y;
  const int R = ClampByte(Ceiling(yd + t.rv[v]));
  const int G = ClampByte(Ceiling(yd - t.gu[u] - t.gv[v]));
  const int B = ClampByte(Ceiling(yd + t.bu[u]));
  if ((AllAtMost79(r, g, b) && AllAbove180(R, G, B)) || (AllAbove180(r, g, b) && AllAtMost79(R, G, B)))
    return Pack(r, g, b);
  return Pack(R, G, B);
}

BOOL CWindowsTessal::ApplySuperResolution(int nNoOfImages, BYTE** ppSourceImageDataArray, BITMAPINFO* pSourceBMI,
                                          BYTE** ppDestinationImageData, BITMAPINFO* pDestinationBMI) {
  if (pSourceBMI == nullptr) return false;
  SuperResolutionDovrinParams params =
      DefaultParams(AbsoluteSize(pSourceBMI->bmiHeader.biWidth), AbsoluteSize(pSourceBMI->bmiHeader.biHeight));
  return ApplySuperResolution_Dovrin(&params, nNoOfImages, ppSourceImageDataArray, pSourceBMI,
                                     ppDestinationImageData, pDestinationBMI);
}

BOOL CWindowsTessal::ApplySuperResolution_Dovrin(SuperResolutionDovrinParams* pParams, int nNoOfImages,
                                                 BYTE** ppSourceImageDataArray, BITMAPINFO* pSourceBMI,
                                                 BYTE** ppDestinationImageData, BITMAPINFO* pDestinationBMI) {
  Request request;
  if (pParams == nullptr || !ParamsUsable(*pParams)) return false;
  if (!AcceptRequest(nNoOfImages, ppSourceImageDataArray, pSourceBMI, ppDestinationImageData, pDestinationBMI,
                     &request))
    return false;
  try {
    // Planes of the frames' size come and go by the dozen in one call.
    const BlockReuse reuse;
    SuperResolutionWork work(*pParams, request);
    work.Run(ppSourceImageDataArray, pSourceBMI);
    work.Write(*ppDestinationImageData, pDestinationBMI);
    return true;
  } catch (const FatalError&) {
    return false;
  }
}

} // namespace bitmap
} // namespace tessal
