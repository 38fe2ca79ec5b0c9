/*
 * Scores red-eye removal against known pupil positions. It detects and recolours on a copy of the
 * photo, matches each corrected rectangle to the pupil boxes, then compares the copy with the
 * untouched input pixel by pixel. If the classifier or the detection fails, the score comes back
 * early with detected false and the per-pupil lists empty.
 */
#include "support/RedEyeQuality.h"

#include <algorithm>

#include "redeye/Classifier.h"
#include "redeye/DetectionDrivers.h"
#include "redeye/PupilRecolouring.h"

namespace tessal {
namespace test {
namespace {

// Bounds are inclusive on both sides, so sharing a single edge pixel counts as touching.
bool Touches(const redeye::SRECT& r, const PupilBox& b) {
  return r.left <= b.right && r.right >= b.left && r.top <= b.bottom && r.bottom >= b.top;
}

bool InAnyBox(int row, int col, const std::vector<PupilBox>& boxes) {
  for (const PupilBox& b : boxes)
    if (col >= b.left && col <= b.right && row >= b.top && row <= b.bottom) return true;
  return false;
}

} // namespace

// The box must lie inside the photo, as pixels are read without a bounds check. An inverted box
// holds no pixels and gives false.
bool DarkAndNeutral(const Photo& photo, const PupilBox& box) {
  double red = 0, other = 0;
  int n = 0;
  for (int r = box.top; r <= box.bottom; ++r)
    for (int c = box.left; c <= box.right; ++c, ++n) {
      const uint8_t* px = &photo.rgb[3 * (static_cast<size_t>(r) * photo.width + c)];
      red += px[0];
      other += std::max(px[1], px[2]);
    }
  return n > 0 && red / n <= other / n + 10;
}

RemovalScore ScoreAutomaticRemoval(const Photo& photo, const std::vector<PupilBox>& pupils) {
  RemovalScore score;
  score.corrected = photo;
  redeye::RealClassifier classifier;
  if (!redeye::InitialClassifier(&classifier)) return score;
  // A reference, so the recolouring below lands directly in the returned score.
  Photo& work = score.corrected;
  // The map takes rows before columns, while the detector below takes width before height.
  redeye::cImage map(work.height, work.width, static_cast<unsigned char>(0));
  int count = 0;
  redeye::OwnedContainer found(
      redeye::RelaxedDetectRedeyes(&classifier, work.rgb.data(), work.width, work.height, count, &map));
  if (!found) return score;
  score.detected = true;
  score.found.assign(pupils.size(), false);
  for (redeye::CRectComp* r = found->GetHeader(); r; r = r->next) {
    redeye::ColorCorrection(work.rgb.data(), &map, r);
    // A rectangle may touch several pupils and marks each of them; it is a false correction only
    // if it touches none.
    bool onPupil = false;
    for (size_t i = 0; i < pupils.size(); ++i)
      if (Touches(r->rect, pupils[i])) score.found[i] = onPupil = true;
    score.falseCorrections += !onPupil;
  }
  for (int r = 0; r < work.height; ++r)
    for (int c = 0; c < work.width; ++c) {
      const size_t at = 3 * (static_cast<size_t>(r) * work.width + c);
      if (!std::equal(&work.rgb[at], &work.rgb[at] + 3, &photo.rgb[at]) && !InAnyBox(r, c, pupils))
        ++score.changedOutside;
    }
  // A pupil that was dark from the start but never found still counts as not neutral.
  for (size_t i = 0; i < pupils.size(); ++i) score.neutral.push_back(score.found[i] && DarkAndNeutral(work, pupils[i]));
  return score;
}

} // namespace test
} // namespace tessal
