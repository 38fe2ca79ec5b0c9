// Registration onto the reference frame, correlation masks, fusion and the
// final selection.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "SrTest.h"

namespace tessal {
namespace superresolution {
namespace {

using test::Binomial;
using test::FailingAllocation;
using test::FloatImage;
using test::Take;
using test::Texture;
using test::kNaN;

// The driver's thresholds.
void Correlate(FloatImage* corr, FloatImage* a, FloatImage* b) {
  vp_correlate_fast(**corr, **a, **b, 3, 3, 10, 100.0f, 16.0f, 0.003f, 100.0f);
}

// ---- Windowed correlation ----------------------------------------------------------

TEST(Correlation, ThresholdsOfTheDriver) {
  const auto flat = [](float v) { return [v](int, int) { return v; }; };
  const auto checker = [](float lo, float hi) { return [lo, hi](int x, int y) { return (x + y) % 2 ? hi : lo; }; };
  // Variance below 16: flat enough to be compared by the means only.
  const auto ripple = [](float mean) { return [mean](int x, int y) { return mean + ((x + y) % 2 ? 1.0f : -1.0f); }; };
  const struct {
    const char* what;
    std::function<float(int, int)> a, b;
    float corr;
  } cases[] = {
      {"uniform 100 and 110", flat(100), flat(110), 1},
      {"uniform 100 and 115", flat(100), flat(115), 0},
      {"ripples 30 apart", ripple(100), ripple(130), 1},
      {"ripples 45 apart", ripple(100), ripple(145), 0},
      {"identical texture", checker(0, 100), checker(0, 100), 1},
      {"inverted texture", checker(0, 100), checker(255, 155), -1},
      {"texture against a matching ripple", checker(0, 100), ripple(100), 1},
      {"texture against an opposite ripple", checker(0, 100), [](int x, int y) { return 100.0f - ((x + y) % 2 ? 1 : -1); }, -1},
  };
  for (const auto& c : cases) {
    FloatImage a(7, 7, 10), b(7, 7, 10), corr(7, 7, 10);
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 7; ++x) {
        a.at(x, y) = c.a(x, y);
        b.at(x, y) = c.b(x, y);
      }
    Correlate(&corr, &a, &b);
    EXPECT_NEAR(corr.at(3, 3), c.corr, 1e-5f) << c.what;
  }
}

TEST(Correlation, RunningSumsAreTheWindowSums) {
  FloatImage a(13, 4, 10), b(13, 4, 10);
  // Small integers keep every sum exact, running or not.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 13; ++x) {
      a.at(x, y) = static_cast<float>((37 * x + 11 * y) % 200);
      b.at(x, y) = static_cast<float>((53 * x + 7 * y) % 150);
    }
  vp_reflect(*a, 10, 3);
  vp_reflect(*b, 10, 3);
  for (int xsize : {1, 3, 5, 11}) {
    std::vector<float> s1(13), s2(13), s11(13), s22(13), s12(13);
    corr_row_moment_sum(*a, *b, 2, xsize, 3, s1.data(), s2.data(), s11.data(), s22.data(), s12.data());
    for (int x = 0; x < 13; ++x) {
      float e1 = 0, e2 = 0, e11 = 0, e22 = 0, e12 = 0;
      for (int k = -(xsize - 1) / 2; k <= (xsize - 1) / 2; ++k) {
        const float va = a->ptr[2][x + k], vb = b->ptr[2][x + k];
        e1 += va, e2 += vb, e11 += va * va, e22 += vb * vb, e12 += va * vb;
      }
      EXPECT_EQ(s1[x], e1) << xsize << " at " << x;
      EXPECT_EQ(s2[x], e2) << xsize << " at " << x;
      EXPECT_EQ(s11[x], e11) << xsize << " at " << x;
      EXPECT_EQ(s22[x], e22) << xsize << " at " << x;
      EXPECT_EQ(s12[x], e12) << xsize << " at " << x;
    }
  }
}

TEST(Correlation, MayBeWrittenOverItsFirstInput) {
  FloatImage a(20, 15, 10), b(20, 15, 10), corr(20, 15, 10);
  a.FillRandom(1, 0, 255);
  b.FillRandom(2, 0, 255);
  for (int y = 0; y < 15; ++y)
    for (int x = 0; x < 20; ++x) b.at(x, y) = 0.5f * b.at(x, y) + 0.5f * a.at(x, y);
  Correlate(&corr, &a, &b);
  Correlate(&a, &a, &b);
  for (int y = 0; y < 15; ++y) EXPECT_EQ(a.Row(y), corr.Row(y)) << "row " << y;
}

TEST(Correlation, RefusesWindowsItCannotHold) {
  FloatImage a(8, 8, 10);
  EXPECT_THROW(vp_correlate_fast(*a, *a, *a, 13, 3, 10, 100, 16, 0.003f, 100), FatalError);
  EXPECT_THROW(vp_correlate_fast(*a, *a, *a, 4, 3, 10, 100, 16, 0.003f, 100), FatalError);
  FloatImage narrow(8, 8, 1);
  EXPECT_THROW(vp_correlate_fast(*narrow, *narrow, *narrow, 5, 5, 1, 100, 16, 0.003f, 100), FatalError);
}

TEST(Correlation, AtHalfResolutionExpandedToFullSize) {
  FloatImage a(30, 20, 10), b(30, 20, 10), corr(30, 20, 10);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) a.at(x, y) = b.at(x, y) = Texture(x, y);
  enh_correlate_L1L0(*a, *b, *corr, 15, 10, 3, 3, 10, Binomial(), 100, 16, 0.003f, 100);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) EXPECT_FLOAT_EQ(corr.at(x, y), 1.0f) << x << "," << y;
  // The correlation may land on the first input.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) b.at(x, y) = 255 - a.at(x, y);
  enh_correlate_L1L0(*a, *b, *a, 15, 10, 3, 3, 10, Binomial(), 100, 16, 0.003f, 100);
  EXPECT_LT(a.at(15, 10), -0.9f);
}

// ---- State -------------------------------------------------------------------------------

TEST(EnhState, FailedAllocationsLeaveNothingBehind) {
  long failures = 0;
  for (long n = 0;; ++n) {
    ENHState s{};
    bool failed = false;
    {
      FailingAllocation failing(n);
      try {
        const test::Failure f = Take(vp_init_enhstate(&s, 0, 3, 20, 18, 2, 5, 10));
        if (f.failed()) {
          EXPECT_EQ(f.text(), "Error Allocating ENH State");
          failed = true;
        }
      } catch (const FatalError& e) {
        EXPECT_EQ(e.exitStatus(), 1);
        failed = true;
      }
    }
    EXPECT_OK(vp_clean_enhstate(&s, 0, 3, 20, 18));
    if (!failed) {
      EXPECT_EQ(s.org_pyr, nullptr);
      break;
    }
    ++failures;
  }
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
          yuv.u.ptr[y][x] = static_cast<unsigned char>(60 + f);
          yuv.v.ptr[y][x] = 200;
        }
      EXPECT_OK(vp_convert_bf(&s_.org_pyr[f][0], &yuv.y));
      EXPECT_OK(vp_reduce_fpyr_sym(s_.org_pyr[f], Binomial(), 0, 3));
    }
    LSQState lsq{};
    EXPECT_OK(vp_init_lsqconf_state(&lsq, w, h, 0, 3, 5, 0, 2, 1, 0));
    VP_STRUCT_FIMG* ins = lsq.inspyr;
    VP_STRUCT_FIMG* ref = lsq.refpyr;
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
      enh_yuvwarp_corrmask_up(&s_, k, M_ - 1 - k, M_, 3, 3, 10, Binomial(), 100, 16, 0.003f, 100);
      enh_yuvwarp_corrmask_down(&s_, M_ + 1 + k, k, M_, 3, 3, 10, Binomial(), 100, 16, 0.003f, 100);
    }
    enh_set_current(&s_, M_);
  }
  ~Registration() { EXPECT_OK(vp_clean_enhstate(&s_, 0, 3, w_, h_)); }

  ENHState* state() { return &s_; }
  // Mean of an image over the interior.
  double Mean(const VP_STRUCT_FIMG& img) const {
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
  int N_, M_, w_, h_;
};

TEST(RegistrationChain, ThreeFramesEachRegisteredToTheMiddleOne) {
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
      EXPECT_EQ(s->uwarped[1].ptr[y][x], 61.0f);
    }
}

TEST(RegistrationChain, FiveFramesChainTheFarFlows) {
  Registration r({1.0, 0.5, 0, -0.5, -1.25}, {0.5, 0.25, 0, 0.25, -0.5}, 48, 40);
  ENHState* s = r.state();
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

// ---- Fusion --------------------------------------------------------------------------------

// Three frames of one row of pixels, one pixel per case.
class Fusion : public ::testing::Test {
protected:
  struct Pixel {
    float y[3], c[3], u[3], v[3];
  };
  void TearDown() override { EXPECT_OK(vp_clean_enhstate(&s_, 0, 0, w_, 1)); }

  void Build(const std::vector<Pixel>& pixels) {
    w_ = static_cast<int>(pixels.size());
    EXPECT_OK(vp_init_enhstate(&s_, 0, 0, w_, 1, 1, 3, 2));
    for (int x = 0; x < w_; ++x)
      for (int i = 0; i < 3; ++i) {
        s_.ywarped[i].ptr[0][x] = pixels[x].y[i];
        s_.corrfwarp[i].ptr[0][x] = pixels[x].c[i];
        s_.uwarped[i].ptr[0][x] = pixels[x].u[i];
        s_.vwarped[i].ptr[0][x] = pixels[x].v[i];
      }
    out_.reset(new Outputs(w_));
  }
  struct Outputs {
    explicit Outputs(int w) : y(w, 1, 2), u(w, 1, 2), v(w, 1, 2) {}
    FloatImage y, u, v;
  };
  void Fuse(const FusionSettings& settings) {
    CorrTrimmeanWith(&s_, s_.corrfwarp, settings, *out_->y, *out_->u, *out_->v);
  }

  ENHState s_{};
  int w_ = 0;
  std::unique_ptr<Outputs> out_;
};

TEST_F(Fusion, FramesCountWithTheirCorrelationFromTheThreshold) {
  Build({
      {{50, 50, 50}, {1, 1, 1}, {90, 90, 90}, {30, 30, 30}},         // frames agree
      {{10, 50, 90}, {0.74f, 1, 0.74f}, {1, 2, 3}, {4, 5, 6}},       // below the threshold: the reference
      {{10, 50, 50}, {0.75f, 1, 0}, {100, 100, 100}, {7, 7, 7}},     // 0.75 weighs 0.75
      {{40, 50, 60}, {1, 1, 1}, {0, 100, 100}, {100, 100, 0}},       // an exact 0 is missing
      {{0, 0, 0}, {1, 1, 1}, {10, 20, 30}, {40, 50, 60}},            // nothing to weigh: the reference
      {{20, 50, 90}, {1, 1, kNaN}, {1, 1, 1}, {1, 1, 1}},            // a NaN mask gives no weight
  });
  vp_corr_trimmean(&s_, *out_->y, *out_->u, *out_->v, 2);
  const float expected[][3] = {{50, 90, 30},   {50, 2, 5}, {(0.75f * 10 + 50) / 1.75f, 100, 7},
                               {50, 100, 100}, {0, 20, 50}, {35, 1, 1}};
  for (int x = 0; x < w_; ++x) {
    EXPECT_FLOAT_EQ(out_->y.at(x, 0), expected[x][0]) << "case " << x;
    EXPECT_FLOAT_EQ(out_->u.at(x, 0), expected[x][1]) << "case " << x;
    EXPECT_FLOAT_EQ(out_->v.at(x, 0), expected[x][2]) << "case " << x;
  }
}

TEST_F(Fusion, OtherSettings) {
  Build({{{10, 90, 50}, {0.5f, 1, 0.9f}, {1, 2, 3}, {4, 5, 6}}});
  const struct {
    const char* what;
    FusionSettings settings;
    float y, u;
  } cases[] = {
      {"without correlation every frame weighs 1", {0, 0.75f, false, false, false, 0.618f}, 50, 2},
      {"uniform weights", {0, 0.75f, true, false, true, 0.618f}, 70, 2.5f},
      {"the minimum choice weighs the bad frame", {0, 0.75f, true, true, false, 0.618f}, 10, 1},
      {"trimmed: the middle value by Y", {1, 0.75f, true, false, false, 0.618f}, 50, 3},
  };
  for (const auto& c : cases) {
    Fuse(c.settings);
    EXPECT_FLOAT_EQ(out_->y.at(0, 0), c.y) << c.what;
    EXPECT_FLOAT_EQ(out_->u.at(0, 0), c.u) << c.what;
  }
  // The ordering moved U and V along with Y inside the state: 90, 50, 10.
  EXPECT_EQ(s_.uwarped[0].ptr[0][0], 2);
  EXPECT_EQ(s_.uwarped[2].ptr[0][0], 1);
  EXPECT_EQ(s_.vwarped[1].ptr[0][0], 6);
}

TEST_F(Fusion, TheProjectedFormReadsTheFineGridMasks) {
  Build({{{10, 50, 90}, {1, 1, 1}, {1, 2, 3}, {4, 5, 6}}});
  FloatImage m0(1, 1, 2), m1(1, 1, 2), m2(1, 1, 2);
  m0.at(0, 0) = 0;
  m1.at(0, 0) = 1;
  m2.at(0, 0) = 1;
  VP_STRUCT_FIMG masks[3] = {*m0, *m1, *m2};
  s_.project_corrfwarp = masks;
  vp_corr_trimmean_project(&s_, *out_->y, *out_->u, *out_->v, 2);
  EXPECT_EQ(out_->y.at(0, 0), 70);
  s_.project_corrfwarp = nullptr;
  // Masks of another size cannot be read at every pixel.
  FloatImage wide(2, 1, 2);
  VP_STRUCT_FIMG mismatched[3] = {*wide, *wide, *wide};
  s_.project_corrfwarp = mismatched;
  EXPECT_THROW(vp_corr_trimmean_project(&s_, *out_->y, *out_->u, *out_->v, 2), FatalError);
  s_.project_corrfwarp = nullptr;
}

TEST_F(Fusion, SelectionKeepsTheFusedPixelWhereItCorrelates) {
  Build({{{11, 22, 33}, {1, 1, 1}, {44, 55, 66}, {77, 88, 99}},
         {{11, 22, 33}, {1, 1, 1}, {44, 55, 66}, {77, 88, 99}},
         {{11, 22, 33}, {1, 1, 1}, {44, 55, 66}, {77, 88, 99}}});
  FloatImage y({{255.6f, 256.2f, -1.5f}}, 2), u({{1, 2, 3}}, 2), v({{4, 5, 6}}, 2);
  const struct {
    float corr;
    bool fused;
  } cases[] = {{0.8f, true}, {0.79f, false}, {kNaN, false}, {1, true}};
  for (const auto& c : cases) {
    FloatImage corr(3, 1, 2);
    vp_set_f(corr.get(), c.corr);
    VP_STRUCT_YUVIMG out{};
    EXPECT_OK(vp_alloc_bimg(&out.y, 3, 1, 2));
    EXPECT_OK(vp_alloc_bimg(&out.u, 3, 1, 2));
    EXPECT_OK(vp_alloc_bimg(&out.v, 3, 1, 2));
    vp_corr_select(&s_, *y, *u, *v, *corr, out, 1, 0.8f);
    const std::vector<int> expectY = c.fused ? std::vector<int>{255, 255, 0} : std::vector<int>{22, 22, 22};
    const std::vector<int> expectU = c.fused ? std::vector<int>{1, 2, 3} : std::vector<int>{55, 55, 55};
    EXPECT_EQ(std::vector<int>(out.y.ptr[0], out.y.ptr[0] + 3), expectY) << "corr " << c.corr;
    EXPECT_EQ(std::vector<int>(out.u.ptr[0], out.u.ptr[0] + 3), expectU) << "corr " << c.corr;
    EXPECT_EQ(out.v.ptr[0][2], c.fused ? 6 : 88) << "corr " << c.corr;
    EXPECT_OK(ReleaseRecord(&out));
  }
}

} // namespace
} // namespace superresolution
} // namespace tessal
