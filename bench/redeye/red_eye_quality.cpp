// red_eye_quality: the automatic red-eye removal's quality table. Runs the
// automatic detection and recolouring (as doAutomaticRedEyeRemoval does,
// in memory) on portrait variants with red pupils painted in, from 4 to 40
// pixels across (from under a half to two thirds of the iris) at several
// scales of the whole photo, and on photos without red eyes (red objects
// included: the flag and the ribbons of the unpainted portrait, a red cup
// and saucer). Prints, per image, the pupils found and missed, the
// corrections that fell outside every pupil, and whether each corrected
// pupil came out dark and neutral (mean red at most 10 above the mean of
// the larger of green and blue), and how many pixels outside the pupils'
// boxes changed.
//
// Then, for every missed pupil, each candidate component that holds pixels
// of the pupil's box (in the contrast plane 2 and the Lab planes 4 and 8 of
// the candidate map) and the first test that turns it away: the size and
// shape filter of the labelling, a bound of the fast verification (with
// the values that fall below it), or the classifier's score. Last, which
// pupils are found as they grow from 30 to 70 percent of the iris.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "redeye/CandidateFeatures.h"
#include "redeye/CandidateLabelling.h"
#include "redeye/Classifier.h"
#include "redeye/DetectionDrivers.h"
#include "support/RedEyeQuality.h"

namespace {

using namespace tessal;

struct Variant {
  std::string name;
  test::Photo photo;
  std::vector<test::PupilBox> pupils;
};

// printf onto the end of out.
template <typename... Args>
void Append(std::string& out, const char* format, Args... args) {
  char line[256];
  std::snprintf(line, sizeof line, format, args...);
  out += line;
}

// Prints the table row; returns the indices of the pupils it missed.
std::vector<size_t> Report(const Variant& v) {
  const test::RemovalScore score = test::ScoreAutomaticRemoval(v.photo, v.pupils);
  if (!score.detected) {
    std::printf("| %s | detection failed | | | | | |\n", v.name.c_str());
    return {};
  }
  const int found = static_cast<int>(std::count(score.found.begin(), score.found.end(), true));
  const int neutral = static_cast<int>(std::count(score.neutral.begin(), score.neutral.end(), true));
  std::printf("| %s | %d x %d | %d of %zu | %zu | %d | %d of %d | %lld |\n", v.name.c_str(), v.photo.width,
              v.photo.height, found, v.pupils.size(), v.pupils.size() - found, score.falseCorrections, neutral, found,
              score.changedOutside);
  std::vector<size_t> missed;
  for (size_t i = 0; i < v.pupils.size(); ++i)
    if (!score.found[i]) missed.push_back(i);
  return missed;
}

// The candidate maps of the automatic road for one photo.
struct CandidateMaps {
  std::unique_ptr<redeye::cImage> binMap;
  std::unique_ptr<redeye::IntegralValue[]> redness, a;
};

CandidateMaps MakeCandidateMaps(const test::Photo& p) {
  CandidateMaps maps;
  maps.binMap = std::make_unique<redeye::cImage>(p.height, p.width, static_cast<unsigned char>(0));
  redeye::CRectLink unused;
  redeye::IntegralValue *redness = nullptr, *a = nullptr;
  redeye::MarkAndLabelCandidates(p.rgb.data(), p.width, p.height, maps.binMap.get(), &unused, 1,
                                 redeye::kMaxImageSide, redeye::ContrastMarking::SemiMode, redness, a);
  maps.redness.reset(redness);
  maps.a.reset(a);
  return maps;
}

// The 4-connected component of plane `bit` through (row, col), as the
// labelling of the detector would make it; marks its pixels in seen.
void Component(const redeye::cImage& binMap, int bit, int row, int col, std::vector<bool>& seen,
               redeye::CRectComp* out) {
  const int w = binMap.w, h = binMap.h;
  std::vector<int> stack{row * w + col};
  seen[static_cast<size_t>(row) * w + col] = true;
  out->rect = {static_cast<short>(col), static_cast<short>(col), static_cast<short>(row), static_cast<short>(row)};
  int size = 0;
  while (!stack.empty()) {
    const int at = stack.back();
    stack.pop_back();
    ++size;
    const int r = at / w, c = at % w;
    out->rect.left = std::min<short>(out->rect.left, c), out->rect.right = std::max<short>(out->rect.right, c);
    out->rect.top = std::min<short>(out->rect.top, r), out->rect.bottom = std::max<short>(out->rect.bottom, r);
    const int next[4][2] = {{r, c + 1}, {r - 1, c}, {r, c - 1}, {r + 1, c}};
    for (const auto& n : next) {
      if (n[0] < 0 || n[0] >= h || n[1] < 0 || n[1] >= w) continue;
      const size_t i = static_cast<size_t>(n[0]) * w + n[1];
      if (seen[i] || !(binMap.p[i] & bit)) continue;
      seen[i] = true;
      stack.push_back(static_cast<int>(i));
    }
  }
  out->size = static_cast<short>(std::min(size, 32767));
  out->grayRect = out->rect;
  out->edgeIndex = static_cast<short>(bit);
}

// Why the labelling's size and shape filter drops the component; empty
// when it keeps it.
std::string FilterVerdict(redeye::CRectComp* c, const redeye::EyeSizeLimits& limits) {
  if (redeye::FilterRects(c, limits.minEyeBallHeight, limits.maxEyeBallSize, 1)) return "";
  const int h = c->rect.GetHeight(), w = c->rect.GetWidth(), longer = std::max(h, w);
  char why[96];
  if (h < limits.minEyeBallHeight || h + w < 2 * limits.minEyeBallHeight)
    std::snprintf(why, sizeof why, "smaller than %d rows", limits.minEyeBallHeight);
  else if (longer > limits.maxEyeBallSize)
    std::snprintf(why, sizeof why, "longer side %d > %d", longer, limits.maxEyeBallSize);
  else if (c->aspectRatio > 2.3)
    std::snprintf(why, sizeof why, "aspect %.2f > 2.3", c->aspectRatio);
  else
    std::snprintf(why, sizeof why, "fill %.2f < 0.4", c->size / double(h * w));
  return "size filter: " + std::string(why);
}

struct Bound {
  int entry;
  double least;
};

// The entries of f below their bounds, as "f2 -12.03 < 0.2".
std::string BelowBounds(const double* f, const std::vector<Bound>& bounds) {
  std::string out;
  for (const Bound& b : bounds)
    if (f[b.entry] < b.least) {
      char one[64];
      std::snprintf(one, sizeof one, "%sf%d %.3g < %g", out.empty() ? "" : ", ", b.entry, f[b.entry], b.least);
      out += one;
    }
  return out;
}

// The first stage of the fast verification or the classifier that rejects
// the candidate, with its values; the verdict of each stage is the
// detector's own.
std::string VerificationVerdict(redeye::CRectComp* c, const test::Photo& p, const CandidateMaps& maps,
                                redeye::RealClassifier* classifier) {
  double f[redeye::kFeatureCount] = {};
  if (!redeye::ComputeRednessContrastFeature(c, f, maps.redness.get(), p.width, p.height))
    return "redness contrast: the 3 x 3 blocks leave the image";
  if (!redeye::PassRednessThreshold(f))
    return "redness contrast: " + BelowBounds(f, {{0, 4.3}, {2, 0.2}, {3, 0.004}, {4, 3.6}, {11, -0.49}});
  if (!redeye::ComputeRedContrastFeature(12, maps.a.get(), p.width, p.height, c, f, 0))
    return "a* contrast: the 3 x 3 blocks leave the image";
  if (!redeye::PassLabThreshold(12, f))
    return "a* contrast: " + BelowBounds(f, {{12, -0.44}, {13, 0.0}, {14, -5.5}, {15, -0.31}, {16, -2.5}});
  if (!redeye::ComputeGrayscaleFeature(24, p.rgb.data(), p.width, p.height, c, f))
    return "grey measures cannot be made";
  if (!redeye::PassGrayscaleThreshold(24, f))
    return "grey measures: " + BelowBounds(f, {{24, 44.0}, {31, -31.0}, {29, 25.0}});
  redeye::ComputeGeneralFeature(49, c, f);
  double score = 0;
  char why[96];
  if (!classifier->Do(f, -1, score)) {
    std::snprintf(why, sizeof why, "classifier: score %.3f", score);
    return why;
  }
  std::snprintf(why, sizeof why, "accepted (score %.3f), then removed as a duplicate", score);
  return why;
}

std::string ExplainMiss(const Variant& v, size_t eye, redeye::RealClassifier* classifier) {
  const test::Photo& p = v.photo;
  const test::PupilBox& b = v.pupils[eye];
  std::string out;
  Append(out, "- %s, %s pupil (columns %d..%d, rows %d..%d):\n", v.name.c_str(), eye == 0 ? "left" : "right", b.left,
              b.right, b.top, b.bottom);
  const CandidateMaps maps = MakeCandidateMaps(p);
  const redeye::EyeSizeLimits limits = redeye::RelaxedSizeLimits(std::max(p.width, p.height));
  for (int bit : {2, 4, 8}) {
    std::vector<bool> seen(static_cast<size_t>(p.width) * p.height, false);
    int specks = 0;
    for (int r = b.top; r <= b.bottom; ++r)
      for (int c = b.left; c <= b.right; ++c) {
        const size_t i = static_cast<size_t>(r) * p.width + c;
        if (seen[i] || !(maps.binMap->p[i] & bit)) continue;
        redeye::CRectComp comp;
        Component(*maps.binMap, bit, r, c, seen, &comp);
        if (comp.size <= 2) {
          ++specks;
          continue;
        }
        std::string verdict = FilterVerdict(&comp, limits);
        if (verdict.empty()) verdict = VerificationVerdict(&comp, p, maps, classifier);
        Append(out, "  - plane %d, %d x %d (columns %d..%d, rows %d..%d), %d pixels: %s\n", bit, comp.rect.GetWidth(),
                    comp.rect.GetHeight(), comp.rect.left, comp.rect.right, comp.rect.top, comp.rect.bottom, comp.size,
                    verdict.c_str());
      }
    if (specks) Append(out, "  - plane %d: %d specks of one or two pixels\n", bit, specks);
  }
  return out;
}

// Which pupils are found as they grow from 30 to 70 percent of the iris
// (the mean of the two eyes' visible iris diameters) at each scale, with
// the corrections that fell off the pupils and the pixels beside the
// pupils' boxes that changed, where there are any.
void PrintSizeSweep() {
  const double iris = test::kPortraitEyes[0].irisRadius + test::kPortraitEyes[1].irisRadius;
  const double shares[] = {0.3, 0.4, 0.5, 0.6, 0.7};
  std::printf("\nPupils found (L left, R right) by pupil diameter as a share of the iris, per scale:\n\n| scale |");
  for (double share : shares) std::printf(" %.0f%% |", share * 100);
  std::printf("\n|---|");
  for (size_t i = 0; i < std::size(shares); ++i) std::printf("---|");
  std::printf("\n");
  for (double scale : {1.0, 1.5, 2.0, 2.5, 3.0, 3.5, 4.0, 5.0, 6.0, 7.0}) {
    std::printf("| x%.3g |", scale);
    for (double share : shares) {
      const test::RedEyePortrait p = test::MakeRedEyePortrait(scale, share * iris * scale);
      const test::RemovalScore score = test::ScoreAutomaticRemoval(p.photo, p.pupils);
      if (!score.detected) {
        std::printf(" failed |");
        continue;
      }
      std::printf(" %s %s", score.found[0] ? "L" : "-", score.found[1] ? "R" : "-");
      if (score.falseCorrections) std::printf(", %d false", score.falseCorrections);
      if (score.changedOutside) std::printf(", %lld px beside", score.changedOutside);
      std::printf(" |");
    }
    std::printf("\n");
  }
}

} // namespace

int main() {
  redeye::RealClassifier classifier;
  if (!redeye::InitialClassifier(&classifier)) {
    std::fprintf(stderr, "red_eye_quality: the classifier cannot be made\n");
    return 1;
  }
  std::printf("| image | size | pupils found | missed | false corrections | dark and neutral | pixels changed "
              "outside the pupils |\n");
  std::printf("|---|---|---|---|---|---|---|\n");
  const struct {
    double scale, diameter;
  } variants[] = {{1.0, 4},  {1.25, 6}, {1.5, 6},  {2.0, 8},  {2.5, 12}, {3.0, 12},
                  {3.5, 18}, {4.0, 20}, {5.0, 24}, {6.0, 32}, {7.0, 40}};
  std::string explanations;
  for (const auto& k : variants) {
    test::RedEyePortrait p = test::MakeRedEyePortrait(k.scale, k.diameter);
    char name[96];
    std::snprintf(name, sizeof name, "portrait x%.3g, pupils %.0f px", k.scale, k.diameter);
    const Variant v{name, std::move(p.photo), p.pupils};
    for (size_t eye : Report(v)) explanations += ExplainMiss(v, eye, &classifier);
  }
  for (const char* photo : {"grace_hopper.jpg", "coffee.png", "chelsea.png", "rocket.jpg"})
    Report({std::string(photo) + " (no red eyes)", test::LoadPhoto(photo), {}});
  if (!explanations.empty())
    std::printf("\nWhat turns each missed pupil away: the candidate components holding pixels of its box, by plane\n"
                "of the candidate map, and the first test each fails.\n\n%s",
                explanations.c_str());
  PrintSizeSweep();
  return 0;
}
