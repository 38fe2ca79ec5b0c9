/*
 * Builds a boosted classifier by running one round per entry of the feature order, each round
 * adding a learner that maps bins of one feature to real-valued outputs. The first learner is
 * taken as given; later ones get their edges and outputs from the current sample weights. Each
 * learner's output is added to the running scores and reweights the samples, so the order of
 * rounds matters. Rounding to six decimals happens before a learner is applied, so scores and
 * weights follow the stored tables.
 */
#include "RealBoosting.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "PortableMath.h"
#include "redeye/Classifier.h"

namespace train_redeye {
namespace {

using tessal::redeye::UnitClassifier;

// The bin count comes from the outputs, so they must be sized first; the copies check no length,
// so the unit's arrays must have room.
UnitClassifier ToUnit(const Learner& learner) {
  UnitClassifier unit;
  unit.featureId = learner.featureId;
  unit.binNum = static_cast<int>(learner.outputs.size());
  std::copy(learner.edges.begin(), learner.edges.end(), unit.thrhd);
  std::copy(learner.outputs.begin(), learner.outputs.end(), unit.hf);
  return unit;
}

// The learner with each bin's output set to the bin's index: its lookup
// tells the bin the classifier puts a value in.
UnitClassifier BinIndexer(const Learner& learner) {
  UnitClassifier unit = ToUnit(learner);
  for (int b = 0; b < unit.binNum; ++b) unit.hf[b] = b;
  return unit;
}

// Edges of the finite values of one feature: the lowest and highest value
// and the inner edges at the weighted quantiles j / bins.
std::vector<double> QuantileEdges(const std::vector<Sample>& samples, const std::vector<double>& weights, int feature,
                                  int bins) {
  // Ties go to the lower index, which makes the order total and independent of the sort used.
  std::vector<size_t> order;
  for (size_t i = 0; i < samples.size(); ++i)
    if (std::isfinite(samples[i].features[feature])) order.push_back(i);
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const double va = samples[a].features[feature], vb = samples[b].features[feature];
    return va < vb || (va == vb && a < b);
  });
  std::vector<double> edges(bins + 1, 0.0);
  // With no finite value every edge stays 0.
  if (order.empty()) return edges;
  double total = 0;
  for (size_t i : order) total += weights[i];
  edges[0] = samples[order.front()].features[feature];
  edges[bins] = samples[order.back()].features[feature];
  double cumulative = 0;
  size_t at = 0;
  for (int j = 1; j < bins; ++j) {
    // Targets rise with j, so the walk resumes where it stopped. Weights 0.1, 0.2, 0.3, 0.4 in two
    // bins give target 0.5 and the third value as edge.
    const double target = total * j / bins;
    while (at + 1 < order.size() && cumulative + weights[order[at]] < target) cumulative += weights[order[at++]];
    edges[j] = samples[order[at]].features[feature];
  }
  for (double& e : edges) e = RoundTo6(e);
  for (int j = 1; j <= bins; ++j) edges[j] = std::max(edges[j], edges[j - 1]);
  return edges;
}

// Rounds down, 1.2345678 to 1.234567; the loop corrects a product that rounded up past the value.
double FloorTo6(double value) {
  double k = std::floor(value * 1e6);
  while (k / 1e6 > value) k -= 1;
  return k / 1e6;
}

// The mirror case: -1.2345678 becomes -1.234567, never below the value.
double CeilTo6(double value) {
  double k = std::ceil(value * 1e6);
  while (k / 1e6 < value) k += 1;
  return k / 1e6;
}

void Normalise(std::vector<double>& weights) {
  const double total = std::accumulate(weights.begin(), weights.end(), 0.0);
  for (double& w : weights) w /= total;
}

} // namespace

double RoundTo6(double value) { return std::round(value * 1e6) / 1e6; }

BoostedTables Train(const std::vector<Sample>& samples, const BoostingSetup& setup) {
  const size_t n = samples.size();
  size_t positives = 0;
  for (const Sample& s : samples) positives += s.label > 0;
  // Each class starts with half the weight.
  std::vector<double> weights(n);
  for (size_t i = 0; i < n; ++i)
    weights[i] = samples[i].label > 0 ? 0.5 / positives : 0.5 / (n - positives);
  const double smoothing = 1.0 / n;
  std::vector<double> scores(n, 0.0);

  BoostedTables tables;
  tables.threshold = setup.threshold;
  for (size_t round = 0; round < setup.featureOrder.size(); ++round) {
    Learner learner;
    if (round == 0) {
      learner = setup.first;
    } else {
      learner.featureId = setup.featureOrder[round];
      // Feature ids count from 1, the feature vector from 0.
      learner.edges = QuantileEdges(samples, weights, learner.featureId - 1, setup.bins);
      learner.outputs.assign(setup.bins, 0.0);
      // Binning through the classifier's own lookup keeps the histogram consistent with how the
      // learner is later applied.
      const UnitClassifier indexer = BinIndexer(learner);
      std::vector<double> positive(setup.bins, 0.0), negative(setup.bins, 0.0);
      for (size_t i = 0; i < n; ++i) {
        const int bin = static_cast<int>(indexer.hypos(samples[i].features.data(), -1));
        (samples[i].label > 0 ? positive : negative)[bin] += weights[i];
      }
      // Smoothing keeps the logarithm finite when a class is absent: with 100 samples, weights
      // 0.03 and 0 give 0.5 log(0.04 / 0.01) = 0.693147.
      for (int b = 0; b < setup.bins; ++b)
        learner.outputs[b] = RoundTo6(0.5 * Log((positive[b] + smoothing) / (negative[b] + smoothing)));
    }
    const UnitClassifier unit = ToUnit(learner);
    double posMin = HUGE_VAL, negMax = -HUGE_VAL;
    for (size_t i = 0; i < n; ++i) {
      const double h = unit.hypos(samples[i].features.data(), -1);
      scores[i] += h;
      // An output agreeing with the label's sign shrinks the weight: label 1 and 0.693147 halve
      // it.
      weights[i] *= Exp(-samples[i].label * h);
      if (samples[i].label > 0)
        posMin = std::min(posMin, scores[i]);
      else
        negMax = std::max(negMax, scores[i]);
    }
    Normalise(weights);
    // Rounding outward keeps every positive's score at or above posMin and every negative's at or
    // below negMax.
    tables.posMin.push_back(round == 0 ? setup.firstPosMin : FloorTo6(posMin));
    tables.negMax.push_back(round == 0 ? setup.firstNegMax : CeilTo6(negMax));
    tables.learners.push_back(learner);
  }
  return tables;
}

} // namespace train_redeye
