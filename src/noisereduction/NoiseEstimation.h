// Noise estimation from the quietest square blocks of a plane: one level
// estimate per plane, one estimate per intensity range for the noise profile
// (standard deviation offset + linGain*m + sqrtGain*sqrt(m) at signal level
// m), the profile scaled to a pyramid level, and the per-pixel sigma rows
// the bilateral filters use.
#pragma once

#include "noisereduction/DenoiseParameters.h"

namespace tessal {
namespace noisereduction {

struct noiPara {
  float offset;
  float sqrtGain;
  float linGain;
  int numPara; // 3: all terms, 2: offset and linGain, 1: offset only, 0: none
};

// The block grid: blocks of 16 when (width-4)*(height-4) is above 256000,
// else 8, starting at row 4 and column 4.
int blockSizeFor(int width, int height);

// Copies the block at orgPtr (row stride width) into outBlock and returns
// its mean, or max_range when more than half its samples exceed max_range
// in absolute value.
float blockMeanEst(float* outBlock, const float* orgPtr, float max_range, int blockSize, int width);
// Mean absolute deviation around im_mean.
float blockStdEst(const float* block, float im_mean, int blockSize);
// Sample standard deviation around im_mean.
float blockRealStdEst(const float* block, float im_mean, int blockSize);

// Level estimate of a plane between the expected extremes (grey pipeline).
// Falls back to 0.0004 * maxVal when no block qualifies or the estimate is
// unreliable.
float noiseEstimatorV5(const float* in, float maxVal, float minVal, int width, int height);
// Level estimate from the plane's own extremes (colour pipeline).
float noiseEstimatorVer6_1(const float* in, int width, int height);

// One estimate per intensity range of a luminance plane; a range with
// fewer than 30 blocks or an unreliable estimate gets warn 2 or 3 and zeros.
void noiseEstimatorMultiV5(float* est_std, float* est_mean, int* warn, const float* in,
                           float maxVal, float minVal, int numRange, int width, int height);
// The same for a chroma plane, binned by the luminance plane inLum.
void noiseEstimatorMultiChromV5(float* est_std, float* est_mean, int* warn, const float* in,
                                const float* inLum, float maxVal, float minVal, int numRange,
                                int width, int height);

// Fits the profile to the usable ranges and returns the smallest usable
// range deviation (1.0, with the constant profile 1.0, when none is usable).
float stdmean2noiParaV3(noiPara* para, const float* est_std, const float* est_mean,
                        const int* warn, int numRange);
float estNoiseProfileLum(noiPara* Ypara, const float* Y, const imPara* im, const DNPara* DN);
float estNoiseProfileChrom(noiPara* CCpara, const float* CC, const float* Y, const imPara* im,
                           const DNPara* DN);

// The image profile scaled by SF * cur_sig / min_est.
void computeCurNoiParaV2(noiPara* curPara, const noiPara* orgPara, float cur_sig, float min_est,
                         float SF);

// Per-pixel noise sigmas of one row from the luminance row, bounded to
// 0.0005 * maxVal .. 0.4 * maxVal.
void noiPara2noiStdRowV5(float* sigma, const float* lumIn, const noiPara* para, int width,
                         float maxVal);

} // namespace noisereduction
} // namespace tessal
