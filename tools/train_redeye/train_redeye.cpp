// Trains the red-eye detector's built-in classifier tables from a manifest
// and writes them as a C++ source file:
//
//   train_redeye <manifest> <photo folder> <output .cpp>
//
// The samples are the candidates that pass the fast verification on the
// automatic road: candidates on painted pupils are positive, candidates
// away from the eyes and every candidate of the photos without red eyes
// negative, candidates on the eyes but not on a pupil are left out. Every
// holdout-th variant is held back and only reported on. The same manifest
// always gives the same file.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "RealBoosting.h"
#include "Variants.h"
#include "redeye/CandidateFeatures.h"
#include "redeye/CandidateLabelling.h"
#include "redeye/Classifier.h"

namespace train_redeye {
namespace {

using namespace tessal::redeye;

// Run takes a manifest through the whole training: the variants are made on several threads and
// reduced to the candidates that pass the fast verification, these are labelled against the
// painted pupils, and the samples not held back go to Train. The resulting tables are written as
// source and also flattened into a RealClassifier, which then judges the collected candidates for
// the report on standard error. Held-out variants are labelled and judged like the others but add
// no training samples. Rectangles, pupils and eyes are compared in the variant's own coordinates,
// after scaling and turning.
struct PhotoSet {
  std::string file;
  std::vector<Pupil> eyes; // empty for photos without red eyes
  int variants = 0;
};

// A key missing from the file leaves the default here. Repeated photo and feature lines append,
// while other repeated keys overwrite. No key sets the bin count, so it stays at BoostingSetup's
// 8.
struct Manifest {
  std::uint64_t seed = 1;
  int holdout = 5;
  VariantRanges ranges;
  std::vector<PhotoSet> sets;
  BoostingSetup setup;
};

// Returns false so that a caller can report and leave in one statement.
bool Fail(const std::string& message) {
  std::fprintf(stderr, "train_redeye: %s\n", message.c_str());
  return false;
}

// Handles one line at a time, its first word choosing the setting, and stops at the first bad one;
// m may then be partly filled.
bool ReadManifest(const std::string& path, Manifest& m) {
  std::ifstream in(path);
  if (!in) return Fail("cannot read " + path);
  std::string line;
  while (std::getline(in, line)) {
    // Without a '#', find gives npos and substr keeps the whole line.
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::string key;
    if (!(words >> key)) continue;
    bool ok = true;
    if (key == "seed") {
      ok = static_cast<bool>(words >> m.seed);
    } else if (key == "holdout") {
      // A holdout of 1 would hold back every variant and leave nothing to train on, and 0 would
      // divide by zero in CollectVariants.
      ok = static_cast<bool>(words >> m.holdout) && m.holdout >= 2;
    } else if (key == "scale") {
      ok = static_cast<bool>(words >> m.ranges.scaleLow >> m.ranges.scaleHigh);
    } else if (key == "rotation") {
      ok = static_cast<bool>(words >> m.ranges.rotationDegrees);
    } else if (key == "jpeg_quality") {
      ok = static_cast<bool>(words >> m.ranges.qualityLow >> m.ranges.qualityHigh >> m.ranges.uncompressedShare);
    } else if (key == "pupil_radius") {
      ok = static_cast<bool>(words >> m.ranges.pupilLow >> m.ranges.pupilHigh);
    } else if (key == "portrait" || key == "negative") {
      PhotoSet set;
      ok = static_cast<bool>(words >> set.file >> set.variants);
      Pupil eye;
      while (ok && key == "portrait" && words >> eye.x >> eye.y >> eye.radius) set.eyes.push_back(eye);
      // A portrait must name at least one eye, because a set without eyes is treated as a photo
      // whose candidates are all negative.
      ok = ok && (key == "negative" || !set.eyes.empty());
      m.sets.push_back(set);
    } else if (key == "threshold") {
      ok = static_cast<bool>(words >> m.setup.threshold);
    } else if (key == "features") {
      for (int f; words >> f;) m.setup.featureOrder.push_back(f);
    } else if (key == "first_learner") {
      Learner& l = m.setup.first;
      int bins = 0;
      // The stated count must match the setup, so with 8 bins the line goes on with 9 edges and
      // then 8 outputs.
      ok = static_cast<bool>(words >> bins >> l.featureId) && bins == m.setup.bins;
      l.edges.resize(bins + 1);
      l.outputs.resize(bins);
      for (double& e : l.edges) ok = ok && words >> e;
      for (double& o : l.outputs) ok = ok && words >> o;
    } else if (key == "first_bounds") {
      ok = static_cast<bool>(words >> m.setup.firstPosMin >> m.setup.firstNegMax);
    } else {
      ok = false;
    }
    if (!ok) return Fail("bad manifest line: " + line);
  }
  // Emptiness is tested first so that entry 0 exists when it is compared.
  if (m.setup.featureOrder.empty() || m.setup.featureOrder[0] != m.setup.first.featureId)
    return Fail("the manifest needs the feature order, starting with the first learner's feature");
  return true;
}

// The size limits of the automatic road for the photo's longer side.
void SizeLimits(int width, int height, int& minEyeBallHeight, int& maxEyeBallSize) {
  // Both limits step with the longer side: 1000 x 600 gives 3 and 64, while a side of exactly 640
  // still gives 2 and 48.
  const int maxDim = std::max(width, height);
  minEyeBallHeight = maxDim <= 400 ? 1 : maxDim <= 1200 ? (maxDim <= 640 ? 2 : 3) : 4;
  maxEyeBallSize = maxDim <= 400 ? 32 : maxDim <= 640 ? 48 : maxDim <= 1200 ? 64 : 128;
}

struct Candidate {
  SRECT rect;
  std::vector<double> features;
};

// The automatic road up to the fast verification: marks, labelling of the
// contrast and Lab planes, and the candidates that pass.
std::vector<Candidate> PassingCandidates(const Image& image) {
  const int w = image.width, h = image.height;
  const unsigned char* rgb = image.rgb.data();
  int minEyeBallHeight, maxEyeBallSize;
  SizeLimits(w, h, minEyeBallHeight, maxEyeBallSize);
  // Height goes first here, while the calls below pass width first.
  cImage marks(h, w, static_cast<unsigned char>(0));
  CRectLink link;
  IntegralValue *redness = nullptr, *a = nullptr;
  MarkAndLabelCandidates(rgb, w, h, &marks, &link, minEyeBallHeight, maxEyeBallSize, ContrastMarking::SemiMode, redness,
                         a);
  // Takes over both arrays straight after the call, so they are released on every return, even
  // when only one was set.
  std::unique_ptr<IntegralValue[]> integralRedness(redness), integralA(a);
  if (!redness || !a) return {};
  std::vector<Candidate> passing;
  // Rectangle and features are copied out because link is destroyed on return.
  for (CRectComp* c = link.GetHeader(); c; c = c->next)
    if (SingleEyeFastVerify(c, rgb, w, h, redness, a))
      passing.push_back({c->rect, std::vector<double>(c->pFeatureVec, c->pFeatureVec + kFeatureCount)});
  return passing;
}

enum class Label { Positive, Negative, Ignored };

double CentreDistance(const SRECT& r, const Pupil& p) {
  // Dividing by 2.0 keeps half pixels: edges 10 and 15 give a centre of 12.5.
  const double dx = (r.left + r.right) / 2.0 - p.x, dy = (r.top + r.bottom) / 2.0 - p.y;
  return std::sqrt(dx * dx + dy * dy);
}

// Positive: centred on a painted pupil and about its size. Ignored: any
// other candidate on an eye. Negative: the rest.
Label LabelOf(const SRECT& r, const Variant& v, int* pupilIndex) {
  const double longer = std::max(r.GetWidth(), r.GetHeight());
  for (size_t i = 0; i < v.pupils.size(); ++i) {
    const Pupil& p = v.pupils[i];
    // For a pupil of radius 10 the centre may be up to 7.5 pixels off and the longer side must be
    // 10 to 31. The first pupil that fits wins, and pupilIndex is written only here.
    if (CentreDistance(r, p) <= 0.6 * p.radius + 1.5 && longer <= 2.8 * p.radius + 3 && longer >= p.radius) {
      *pupilIndex = static_cast<int>(i);
      return Label::Positive;
    }
  }
  for (size_t i = 0; i < v.eyes.size(); ++i) {
    // MakeVariant adds one pupil per eye in the same order, so index i means the same eye in both
    // lists. An eye of radius 12 with a pupil of radius 8 reaches 36, and a candidate 10 long is
    // ignored up to 46 away.
    const double reach = std::max(3 * v.eyes[i].radius, i < v.pupils.size() ? 3 * v.pupils[i].radius : 0.0);
    if (CentreDistance(r, v.eyes[i]) <= reach + longer) return Label::Ignored;
  }
  return Label::Negative;
}

// The pupil fields count each painted pupil once, but positives counts candidates, so several on
// one pupil can make it larger than pupils.
struct Outcome {
  int pupils = 0, pupilsWithCandidate = 0, pupilsFound = 0, positives = 0, negatives = 0, falseAccepts = 0, variants = 0;
};

void PrintOutcome(const char* name, const Outcome& o) {
  std::fprintf(stderr,
               "  %-9s %4d variants: of %4d painted pupils %4d have a candidate that passes the fast verification,"
               " %4d are accepted; %5d positive and %5d negative samples, %d negatives accepted\n",
               name, o.variants, o.pupils, o.pupilsWithCandidate, o.pupilsFound, o.positives, o.negatives,
               o.falseAccepts);
}

// Trims zeros up to the decimal point, which %.6f always prints, so 100.000000 becomes 100 and not
// 1. A tiny negative value ends as -0 and is written as 0.
std::string Number(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.6f", v);
  std::string s = text;
  while (s.size() > 1 && s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s == "-0" ? "0" : s;
}

bool WriteTables(const std::string& path, const BoostedTables& t, const Manifest& m) {
  std::ofstream out(path);
  out << "// The detector's built-in classifier tables. Generated by tools/train_redeye from\n"
         "// tools/train_redeye/manifest.txt: real boosting over the candidates that pass the fast\n"
         "// verification in " << m.sets.size() << " sets of photo variants (red pupils painted into a real\n"
         "// portrait, and photos without red eyes), each learner reading a fixed feature with "
      << m.setup.bins << " bins at\n"
         "// weighted quantiles; the first learner, the feature order, the threshold and the first\n"
         "// bound pair are fixed by the detector's design. Rebuild rather than edit:\n"
         "//   build/bin/train_redeye tools/train_redeye/manifest.txt data/photos src/redeye/ClassifierTables.cpp\n"
         "#include \"redeye/Classifier.h\"\n\n"
         "namespace tessal {\nnamespace redeye {\n\n";
  out << "// Learner count, threshold, then per learner: bins, feature number, edges, outputs.\n";
  // With 8 bins a learner takes 2 + 9 + 8 = 19 numbers, so 35 learners need 2 + 35 * 19 = 667
  // places and the closing 0 makes 668. Fewer learners leave zeros at the end; more would not
  // compile.
  out << "const double cinit[668] = {\n    " << t.learners.size() << ", " << Number(t.threshold) << ",\n";
  for (const Learner& l : t.learners) {
    out << "    " << l.outputs.size() << ", " << l.featureId << ",\n   ";
    for (double e : l.edges) out << " " << Number(e) << ",";
    out << "\n   ";
    for (double o : l.outputs) out << " " << Number(o) << ",";
    out << "\n";
  }
  out << "    0};\n\n// Per learner: pos_min, neg_max; the last pair is not read.\n";
  // Room for 35 pairs and the closing pair of zeros.
  out << "const double boundary_init[72] = {\n";
  for (size_t i = 0; i < t.posMin.size(); ++i) out << "    " << Number(t.posMin[i]) << ", " << Number(t.negMax[i]) << ",\n";
  out << "    0, 0};\n\n} // namespace redeye\n} // namespace tessal\n";
  // A failed open leaves the stream in a failed state in which writes do nothing, so this one test
  // reports it too.
  return static_cast<bool>(out) || Fail("cannot write " + path);
}

// Lays the numbers out in the order WriteTables prints them, without the closing zeros, so the two
// must change together. The bounds are appended, so the caller passes an empty vector.
std::vector<double> Flatten(const BoostedTables& t, std::vector<double>& bounds) {
  std::vector<double> block = {static_cast<double>(t.learners.size()), t.threshold};
  for (const Learner& l : t.learners) {
    block.push_back(static_cast<double>(l.outputs.size()));
    block.push_back(l.featureId);
    block.insert(block.end(), l.edges.begin(), l.edges.end());
    block.insert(block.end(), l.outputs.begin(), l.outputs.end());
  }
  for (size_t i = 0; i < t.posMin.size(); ++i) bounds.push_back(t.posMin[i]), bounds.push_back(t.negMax[i]);
  return block;
}

struct Collected {
  Variant variant; // without its image once the candidates are taken
  std::vector<Candidate> candidates;
  bool heldOut = false;
};

// Variant i of the whole manifest (counted over all photo lines) draws from
// its own generator, so the variants can be made side by side and still
// come out the same.
std::vector<Collected> CollectVariants(const Manifest& m, const std::vector<Image>& photos) {
  struct Job {
    size_t set;
    int index;
  };
  std::vector<Job> jobs;
  // The index runs on across sets: sets of 3 and 2 variants get 0 to 2 and 3 to 4. Adding variants
  // to an early set therefore renumbers the later ones and changes their random numbers.
  for (size_t s = 0; s < m.sets.size(); ++s)
    for (int v = 0; v < m.sets[s].variants; ++v) jobs.push_back({s, static_cast<int>(jobs.size())});
  // Sized before the threads start, so each job writes its own element without a lock and nothing
  // is moved meanwhile.
  std::vector<Collected> collected(jobs.size());
  std::atomic<size_t> next{0};
  auto work = [&] {
    // The atomic increment gives each job to exactly one thread; a thread ends when its number is
    // past the last job.
    for (size_t j; (j = next++) < jobs.size();) {
      const PhotoSet& set = m.sets[jobs[j].set];
      Random random(m.seed * 0x9e3779b97f4a7c15ull + static_cast<std::uint64_t>(jobs[j].index));
      Collected& c = collected[j];
      c.variant = MakeVariant(photos[jobs[j].set], set.eyes, m.ranges, random);
      // With a holdout of 5, variants 4, 9, 14 and so on are held back.
      c.heldOut = jobs[j].index % m.holdout == m.holdout - 1;
      c.candidates = PassingCandidates(c.variant.image);
      // Drops the pixels once the candidates are taken, so memory holds about one variant image
      // per thread instead of all of them.
      c.variant.image = Image{};
    }
  };
  std::vector<std::thread> threads;
  // hardware_concurrency may return 0 when the count is unknown, hence the lower limit of 1.
  const unsigned count = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
  for (unsigned t = 0; t < count; ++t) threads.emplace_back(work);
  // The threads use this function's locals by reference, so they must end before it returns.
  for (std::thread& t : threads) t.join();
  return collected;
}

int Run(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: train_redeye <manifest> <photo folder> <output .cpp>\n");
    return 2;
  }
  Manifest m;
  if (!ReadManifest(argv[1], m)) return 1;

  std::vector<Image> photos;
  // Loads one photo per set in the same order, because CollectVariants uses a set's index for both
  // lists.
  for (const PhotoSet& set : m.sets) {
    photos.push_back(LoadImage(std::string(argv[2]) + "/" + set.file));
    if (photos.back().rgb.empty()) return Fail("cannot read " + set.file), 1;
  }
  std::vector<Collected> collected = CollectVariants(m, photos);

  std::vector<Sample> training;
  Outcome trainOutcome, heldOutcome;
  for (const Collected& c : collected) {
    Outcome& o = c.heldOut ? heldOutcome : trainOutcome;
    ++o.variants;
    o.pupils += static_cast<int>(c.variant.pupils.size());
    // One flag per pupil, so several candidates on the same pupil count it once.
    std::vector<bool> seen(c.variant.pupils.size(), false);
    for (const Candidate& cand : c.candidates) {
      int pupil = -1;
      const Label label = LabelOf(cand.rect, c.variant, &pupil);
      if (label == Label::Ignored) continue;
      if (label == Label::Positive) seen[pupil] = true;
      (label == Label::Positive ? o.positives : o.negatives) += 1;
      // Held-out samples are counted above but stop here, which keeps them out of Train.
      if (!c.heldOut) training.push_back({cand.features, label == Label::Positive ? 1 : -1});
    }
    for (bool f : seen) o.pupilsWithCandidate += f;
  }

  const BoostedTables tables = Train(training, m.setup);
  // Written before the evaluation, so a failed write ends the run without a report.
  if (!WriteTables(argv[3], tables, m)) return 1;

  std::vector<double> bounds;
  const std::vector<double> block = Flatten(tables, bounds);
  RealClassifier classifier;
  classifier.Init(block.data(), bounds.data());
  // Starting from the infinities lets the first score replace both.
  double lowest = HUGE_VAL, highest = -HUGE_VAL;
  int trainingErrors = 0;
  for (const Sample& s : training) {
    double weight = 0;
    const int accepted = classifier.Do(s.features.data(), -1, weight);
    // Counts misses in both directions; the comparison with a bool relies on Do returning 0 or 1.
    trainingErrors += accepted != (s.label > 0);
    const double score = classifier.GetWeight(s.features.data(), -1);
    lowest = std::min(lowest, score), highest = std::max(highest, score);
  }
  for (const Collected& c : collected) {
    Outcome& o = c.heldOut ? heldOutcome : trainOutcome;
    std::vector<bool> found(c.variant.pupils.size(), false);
    for (const Candidate& cand : c.candidates) {
      double weight = 0;
      // Rejected candidates need no label, as only accepted ones change the counts below.
      if (!classifier.Do(cand.features.data(), -1, weight)) continue;
      int pupil = -1;
      const Label label = LabelOf(cand.rect, c.variant, &pupil);
      if (label == Label::Positive) found[pupil] = true;
      // An accepted candidate on an eye but not fitting a pupil is Ignored, so it counts neither
      // as found nor as a false accept.
      if (label != Label::Negative) continue;
      ++o.falseAccepts;
      if (c.heldOut)
        std::fprintf(stderr, "  held-out false accept: %s at %d,%d (score %.3f)\n", c.variant.description.c_str(),
                     cand.rect.left, cand.rect.top, weight);
    }
    for (bool f : found) o.pupilsFound += f;
  }
  std::fprintf(stderr, "train_redeye: %zu training samples, %d misclassified; scores %.2f .. %.2f\n", training.size(),
               trainingErrors, lowest, highest);
  PrintOutcome("trained", trainOutcome);
  PrintOutcome("held out", heldOutcome);
  return 0;
}

} // namespace
} // namespace train_redeye

int main(int argc, char** argv) { return train_redeye::Run(argc, argv); }
