// Evaluation of the boosted classifier and its loading from a parameter
// block in memory.
#include "redeye/Classifier.h"

#include <cmath>
#include <new>

#include "redeye/CandidateFeatures.h"

namespace tessal {
namespace redeye {
namespace {

// A count read as a double is used only when it truncates to an int in
// [least, most]; anything else (NaN, out of range) is refused.
bool CountIn(double value, int least, int most) { return value >= least && value < most + 1.0; }

} // namespace

// Scans for the first upper edge at or above the feature, so the edges must ascend. With edges 0,
// 1, 2, 3 a feature of 1 gives hf[0], 1.5 gives hf[1] and 7 gives hf[2].
double UnitClassifier::hypos(double feature) const {
  const int n = binNum;
  if (feature >= thrhd[n]) return hf[n - 1];
  for (int j = 1; j <= n; ++j)
    if (thrhd[j] >= feature) return hf[j - 1];
  return hf[0];
}

// Features are numbered from 1, so an offset of -1 makes feature 1 read featureVec[0].
double UnitClassifier::hypos(const double* featureVec, int offset) const {
  return hypos(featureVec[featureId + offset]);
}

// Checks nothing itself: the bin count must already be known to fit the arrays, which Init
// establishes beforehand.
const double* UnitClassifier::Load1(const double* ptr) {
  binNum = static_cast<int>(ptr[0]);
  featureId = static_cast<int>(ptr[1]);
  ptr += 2;
  for (int i = 0; i <= binNum; ++i) thrhd[i] = *ptr++;
  for (int i = 0; i < binNum; ++i) hf[i] = *ptr++;
  return ptr;
}

RealClassifier::RealClassifier(int num) {
  if (num < 1) return;
  uClassifier = new (std::nothrow) UnitClassifier[num];
  if (uClassifier) unitNum = num;
}

RealClassifier::~RealClassifier() { Clear(); }

void RealClassifier::Clear() {
  delete[] uClassifier;
  delete[] pos_min;
  delete[] neg_max;
  uClassifier = nullptr;
  pos_min = neg_max = nullptr;
  unitNum = 0;
}

// Walks the whole block before loading from it, so a refused block leaves no half-loaded learners.
int RealClassifier::Init(const double* ptr) {
  if (!CountIn(ptr[0], 0, 1 << 20)) {
    Clear();
    return 0;
  }
  const int count = static_cast<int>(ptr[0]);
  const double* at = ptr + 2;
  for (int i = 0; i < count; ++i) {
    if (!CountIn(at[0], 1, kMaxBins) || !CountIn(at[1], 1, kFeatureCount)) {
      Clear();
      return 0;
    }
    // Two counts, n + 1 edges and n outputs: 8 bins take 19 doubles.
    at += 3 + 2 * static_cast<int>(at[0]);
  }
  // With an unchanged count the array is reused and the bounds stay. Otherwise Clear drops both
  // and leaves unitNum at 0 should the allocation fail.
  if (count != unitNum || !uClassifier) {
    Clear();
    uClassifier = new (std::nothrow) UnitClassifier[count];
    if (!uClassifier) return 0;
    unitNum = count;
  }
  thrhd = ptr[1];
  at = ptr + 2;
  for (int i = 0; i < unitNum; ++i) at = uClassifier[i].Load1(at);
  return 1;
}

int RealClassifier::Init(const double* ptr, const double* pboundary) {
  if (!Init(ptr) || unitNum < 1) return 0;
  // Init(ptr) keeps old bounds when the count is unchanged, so they are released here.
  delete[] pos_min;
  delete[] neg_max;
  pos_min = new (std::nothrow) double[unitNum];
  neg_max = new (std::nothrow) double[unitNum];
  if (!pos_min || !neg_max) {
    Clear();
    return 0;
  }
  for (int i = 0; i < unitNum; ++i) {
    pos_min[i] = pboundary[2 * i];
    neg_max[i] = pboundary[2 * i + 1];
  }
  return 1;
}

double RealClassifier::Score(const double* featureVec, int offset) const {
  double score = 0;
  for (int i = 0; i < unitNum; ++i) score += uClassifier[i].hypos(featureVec, offset);
  return score;
}

// With bounds, weight may be a partial sum: if learner 0 gives 2.5 and neg_max[0] is 2, the
// candidate is accepted with weight 2.5 and later learners are not evaluated.
int RealClassifier::Do(const double* featureVec, int offset, double& weight) const {
  if (!pos_min || !neg_max) {
    weight = Score(featureVec, offset);
    return weight > thrhd;
  }
  double score = 0;
  for (int i = 0; i < unitNum; ++i) {
    score += uClassifier[i].hypos(featureVec, offset);
    weight = score;
    if (score > neg_max[i]) return 1;
    if (pos_min[i] > score) return 0;
  }
  weight = score;
  return score > thrhd;
}

// Ignores the bounds and sums the full set of learners, so its answer can differ from the overload
// that stops early.
int RealClassifier::Do(const double* featureVec, int offset) { return Threshold(featureVec, offset, thrhd); }

int RealClassifier::Threshold(const double* featureVec, int offset, double threshold) {
  return GetWeight(featureVec, offset) > threshold;
}

double RealClassifier::GetWeight(const double* featureVec, int offset) {
  const double score = Score(featureVec, offset);
  conf = std::fabs(score);
  return score;
}

int InitialClassifier(RealClassifier* cf) { return cf->Init(cinit, boundary_init); }

} // namespace redeye
} // namespace tessal
