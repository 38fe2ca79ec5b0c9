// The detector's final decision on a candidate: a boosted sum of weak
// learners, each of which looks one feature of the candidate's vector up
// in a table of bins and adds the bin's output to a score. The score is
// compared with a threshold; bounds per learner allow an early decision.
//
// Parameter block (in memory all doubles; as text the counts are decimal
// integers): unit count, final threshold, then per learner its bin count
// n, its feature number (counted from 1), n + 1 bin edges and n outputs.
#pragma once

#include <cstdio>

namespace tessal {
namespace redeye {

constexpr int kMaxBins = 64;

struct UnitClassifier {
  int featureId = 0;
  int binNum = 0;
  double thrhd[kMaxBins + 1] = {};
  double hf[kMaxBins + 1] = {};

  // The output of the bin whose edges hold the feature: bin i covers
  // thrhd[i] < f <= thrhd[i + 1], values at or below thrhd[1] fall into
  // bin 0, above thrhd[n - 1] into bin n - 1; NaN falls into bin 0.
  double hypos(double feature) const;
  double hypos(const double* featureVec, int offset) const;
  // One learner from a parameter block; the position after it.
  const double* Load1(const double* ptr);
  // One learner from an open parameter file; 1, or 0 for a short file, a
  // bin count outside 1..64 or a feature outside 1..51.
  int Load(std::FILE* fp);
};

class RealClassifier {
public:
  RealClassifier() = default;
  // num default learners (none when memory runs out), no bounds.
  explicit RealClassifier(int num);
  ~RealClassifier();
  RealClassifier(const RealClassifier&) = delete;
  RealClassifier& operator=(const RealClassifier&) = delete;

  // Loads a parameter block; 1, or 0 with an empty classifier when memory
  // runs out or a learner has a bin count outside 1..64 or a feature
  // outside 1..51. A new learner count drops the early-decision bounds.
  int Init(const double* ptr);
  // Init(ptr), then unitNum pairs (pos_min, neg_max) from pboundary; 0 when
  // there are no learners.
  int Init(const double* ptr, const double* pboundary);
  // The same from text files; 0 with an empty classifier when the file
  // cannot be opened or read, or holds what Init refuses.
  int Load(const char* fname);
  int LoadBoundaries(const char* f_boundary);

  // 1 accept, 0 reject, with the score at the moment of decision in
  // weight; with bounds, a running score above neg_max[i] accepts and one
  // below pos_min[i] rejects after learner i.
  int Do(const double* featureVec, int offset, double& weight) const;
  // Full score compared with thrhd, or with threshold; conf = |score|.
  int Do(const double* featureVec, int offset);
  int Threshold(const double* featureVec, int offset, double threshold);
  double GetWeight(const double* featureVec, int offset);

  int unitNum = 0;
  UnitClassifier* uClassifier = nullptr;
  double conf = 0;
  double thrhd = 0;
  double* pos_min = nullptr;
  double* neg_max = nullptr;

private:
  double Score(const double* featureVec, int offset) const;
  void Clear();
};

// The built-in tables: 35 learners of 8 bins and their 35 bound pairs.
extern const double cinit[668];
extern const double boundary_init[72];

// cf->Init(cinit, boundary_init): 1 on success.
int InitialClassifier(RealClassifier* cf);

} // namespace redeye
} // namespace tessal
