// The portrait data/photos/grace_hopper.jpg with red pupils painted over
// its real eyes, as a camera flash leaves them: a saturated red disc with a
// soft edge and a small catchlight, at any scale of the whole photo.
#pragma once

#include <utility>
#include <vector>

#include "support/Photos.h"

namespace tessal {
namespace test {

// Inclusive pixel bounds of what a painted pupil changed.
struct PupilBox {
  int left, top, right, bottom;
};

struct RedEyePortrait {
  Photo photo;
  std::vector<PupilBox> pupils; // left eye, right eye
};

// The portrait's eyes at scale 1: the centre (row, column) of the dark
// pupil and the radius of the visible iris. A painted pupil stays inside
// the iris. The right iris is a dark red-brown that the detector marks as
// red, so a red pupil that grows past the photo's own dark pupil (about
// half the iris) joins the iris and, through it, the reddish lids.
struct PortraitEye {
  double row, col, irisRadius;
};
constexpr PortraitEye kPortraitEyes[2] = {{190, 221.5, 4.6}, {187.5, 303.5, 4.2}};

// Paints a red pupil of the diameter (pixels) centred at (row, col).
PupilBox PaintRedPupil(Photo& photo, double row, double col, double diameter);

// A width x height image of skin (200, 150, 120) with red pupils of the
// diameter painted at the (row, column) centres.
Photo SkinWithRedPupils(int width, int height, const std::vector<std::pair<int, int>>& centres, double diameter);

// The portrait scaled by `scale` (1: 512 x 600), red pupils of the
// diameter (pixels of the scaled photo) painted into both eyes.
RedEyePortrait MakeRedEyePortrait(double scale, double diameter);

} // namespace test
} // namespace tessal
