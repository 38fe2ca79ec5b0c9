// red_eye_quality: the automatic red-eye removal's quality table. Runs the
// automatic detection and recolouring (as doAutomaticRedEyeRemoval does,
// in memory) on portrait variants with red pupils painted in, from 4 to 40
// pixels across (a third to two thirds of the iris) at several scales of
// the whole photo, and on photos
// without red eyes (red objects included: the flag and the ribbons of the
// unpainted portrait). Prints, per image, the pupils found and missed, the
// corrections that fell outside every pupil, and whether each corrected
// pupil came out dark and neutral (mean red at most 10 above the mean of
// the larger of green and blue), and how many pixels outside the pupils'
// boxes changed.
#include <cstdio>
#include <string>
#include <vector>

#include "redeye/Classifier.h"
#include "redeye/DetectionDrivers.h"
#include "redeye/PupilRecolouring.h"
#include "support/RedEyePortrait.h"

namespace {

using namespace tessal;

struct Variant {
  std::string name;
  test::Photo photo;
  std::vector<test::PupilBox> pupils;
};

bool Overlaps(const redeye::SRECT& r, const test::PupilBox& b) {
  return r.left <= b.right && r.right >= b.left && r.top <= b.bottom && r.bottom >= b.top;
}

bool DarkAndNeutral(const test::Photo& p, const test::PupilBox& b) {
  double red = 0, other = 0;
  int n = 0;
  for (int r = b.top; r <= b.bottom; ++r)
    for (int c = b.left; c <= b.right; ++c, ++n) {
      const uint8_t* px = &p.rgb[3 * (size_t(r) * p.width + c)];
      red += px[0];
      other += std::max(px[1], px[2]);
    }
  return red / n <= other / n + 10;
}

void Report(const Variant& v, redeye::RealClassifier* classifier) {
  test::Photo work = v.photo;
  redeye::cImage map(work.height, work.width, static_cast<unsigned char>(0));
  int count = 0;
  redeye::OwnedContainer found(
      redeye::RelaxedDetectRedeyes(classifier, work.rgb.data(), work.width, work.height, count, &map));
  if (!found) {
    std::printf("| %s | detection failed | | | | | |\n", v.name.c_str());
    return;
  }
  std::vector<bool> hit(v.pupils.size(), false);
  int falseCorrections = 0;
  for (redeye::CRectComp* r = found->GetHeader(); r; r = r->next) {
    redeye::ColorCorrection(work.rgb.data(), &map, r);
    bool onPupil = false;
    for (size_t i = 0; i < v.pupils.size(); ++i)
      if (Overlaps(r->rect, v.pupils[i])) hit[i] = onPupil = true;
    falseCorrections += !onPupil;
  }
  long long changedOutside = 0;
  for (int r = 0; r < work.height; ++r)
    for (int c = 0; c < work.width; ++c) {
      bool inPupil = false;
      for (const test::PupilBox& b : v.pupils) inPupil = inPupil || (c >= b.left && c <= b.right && r >= b.top && r <= b.bottom);
      const size_t at = 3 * (size_t(r) * work.width + c);
      if (!inPupil && (work.rgb[at] != v.photo.rgb[at] || work.rgb[at + 1] != v.photo.rgb[at + 1] ||
                       work.rgb[at + 2] != v.photo.rgb[at + 2]))
        ++changedOutside;
    }
  int foundPupils = 0, neutral = 0;
  for (size_t i = 0; i < v.pupils.size(); ++i) {
    foundPupils += hit[i];
    neutral += hit[i] && DarkAndNeutral(work, v.pupils[i]);
  }
  std::printf("| %s | %d x %d | %d of %zu | %zu | %d | %d of %d | %lld |\n", v.name.c_str(), work.width,
              work.height, foundPupils, v.pupils.size(), v.pupils.size() - foundPupils, falseCorrections, neutral,
              foundPupils, changedOutside);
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
  for (const auto& k : variants) {
    test::RedEyePortrait p = test::MakeRedEyePortrait(k.scale, k.diameter);
    char name[96];
    std::snprintf(name, sizeof name, "portrait x%.3g, pupils %.0f px", k.scale, k.diameter);
    Report({name, p.photo, p.pupils}, &classifier);
  }
  for (const char* photo : {"grace_hopper.jpg", "coffee.png", "chelsea.png", "rocket.jpg"})
    Report({std::string(photo) + " (no red eyes)", test::LoadPhoto(photo), {}}, &classifier);
  return 0;
}
