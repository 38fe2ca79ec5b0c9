// Real boosting with domain-partitioning learners: each round's learner
// reads a fixed feature, splits its training range into bins at weighted
// quantiles and outputs half the log ratio of the positive to the negative
// weight in each bin; the sample weights then follow the learner's margin.
#pragma once

#include <vector>

namespace train_redeye {

struct Sample {
  std::vector<double> features; // the candidate's 51 values
  int label = 0;                // +1 a painted pupil, -1 anything else
};

struct Learner {
  int featureId = 0;            // counted from 1
  std::vector<double> edges;    // bins + 1
  std::vector<double> outputs;  // bins
};

struct BoostedTables {
  double threshold = 0;
  std::vector<Learner> learners;
  std::vector<double> posMin, negMax; // per learner
};

struct BoostingSetup {
  std::vector<int> featureOrder; // one learner per entry
  int bins = 8;
  double threshold = 0;
  Learner first;                 // the first learner, kept as given
  double firstPosMin = 0, firstNegMax = 0;
};

// Every edge and output is rounded to six decimals before it is used, so
// the tables printed with six decimals classify exactly as trained; the
// bounds are rounded outward (pos_min down, neg_max up).
BoostedTables Train(const std::vector<Sample>& samples, const BoostingSetup& setup);

double RoundTo6(double value);

} // namespace train_redeye
