// Registration onto the reference frame: the registration state and the
// chain of flows.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "SrTest.h"

namespace tessal {
namespace superresolution {
namespace {

using test::Binomial;
using test::FailingAllocation;
using test::Take;
using test::Texture;

TEST(EnhState, FailedAllocationsLeaveNothingBehind) {
  long failures = 0;
  // Lets n allocations succeed and fails the next, with n growing until the whole initialization
  // gets through. That puts a failure at each allocation in turn, with a fresh zeroed state per
  // round.
  for (long n = 0;; ++n) {
    ENHState s{};
    bool failed = false;
    {
      // The guard ends with this block, so the cleanup below runs with allocation working again.
      FailingAllocation failing(n);
      try {
        const test::Failure f = Take(vp_init_enhstate(&s, 0, 3, 20, 18, 2, 5, 10));
        if (f.failed()) {
          EXPECT_EQ(f.text(), "Error Allocating ENH State");
          failed = true;
        }
      } catch (const FatalError& e) {
        // Failures surface in two ways, as a returned error or as a FatalError with exit status 1,
        // and the state must be cleanable after both.
        EXPECT_EQ(e.exitStatus(), 1);
        failed = true;
      }
    }
    // Has to cope with a state that was filled only up to the failing allocation, and with a
    // complete one in the last round.
    EXPECT_OK(vp_clean_enhstate(&s, 0, 3, 20, 18));
    if (!failed) {
      EXPECT_EQ(s.org_pyr, nullptr);
      break;
    }
    ++failures;
  }
  // Keeps the loop from passing without testing much, as it would if the first rounds already
  // succeeded.
  EXPECT_GT(failures, 100);
  ENHState bad{};
  EXPECT_EQ(Take(vp_init_enhstate(&bad, 0, 10, 20, 18, 1, 3, 10)).text(), "Invalid ENH State sizes");
  EXPECT_OK(vp_clean_enhstate(&bad, 0, 10, 20, 18));
}

// Frames of the texture, frame f shifted by shift[f]: frame f (x) =
// T(x + shift[f]), so the flow from frame f to the reference is
// shift[f] - shift[reference]. Registered and warped as the driver does.
class Registration {
public:
  // M_ is the middle frame, the reference: 1 of three frames, 2 of five. The steps build on each
  // other: float pyramids first, then the flows, then the warps that use those flows.
  Registration(const std::vector<double>& shiftX, const std::vector<double>& shiftY, int w, int h)
      : N_(static_cast<int>(shiftX.size())), M_((N_ - 1) / 2), w_(w), h_(h) {
    EXPECT_OK(vp_init_enhstate(&s_, 0, 3, w, h, M_, N_, 10));
    for (int f = 0; f < N_; ++f) {
      VP_STRUCT_YUVIMG& yuv = s_.yuvimg[f];
      EXPECT_OK(vp_alloc_bimg(&yuv.y, w, h, 10));
      EXPECT_OK(vp_alloc_bimg(&yuv.u, w, h, 10));
      EXPECT_OK(vp_alloc_bimg(&yuv.v, w, h, 10));
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          yuv.y.ptr[y][x] = static_cast<unsigned char>(std::lround(Texture(x + shiftX[f], y + shiftY[f])));
          // A constant that differs per frame, so a warped U band tells which frame it came from.
          yuv.u.ptr[y][x] = static_cast<unsigned char>(60 + f);
          yuv.v.ptr[y][x] = 200;
        }
      EXPECT_OK(vp_convert_bf(&s_.org_pyr[f][0], &yuv.y));
      EXPECT_OK(vp_reduce_fpyr_sym(s_.org_pyr[f], Binomial(), 0, 3));
    }
    LSQState lsq{};
    EXPECT_OK(vp_init_lsqconf_state(&lsq, w, h, 0, 3, 5, 0, 2, 1, 0));
    // The chain works on lsq's pyramid fields, so the pointers from the initialization are kept
    // here and put back, with clev at its stop level of 3, before the cleanup.
    VP_STRUCT_FIMG* ins = lsq.inspyr;
    VP_STRUCT_FIMG* ref = lsq.refpyr;
    // Starts as ones so that the zeros expected afterwards must have been written by the call.
    float trs[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    int iseq[3] = {4, 3, 2};
    enh_initflow(&lsq, &s_, w, h, 2, 4, 1, 0, 3, 5, trs, iseq, 3, M_, 0, N_ - 1, 0, M_ - 1, 0, M_ - 1, M_, M_, 10,
                 16, -1, 0.5f, 1);
    EXPECT_EQ(trs[1], 0);
    EXPECT_EQ(trs[8], 0);
    EXPECT_EQ(lsq.clev, 2); // the chain's own levels
    EXPECT_EQ(lsq.iter, N_ > 3 ? 1 : 2);
    lsq.inspyr = ins;
    lsq.refpyr = ref;
    lsq.clev = 3;
    EXPECT_OK(vp_clean_lsqconf_state(&lsq));
    for (int k = 0; k < M_; ++k) {
      // Flow index 0 belongs to the reference's direct neighbour and grows outwards. With five
      // frames, frames 0 and 1 use up flows 1 and 0, while frames 3 and 4 use down flows 0 and 1.
      enh_yuvwarp_corrmask_up(&s_, k, M_ - 1 - k, M_, 3, 3, 10, Binomial(), 100, 16, 0.003f, 100);
      enh_yuvwarp_corrmask_down(&s_, M_ + 1 + k, k, M_, 3, 3, 10, Binomial(), 100, 16, 0.003f, 100);
    }
    // Fills in the reference's own entries, which the loop above skips; MeanDifferenceToReference
    // compares against them.
    enh_set_current(&s_, M_);
  }
  ~Registration() { EXPECT_OK(vp_clean_enhstate(&s_, 0, 3, w_, h_)); }

  ENHState* state() { return &s_; }
  // Mean of an image over the interior.
  double Mean(const VP_STRUCT_FIMG& img) const {
    // Leaves out 8 pixels on each side, where a warp may reach beyond the frame. Both sides must
    // exceed 16 or n stays 0; 48x40 leaves 32 * 24 = 768 pixels.
    double sum = 0;
    int n = 0;
    for (int y = 8; y < h_ - 8; ++y)
      for (int x = 8; x < w_ - 8; ++x, ++n) sum += img.ptr[y][x];
    return sum / n;
  }
  // Share of interior pixels where the mask lets the frame count.
  double Counting(const VP_STRUCT_FIMG& mask) const {
    int n = 0, counting = 0;
    for (int y = 8; y < h_ - 8; ++y)
      for (int x = 8; x < w_ - 8; ++x, ++n) counting += mask.ptr[y][x] >= 0.75f;
    return static_cast<double>(counting) / n;
  }
  double MeanDifferenceToReference(int f) const {
    double sum = 0;
    int n = 0;
    for (int y = 8; y < h_ - 8; ++y)
      for (int x = 8; x < w_ - 8; ++x, ++n) sum += std::fabs(s_.ywarped[f].ptr[y][x] - s_.ywarped[M_].ptr[y][x]);
    return sum / n;
  }

private:
  ENHState s_{};
  // N_ must stay declared before M_, because members are initialized in declaration order and M_
  // is computed from N_.
  int N_, M_, w_, h_;
};

TEST(RegistrationChain, ThreeFramesEachRegisteredToTheMiddleOne) {
  // The middle shift is 0, so the expected flows are simply the shifts of frames 0 and 2.
  Registration r({0.5, 0, -0.75}, {-0.25, 0, 0.5}, 48, 40);
  ENHState* s = r.state();
  EXPECT_NEAR(r.Mean(s->cdx_up[0]), 0.5, 0.05);
  EXPECT_NEAR(r.Mean(s->cdy_up[0]), -0.25, 0.05);
  EXPECT_NEAR(r.Mean(s->cdx_down[0]), -0.75, 0.05);
  EXPECT_NEAR(r.Mean(s->cdy_down[0]), 0.5, 0.05);
  // Without chaining the adjacent flow is the flow to the reference.
  EXPECT_EQ(r.Mean(s->dx_up[0]), r.Mean(s->cdx_up[0]));
  for (int f : {0, 2}) {
    EXPECT_LT(r.MeanDifferenceToReference(f), 1.0) << "frame " << f;
    EXPECT_GT(r.Counting(s->corrfwarp[f]), 0.9) << "frame " << f;
  }
  // The reference's own bands and a mask of 1.
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 48; ++x) {
      EXPECT_EQ(s->corrfwarp[1].ptr[y][x], 1.0f);
      EXPECT_EQ(s->ywarped[1].ptr[y][x], s->yuvimg[1].y.ptr[y][x]);
      // The reference is frame 1, whose U band was filled with 60 + 1.
      EXPECT_EQ(s->uwarped[1].ptr[y][x], 61.0f);
    }
}

TEST(RegistrationChain, FiveFramesChainTheFarFlows) {
  Registration r({1.0, 0.5, 0, -0.5, -1.25}, {0.5, 0.25, 0, 0.25, -0.5}, 48, 40);
  ENHState* s = r.state();
  // Adjacent flows are shift differences, 1.0 - 0.5 = 0.5 here, and the chained flow adds the next
  // one, 0.5 + 0.5 = 1.0. Below the reference it is -0.75 - 0.5 = -1.25. The chained flows get a
  // wider tolerance, since the errors of two estimates add up.
  EXPECT_NEAR(r.Mean(s->dx_up[1]), 0.5, 0.05);   // frame 0 against frame 1
  EXPECT_NEAR(r.Mean(s->cdx_up[1]), 1.0, 0.06);  // frame 0 against the reference
  EXPECT_NEAR(r.Mean(s->cdy_up[1]), 0.5, 0.06);
  EXPECT_NEAR(r.Mean(s->dx_down[1]), -0.75, 0.05); // frame 4 against frame 3
  EXPECT_NEAR(r.Mean(s->cdx_down[1]), -1.25, 0.06);
  EXPECT_NEAR(r.Mean(s->cdy_down[1]), -0.5, 0.06);
  for (int f : {0, 1, 3, 4}) {
    EXPECT_LT(r.MeanDifferenceToReference(f), 1.5) << "frame " << f;
    EXPECT_GT(r.Counting(s->corrfwarp[f]), 0.85) << "frame " << f;
  }
}

} // namespace
} // namespace superresolution
} // namespace tessal
