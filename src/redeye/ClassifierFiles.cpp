// The classifier's text files: a parameter file (unit count, threshold,
// then per learner bin count, feature number, edges and outputs) and a
// boundary file (one pos_min, neg_max pair per learner), tokens separated
// by any white space. Numbers are read with the C conventions whatever the
// host's locale, and a file is taken whole or not at all.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>
#include <vector>

#include "redeye/CandidateFeatures.h"
#include "redeye/Classifier.h"

namespace tessal {
namespace redeye {
namespace {

struct FileCloser {
  void operator()(std::FILE* fp) const { std::fclose(fp); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The next white-space separated token parsed whole as T.
template <typename T>
bool Read(std::FILE* fp, T& value) {
  char token[128];
  if (std::fscanf(fp, "%127s", token) != 1) return false;
  const char* begin = token[0] == '+' ? token + 1 : token;
  const char* end = token + std::strlen(token);
  const std::from_chars_result parsed = std::from_chars(begin, end, value);
  return parsed.ec == std::errc() && parsed.ptr == end;
}

} // namespace

int UnitClassifier::Load(std::FILE* fp) {
  int bins = 0, feature = 0;
  if (!Read(fp, bins) || !Read(fp, feature) || bins < 1 || bins > kMaxBins || feature < 1 || feature > kFeatureCount)
    return 0;
  double edges[kMaxBins + 1], outputs[kMaxBins];
  for (int i = 0; i <= bins; ++i)
    if (!Read(fp, edges[i])) return 0;
  for (int i = 0; i < bins; ++i)
    if (!Read(fp, outputs[i])) return 0;
  binNum = bins;
  featureId = feature;
  std::copy(edges, edges + bins + 1, thrhd);
  std::copy(outputs, outputs + bins, hf);
  return 1;
}

int RealClassifier::Load(const char* fname) {
  File fp(fname && *fname ? std::fopen(fname, "r") : nullptr);
  int count = 0;
  double threshold = 0;
  // The learners are read before anything is allocated for them, so the
  // memory follows what the file holds, not the count it claims.
  std::vector<UnitClassifier> units;
  bool read = fp && Read(fp.get(), count) && Read(fp.get(), threshold) && count >= 1;
  for (int i = 0; read && i < count; ++i) {
    units.emplace_back();
    read = units.back().Load(fp.get());
  }
  if (!read) {
    Clear();
    return 0;
  }
  if (count != unitNum || !uClassifier) {
    Clear();
    uClassifier = new (std::nothrow) UnitClassifier[count];
    if (!uClassifier) return 0;
    unitNum = count;
  }
  std::copy(units.begin(), units.end(), uClassifier);
  thrhd = threshold;
  return 1;
}

int RealClassifier::LoadBoundaries(const char* f_boundary) {
  if (unitNum < 1) return 0;
  File fp(f_boundary && *f_boundary ? std::fopen(f_boundary, "r") : nullptr);
  std::unique_ptr<double[]> low(fp ? new (std::nothrow) double[unitNum] : nullptr);
  std::unique_ptr<double[]> high(low ? new (std::nothrow) double[unitNum] : nullptr);
  bool read = high != nullptr;
  for (int i = 0; read && i < unitNum; ++i) read = Read(fp.get(), low[i]) && Read(fp.get(), high[i]);
  if (!read) {
    Clear();
    return 0;
  }
  delete[] pos_min;
  delete[] neg_max;
  pos_min = low.release();
  neg_max = high.release();
  return 1;
}

} // namespace redeye
} // namespace tessal
