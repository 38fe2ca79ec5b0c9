// Reductions, anti-aliasing, level corrections, expansion and medians.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

#include "noisereduction/MedianFilter.h"
#include "noisereduction/Pyramid.h"

namespace tessal {
namespace noisereduction {
namespace {

// A fixed seed repeats the same plane on every run, but the standard leaves the distribution's
// algorithm open, so other libraries may give other values. Tests should compare with results
// computed from the plane, not with stored numbers.
std::vector<float> randomPlane(int width, int height, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> value(0.0f, 255.0f);
  std::vector<float> plane(static_cast<size_t>(width) * height);
  for (float& v : plane) v = value(random);
  return plane;
}

// Plane with value(row, col) at every pixel.
template <typename F>
std::vector<float> planeOf(int width, int height, F value) {
  // Planes are stored row by row without padding, so pixel (r, c) is at r * width + c.
  std::vector<float> plane(static_cast<size_t>(width) * height);
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c) plane[r * width + c] = value(r, c);
  return plane;
}

TEST(Pyramid, BoxReductionDropsTheOddLastRowAndColumn) {
  // Each value spells its own position, 12 being row 1, column 2. The output is 2 x 1 with means
  // 5.5 and 7.5; row 2 and column 4 do not contribute.
  const std::vector<float> in = planeOf(5, 3, [](int r, int c) { return float(10 * r + c); });
  std::vector<float> out(2);
  downSampleImage(out.data(), in.data(), 5, 3);
  EXPECT_EQ(out[0], 0.25f * (0 + 1 + 10 + 11));
  EXPECT_EQ(out[1], 0.25f * (2 + 3 + 12 + 13));
}

TEST(Pyramid, GaussianTapsAtSigmaPointThree) {
  struct Case {
    int row, col;
    float expected, tolerance;
  };
  // Output pixel (1, 1) of an 8 x 8 plane weighs input rows and columns 1 to 4.
  const Case cases[] = {{2, 2, 0.2499925f, 1e-7f}, {3, 3, 0.2499925f, 1e-7f},
                        {1, 2, 3.74e-6f, 1e-8f},   {2, 4, 3.74e-6f, 1e-8f},
                        {1, 1, 5.6e-11f, 1e-12f},  {4, 4, 5.6e-11f, 1e-12f}};
  for (const Case& c : cases) {
    std::vector<float> in(64, 0.0f), out(16);
    // A single 1 in a plane of zeros makes the output equal to the weight of that one tap.
    in[c.row * 8 + c.col] = 1.0f;
    downSampleImage2(out.data(), in.data(), 0.3f, 8, 8);
    EXPECT_NEAR(out[1 * 4 + 1], c.expected, c.tolerance) << c.row << "," << c.col;
  }
}

TEST(Pyramid, GaussianReductionEdgesAreBoxMeans) {
  const std::vector<float> in = randomPlane(5, 5, 1);
  std::vector<float> out(4);
  downSampleImage2(out.data(), in.data(), 0.3f, 5, 5);
  // All four pixels of the 2 x 2 output lie on the edge, so the plain mean applies to each. The
  // comparison is exact, so adding the terms in another order could already fail it.
  auto box = [&](int r, int c) {
    return 0.25f * (in[r * 5 + c] + in[r * 5 + c + 1] + in[(r + 1) * 5 + c] + in[(r + 1) * 5 + c + 1]);
  };
  EXPECT_EQ(out[0], box(0, 0));
  EXPECT_EQ(out[1], box(0, 2));
  // The last output row comes from the last two input rows, 3 and 4.
  EXPECT_EQ(out[2], box(3, 0));
  // Rows and columns differ here: the last output row moves down to input rows 3 and 4, while the
  // columns stay at 2 and 3 and column 4 is dropped.
  EXPECT_EQ(out[3], box(3, 2));
}

TEST(Pyramid, GaussianReductionOfAConstantPlaneIsNearlyConstant) {
  const std::vector<float> in(40 * 30, 100.0f);
  std::vector<float> out(20 * 15);
  downSampleImage2(out.data(), in.data(), 0.3f, 40, 30);
  // The tolerance leaves room for float rounding in the normalised weights.
  for (float v : out) EXPECT_NEAR(v, 100.0f, 1e-3f);
}

TEST(Pyramid, TinyPlanesReduceWithoutReadingOutside) {
  for (int w = 1; w <= 4; ++w)
    for (int h = 1; h <= 4; ++h) {
      const std::vector<float> in = randomPlane(w, h, 2);
      // Holds at least one element, even when a side of 1 leaves no output. The inputs are not
      // negative, so an output pixel that was never written keeps its -1 and fails the check.
      std::vector<float> out(std::max(1, (w / 2) * (h / 2)), -1.0f);
      downSampleImage2(out.data(), in.data(), 0.3f, w, h);
      for (int i = 0; i < (w / 2) * (h / 2); ++i) EXPECT_GE(out[i], 0.0f);
    }
}

TEST(Pyramid, AntiAliasKeepsAConstantPlane) {
  // The centre weight and four diagonal weights add up to 1, which is what keeps a constant plane
  // constant; changing one without the other would brighten or darken the image.
  const float alpha = 0.01f, centre = 1.0f / (1.0f + 4.0f * alpha), diag = alpha / (1.0f + 4.0f * alpha);
  for (int w : {1, 2, 3, 17})
    for (int h : {1, 2, 5}) {
      std::vector<float> plane(static_cast<size_t>(w) * h, 64.0f);
      antiAliasImageInPlace(plane.data(), centre, diag, w, h);
      for (float v : plane) EXPECT_NEAR(v, 64.0f, 1e-4f);
    }
}

TEST(Pyramid, AntiAliasMirrorsOntoTheSecondColumnAndRepeatsEdgeRows) {
  const std::vector<float> in = randomPlane(4, 3, 3);
  std::vector<float> out(12);
  antiAliasImage(out.data(), in.data(), 0.5f, 0.125f, 4, 3);
  auto at = [&](int r, int c) { return in[r * 4 + c]; };
  // Column -1 is mirrored to column 1, while row -1 repeats row 0, so the corner counts (0, 1) and
  // (1, 1) twice each. At the opposite corner column 4 becomes 2 and row 3 becomes 2.
  EXPECT_EQ(out[0], 0.5f * at(0, 0) + 0.125f * (at(0, 1) + at(0, 1) + at(1, 1) + at(1, 1)));
  EXPECT_EQ(out[2 * 4 + 3], 0.5f * at(2, 3) + 0.125f * (at(1, 2) + at(1, 2) + at(2, 2) + at(2, 2)));
  EXPECT_EQ(out[1 * 4 + 1], 0.5f * at(1, 1) + 0.125f * (at(0, 0) + at(0, 2) + at(2, 0) + at(2, 2)));
}

TEST(Pyramid, AntiAliasInPlaceEqualsSeparatePlanesBitForBit) {
  for (int w : {1, 2, 3, 4, 31})
    for (int h : {1, 2, 3, 4, 23}) {
      const std::vector<float> in = randomPlane(w, h, 4);
      std::vector<float> separate(in.size()), inPlace = in;
      antiAliasImage(separate.data(), in.data(), 1.0f / 1.04f, 0.01f / 1.04f, w, h);
      antiAliasImageInPlace(inPlace.data(), 1.0f / 1.04f, 0.01f / 1.04f, w, h);
      // The in-place version must still use the original values of pixels it has already
      // overwritten. Comparing the bytes allows no rounding difference at all, so both versions
      // need the same arithmetic in the same order.
      EXPECT_EQ(std::memcmp(separate.data(), inPlace.data(), sizeof(float) * in.size()), 0)
          << w << " x " << h;
    }
}

TEST(Pyramid, CorrectionAddsTheSmallChangeAndKeepsOddEdges) {
  const std::vector<float> noisyLr = randomPlane(5, 5, 5);
  const std::vector<float> noisySm = randomPlane(2, 2, 6);
  std::vector<float> correctedSm = noisySm;
  // Changes small pixel (1, 1) alone, which covers large rows and columns 2 and 3.
  correctedSm[3] += 8.0f;
  std::vector<float> out(25, -1.0f);
  correctLargeImage5_2(out.data(), correctedSm.data(), noisySm.data(), noisyLr.data(), 5, 5);
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 5; ++c) {
      const bool changed = r >= 2 && r < 4 && c >= 2 && c < 4;
      // The difference is taken again from the stored floats because adding 8 may have rounded, so
      // it need not be exactly 8.
      const float d = changed ? correctedSm[3] - noisySm[3] : 0.0f;
      const float expected = (r < 4 && c < 4) ? noisyLr[r * 5 + c] + d : noisyLr[r * 5 + c];
      EXPECT_EQ(out[r * 5 + c], expected) << r << "," << c;
    }
  // Equal corrected and noisy small planes copy the noisy large plane, in
  // place too.
  std::vector<float> inPlace = noisyLr;
  // Source and target are the same buffer here, so the function has to cope with reading and
  // writing one plane.
  correctLargeImage5_2(inPlace.data(), noisySm.data(), noisySm.data(), inPlace.data(), 5, 5);
  EXPECT_EQ(inPlace, noisyLr);
}

TEST(Pyramid, ExpansionRepeatsTheLastSmallPixelIntoOddEdges) {
  const std::vector<float> small = {1, 2, 3, 4};
  std::vector<float> large(25);
  upSampleImage(large.data(), small.data(), 5, 5);
  // Large pixel (r, c) takes small pixel (r / 2, c / 2) with both indices held at 1, so row 4 and
  // column 4, which would ask for index 2, repeat the last one.
  const std::vector<float> expected = {1, 1, 2, 2, 2, 1, 1, 2, 2, 2, 3, 3, 4, 4, 4,
                                       3, 3, 4, 4, 4, 3, 3, 4, 4, 4};
  EXPECT_EQ(large, expected);
}

TEST(Median, NineValueNetworkOnEveryOrder) {
  std::vector<float> values(9);
  // The sequence has to start sorted, or next_permutation would skip the earlier orders. That way
  // the loop covers all 9! = 362880 of them.
  std::iota(values.begin(), values.end(), 0.0f);
  do {
    float p[9];
    // The network gets a copy because it takes a writable array, and next_permutation needs the
    // current order intact.
    std::copy(values.begin(), values.end(), p);
    ASSERT_EQ(opt_med9(p), 4.0f);
  } while (std::next_permutation(values.begin(), values.end()));
}

TEST(Median, TwentyFiveValuesWithTies) {
  std::mt19937 random(8);
  for (int trial = 0; trial < 1000; ++trial) {
    float p[25];
    // Just seven different values for 25 places guarantee duplicates in every trial.
    for (float& v : p) v = static_cast<float>(random() % 7);
    // The sorted copy is made before the call, so it holds even if the network reorders its input.
    // Index 12 has twelve values on either side.
    std::vector<float> sorted(p, p + 25);
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(opt_med25(p), sorted[12]);
  }
}

TEST(Median, FilterKeepsTheFrameAndTakesMediansInside) {
  const std::vector<float> in = randomPlane(6, 5, 9);
  std::vector<float> out(30);
  medianFilter3by3(out.data(), in.data(), 6, 5);
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 6; ++c) {
      // The outermost rows and columns lack a full 3 x 3 window, so they must be copied unchanged.
      if (r == 0 || r == 4 || c == 0 || c == 5) {
        EXPECT_EQ(out[r * 6 + c], in[r * 6 + c]);
        continue;
      }
      std::vector<float> window;
      for (int dr = -1; dr <= 1; ++dr)
        for (int dc = -1; dc <= 1; ++dc) window.push_back(in[(r + dr) * 6 + c + dc]);
      std::sort(window.begin(), window.end());
      EXPECT_EQ(out[r * 6 + c], window[4]);
    }
  // A 2 x 2 plane is all frame, so the filter has to return it as it is.
  std::vector<float> tiny = {1, 2, 3, 4}, tinyOut(4);
  medianFilter3by3(tinyOut.data(), tiny.data(), 2, 2);
  EXPECT_EQ(tinyOut, tiny);
}

} // namespace
} // namespace noisereduction
} // namespace tessal
