/*
 * Estimates how strong the noise in an image plane is, from the blocks that vary least. A plane is
 * cut into square blocks, and each block yields a mean and a deviation around it. noiseEstimatorV5
 * and noiseEstimatorVer6_1 reduce the deviations to a single level. The estNoiseProfile functions
 * instead sort the blocks into brightness ranges and fit deviation against brightness;
 * computeCurNoiParaV2 rescales such a fit and noiPara2noiStdRowV5 evaluates it along a row.
 * Nothing is kept between calls.
 */
#include "noisereduction/NoiseEstimation.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "noisereduction/NoiseStatistics.h"

namespace tessal {
namespace noisereduction {

namespace {

// Only the 30 quietest blocks of a plane or range are averaged.
constexpr int kQuietest = 30;

struct BlockGrid {
  int size, across, down;
};

// Counts whole blocks after a border of 4 samples at the left and top; leftover columns and rows
// are ignored. A 100 x 60 plane gives size 8, 96 / 8 = 12 across and 56 / 8 = 7 down, and a side
// below 12 samples gives no blocks.
BlockGrid gridOf(int width, int height) {
  const int B = blockSizeFor(width, height);
  return {B, std::max(width - 4, 0) / B, std::max(height - 4, 0) / B};
}

// Block i = 2, j = 1 of size 8 starts at column 20, row 12. Its rows lie width samples apart, not
// size.
const float* blockStart(const float* plane, const BlockGrid& g, int i, int j, int width) {
  return plane + static_cast<size_t>(4 + j * g.size) * static_cast<size_t>(width) + 4 + i * g.size;
}

// Brings the (at most) 30 smallest values to the front and returns how many
// that is.
int frontQuietest(std::vector<float>& values) {
  const int n = static_cast<int>(values.size());
  // Reorders values in place and settles only which ones come first, not their order;
  // noiseEstimatorVer6_1 therefore sorts them itself.
  if (n > kQuietest) select(kQuietest, n, values.data());
  return std::min(n, kQuietest);
}

// Needs at least one value, which the callers check first; with fewer than 30 it averages them
// all.
float meanOfQuietest(std::vector<float>& values) {
  const int c = frontQuietest(values);
  return mean(values.data(), c);
}

// Turns the mean absolute deviation of the quietest blocks into a standard deviation. Normal noise
// alone would need about 1.25.
float madFactor(int blockSize) { return blockSize == 8 ? 1.57f : 1.39f; }

// Parallel vectors: the same index in both means the same block.
struct BlockStats {
  std::vector<float> means, deviations;
};

// Mean and mean absolute deviation of every block; the binning mean comes
// from `guide` (the plane itself, or the luminance for a chroma plane).
BlockStats blockStats(const float* in, const float* guide, float maxVal, int width, int height,
                      int* blockSize) {
  const BlockGrid g = gridOf(width, height);
  *blockSize = g.size;
  BlockStats stats;
  const size_t count = static_cast<size_t>(g.across) * static_cast<size_t>(g.down);
  stats.means.reserve(count);
  stats.deviations.reserve(count);
  std::vector<float> block(static_cast<size_t>(g.size) * g.size);
  for (int j = 0; j < g.down; ++j)
    for (int i = 0; i < g.across; ++i) {
      if (guide != in)
        stats.means.push_back(blockMeanEst(block.data(), blockStart(guide, g, i, j, width), maxVal,
                                           g.size, width));
      // Has to follow the guide's call, since both fill block and blockStdEst needs the samples of
      // the plane itself. The deviation is taken around the plane's own mean, even where the
      // guide's mean picks the range.
      const float m = blockMeanEst(block.data(), blockStart(in, g, i, j, width), maxVal, g.size, width);
      if (guide == in) stats.means.push_back(m);
      stats.deviations.push_back(blockStdEst(block.data(), m, g.size));
    }
  return stats;
}

// Sets warn to 0 for a usable range, 2 for one with too few blocks or almost no deviation, and 3
// for one whose estimate too few blocks support. A range with a warning has both estimates at 0.
void rangeEstimates(float* est_std, float* est_mean, int* warn, const BlockStats& stats,
                    int blockSize, float maxVal, float minVal, int numRange) {
  if (numRange <= 0) return;
  const float step = (maxVal - minVal) / static_cast<float>(numRange);
  std::vector<float> devs, means;
  for (int r = 0; r < numRange; ++r) {
    // Both bounds are inclusive, and the added 1 keeps neighbours from sharing one: with a step of
    // 51 the ranges are 1 to 51, 52 to 102 and so on.
    const float lo = round(step * static_cast<float>(r) + 1.0f);
    const float hi = round(step * static_cast<float>(r + 1));
    devs.clear();
    means.clear();
    for (size_t b = 0; b < stats.means.size(); ++b)
      if (lo <= stats.means[b] && stats.means[b] <= hi) {
        devs.push_back(stats.deviations[b]);
        means.push_back(stats.means[b]);
      }
    const int n = static_cast<int>(devs.size());
    est_std[r] = est_mean[r] = 0.0f;
    if (n >= kQuietest) {
      // The two selections are independent, so the averaged deviations and the averaged means need
      // not come from the same blocks.
      est_std[r] = madFactor(blockSize) * meanOfQuietest(devs);
      est_mean[r] = meanOfQuietest(means);
    }
    // A range with fewer than 30 blocks still has 0 here and so gets 2. Otherwise at least a tenth
    // of its blocks must stay below three times the estimate: 40 of 400, say.
    if (est_std[r] < 1e-6f)
      warn[r] = 2;
    else
      warn[r] = 10 * numBelowThres(n, devs.data(), 3.0f * est_std[r]) < n ? 3 : 0;
    if (warn[r] != 0) est_std[r] = est_mean[r] = 0.0f;
  }
}

// The level estimators' fallback and the margins a block mean must lie in.
struct LevelBounds {
  float fallback, lo, hi;
};

// For values from 0 to 255 the margin is 12.75, so block means from 12.75 to 242.25 count and the
// fallback is 0.102.
LevelBounds levelBounds(float maxVal, float minVal) {
  const float margin = 0.05f * (maxVal - minVal);
  return {0.0004f * maxVal, minVal + margin, maxVal - margin};
}

// The deviation of every block whose mean (blockMeanEst with maxRange) lies
// within the bounds, around that mean.
template <class Deviation>
std::vector<float> quietBlockDeviations(const float* in, const BlockGrid& g, int width, float maxRange,
                                        const LevelBounds& b, Deviation deviation) {
  std::vector<float> block(static_cast<size_t>(g.size) * g.size), devs;
  for (int j = 0; j < g.down; ++j)
    for (int i = 0; i < g.across; ++i) {
      // A block mostly above maxRange gets maxRange as its mean. noiseEstimatorV5 passes maxVal,
      // which lies beyond hi, so such a block drops out; noiseEstimatorVer6_1 passes hi itself, so
      // it stays, measured around hi.
      const float m = blockMeanEst(block.data(), blockStart(in, g, i, j, width), maxRange, g.size, width);
      if (b.lo <= m && m <= b.hi) devs.push_back(deviation(block.data(), m, g.size));
    }
  return devs;
}

// How many of the smallest sorted deviations look like outliers (blocks
// flatter than noise allows, such as clipped or synthetic areas).
int smallOutliers(const float* s, int count, float e) {
  if (count < 4) return 0;
  // Each ratio is a gap's share of the spread, and e keeps equal values from giving 0 / 0. For 1,
  // 5, 5.5, 6 the first gap is 4 of 5 and the next 0.5 of 1, so only the first value is dropped.
  const float a = (s[1] - s[0] + e) / (s[3] - s[0] + e);
  const float b = (s[2] - s[1] + e) / (s[3] - s[1] + e);
  const float c = (s[3] - s[2] + e) / (s[3] - s[1] + e);
  if (!(a > 0.5f)) return 0;
  if (!(b > 0.7f)) return 1;
  return c > 0.7f ? 3 : 2;
}

} // namespace

// 640 x 480 has 636 * 476 = 302736 samples inside and gets 16; 500 x 500 has 246016 and gets 8.
// The product is taken in long long so that large planes don't overflow int.
int blockSizeFor(int width, int height) {
  const long long inside = static_cast<long long>(width - 4) * static_cast<long long>(height - 4);
  return inside > 256000 ? 16 : 8;
}

float blockMeanEst(float* outBlock, const float* orgPtr, float max_range, int blockSize, int width) {
  float sum = 0.0f;
  int above = 0;
  for (int r = 0; r < blockSize; ++r) {
    const float* row = orgPtr + static_cast<size_t>(r) * static_cast<size_t>(width);
    float* out = outBlock + r * blockSize;
    for (int c = 0; c < blockSize; ++c) {
      out[c] = row[c];
      sum += row[c];
      above += std::fabs(row[c]) > max_range;
    }
  }
  const int samples = blockSize * blockSize;
  // Takes more than half the samples, 33 of 64 in an 8 x 8 block; with exactly half the plain mean
  // is returned.
  if (above > samples / 2) return max_range;
  return sum / static_cast<float>(samples);
}

// The mean absolute deviation, not a standard deviation; madFactor makes up the difference.
float blockStdEst(const float* block, float im_mean, int blockSize) {
  const int samples = blockSize * blockSize;
  float sum = 0.0f;
  for (int i = 0; i < samples; ++i) sum += std::fabs(block[i] - im_mean);
  return sum / static_cast<float>(samples);
}

// The sample standard deviation, dividing by 63 or 255 for the two block sizes.
float blockRealStdEst(const float* block, float im_mean, int blockSize) {
  const int samples = blockSize * blockSize;
  float sum = 0.0f;
  for (int i = 0; i < samples; ++i) {
    const float d = block[i] - im_mean;
    sum += d * d;
  }
  return std::sqrt(sum / static_cast<float>(samples - 1));
}

float noiseEstimatorV5(const float* in, float maxVal, float minVal, int width, int height) {
  const LevelBounds b = levelBounds(maxVal, minVal);
  const BlockGrid g = gridOf(width, height);
  std::vector<float> devs = quietBlockDeviations(in, g, width, maxVal, b, blockStdEst);
  const float fallback = b.fallback;
  const int n = static_cast<int>(devs.size());
  if (n == 0) return fallback;
  const float est = madFactor(g.size) * meanOfQuietest(devs);
  // meanOfQuietest has reordered devs but dropped nothing, so this still counts over all n blocks.
  if (est < 1e-6f || n > 10 * numBelowThres(n, devs.data(), 3.0f * est)) return fallback;
  return est;
}

float noiseEstimatorVer6_1(const float* in, int width, int height) {
  float maxVal, minVal;
  minMaxCompute(in, static_cast<long>(std::max(width, 0)) * std::max(height, 0), &maxVal, &minVal);
  const LevelBounds b = levelBounds(maxVal, minVal);
  const BlockGrid g = gridOf(width, height);
  std::vector<float> devs = quietBlockDeviations(in, g, width, b.hi, b, blockRealStdEst);
  const float fallback = b.fallback;
  const int count = frontQuietest(devs);
  if (count == 0) return fallback;
  float* s = devs.data();
  shellSort(s, count);
  const float e = 1e-6f;
  const int d = smallOutliers(s, count, e);
  const int last = count - 1;
  const bool eightPixels = g.size == 8;
  float value, factor;
  // If the quietest values spread by more than a factor of 2, only the lowest are used: up to five
  // from s[d] on if they agree within that factor, else s[d] alone. The fewer low values are
  // averaged, the further they lie below the true level, hence the larger factors. smallOutliers
  // returns 0 for fewer than 4 values, so d is a valid index.
  if ((s[last] + e) / (s[d] + e) > 2.0f) {
    const int end = std::min(d + 4, last);
    if ((s[end] + e) / (s[d] + e) < 2.0f) {
      value = mean(s + d, end - d + 1);
      factor = eightPixels ? 1.57f : 1.39f;
    } else {
      value = s[d];
      factor = eightPixels ? 1.68f : 1.44f;
    }
  } else {
    value = mean(s + d, count - d);
    factor = eightPixels ? 1.53f : 1.35f;
  }
  const float est = factor * value;
  if (est < 1e-6f) return fallback;
  return est / 1.25f;
}

void noiseEstimatorMultiV5(float* est_std, float* est_mean, int* warn, const float* in,
                           float maxVal, float minVal, int numRange, int width, int height) {
  int blockSize;
  // Passing in as its own guide makes blockStats compute one mean per block instead of two.
  const BlockStats stats = blockStats(in, in, maxVal, width, height, &blockSize);
  rangeEstimates(est_std, est_mean, warn, stats, blockSize, maxVal, minVal, numRange);
}

void noiseEstimatorMultiChromV5(float* est_std, float* est_mean, int* warn, const float* in,
                                const float* inLum, float maxVal, float minVal, int numRange,
                                int width, int height) {
  int blockSize;
  const BlockStats stats = blockStats(in, inLum, maxVal, width, height, &blockSize);
  rangeEstimates(est_std, est_mean, warn, stats, blockSize, maxVal, minVal, numRange);
}

float stdmean2noiParaV3(noiPara* para, const float* est_std, const float* est_mean,
                        const int* warn, int numRange) {
  std::vector<float> s, m, root;
  for (int r = 0; r < numRange; ++r)
    if (est_std[r] != 0.0f && est_mean[r] != 0.0f && warn[r] == 0) {
      s.push_back(est_std[r]);
      m.push_back(est_mean[r]);
      root.push_back(std::sqrt(est_mean[r]));
    }
  const int c = static_cast<int>(s.size());
  para->sqrtGain = para->linGain = 0.0f;
  if (c == 0) {
    para->offset = 1.0f;
    para->numPara = 1;
    return 1.0f;
  }
  if (c >= 3) {
    float xhat[3];
    curveFit3(xhat, s.data(), m.data(), root.data(), c);
    para->offset = xhat[0];
    para->linGain = xhat[1];
    para->sqrtGain = xhat[2];
    para->numPara = 3;
  } else if (c == 2) {
    // The line through both points: deviations 2 and 3 at means 50 and 100 give a gain of 0.02 and
    // an offset of 1. The means must differ, as those from separate ranges do.
    para->linGain = (s[1] - s[0]) / (m[1] - m[0]);
    para->offset = s[0] - para->linGain * m[0];
    para->numPara = 2;
  } else {
    para->offset = s[0];
    para->numPara = 1;
  }
  // Not 0, because zero deviations were left out above; computeCurNoiParaV2 can divide by it.
  return *std::min_element(s.begin(), s.end());
}

float estNoiseProfileLum(noiPara* Ypara, const float* Y, const imPara* im, const DNPara* DN) {
  // With no ranges the vectors stay empty and the fit becomes the constant 1.
  const int ranges = std::max(DN->numNoiEstRange, 0);
  std::vector<float> est_std(ranges), est_mean(ranges);
  std::vector<int> warn(ranges);
  noiseEstimatorMultiV5(est_std.data(), est_mean.data(), warn.data(), Y, im->maxY, im->minY,
                        ranges, im->width, im->height);
  return stdmean2noiParaV3(Ypara, est_std.data(), est_mean.data(), warn.data(), ranges);
}

float estNoiseProfileChrom(noiPara* CCpara, const float* CC, const float* Y, const imPara* im,
                           const DNPara* DN) {
  const int ranges = std::max(DN->numNoiEstRange, 0);
  std::vector<float> est_std(ranges), est_mean(ranges);
  std::vector<int> warn(ranges);
  // The limits are those of Y because Y picks the range, so the fitted curve gives chroma noise as
  // a function of luminance.
  noiseEstimatorMultiChromV5(est_std.data(), est_mean.data(), warn.data(), CC, Y, im->maxY,
                             im->minY, ranges, im->width, im->height);
  return stdmean2noiParaV3(CCpara, est_std.data(), est_mean.data(), warn.data(), ranges);
}

void computeCurNoiParaV2(noiPara* curPara, const noiPara* orgPara, float cur_sig, float min_est,
                         float SF) {
  const float s = SF * cur_sig / min_est;
  curPara->numPara = orgPara->numPara;
  // Cleared before orgPara's coefficients are read, so the two must be different objects.
  curPara->offset = curPara->linGain = curPara->sqrtGain = 0.0f;
  switch (orgPara->numPara) {
  case 3:
    curPara->sqrtGain = orgPara->sqrtGain * s;
    [[fallthrough]];
  case 2:
    curPara->linGain = orgPara->linGain * s;
    [[fallthrough]];
  case 1:
    curPara->offset = orgPara->offset * s;
    break;
  // An unknown numPara becomes 0, for which noiPara2noiStdRowV5 fills the row with its lower
  // bound.
  default:
    curPara->numPara = 0;
  }
}

void noiPara2noiStdRowV5(float* sigma, const float* lumIn, const noiPara* para, int width,
                         float maxVal) {
  // For a maxVal of 255 sigma stays between 0.1275 and 102, even where the fit goes negative.
  const float lo = 0.0005f * maxVal, hi = 0.4f * maxVal;
  const float offset = para->offset, linGain = para->linGain, sqrtGain = para->sqrtGain;
  auto bound = [lo, hi](float s) {
    if (s > hi) s = hi;
    if (s < lo) s = lo;
    return s;
  };
  switch (para->numPara) {
  case 3:
    for (int i = 0; i < width; ++i) {
      // Negative luminance counts as 0, which keeps the square root defined.
      const float v = lumIn[i] > 0.0f ? lumIn[i] : 0.0f;
      sigma[i] = bound(offset + linGain * v + sqrtGain * std::sqrt(v));
    }
    break;
  case 2:
    for (int i = 0; i < width; ++i) {
      const float v = lumIn[i] > 0.0f ? lumIn[i] : 0.0f;
      sigma[i] = bound(offset + linGain * v);
    }
    break;
  case 1:
    for (int i = 0; i < width; ++i) sigma[i] = bound(offset);
    break;
  default:
    for (int i = 0; i < width; ++i) sigma[i] = lo;
  }
}

} // namespace noisereduction
} // namespace tessal
