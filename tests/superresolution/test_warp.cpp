// Warping: the two-fold enlargement, the high-quality flow and motion
// warps, the bilinear float warp and the affine conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "SrTest.h"

namespace tessal {
namespace superresolution {
namespace {

using test::ByteImage;
using test::ColourImage;
using test::FloatImage;
using test::Take;
using test::kNaN;

// The flow and motion warps take colour records, so these two overloads present a float or byte
// image as one through AsColorRecord and keep the calls below short.
VP_STRUCT_COLORIMG* C(FloatImage& img) { return AsColorRecord(img.get()); }
VP_STRUCT_COLORIMG* C(ByteImage& img) { return AsColorRecord(img.get()); }

// Builds a motion whose rows read X = p0·x + p1·y + p3 and Y = p4·x + p5·y + p7, mapping an output
// pixel to the input position it is read from. The names follow the indices in par, which is why
// they skip 2 and 6.
VP_MOTION Affine(double p0, double p1, double p3, double p4, double p5, double p7) {
  VP_MOTION m{};
  m.type = VP_MOTION_AFFINE;
  m.par[0] = p0, m.par[1] = p1, m.par[3] = p3, m.par[4] = p4, m.par[5] = p5, m.par[7] = p7;
  // The 1 in par[15] keeps the denominator at 1 for every pixel, so X and Y are used undivided.
  // ZeroDenominatorGivesTheFillValue changes just this part.
  m.par[10] = m.par[15] = 1.0;
  return m;
}

// ---- Enlargement -------------------------------------------------------------

TEST(Enlargement, RampsStayLinearInsideAndBendAtTheEdges) {
  // in(i, j) = i: half samples are midpoints, except the first and last
  // half-sample columns, which replace their missing outer neighbour by the
  // edge sample: (0 + 2)·k1 + (0 + 1)·k2 = 13/32 and (5 + 3)·k1 + (5 + 4)·k2.
  FloatImage in({{0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5}}, 1);
  // Doubling n samples gives 2n - 1 positions, because no half sample follows the last one: 6 x 3
  // becomes 11 x 5.
  FloatImage zoom(11, 5, 3);
  EXPECT_OK(expand_interp(zoom.get(), in.get()));
  // With k1 = -3/32 and k2 = 19/32 the first half sample is (2·-3 + 1·19)/32 = 13/32 and the last
  // is (8·-3 + 9·19)/32 = 147/32.
  const std::vector<float> row = {0, 13.0f / 32, 1, 1.5f, 2, 2.5f, 3, 3.5f, 4, 147.0f / 32, 5};
  for (int y = 0; y < 5; ++y) EXPECT_EQ(zoom.Row(y), row) << "row " << y;

  // The same ramp turned on its side and ten times steeper, so that the vertical pass is tested
  // apart from the horizontal one.
  FloatImage column({{0, 0, 0}, {10, 10, 10}, {20, 20, 20}, {30, 30, 30}, {40, 40, 40}}, 1);
  FloatImage tall(5, 9, 3);
  EXPECT_OK(expand_interp(tall.get(), column.get()));
  // The last half row replaces its missing lower neighbour by 40: ((40 + 20)·-3 + (40 + 30)·19)/32
  // = 1150/32.
  const float expected[9] = {0, 130.0f / 32, 10, 15, 20, 25, 30, 1150.0f / 32, 40};
  for (int y = 0; y < 9; ++y) EXPECT_EQ(tall.at(2, y), expected[y]) << "row " << y;
}

TEST(Enlargement, ImpulseShowsTheFourTapKernel) {
  std::vector<std::vector<float>> rows(5, std::vector<float>(5, 0.0f));
  // An impulse of 32 cancels the divisor of the taps, so the enlarged row through it shows the
  // taps as whole numbers. Sample (2, 2) lands on zoom position (4, 4).
  rows[2][2] = 32;
  FloatImage in(rows, 1);
  FloatImage zoom(9, 9, 3);
  EXPECT_OK(expand_interp(zoom.get(), in.get()));
  // Taps -3, 19, 19, -3 over 32 horizontally; vertically the same on the
  // interpolated rows; the edge half samples reach the impulse with k1.
  EXPECT_EQ(zoom.Row(4), (std::vector<float>{0, -3, 0, 19, 32, 19, 0, -3, 0}));
  EXPECT_EQ(zoom.at(4, 3), 19);
  // A half sample in both directions applies the tap twice, and only one of the two divisors is
  // cancelled by the 32: 32·(19/32)·(19/32) = 19·19/32. At (1, 1) the same happens with -3, which
  // gives 9/32.
  EXPECT_EQ(zoom.at(3, 3), 19.0f * 19 / 32);
  EXPECT_EQ(zoom.at(4, 1), -3);
  EXPECT_EQ(zoom.at(1, 1), 9.0f / 32);
}

TEST(Enlargement, RefusesSizesItIsNotDefinedFor) {
  FloatImage in(4, 4, 1);
  // A 4 x 4 input enlarges to 7 x 7, so a plain doubling to 8 x 8 has to be refused.
  FloatImage twice(8, 8, 3);
  EXPECT_EQ(Take(expand_interp(twice.get(), in.get())).text(), "Image sizes do not match.");
  EXPECT_EQ(Take(expand_interp(twice.get(), in.get())).code(), VP_ERR_SIZES_NOT_IDENTICAL);
  FloatImage narrow(2, 4, 1);
  // 3 x 7 is the matching size for a 2 x 4 input. The size check therefore passes, and the refusal
  // can come only from the input being too narrow.
  FloatImage narrowZoom(3, 7, 3);
  EXPECT_EQ(Take(expand_interp(narrowZoom.get(), narrow.get())).text(), "Image too small to enlarge.");
}

// ---- High-quality flow warp ------------------------------------------------------

TEST(FlowWarp, ZeroFlowReproducesAFloatImageEverywhere) {
  FloatImage in(7, 5, 3);
  in.FillRandom(11, 0, 255);
  FloatImage out(7, 5, 3);
  FloatImage dx(7, 5, 3), dy(7, 5, 3);
  vp_set_f(dx.get(), 0);
  vp_set_f(dy.get(), 0);
  // Zero flow lands on the even zoom positions, which are the input samples themselves, so the
  // comparison can be exact. A pixel of the last column or row taken for outside would show the
  // fill value 99.
  EXPECT_OK(vp_warpHQ_flow(C(out), nullptr, C(in), dx.get(), dy.get(), nullptr, 99));
  for (int y = 0; y < 5; ++y) EXPECT_EQ(out.Row(y), in.Row(y)) << "row " << y;
}

TEST(FlowWarp, PositionsOutsideGetTheFillValue) {
  // A row 0, 10, 20, 30, 40 sampled at one position through a constant flow.
  const struct {
    float source; // x - dx
    float value;
  } cases[] = {
      {2.5f, 25},
      {-0.5f, 7},                  // half a pixel before the first sample: outside
      {-0.25f, -0.5f * 130 / 32},  // zoom position -0.5: extrapolated from zoom 0 and 1
      {4.25f, 40},                 // up to half a pixel past the last: the edge sample
      {4.5f, 40},
      {4.75f, 7},                  // beyond: outside
  };
  // The rows are equal, so the vertical interpolation cannot change a value and only the
  // horizontal position matters.
  FloatImage in({{0, 10, 20, 30, 40}, {0, 10, 20, 30, 40}, {0, 10, 20, 30, 40}}, 1);
  for (const auto& c : cases) {
    FloatImage out(5, 3, 3), dx(5, 3, 3), dy(5, 3, 3);
    // The warp reads at x - dx, so dx = 2 - source makes pixel 2 read at the wanted place. For
    // source 2.5 dx is -0.5, and the read falls on zoom position 5, halfway between 20 and 30.
    vp_set_f(dx.get(), 2 - c.source);
    vp_set_f(dy.get(), 0);
    EXPECT_OK(vp_warpHQ_flow(C(out), nullptr, C(in), dx.get(), dy.get(), nullptr, 7));
    // Taken together the cases place the limits at zoom positions above -1 and up to 9 for a row
    // of 5 samples: the lower limit is excluded, the upper one still gives the edge sample.
    EXPECT_FLOAT_EQ(out.at(2, 1), c.value) << "source " << c.source;
  }
}

TEST(FlowWarp, RefusesNullFlowsAndRegionsThatDoNotFit) {
  FloatImage in(5, 5, 1), out(5, 5, 1), dx(5, 5, 1), dy(5, 5, 1), small(4, 5, 1);
  EXPECT_EQ(Take(vp_warpHQ_flow(C(out), nullptr, C(in), nullptr, dy.get(), nullptr, 0)).text(),
            "Null parameter(s) passed to function\n");
  // The first region starts left of the image, the second is one column too wide, and the third
  // ends one row too low, since 3 + 3 is more than 5.
  const VP_SUBWINDOW regions[] = {{-1, 0, 3, 3, 0, 0}, {0, 0, 6, 5, 0, 0}, {3, 3, 2, 3, 0, 0}};
  for (VP_SUBWINDOW r : regions) {
    EXPECT_EQ(Take(vp_warpHQ_flow(C(out), nullptr, C(in), dx.get(), dy.get(), &r, 0)).text(),
              "Region of interest does not fit in image\n");
    EXPECT_EQ(Take(vp_warpHQ_flow_super(C(out), nullptr, C(in), dx.get(), dy.get(), &r, 0)).text(),
              "Region of interest does not fit in image\n");
  }
  // The flow must cover the region too.
  EXPECT_EQ(Take(vp_warpHQ_flow(C(out), nullptr, C(in), small.get(), dy.get(), nullptr, 0)).text(),
            "Region of interest does not fit in image\n");
}

TEST(FlowWarp, PartialRegionsLeaveTheFillValueOrTheInputOutside) {
  // Columns 1 and 2 of rows 1 and 2, which leaves a border one pixel wide on every side of the 4 x
  // 4 image.
  VP_SUBWINDOW region{1, 1, 2, 2, 0, 0};
  {
    // A new working image starts at the fill value.
    FloatImage in(4, 4, 1), out(4, 4, 1), dx(4, 4, 1), dy(4, 4, 1);
    in.FillRandom(3, 0, 100);
    // The -1 is neither an input value nor the fill value. Finding 7 outside the region thus
    // proves that the warp writes the whole output and not just the region.
    out.Fill(-1);
    vp_set_f(dx.get(), 0);
    vp_set_f(dy.get(), 0);
    EXPECT_OK(vp_warpHQ_flow(C(out), nullptr, C(in), dx.get(), dy.get(), &region, 7));
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) {
        const bool inside = x >= 1 && x < 3 && y >= 1 && y < 3;
        EXPECT_EQ(out.at(x, y), inside ? in.at(x, y) : 7.0f) << x << "," << y;
      }
  }
  {
    // 8-bit in and out: the converted input is the working image, so a
    // region one column narrower leaves the input in the last column.
    ByteImage in({{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}}, 1);
    ByteImage out(4, 3, 1);
    FloatImage dx(4, 3, 1), dy(4, 3, 1);
    vp_set_f(dx.get(), 1);
    vp_set_f(dy.get(), 0);
    VP_SUBWINDOW narrower{0, 0, 3, 3, 0, 0};
    EXPECT_OK(vp_warpHQ_flow(C(out), nullptr, C(in), dx.get(), dy.get(), &narrower, 0));
    // The flow of 1 reads one pixel to the left: column 0 reads at -1 and gets the fill value 0,
    // columns 1 and 2 get 5 and 6, and column 3 lies outside the region and keeps its own 8.
    EXPECT_EQ(out.Row(1, 0, 3), (std::vector<int>{0, 5, 6, 8}));
  }
}

TEST(FlowWarp, ColourImagesAreWarpedBandByBand) {
  ColourImage in(5, 4, 1, VP_IMGTYPE_RGB | VP_IMGTYPE_UINT8);
  ColourImage out(5, 4, 1, VP_IMGTYPE_RGB | VP_IMGTYPE_UINT8);
  // The offset of 40 per sample keeps the bands apart, so a mixed-up band would be noticed: pixel
  // (2, 2) holds 22, 62 and 102. The largest value is 80 + 40 + 3 = 123, which fits a byte.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x)
      for (int s = 0; s < 3; ++s) in.packed8(x, y, s) = static_cast<unsigned char>(40 * s + 10 * x + y);
  FloatImage dx(5, 4, 1), dy(5, 4, 1);
  vp_set_f(dx.get(), 1);
  vp_set_f(dy.get(), 0);
  EXPECT_OK(vp_warpHQ_flow(out.get(), nullptr, in.get(), dx.get(), dy.get(), nullptr, 0));
  for (int s = 0; s < 3; ++s) {
    // Column 0 reads at -1, outside the image, so each band has to receive the fill value on its
    // own.
    EXPECT_EQ(out.packed8(0, 2, s), 0) << "sample " << s;
    EXPECT_EQ(out.packed8(3, 2, s), in.packed8(2, 2, s)) << "sample " << s;
  }
  // A single-band output cannot take the bands of a colour input, and the warp has to say so
  // instead of warping one of them.
  ByteImage grey(5, 4, 1);
  EXPECT_EQ(Take(vp_warpHQ_flow(C(grey), nullptr, in.get(), dx.get(), dy.get(), nullptr, 0)).text(),
            "Both images should be color or multibanded");
}

// ---- The fine grid -------------------------------------------------------------

// in(i, j) = 10·i + 100·j, 4 x 3, and its doubling by both fine-grid warps.
class FineGrid : public ::testing::Test {
protected:
  // The outputs and flows are 8 x 6, twice the input in both directions, with one flow vector per
  // fine pixel. Input values reach 30 + 200 = 230 and stay within a byte.
  FineGrid() : in_(4, 3, 1), superOut_(8, 6, 1), motionOut_(8, 6, 1), dx_(8, 6, 1), dy_(8, 6, 1) {
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 4; ++i) in_.at(i, j) = static_cast<unsigned char>(10 * i + 100 * j);
    vp_set_f(dx_.get(), 0);
    vp_set_f(dy_.get(), 0);
  }
  ByteImage in_;
  // Each warp has its own output, so one test can run both and compare the results row by row.
  FloatImage superOut_, motionOut_, dx_, dy_;
};

TEST_F(FineGrid, ZeroFlowAndTheHalvingMotionAgreeAndCoverTheLastColumnAndRow) {
  VP_SUBWINDOW whole{0, 0, 8, 6, 0, 0};
  EXPECT_OK(vp_warpHQ_flow_super(C(superOut_), nullptr, C(in_), dx_.get(), dy_.get(), &whole, 0));
  // Fine pixel x reads input position x / 2, the same place the super-resolution flow warp reads
  // when its flow is zero.
  VP_MOTION half = Affine(0.5, 0, 0, 0, 0.5, 0);
  EXPECT_OK(vp_warpHQ_motion2d(C(motionOut_), nullptr, C(in_), &half, &whole, 0));
  for (int y = 0; y < 6; ++y) EXPECT_EQ(superOut_.Row(y), motionOut_.Row(y)) << "row " << y;
  // Even positions are the samples; the last column and row, half a pixel
  // past the last sample, repeat the edge instead of the fill value.
  EXPECT_EQ(superOut_.at(2, 2), 110);
  // Fine column 7 reads input position 3.5, half a pixel past the last sample, and repeats the 30
  // found there.
  EXPECT_EQ(superOut_.at(7, 0), 30);
  EXPECT_EQ(superOut_.at(6, 5), 230);
  EXPECT_EQ(superOut_.at(7, 5), 230);
  // One fine pixel further is outside.
  vp_set_f(dx_.get(), -1);
  // The flow counts in fine pixels, so -1 moves the read by half an input pixel. Column 6 now
  // reads fine position 7, still the edge sample 30, while column 7 reads position 8 and gets the
  // fill value 5.
  EXPECT_OK(vp_warpHQ_flow_super(C(superOut_), nullptr, C(in_), dx_.get(), dy_.get(), &whole, 5));
  EXPECT_EQ(superOut_.at(6, 0), 30);
  EXPECT_EQ(superOut_.at(7, 0), 5);
}

TEST_F(FineGrid, MotionRefusesUnknownModelsAndRegionsThatDoNotFit) {
  VP_MOTION half = Affine(0.5, 0, 0, 0, 0.5, 0);
  // One column more than the 8-wide output has.
  VP_SUBWINDOW tooWide{0, 0, 9, 6, 0, 0};
  EXPECT_EQ(Take(vp_warpHQ_motion2d(C(motionOut_), nullptr, C(in_), &half, &tooWide, 0)).text(),
            "Region of interest does not fit in image\n");
  // The region is left out from here on, so the refusal below concerns the motion model alone.
  half.type = VP_MOTION_PROJ_3D;
  const test::Failure f = Take(vp_warpHQ_motion2d(C(motionOut_), nullptr, C(in_), &half, nullptr, 0));
  EXPECT_EQ(f.text(), "Motion Model Not handled");
  EXPECT_EQ(f.code(), VP_ERR_BADMOTION_MODEL);
}

TEST_F(FineGrid, ZeroDenominatorGivesTheFillValue) {
  VP_MOTION degenerate = Affine(1, 0, 0, 0, 1, 0);
  // Without the constant term the denominator depends on the pixel alone, through par[12].
  degenerate.par[15] = 0;
  degenerate.par[12] = 1; // D = x: 0 only in the first column
  VP_SUBWINDOW whole{0, 0, 8, 6, 0, 0};
  EXPECT_OK(vp_warpHQ_motion2d(C(motionOut_), nullptr, C(in_), &degenerate, &whole, 9));
  for (int y = 0; y < 6; ++y) EXPECT_EQ(motionOut_.at(0, y), 9) << "row " << y;
  // Elsewhere X = x / x = 1, Y = y / x.
  EXPECT_EQ(motionOut_.at(2, 0), 10);
}

TEST(MotionWarp, ColourImagesGoThroughTheirBands) {
  ColourImage in(4, 4, 1, VP_IMGTYPE_RGB | VP_IMGTYPE_UINT8);
  ColourImage out(8, 8, 1, VP_IMGTYPE_RGB | VP_IMGTYPE_UINT8);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      for (int s = 0; s < 3; ++s) in.packed8(x, y, s) = static_cast<unsigned char>(50 * s + 20 * x + 5 * y);
  VP_MOTION half = Affine(0.5, 0, 0, 0, 0.5, 0);
  VP_SUBWINDOW whole{0, 0, 8, 8, 0, 0};
  EXPECT_OK(vp_warpHQ_motion2d(out.get(), nullptr, in.get(), &half, &whole, 0));
  for (int s = 0; s < 3; ++s) {
    // Fine pixel (4, 6) halves to input pixel (2, 3) exactly, while (7, 7) halves to (3.5, 3.5)
    // and repeats the corner sample. Both are whole samples, so the bytes must be equal.
    EXPECT_EQ(out.packed8(4, 6, s), in.packed8(2, 3, s)) << "sample " << s;
    EXPECT_EQ(out.packed8(7, 7, s), in.packed8(3, 3, s)) << "sample " << s;
  }
}

TEST(WarpAllocation, EveryFailedAllocationIsReportedAndReleasesTheWork) {
  ColourImage in(6, 5, 1, VP_IMGTYPE_RGB | VP_IMGTYPE_UINT8);
  ColourImage same(6, 5, 1, VP_IMGTYPE_RGB | VP_IMGTYPE_UINT8);
  ColourImage fine(12, 10, 1, VP_IMGTYPE_RGB | VP_IMGTYPE_UINT8);
  // The flows have the size of the fine output, which also covers the 6 x 5 region of the plain
  // flow warp, so one pair serves both.
  FloatImage dx(12, 10, 1), dy(12, 10, 1);
  vp_set_f(dx.get(), 0.5f);
  vp_set_f(dy.get(), 0);
  VP_MOTION half = Affine(0.5, 0, 0, 0, 0.5, 0);
  VP_SUBWINDOW whole{0, 0, 12, 10, 0, 0};
  const std::function<VP_ERROR*()> warps[] = {
      [&] { return vp_warpHQ_flow(same.get(), nullptr, in.get(), dx.get(), dy.get(), nullptr, 0); },
      [&] { return vp_warpHQ_flow_super(fine.get(), nullptr, in.get(), dx.get(), dy.get(), &whole, 0); },
      [&] { return vp_warpHQ_motion2d(fine.get(), nullptr, in.get(), &half, &whole, 0); },
  };
  for (const auto& warp : warps) {
    long failures = 0;
    // Each pass makes a later allocation fail. The loop ends with the first n for which the warp
    // succeeds, that is, when n lies beyond the last allocation the warp makes.
    for (long n = 0;; ++n) {
      test::FailingAllocation failing(n);
      // Stays true when the warp throws instead of returning an error, so that a fatal report
      // counts as a failure and the loop goes on to the next n.
      bool failed = true;
      try {
        failed = Take(warp()).failed();
      } catch (const FatalError& e) {
        // The motion warp's own bands: the library's fatal report.
        EXPECT_EQ(e.exitStatus(), 1);
      }
      if (!failed) break;
      ++failures;
    }
    // Without this lower bound the test would also pass if no allocation had failed at all.
    EXPECT_GT(failures, 10);
  }
}

// ---- Affine parameters ----------------------------------------------------------

TEST(AffineConversion, IncrementsAreOverTheIdentity) {
  VP_MOTION m{};
  // The conversion fills in the type and the parameters but must leave the reference id as it was.
  m.refid = 3;
  vp_convert_aff_to_motion(VP_AFFINE{{1.5f, 0.25f, -2}, {4, 0.5f, -0.75f}}, &m, true);
  EXPECT_EQ(m.type, VP_MOTION_AFFINE);
  EXPECT_EQ(m.refid, 3);
  // Each row stores its constant last: u = (a, b, c) goes to par[3], par[0] and par[1], and v to
  // par[7], par[4] and par[5]. The flag adds 1 to the diagonal, so 0.25 becomes 1.25 and -0.75
  // becomes 0.25.
  const double expected[16] = {1.25, -2, 0, 1.5, 0.5, 0.25, 0, 4, 0, 0, 1, 0, 0, 0, 0, 1};
  for (int k = 0; k < 16; ++k) EXPECT_EQ(m.par[k], expected[k]) << "p[" << k << "]";

  VP_AFFINE back{};
  // The same flag takes the 1 off the diagonal again. The numbers are exact binary fractions, so
  // the round trip can be compared without a tolerance.
  vp_convert_motion_to_aff(&m, &back, true);
  EXPECT_EQ(back.u.a, 1.5f);
  EXPECT_EQ(back.u.b, 0.25f);
  EXPECT_EQ(back.v.c, -0.75f);
  float values[6];
  // With the flag off the diagonal is copied as it stands, 1.25 and 0.25. The order is constant, x
  // and y factor, first for X and then for Y.
  EXPECT_OK(vp_convert_motion_to_floataff(&m, values, false));
  EXPECT_EQ(std::vector<float>(values, values + 6), (std::vector<float>{1.5f, 1.25f, -2, 4, 0.5f, 0.25f}));

  const float zero[6] = {0, 0, 0, 0, 0, 0};
  // m still holds the parameters from above, so the conversion has to overwrite them all. Zero
  // increments give the identity, whose ones sit at 0, 5, 10 and 15.
  vp_convert_floataff_to_motion(zero, &m, true);
  for (int k = 0; k < 16; ++k) EXPECT_EQ(m.par[k], k % 5 == 0 ? 1.0 : 0.0) << "p[" << k << "]";
}

TEST(AffineConversion, TheIdentityAffineWarpReproducesTheImage) {
  FloatImage in(6, 5, 3), out(6, 5, 3);
  in.FillRandom(5, 0, 255);
  // An affine of zeros means no movement, because this warp takes its parameters as increments
  // over the identity.
  EXPECT_OK(vp_warpHQ_affine(C(out), nullptr, C(in), VP_AFFINE{}, nullptr, 0));
  for (int y = 0; y < 5; ++y) EXPECT_EQ(out.Row(y), in.Row(y)) << "row " << y;
  const float shift[6] = {1, 0, 0, 0, 0, 0}; // X = x + 1
  EXPECT_OK(vp_warpHQ_floataffine(C(out), nullptr, C(in), shift, nullptr, 0));
  // The affine gives the position to read, so +1 reads to the right, whereas a flow of +1 reads to
  // the left.
  EXPECT_EQ(out.at(2, 2), in.at(3, 2));
}

// ---- Bilinear float warp ---------------------------------------------------------

TEST(BilinearWarp, ZeroFlowIsTheIdentityLastColumnAndRowIncluded) {
  FloatImage in(5, 4, 2), out(5, 4, 2), dx(5, 4, 2), dy(5, 4, 2);
  // NaN is unequal even to itself, so one that reached the output would fail the row comparison
  // below.
  in.FillRandom(7, -50, 50, kNaN);
  vp_set_f(dx.get(), 0);
  vp_set_f(dy.get(), 0);
  VP_SUBWINDOW whole{0, 0, 5, 4, 0, 0};
  EXPECT_OK(vp_warp_flowBL_nomask_f(out.get(), in.get(), dx.get(), dy.get(), &whole));
  for (int y = 0; y < 4; ++y) EXPECT_EQ(out.Row(y), in.Row(y)) << "row " << y;
}

TEST(BilinearWarp, SamplesInsideExtrapolatesJustBeforeAndIsZeroOutside) {
  FloatImage in({{10, 20, 40}, {10, 20, 40}, {10, 20, 40}}, 2);
  const struct {
    float source;
    float value;
  } cases[] = {
      {1.5f, 30}, {2, 40}, {0, 10}, {-0.5f, 1.5f * 10 - 0.5f * 20}, {-1, 0}, {2.25f, 0}, {kNaN, 0}, {1e30f, 0},
  };
  // Pixel (1, 1) reads at 1 - dx, which is the source. At -0.5 the line through the first two
  // samples is continued: 15 - 10 = 5. Unlike the high-quality warp, this one has no half pixel of
  // tolerance after the last sample, so 2.25 gives 0. NaN and 1e30 have no pixel index and count
  // as outside.
  for (const auto& c : cases) {
    FloatImage out(3, 3, 2), dx(3, 3, 2), dy(3, 3, 2);
    // Marks the pixels the warp does not write. This warp leaves everything outside the region
    // alone, where the high-quality warps put a fill value.
    out.Fill(-1);
    vp_set_f(dx.get(), 1 - c.source);
    vp_set_f(dy.get(), 0);
    VP_SUBWINDOW one{1, 1, 1, 1, 0, 0};
    EXPECT_OK(vp_warp_flowBL_nomask_f(out.get(), in.get(), dx.get(), dy.get(), &one));
    EXPECT_FLOAT_EQ(out.at(1, 1), c.value) << "source " << c.source;
    EXPECT_EQ(out.at(0, 1), -1) << "outside the region";
  }
}

TEST(BilinearWarp, RefusesNullArgumentsAndRegionsOutsideTheOutput) {
  FloatImage in(3, 3, 1), out(3, 3, 1), dx(3, 3, 1), dy(3, 3, 1);
  VP_SUBWINDOW r{0, 0, 3, 3, 0, 0};
  // The region is required here, whereas the high-quality warps take a null region as the whole
  // image.
  EXPECT_EQ(Take(vp_warp_flowBL_nomask_f(out.get(), in.get(), dx.get(), dy.get(), nullptr)).text(),
            "Null parameter(s) passed to function\n");
  r.w = 4;
  EXPECT_EQ(Take(vp_warp_flowBL_nomask_f(out.get(), in.get(), dx.get(), dy.get(), &r)).text(),
            "Specified region of interest does not fit in the image\n");
}

} // namespace
} // namespace superresolution
} // namespace tessal
