// Least-squares optical flow: the state, gradients, the coarse-to-fine
// estimate, starting flows and flow chaining.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "SrTest.h"

namespace tessal {
namespace superresolution {
namespace {

using test::FailingAllocation;
using test::FloatImage;
using test::Take;
using test::Texture;
using test::kNaN;

// A flow state released with the test.
class Lsq {
public:
  // EXPECT_OK records a failed set-up without ending the test, so a test that depends on an
  // optional part, such as the lookup table, asserts that part itself.
  Lsq(int w, int h, int flev, int clev, int iter, int hwin, int nblur, int lutflag = 0) {
    EXPECT_OK(vp_init_lsqconf_state(&s_, w, h, flev, clev, iter, 0, hwin, nblur, lutflag));
  }
  // A copy would share the buffers, and both destructors would release them.
  Lsq(const Lsq&) = delete;
  Lsq& operator=(const Lsq&) = delete;
  ~Lsq() { EXPECT_OK(vp_clean_lsqconf_state(&s_)); }
  LSQState* get() { return &s_; }
  LSQState* operator->() { return &s_; }

private:
  LSQState s_{};
};

template <class F>
void Fill(FloatImage* img, F f) {
  // Writes the w by h pixels and not the border. The code under test has to fill whatever border
  // it reads.
  for (int y = 0; y < (*img)->h; ++y)
    for (int x = 0; x < (*img)->w; ++x) img->at(x, y) = f(x, y);
}

// ---- Eigen decomposition -----------------------------------------------------

TEST(Eigens, LargerFirstWithUnitEigenvectorsInTheColumns) {
  const struct {
    float xx, xy, yy;
  } cases[] = {{4, 0, 1}, {1, 0, 4}, {2, 1, 2}, {5, -2, 1}, {0.5f, 3, 7}, {1, 1e-7f, 1}, {3, 0.25f, 3}};
  for (const auto& c : cases) {
    float eigen[2];
    float v[2][2];
    vp_eigens_sym2(c.xx, c.xy, c.yy, eigen, v);
    EXPECT_GE(eigen[0], eigen[1]);
    // Eigenvector k is the column (v[0][k], v[1][k]). Multiplying it by the matrix must give
    // eigen[k] times the vector, a check that holds for either sign of the vector.
    for (int k = 0; k < 2; ++k) {
      EXPECT_NEAR(v[0][k] * v[0][k] + v[1][k] * v[1][k], 1.0f, 1e-5f);
      EXPECT_NEAR(c.xx * v[0][k] + c.xy * v[1][k], eigen[k] * v[0][k], 1e-4f) << c.xx << " " << c.xy;
      EXPECT_NEAR(c.xy * v[0][k] + c.yy * v[1][k], eigen[k] * v[1][k], 1e-4f) << c.xx << " " << c.xy;
    }
  }
}

TEST(Eigens, WithoutCouplingTheAxisOfTheLargerDiagonalComesFirst) {
  float eigen[2];
  float v[2][2];
  vp_eigens_sym2(1, 0, 4, eigen, v);
  EXPECT_EQ(eigen[0], 4);
  EXPECT_EQ(eigen[1], 1);
  EXPECT_EQ(v[0][0], 0); // e0 = (0, 1)
  EXPECT_EQ(v[1][0], 1);
  EXPECT_EQ(v[0][1], 1); // e1 = (1, 0)
  // A coupling of 5e-7 between clearly different diagonals still gives components of exactly 1.
  vp_eigens_sym2(4, 5e-7f, 1, eigen, v);
  EXPECT_EQ(v[0][0], 1);
  EXPECT_EQ(v[1][1], 1);
}

// A coupling too small to move either eigenvalue off the diagonal in float:
// both distances to Axx vanish, and the axes serve as the eigenbasis.
TEST(Eigens, EqualEigenvaluesOfACoupledMatrixTakeTheAxes) {
  // Floats at 1024 lie about 0.00012 apart and at 5e6 they lie 0.5 apart, so couplings of 1e-5 and
  // 0.01 are lost when added to the diagonal.
  const struct {
    float xx, xy, yy;
  } cases[] = {{1024, 1e-5f, 1024}, {1024, -3e-5f, 1024}, {5e6f, 0.01f, 5e6f}};
  for (const auto& c : cases) {
    float eigen[2];
    float v[2][2];
    vp_eigens_sym2(c.xx, c.xy, c.yy, eigen, v);
    // Asserted because the rest depends on it: with distinct eigenvalues the lines below would
    // test an ordinary decomposition.
    ASSERT_EQ(eigen[0], c.xx) << c.xx << " " << c.xy << " " << c.yy;
    ASSERT_EQ(eigen[1], c.xx);
    // The diagonals are equal in these cases, so this is false and the y axis comes first, as in a
    // matrix whose yy is larger.
    const bool xFirst = c.xx > c.yy;
    EXPECT_EQ(v[0][0], xFirst ? 1 : 0);
    EXPECT_EQ(v[1][0], xFirst ? 0 : 1);
    EXPECT_EQ(v[0][1], xFirst ? 0 : 1);
    EXPECT_EQ(v[1][1], xFirst ? 1 : 0);
  }
}

// The four-pixel solve against the one-pixel solve, bit for bit: seeded
// window sums of every magnitude and sign, with couplings around 1e-6 and
// couplings too small to move the eigenvalues off equal diagonals, flat and
// nearly flat windows, one-dimensional texture and not-a-number sums. Each
// output starts as a marker that an untouched pixel keeps.
TEST(Eigens, FourPixelsAtOnceGiveTheOnePixelResults) {
  // A fixed seed makes a failure repeatable. The engine's numbers are the same on every platform,
  // but the distributions may differ between standard libraries, so no check relies on one
  // particular window.
  std::mt19937 gen(23);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  std::uniform_int_distribution<int> scale(-8, 12), kind(0, 9);
  // A factor from -1 to 1 scaled by 2 to the power of -8 to 12, which spreads the magnitudes up to
  // 4096.
  const auto value = [&] { return std::ldexp(unit(gen), scale(gen)); };
  // A multiple of four, so that the loop over groups covers every pixel.
  constexpr int kPixels = 4 * 20000;
  std::vector<float> xx(kPixels), xy(kPixels), yy(kPixels), xt(kPixels), yt(kPixels);
  for (int i = 0; i < kPixels; ++i) {
    xx[i] = std::fabs(value()), yy[i] = std::fabs(value()), xy[i] = value();
    xt[i] = value(), yt[i] = value();
    // Kinds 0 to 7 turn the random sums into a special window. Kinds 8 and 9 keep them as drawn,
    // which includes couplings that no real window could produce.
    switch (kind(gen)) {
    case 0: xy[i] = std::ldexp(unit(gen), -20); break;             // around 1e-6
    case 1: yy[i] = xx[i]; break;                                   // equal diagonals
    case 2: xx[i] = yy[i] = xy[i] = 0.0f; break;                    // flat
    // The coupling is the root of the product of the diagonals, which makes the determinant vanish
    // apart from rounding.
    case 3: xy[i] = std::sqrt(xx[i] * yy[i]); break;                // one-dimensional
    case 4: xx[i] = 2.0f, yy[i] = 0.5f, xy[i] = 0.0f; break;        // trace 2.5, product at the limit
    case 5: xy[i] = i % 2 ? static_cast<float>(1e-6) : -1e-6f; break;
    // NaN goes to xt when the index is divisible by 3 and to xx otherwise, so it reaches the
    // matrix in some windows and the right-hand side in others.
    case 6: (i % 3 ? xx[i] : xt[i]) = std::numeric_limits<float>::quiet_NaN(); break;
    case 7: xx[i] = yy[i] = 1024.0f, xy[i] = std::ldexp(unit(gen), -14); break; // both eigenvalues 1024
    default: break;
    }
  }
  std::vector<float> one[3], four[3];
  for (int k = 0; k < 3; ++k) one[k].assign(kPixels, -12345.0f), four[k].assign(kPixels, -12345.0f);
  // Both row sets read the same inputs and differ only in where they write.
  const EigenSolveRow a{xx.data(), xy.data(), yy.data(), xt.data(), yt.data(), one[0].data(), one[1].data(),
                        one[2].data()};
  const EigenSolveRow b{xx.data(), xy.data(), yy.data(), xt.data(), yt.data(), four[0].data(), four[1].data(),
                        four[2].data()};
  for (int x = 0; x < kPixels; ++x) SolveOneByEigenvectors(a, x);
  for (int x = 0; x < kPixels; x += 4) SolveFourByEigenvectors(b, x);
  int untouched = 0;
  for (int i = 0; i < kPixels; ++i) {
    untouched += one[0][i] == -12345.0f;
    for (int k = 0; k < 3; ++k) {
      // Two NaNs count as equal whatever their bits, since sign and payload may depend on the
      // order of the operations. Other values must match exactly, down to the sign of zero.
      const bool same = std::memcmp(&one[k][i], &four[k][i], sizeof(float)) == 0 ||
                        (std::isnan(one[k][i]) && std::isnan(four[k][i]));
      ASSERT_TRUE(same) << "output " << k << " at " << i << ": " << one[k][i] << " and " << four[k][i] << " for "
                        << xx[i] << " " << xy[i] << " " << yy[i] << " " << xt[i] << " " << yt[i];
    }
  }
  EXPECT_GT(untouched, 0) << "some windows have too little texture to solve";
  // Together with the check above this shows that both outcomes occurred. If nearly every window
  // were skipped, the comparison would be between markers.
  EXPECT_LT(untouched, kPixels / 2);
}

// ---- State -------------------------------------------------------------------

TEST(LsqState, AllocatesTheLevelRangesAndSmoothing) {
  Lsq lsq(40, 30, 1, 2, 3, 2, 1);
  LSQState* s = lsq.get();
  EXPECT_EQ(s->initstate, 1);
  EXPECT_EQ(s->resetflow, 1);
  EXPECT_EQ(s->bidirectional, 1);
  EXPECT_EQ(s->curlev, -1);
  EXPECT_EQ(s->extendflag, 1);
  // Level sizes are halved and rounded up: the width runs 40, 20, 10, 5, 3 and the height 30, 15,
  // 8, 4.
  EXPECT_EQ(s->inspyr[4].w, 3); // levels 0 .. clev+2
  EXPECT_EQ(s->dx[3].h, 4);     // levels 0 .. clev+nblur
  EXPECT_EQ(s->conf[2].w, 10);
  EXPECT_EQ(s->Gxx[0].ptr, nullptr); // working levels flev .. clev
  EXPECT_EQ(s->Gxx[1].w, 20);
  EXPECT_EQ(s->wrpmsk[2].w, 10);
  EXPECT_EQ(s->keepDx[2].ptr, nullptr);
  EXPECT_EQ(s->blurmode, 0);
  EXPECT_EQ(s->filt->num_taps, 5);

  // A negative nblur chooses a filter instead of extra levels: -1 the Gaussian and -2 the box. The
  // state then keeps nblur as 0, and blurmode holds the choice.
  Lsq gaussian(16, 16, 0, 0, 1, 2, -1);
  EXPECT_EQ(gaussian->blurmode, 1);
  EXPECT_EQ(gaussian->blurtaps, 7);
  EXPECT_EQ(gaussian->nblur, 0);
  ASSERT_EQ(gaussian->bfilt.num_taps, 7);
  // The taps are not normalised: the centre is 1 and a tap at distance d is exp(-d * d / (2 * 1.2
  // * 1.2)), about 0.71 for tap 2 and 0.04 for tap 6.
  EXPECT_EQ(gaussian->bfilt.taps[3], 1.0f);
  EXPECT_EQ(gaussian->bfilt.taps[2], static_cast<float>(std::exp(-1 / (2 * 1.2 * 1.2))));
  EXPECT_EQ(gaussian->bfilt.taps[6], static_cast<float>(std::exp(-9 / (2 * 1.2 * 1.2))));
  Lsq box(16, 16, 0, 0, 1, 2, -2);
  EXPECT_EQ(box->blurmode, 2);
  EXPECT_EQ(box->blurtaps, 5);
  EXPECT_EQ(box->blursigma, 0.04f);

  LSQState bad{};
  // The finest level, 2, lies above the coarsest, 1. The clean-up that follows has to accept a
  // state whose set-up was refused.
  EXPECT_EQ(Take(vp_init_lsqconf_state(&bad, 16, 16, 2, 1, 1, 0, 2, 0, 0)).text(), "Invalid LSQ State levels");
  EXPECT_OK(vp_clean_lsqconf_state(&bad));
}

TEST(LsqState, LookupTableHoldsTheInverses) {
  Lsq lsq(8, 8, 0, 0, 1, 2, 0, 1);
  ASSERT_EQ(lsq->lutflag, 1);
  ASSERT_NE(lsq->lut, nullptr);
  for (int i : {40, 128, 200})
    for (int j : {100, 128, 150}) {
      // The table covers symmetric matrices of trace 1. Row i stands for a from 0 to 1 and column
      // j for b from -1 to 1; row 40, column 100 is a = 0.157 and b = -0.216.
      const double a = static_cast<float>(i / 255.0);
      const double b = static_cast<float>(j * 2 / 255.0 - 1);
      // Four floats per entry, 256 entries per row. The first three are the xx, xy and yy elements
      // of the inverse.
      const float* e = lsq->lut + (i * 256 + j) * 4;
      // [[a, b], [b, 1 - a]] times the inverse is the identity.
      EXPECT_NEAR(a * e[0] + b * e[1], 1.0, 1e-3) << i << "," << j;
      EXPECT_NEAR(a * e[1] + b * e[2], 0.0, 1e-3) << i << "," << j;
      EXPECT_NEAR(b * e[1] + (1 - a) * e[2], 1.0, 1e-3) << i << "," << j;
      EXPECT_GE(e[3], 0.5f);
    }
  // a = 1, b ~ 0: one dominant direction, inverted along it only.
  const float* e = lsq->lut + (255 * 256 + 128) * 4;
  EXPECT_NEAR(e[0], 1.0f, 1e-3f);
  EXPECT_NEAR(e[2], 0.0f, 1e-3f);
}

TEST(LsqState, FailedAllocationsAreReportedAndEverythingIsReleased) {
  bool lostTheTable = false;
  long failures = 0;
  // Each round lets one more allocation succeed than the round before, so every allocation of the
  // set-up fails once.
  for (long n = 0;; ++n) {
    LSQState s{};
    test::Failure f;
    {
      // The scope ends the planned failure before the state is cleaned up.
      FailingAllocation failing(n);
      f = Take(vp_init_lsqconf_state(&s, 24, 20, 0, 2, 1, 0, 2, -1, 1));
    }
    if (f.failed()) {
      ++failures;
      EXPECT_TRUE(f.firstText() == "Error Allocating LSQ State" || f.firstText() == "Out of memory.")
          << f.firstText();
    } else if (s.lutflag == 0) {
      // The table only speeds the solver up: without it, the state stands.
      lostTheTable = true;
    }
    EXPECT_OK(vp_clean_lsqconf_state(&s));
    // A success without the table is not the end: it means that a failure hit the optional table.
    // The loop stops when the set-up succeeds with its table.
    if (!f.failed() && s.lutflag != 0) break;
  }
  // Guards against a loop that ends early because the failures never reached the set-up.
  EXPECT_GT(failures, 20);
  EXPECT_TRUE(lostTheTable);
}

// ---- Gradients ------------------------------------------------------------------

TEST(Gradients, TheThreeMethods) {
  FloatImage ref(6, 5, 2), ins(6, 5, 2), tmp(6, 5, 2);
  Fill(&ref, [](int x, int y) { return static_cast<float>(x + 10 * y); });
  Fill(&ins, [](int x, int y) { return static_cast<float>(3 * x + 20 * y + 5); });
  // Method 0 takes the gradient of ref alone, 1 and 10. Method 1 averages both images: (1 + 3) / 2
  // = 2 and (10 + 20) / 2 = 15. Method 2 gives four times the values of method 1, dt included (4 *
  // 29 = 116), and a common factor leaves the solved flow unchanged. At (2, 2) dt is 51 - 22 = 29.
  const struct {
    int method;
    float dx, dy, dt, edgeDx;
  } cases[] = {
      {0, 1, 10, 29, 0.5f},
      {1, 2, 15, 29, 1.0f},
      {2, 8, 60, static_cast<float>(0.8 * 145), 4.0f},
  };
  for (const auto& c : cases) {
    FloatImage dx(6, 5, 2), dy(6, 5, 2), dt(6, 5, 2);
    EXPECT_OK(vp_grad_estimate(ins.get(), ref.get(), dx.get(), dy.get(), dt.get(), tmp.get(), c.method));
    EXPECT_EQ(dx.at(2, 2), c.dx) << "method " << c.method;
    EXPECT_EQ(dy.at(2, 2), c.dy) << "method " << c.method;
    EXPECT_EQ(dt.at(2, 2), c.dt) << "method " << c.method;
    // The border repeats the edge, so the first column's difference is one-sided.
    EXPECT_EQ(dx.at(0, 2), c.edgeDx) << "method " << c.method;
  }
}

// ---- The estimate ---------------------------------------------------------------------

TEST(CoarseToFine, FindsASubPixelShiftWithEverySolverAndSmoothing) {
  // Windows with one-dimensional structure move only along it, so single
  // pixels stray; the smoothing pulls them towards their neighbours.
  const struct {
    int nblur, lutflag;
    double within; // share of pixels within 0.1 of the shift
  } cases[] = {{1, 0, 0.9}, {1, 1, 0.9}, {0, 0, 0.4}, {-1, 0, 0.9}, {-2, 0, 0.9}};
  const int w = 48, h = 48;
  FloatImage ref(w, h, 4), ins(w, h, 4);
  // ins(x) = ref(x + a): the flow that aligns ins with ref is a.
  Fill(&ref, [](int x, int y) { return Texture(x, y); });
  Fill(&ins, [](int x, int y) { return Texture(x + 0.6, y - 0.4); });
  for (const auto& c : cases) {
    Lsq lsq(w, h, 0, 2, 3, 2, c.nblur, c.lutflag);
    EXPECT_OK(vp_lsqconf(ins.get(), ref.get(), lsq.get()));
    EXPECT_EQ(lsq->flowcomputed, 1);
    EXPECT_EQ(lsq->curlev, 0);
    double sumX = 0, sumY = 0;
    int n = 0, within = 0;
    // Leaves out a margin of 6 pixels, where windows and warped samples reach past the image.
    for (int y = 6; y < h - 6; ++y)
      for (int x = 6; x < w - 6; ++x, ++n) {
        const float dx = lsq->dx[0].ptr[y][x], dy = lsq->dy[0].ptr[y][x];
        sumX += dx;
        sumY += dy;
        within += std::fabs(dx - 0.6) < 0.1 && std::fabs(dy + 0.4) < 0.1;
      }
    // The mean shows that the estimate has no bias. The share checked below shows that it does not
    // come from large errors cancelling out.
    EXPECT_NEAR(sumX / n, 0.6, 0.02) << "nblur " << c.nblur << ", table " << c.lutflag;
    EXPECT_NEAR(sumY / n, -0.4, 0.02) << "nblur " << c.nblur << ", table " << c.lutflag;
    EXPECT_GE(static_cast<double>(within) / n, c.within) << "nblur " << c.nblur << ", table " << c.lutflag;
  }
}

TEST(CoarseToFine, OneUpdateNeverExceedsTheWindowHalfSize) {
  // Ramps shifted by 10 and by -3 pixels along one axis: the window solution
  // is the whole shift, the update hwin at most.
  const struct {
    bool alongX;
    double shift;
    float dx, dy;
  } cases[] = {{true, 10, 2, 0}, {false, -3, 0, -2}};
  for (const auto& c : cases) {
    FloatImage ref(12, 12, 4), ins(12, 12, 4);
    Fill(&ref, [&](int x, int y) { return static_cast<float>(2 * (c.alongX ? x : y)); });
    Fill(&ins, [&](int x, int y) { return static_cast<float>(2 * ((c.alongX ? x : y) + c.shift)); });
    // One level and one iteration, so the flow is exactly one update.
    Lsq lsq(12, 12, 0, 0, 1, 2, 0);
    EXPECT_OK(vp_lsqconf(ins.get(), ref.get(), lsq.get()));
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 12; ++x) {
        EXPECT_EQ(lsq->dx[0].ptr[y][x], c.dx) << x << "," << y;
        EXPECT_EQ(lsq->dy[0].ptr[y][x], c.dy) << x << "," << y;
      }
  }
}

TEST(CoarseToFine, WindowsWithoutTextureAddNothingAndKeepTheirConfidence) {
  FloatImage ref(12, 12, 4), ins(12, 12, 4);
  // The images differ by 0.05 at a slope of 0.01, which would be a shift of 5 pixels. The gradient
  // is too weak to trust, so the flow must stay 0.
  Fill(&ref, [](int x, int) { return 0.01f * x; });
  Fill(&ins, [](int x, int) { return 0.01f * x + 0.05f; });
  Lsq lsq(12, 12, 0, 0, 1, 2, 0);
  EXPECT_OK(vp_lsqconf(ins.get(), ref.get(), lsq.get()));
  EXPECT_EQ(lsq->dx[0].ptr[6][6], 0);
  // conf is the larger eigenvalue, 25 window pixels of Gx² = 0.0001.
  EXPECT_NEAR(lsq->conf[0].ptr[6][6], 25 * 0.0001f, 1e-6f);
}

TEST(CoarseToFine, MarginsTakeTheNearestSolvedIncrement) {
  const int w = 20, h = 16;
  FloatImage ref(w, h, 4), ins(w, h, 4);
  Fill(&ref, [](int x, int y) { return Texture(x, y); });
  // The true shift changes along the row, about 0.1 * x + 0.3, so that neighbouring columns get
  // different flows and copying from the wrong column would show.
  Fill(&ins, [](int x, int y) { return Texture(1.1 * x + 0.3, 0.9 * y); });
  Lsq lsq(w, h, 0, 0, 1, 2, 0);
  EXPECT_OK(vp_lsqconf(ins.get(), ref.get(), lsq.get()));
  const VP_STRUCT_FIMG& dx = lsq->dx[0];
  for (int y = 2; y < h - 2; ++y) {
    // With a half size of 2 the first full window is centred on column 2, and columns 0 and 1
    // repeat its flow. The last full one is column w - 3.
    EXPECT_EQ(dx.ptr[y][0], dx.ptr[y][2]);
    EXPECT_EQ(dx.ptr[y][1], dx.ptr[y][2]);
    EXPECT_EQ(dx.ptr[y][w - 1], dx.ptr[y][w - 3]);
  }
  // Runs over the corners too: the pixel at (0, 0) equals the one at (0, 2), which in turn repeats
  // (2, 2).
  for (int x = 0; x < w; ++x) {
    EXPECT_EQ(dx.ptr[0][x], dx.ptr[2][x]);
    EXPECT_EQ(dx.ptr[h - 1][x], dx.ptr[h - 3][x]);
  }
  // A constant flow would satisfy all the equalities above.
  EXPECT_NE(dx.ptr[5][5], dx.ptr[5][14]);
}

TEST(CoarseToFine, WithoutIterationsTheStartingFlowIsOnlyCarriedDown) {
  // With 0 iterations no image is needed, so the coarse-to-fine pass can run on the starting flow
  // alone.
  Lsq lsq(16, 16, 0, 1, 0, 2, 1);
  FloatImage start(8, 8, 4), startY(8, 8, 4);
  vp_set_f(start.get(), 1.5f);
  vp_set_f(startY.get(), -0.5f);
  EXPECT_OK(vp_init_flow_from_flow(start.get(), startY.get(), 1, lsq.get()));
  EXPECT_EQ(lsq->resetflow, 0);
  EXPECT_OK(vp_coarse_fine_lsqconf(lsq.get()));
  for (int y = 0; y < 16; ++y) {
    // A flow is counted in pixels of its own level. One level down the pixels are half as large,
    // so 1.5 becomes 3 and -0.5 becomes -1.
    EXPECT_EQ(lsq->dx[0].ptr[y][y], 3.0f);
    EXPECT_EQ(lsq->dy[0].ptr[y][15 - y], -1.0f);
  }
}

TEST(CoarseToFine, TableIndicesStayInsideTheTable) {
  // Large spikes leave rounding residues in the running window sums, so a
  // window's Sxx can exceed its trace: here the unclamped row index would
  // reach 2256 (seed 4 of a search for such windows).
  std::mt19937 gen(4);
  FloatImage ref(16, 16, 4), ins(16, 16, 4);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      // Draws from the engine directly and not through a distribution, so that the seed yields the
      // same image with every standard library.
      ref.at(x, y) = gen() % 50 == 0 ? 1e7f * static_cast<float>(gen() % 7) : static_cast<float>(gen() % 256);
      ins.at(x, y) = static_cast<float>(gen() % 256);
    }
  Lsq lsq(16, 16, 0, 0, 1, 2, 0, 1);
  // Without the table the solver would take the other path, and the test would pass without
  // touching an index.
  ASSERT_NE(lsq->lut, nullptr);
  EXPECT_OK(vp_lsqconf(ins.get(), ref.get(), lsq.get()));
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) EXPECT_LE(std::fabs(lsq->dx[0].ptr[y][x]), 2.0f) << x << "," << y;
}

TEST(CoarseToFine, AFailedStepIsReportedAndLeavesNothingBehind) {
  FloatImage ref(24, 24, 4), ins(24, 24, 4);
  Fill(&ref, [](int x, int y) { return Texture(x, y); });
  Fill(&ins, [](int x, int y) { return Texture(x + 0.5, y); });
  long failures = 0;
  for (long n = 0;; ++n) {
    // The state is built before the failures are armed, so that n counts the allocations of the
    // estimate alone. In reverse order of destruction, the planned failure also ends before the
    // state is cleaned.
    Lsq lsq(24, 24, 0, 2, 1, 2, 1);
    FailingAllocation failing(n);
    // The first n that the estimate survives lies beyond its last allocation.
    if (!Take(vp_lsqconf(ins.get(), ref.get(), lsq.get())).failed()) break;
    ++failures;
  }
  EXPECT_GT(failures, 3);
}

// ---- Starting flows and results --------------------------------------------------------

TEST(StartingFlow, FromAFlowIsReducedAndScaledToTheCoarsestLevel) {
  Lsq lsq(16, 16, 0, 2, 1, 2, 0);
  FloatImage four(16, 16, 4), minusEight(16, 16, 4);
  vp_set_f(four.get(), 4);
  vp_set_f(minusEight.get(), -8);
  EXPECT_OK(vp_init_flow_from_flow(four.get(), minusEight.get(), 0, lsq.get()));
  // Two levels up a pixel is four times as wide: 4 / 4 = 1 and -8 / 4 = -2.
  EXPECT_EQ(lsq->dx[2].ptr[1][2], 1.0f);
  EXPECT_EQ(lsq->dy[2].ptr[3][0], -2.0f);
  FloatImage level2(4, 4, 4);
  vp_set_f(level2.get(), 3);
  EXPECT_OK(vp_init_flow_from_flow(level2.get(), level2.get(), 2, lsq.get()));
  // A flow given at the coarsest level itself is taken over unscaled.
  EXPECT_EQ(lsq->dx[2].ptr[1][2], 3.0f);
  EXPECT_EQ(Take(vp_init_flow_from_flow(level2.get(), level2.get(), 3, lsq.get())).text(),
            "input flow level should be <= clevel");
  // The 4 by 4 images are announced as level 1, which measures 8 by 8.
  EXPECT_TRUE(Take(vp_init_flow_from_flow(level2.get(), level2.get(), 1, lsq.get())).failed());
}

TEST(StartingFlow, FromAMotionRestatedAtTheCoarsestLevel) {
  Lsq lsq(16, 16, 0, 2, 1, 2, 0);
  VP_MOTION m{};
  m.type = VP_MOTION_AFFINE;
  m.par[0] = m.par[5] = m.par[15] = 1;
  // The offset is counted in pixels and shrinks with the level, whereas the scale factor in par[5]
  // is the same at every level.
  m.par[3] = 4;   // X = x + 4 at level 0: one pixel at level 2
  m.par[5] = 0.5; // Y = y / 2
  EXPECT_OK(vp_init_flow_from_motion(&m, lsq.get()));
  EXPECT_EQ(lsq->resetflow, 0);
  // The flow is the pixel's position minus the place the motion maps it to. Column 1 maps to 1 + 1
  // = 2 and gives -1; row 2 maps to 2 / 2 = 1 and gives 1.
  EXPECT_EQ(lsq->dx[2].ptr[3][1], -1.0f);
  EXPECT_EQ(lsq->dy[2].ptr[2][1], 1.0f);
  m.type = VP_MOTION_PROJ_3D;
  EXPECT_EQ(Take(vp_init_flow_from_motion(&m, lsq.get())).text(), "bad motion type\n");
  // A zeroed state counts as not initialized, and both entry points must refuse it before they use
  // its images.
  LSQState none{};
  EXPECT_EQ(Take(vp_init_flow_from_motion(&m, &none)).text(), "LSQState not initialized");
  FloatImage img(8, 8, 4);
  EXPECT_EQ(Take(vp_lsqconf(img.get(), img.get(), &none)).text(), "LSQState not initialized");
}

TEST(FlowResults, AreHandedOutOnlyAfterAnEstimate) {
  Lsq lsq(16, 16, 1, 2, 0, 2, 0);
  VP_STRUCT_FIMG *dx = nullptr, *dy = nullptr, *conf = nullptr;
  int flowlev = -1;
  EXPECT_EQ(Take(vp_get_current_flowfields(lsq.get(), &dx, &dy, &conf, &flowlev)).text(),
            "Flow has not been computed");
  const test::Failure f = Take(vp_get_level0_flowfields(lsq.get(), &dx, &dy, nullptr));
  EXPECT_EQ(f.firstText(), "Flow has not been computed");
  // The level 0 query rests on the current flow query. The inner error comes first in the list,
  // and the caller adds a second.
  EXPECT_EQ(f.codes.size(), 2u);

  FloatImage one(8, 8, 4);
  vp_set_f(one.get(), 1);
  // The flow of 1 at level 1 becomes 0.5 at the coarsest level 2 and is 1 again when carried down
  // to the finest working level, 1.
  EXPECT_OK(vp_init_flow_from_flow(one.get(), one.get(), 1, lsq.get()));
  EXPECT_OK(vp_coarse_fine_lsqconf(lsq.get()));
  EXPECT_OK(vp_get_current_flowfields(lsq.get(), &dx, &dy, &conf, &flowlev));
  EXPECT_EQ(flowlev, 1);
  // The caller gets the state's own images, so the pointers are good only as long as the state
  // lives.
  EXPECT_EQ(dx, lsq->dx);
  // Carried down to level 0 and counted in its pixels.
  EXPECT_OK(vp_get_level0_flowfields(lsq.get(), &dx, &dy, &conf));
  EXPECT_EQ(dx[0].ptr[5][5], 2.0f);
  EXPECT_EQ(dy[0].ptr[0][15], 2.0f);
}

// ---- Chaining ---------------------------------------------------------------------------

TEST(FlowChaining, AddsTheSecondFlowWhereTheFirstPoints) {
  const int w = 8, h = 6;
  FloatImage d1x(w, h, 3), d1y(w, h, 3), d2x(w, h, 3), d2y(w, h, 3), ox(w, h, 3), oy(w, h, 3);
  // The second flow grows linearly, 10 per column and 0.5 per row, so the value read tells the
  // position it was read from.
  Fill(&d2x, [](int x, int) { return 10.0f * x; });
  Fill(&d2y, [](int, int y) { return 0.5f * y; });
  // The second flow is read at the pixel's position minus the first flow, and the two are added.
  // For (0.75, 1) at pixel (3, 3) that is (2.25, 2), which adds 22.5 and 1. For -9.5 the column
  // would be 12.5, so the last one, 7, supplies 70.
  const struct {
    float d1x, d1y, ox, oy;
  } cases[] = {
      {0, 0, 30, 1.5f},                   // pixel (3, 3): the second flow there
      {0.75f, 1, 0.75f + 22.5f, 1 + 1},   // reads (2.25, 2)
      {6.25f, 0, 6.25f + 0, 1.5f},        // x = -3.25: columns -1 and 0, fraction 0.75
      {-9.5f, 0, -9.5f + 70, 1.5f},       // beyond the last column: the edge
  };
  for (const auto& c : cases) {
    vp_set_f(d1x.get(), c.d1x);
    vp_set_f(d1y.get(), c.d1y);
    vp_catflow(*d1x, *d2x, *d1y, *d2y, *ox, *oy, 3);
    EXPECT_FLOAT_EQ(ox.at(3, 3), c.ox) << "d1 " << c.d1x << "," << c.d1y;
    EXPECT_FLOAT_EQ(oy.at(3, 3), c.oy) << "d1 " << c.d1x << "," << c.d1y;
  }
  // NaN gives no position to read from. It has to come out as NaN and must not be turned into an
  // index.
  vp_set_f(d1x.get(), kNaN);
  vp_catflow(*d1x, *d2x, *d1y, *d2y, *ox, *oy, 3);
  EXPECT_TRUE(std::isnan(ox.at(3, 3)));
}

// ---- Helpers ----------------------------------------------------------------------------

TEST(FlowHelpers, ExtendAndBlend) {
  FloatImage img({{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}}, 1);
  // Overwrites a frame one pixel wide with the nearest inner pixel. Of this image only 6 and 7 in
  // the middle row survive, and the rows above and below repeat them.
  vp_extend_f(img.get(), 1);
  EXPECT_EQ(img.Row(0), (std::vector<float>{6, 6, 7, 7}));
  EXPECT_EQ(img.Row(1), (std::vector<float>{6, 6, 7, 7}));
  EXPECT_EQ(img.Row(2), (std::vector<float>{6, 6, 7, 7}));

  FloatImage a({{1, 2}}, 1), b({{10, 20}}, 1), dst(2, 1, 1);
  // The weights need not add up to 1 and are not normalised: 2 * 1 + 3 * 10 = 32 and 2 * 2 + 3 *
  // 20 = 64.
  vp_blend_f(a.get(), 2, b.get(), 3, a.get(), dst.get());
  EXPECT_EQ(dst.Row(0), (std::vector<float>{32, 64}));
}

} // namespace
} // namespace superresolution
} // namespace tessal
