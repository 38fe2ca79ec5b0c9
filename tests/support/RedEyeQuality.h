// How well the automatic red-eye removal does on a photo whose red pupils
// are known: it runs the detection and recolouring as
// doAutomaticRedEyeRemoval does, in memory, and compares the result with
// the photo and its pupils' boxes.
#pragma once

#include <vector>

#include "support/RedEyePortrait.h"

namespace tessal {
namespace test {

struct RemovalScore {
  bool detected = false;        // false when the detection failed
  std::vector<bool> found;      // per pupil: a corrected rectangle touches its box
  std::vector<bool> neutral;    // per pupil: found, and dark and neutral afterwards
  int falseCorrections = 0;     // corrected rectangles that touch no pupil
  long long changedOutside = 0; // pixels outside every pupil's box that changed
  Photo corrected;
};

// A pupil box is dark and neutral when its mean red is at most 10 above the
// mean of the larger of green and blue.
bool DarkAndNeutral(const Photo& photo, const PupilBox& box);

RemovalScore ScoreAutomaticRemoval(const Photo& photo, const std::vector<PupilBox>& pupils);

} // namespace test
} // namespace tessal
