// Statistics helpers, the block estimators, the profile fit and the
// per-pixel sigma rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "noisereduction/NoiseEstimation.h"
#include "noisereduction/NoiseStatistics.h"

namespace tessal {
namespace noisereduction {
namespace {

// A plane of `level` plus seeded Gaussian noise.
std::vector<float> noisyPlane(int width, int height, float level, float sigma, unsigned seed) {
  // A fixed seed repeats the same plane on each run, but the standard leaves the algorithm of
  // normal_distribution open, so another library may give other samples. Estimates from these
  // planes are therefore compared with tolerances. Samples are not clamped to 0..255.
  std::mt19937 random(seed);
  std::normal_distribution<float> noise(0.0f, sigma);
  std::vector<float> plane(static_cast<size_t>(width) * height);
  for (float& v : plane) v = level + noise(random);
  return plane;
}

TEST(NoiseStatistics, RoundGoesTowardZeroOnHalves) {
  // Unlike std::round, which gives 3 for 2.5 and -3 for -2.7, this one gives 2 and -2. The
  // unqualified call matters: the function of this namespace hides the global one.
  const float cases[][2] = {{2.4f, 2}, {2.5f, 2}, {2.51f, 3}, {-2.7f, -2}, {-0.2f, 0}, {0.0f, 0}, {19.9f, 20}};
  for (const auto& c : cases) EXPECT_EQ(round(c[0]), c[1]) << c[0];
}

TEST(NoiseStatistics, SelectBringsTheSmallestToTheFront) {
  std::mt19937 random(1);
  for (int n : {1, 2, 3, 30, 31, 100, 1000}) {
    std::vector<float> values(n);
    // Only 50 distinct values, so the planes of 100 and 1000 are sure to hold duplicates.
    for (float& v : values) v = static_cast<float>(random() % 50);
    std::vector<float> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    // For n up to 30 the whole array is selected (k equals n); 31 is the first size where
    // something is left out.
    const int k = std::min(n, 30);
    // k counts from one, so the result is the k-th smallest value, sorted[k - 1].
    EXPECT_EQ(select(k, n, values.data()), sorted[k - 1]) << n;
    // The first k values may come in any order, so they are sorted before the comparison.
    std::vector<float> front(values.begin(), values.begin() + k);
    std::sort(front.begin(), front.end());
    EXPECT_TRUE(std::equal(front.begin(), front.end(), sorted.begin())) << n;
  }
}

TEST(NoiseStatistics, SortMeanAndCounts) {
  std::vector<float> v = {5, 1, 4, 1, 3, 9, 2, 6};
  shellSort(v.data(), 8);
  EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
  EXPECT_EQ(mean(v.data(), 8), 31.0f / 8.0f);
  // An empty range has mean 0 instead of a division by zero.
  EXPECT_EQ(mean(v.data(), 0), 0.0f);
  // The comparison is strict: 1, 1 and 2 count, the 3 itself does not.
  EXPECT_EQ(numBelowThres(8, v.data(), 3.0f), 3);
  float hi, lo;
  minMaxCompute(v.data(), 8, &hi, &lo);
  EXPECT_EQ(hi, 9.0f);
  EXPECT_EQ(lo, 1.0f);
  const float w[] = {1, 2, 3}, s[] = {1, 5, 2};
  EXPECT_EQ(dotProduct(w, w, 3), 14.0f);
  EXPECT_EQ(vecSum(w, 3), 6.0f);
  // Averages the entries of w whose partner in s is at most the threshold: s holds 1 and 2 at the
  // ends, so (1 + 3) / 2 = 2. The limit is inclusive, and when nothing qualifies, as with 0.5
  // below, the result is 0.
  EXPECT_EQ(meanStatLum(w, s, 2.0f, 3), 2.0f);
  EXPECT_EQ(meanStatLum(w, s, 0.5f, 3), 0.0f);
}

TEST(NoiseStatistics, CurveFitRecoversAnExactProfile) {
  std::vector<float> y, x1, x2;
  for (float m : {10.0f, 40.0f, 90.0f, 160.0f, 250.0f}) {
    x1.push_back(m);
    x2.push_back(std::sqrt(m));
    // For m = 40 this is 1.5 + 0.4 + 1.265 = 3.165. Five exact points for three unknowns leave
    // only rounding error, and xhat must return constant, linear and root term in that order.
    y.push_back(1.5f + 0.01f * m + 0.2f * std::sqrt(m));
  }
  float xhat[3];
  curveFit3(xhat, y.data(), x1.data(), x2.data(), 5);
  EXPECT_NEAR(xhat[0], 1.5f, 2e-3f);
  EXPECT_NEAR(xhat[1], 0.01f, 2e-4f);
  EXPECT_NEAR(xhat[2], 0.2f, 2e-3f);
}

TEST(NoiseEstimation, BlockSizeSwitchesAbove256000Pixels) {
  // 509 x 509 is 259081, already above 256000, yet the block stays at 8, so the plain product is
  // not what is compared. With 4 taken off each side the two cases become 255025 and 256036, one
  // on each side of the limit.
  EXPECT_EQ(blockSizeFor(509, 509), 8);
  EXPECT_EQ(blockSizeFor(510, 510), 16);
  EXPECT_EQ(blockSizeFor(3, 100000), 8);
}

TEST(NoiseEstimation, BlockStatistics) {
  // A 2 x 2 block inside a plane of width 3.
  const float plane[] = {1, 3, 100, 5, 7, 100};
  float block[4];
  // Also copies the block out of the plane, which the two calls below rely on. The stride of 3
  // skips the 100s: (1 + 3 + 5 + 7) / 4 = 4.
  EXPECT_EQ(blockMeanEst(block, plane, 1000.0f, 2, 3), 4.0f);
  // Mean absolute deviation: (3 + 1 + 1 + 3) / 4 = 2. The next call is the sample deviation with n
  // - 1: the squares sum to 20, divided by 3.
  EXPECT_EQ(blockStdEst(block, 4.0f, 2), 2.0f);
  EXPECT_FLOAT_EQ(blockRealStdEst(block, 4.0f, 2), std::sqrt(20.0f / 3.0f));
  // More than half the samples above the range: the range itself.
  EXPECT_EQ(blockMeanEst(block, plane, 2.0f, 2, 3), 2.0f);
  EXPECT_EQ(blockMeanEst(block, plane, 4.0f, 2, 3), 4.0f);
}

TEST(NoiseEstimation, ConstantPlaneFallsBackEverywhere) {
  const std::vector<float> plane(300 * 200, 80.0f);
  // With no noise to measure, the estimate is 0.0004 of the maximum, here 0.032, and so stays
  // above zero.
  EXPECT_EQ(noiseEstimatorV5(plane.data(), 80.0f, 80.0f, 300, 200), 0.0004f * 80.0f);
  EXPECT_EQ(noiseEstimatorVer6_1(plane.data(), 300, 200), 0.0004f * 80.0f);
  imPara im{};
  im.width = 300, im.height = 200, im.maxY = im.minY = 80.0f;
  DNPara DN{};
  DN.numNoiEstRange = 5;
  noiPara profile;
  // Without a usable range the profile becomes a single constant of 1, which is also the return
  // value.
  EXPECT_EQ(estNoiseProfileLum(&profile, plane.data(), &im, &DN), 1.0f);
  EXPECT_EQ(profile.numPara, 1);
  EXPECT_EQ(profile.offset, 1.0f);
  EXPECT_EQ(estNoiseProfileChrom(&profile, plane.data(), plane.data(), &im, &DN), 1.0f);
  EXPECT_EQ(profile.offset, 1.0f);
}

TEST(NoiseEstimation, LevelEstimatesFollowTheNoise) {
  for (float sigma : {2.0f, 5.0f, 10.0f}) {
    SCOPED_TRACE(sigma);
    std::vector<float> plane = noisyPlane(400, 300, 120.0f, sigma, 3);
    // A ramp keeps the extremes far apart, as in a photo.
    for (int r = 0; r < 300; ++r)
      for (int c = 0; c < 20; ++c) plane[r * 400 + c] = c < 10 ? 0.0f : 255.0f;
    const float grey = noiseEstimatorV5(plane.data(), 255.0f, 0.0f, 400, 300);
    EXPECT_NEAR(grey, sigma, 0.15f * sigma);
    const float colour = noiseEstimatorVer6_1(plane.data(), 400, 300);
    // The colour estimator is not given the extremes and is held to a wider band: for sigma 10,
    // anything between 5 and 15 passes.
    EXPECT_GT(colour, 0.5f * sigma);
    EXPECT_LT(colour, 1.5f * sigma);
  }
}

TEST(NoiseEstimation, TinyAndExtremePlanesUseTheFallback) {
  const std::vector<float> tiny = noisyPlane(12, 12, 50.0f, 3.0f, 4);
  EXPECT_GT(noiseEstimatorV5(tiny.data(), 100.0f, 0.0f, 12, 12), 0.0f);
  EXPECT_GT(noiseEstimatorVer6_1(tiny.data(), 12, 12), 0.0f);
  const std::vector<float> one = {5.0f};
  EXPECT_EQ(noiseEstimatorV5(one.data(), 5.0f, 5.0f, 1, 1), 0.0004f * 5.0f);
  EXPECT_EQ(noiseEstimatorVer6_1(one.data(), 1, 1), 0.0004f * 5.0f);
  // Every block far brighter than the margin allows.
  const std::vector<float> bright(100 * 100, 250.0f);
  // The fallback scales with the maximum passed in, 255, and not with the 250 found in the plane.
  EXPECT_EQ(noiseEstimatorV5(bright.data(), 255.0f, 0.0f, 100, 100), 0.0004f * 255.0f);
}

TEST(NoiseEstimation, RangesStartAtOneAndNeedThirtyBlocks) {
  // Blocks of 8 from (4, 4): 12 x 12 blocks of mean 30 (range 21..40 of
  // 0..100 in 5 ranges) with noise, and the rest dark at 0.7 (no range).
  const int width = 8 * 24 + 4, height = 8 * 12 + 4;
  // The plane is 196 x 100. The noisy part ends at column 100, which leaves 12 x 12 = 144 whole
  // blocks after the margin of 4, well over the thirty a range needs.
  std::vector<float> plane = noisyPlane(width, height, 30.0f, 2.0f, 5);
  for (int r = 0; r < height; ++r)
    for (int c = 8 * 12 + 4; c < width; ++c) plane[r * width + c] = 0.7f;
  float est_std[5], est_mean[5];
  int warn[5];
  noiseEstimatorMultiV5(est_std, est_mean, warn, plane.data(), 100.0f, 0.0f, 5, width, height);
  // Range 0 stays empty although the minimum is 0, because the dark 0.7 lies below 1, where the
  // first range starts. Ranges with too few blocks get warning 2 and zeros.
  for (int r : {0, 2, 3, 4}) {
    EXPECT_EQ(warn[r], 2) << r;
    EXPECT_EQ(est_std[r], 0.0f);
    EXPECT_EQ(est_mean[r], 0.0f);
  }
  EXPECT_EQ(warn[1], 0);
  EXPECT_NEAR(est_std[1], 2.0f, 0.6f);
  EXPECT_NEAR(est_mean[1], 30.0f, 0.5f);
}

TEST(NoiseEstimation, ProfileFitByNumberOfUsableRanges) {
  const float est_std[] = {2.0f, 4.0f, 0.0f, 5.0f};
  const float est_mean[] = {20.0f, 60.0f, 0.0f, 90.0f};
  const int warn[] = {0, 0, 2, 3};
  noiPara p;
  // Any nonzero warning drops its entry, leaving (20, 2) and (60, 4): slope 2 / 40 = 0.05, offset
  // 2 - 0.05 x 20 = 1. The return value is the smallest usable deviation; in the three-range case
  // below that is the middle one.
  EXPECT_EQ(stdmean2noiParaV3(&p, est_std, est_mean, warn, 4), 2.0f);
  EXPECT_EQ(p.numPara, 2);
  EXPECT_EQ(p.linGain, 2.0f / 40.0f);
  EXPECT_EQ(p.offset, 2.0f - p.linGain * 20.0f);
  EXPECT_EQ(p.sqrtGain, 0.0f);
  EXPECT_EQ(stdmean2noiParaV3(&p, est_std + 1, est_mean + 1, warn + 1, 1), 4.0f);
  EXPECT_EQ(p.numPara, 1);
  EXPECT_EQ(p.offset, 4.0f);
  const float s3[] = {3.0f, 2.0f, 4.0f}, m3[] = {10.0f, 50.0f, 200.0f};
  const int w3[] = {0, 0, 0};
  EXPECT_EQ(stdmean2noiParaV3(&p, s3, m3, w3, 3), 2.0f);
  EXPECT_EQ(p.numPara, 3);
}

TEST(NoiseEstimation, LevelProfileScalesTheTermsItHas) {
  const noiPara org = {1.0f, 2.0f, 3.0f, 3};
  noiPara cur;
  computeCurNoiParaV2(&cur, &org, 5.0f, 5.0f, 1.0f);
  EXPECT_EQ(cur.offset, 1.0f);
  EXPECT_EQ(cur.sqrtGain, 2.0f);
  EXPECT_EQ(cur.linGain, 3.0f);
  EXPECT_EQ(cur.numPara, 3);
  // numPara decides which terms exist. With 2 there is only offset and linGain, so the stored
  // sqrtGain of 2 must come out as 0.
  const noiPara two = {1.0f, 2.0f, 3.0f, 2};
  computeCurNoiParaV2(&cur, &two, 4.0f, 2.0f, 0.5f);
  EXPECT_EQ(cur.offset, 1.0f);
  EXPECT_EQ(cur.sqrtGain, 0.0f);
  EXPECT_EQ(cur.linGain, 3.0f);
  // A count outside 1 to 3 clears the whole profile, including what cur held from the call before.
  const noiPara none = {1.0f, 2.0f, 3.0f, 7};
  computeCurNoiParaV2(&cur, &none, 4.0f, 2.0f, 0.5f);
  EXPECT_EQ(cur.numPara, 0);
  EXPECT_EQ(cur.offset + cur.sqrtGain + cur.linGain, 0.0f);
}

TEST(NoiseEstimation, SigmaRowsAreBounded) {
  const float lum[] = {-4.0f, 0.0f, 4.0f, 16.0f};
  float sigma[4];
  const noiPara ten = {10.0f, 0.0f, 0.0f, 1};
  noiPara2noiStdRowV5(sigma, lum, &ten, 4, 20.0f);
  // The constant 10 is cut to 0.4 of the maximum: 0.4 x 20 = 8. At the other end, a zero profile
  // is raised to 0.0005 of the maximum, so sigma cannot reach 0.
  for (float s : sigma) EXPECT_EQ(s, 8.0f);
  const noiPara zero = {0.0f, 0.0f, 0.0f, 1};
  noiPara2noiStdRowV5(sigma, lum, &zero, 4, 20.0f);
  for (float s : sigma) EXPECT_EQ(s, 0.0005f * 20.0f);
  const noiPara full = {0.5f, 0.25f, 0.125f, 3};
  noiPara2noiStdRowV5(sigma, lum, &full, 4, 100.0f);
  // Negative luminance counts as 0, leaving just the offset; the linear term at -4 would have
  // cancelled it.
  EXPECT_EQ(sigma[0], 0.5f);
  // 0.5 + 0.5 + 0.5 = 1.5. The coefficients are powers of two, which keeps the sums exact in float
  // and allows EXPECT_EQ.
  EXPECT_EQ(sigma[2], 0.5f + 0.125f * 4.0f + 0.25f * 2.0f);
  const noiPara line = {0.5f, 0.25f, 0.125f, 2};
  noiPara2noiStdRowV5(sigma, lum, &line, 4, 100.0f);
  EXPECT_EQ(sigma[3], 0.5f + 0.125f * 16.0f);
  const noiPara invalid = {5.0f, 0.0f, 0.0f, 0};
  noiPara2noiStdRowV5(sigma, lum, &invalid, 4, 100.0f);
  // With numPara 0 the offset of 5 is ignored and the lower bound applies.
  EXPECT_EQ(sigma[1], 0.0005f * 100.0f);
}

} // namespace
} // namespace noisereduction
} // namespace tessal
