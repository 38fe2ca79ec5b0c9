/*
 * Paints synthetic red pupils into a photo, either on a plain skin-coloured image or over the
 * known eyes of the portrait. Both builders prepare the whole image first and then paint each
 * pupil in place through the same routine. The portrait builder also keeps the pixel bounds of
 * each painted pupil, in the order of the eye table; when the portrait cannot be read it returns
 * an empty photo and no bounds.
 */
#include "support/RedEyePortrait.h"

#include <algorithm>
#include <cmath>

namespace tessal {
namespace test {

PupilBox PaintRedPupil(Photo& photo, double row, double col, double diameter) {
  const double r = diameter / 2;
  // The catchlight: a near-white spot up and to the left of the centre.
  const double lightRow = row - r / 3, lightCol = col - r / 3, lightR = std::max(0.6, r / 5);
  // Starts inverted, so the first painted pixel sets all four sides; if nothing is painted, left
  // stays greater than right.
  PupilBox box{photo.width, photo.height, -1, -1};
  // The extra pixel on each side leaves room for the soft edge, and the clamping lets a pupil hang
  // over the photo's border.
  const int r0 = std::max(0, static_cast<int>(std::floor(row - r - 1)));
  const int r1 = std::min(photo.height - 1, static_cast<int>(std::ceil(row + r + 1)));
  const int c0 = std::max(0, static_cast<int>(std::floor(col - r - 1)));
  const int c1 = std::min(photo.width - 1, static_cast<int>(std::ceil(col + r + 1)));
  for (int y = r0; y <= r1; ++y)
    for (int x = c0; x <= c1; ++x) {
      // With r = 5 the coverage is 1 up to distance 4.5, 0.5 at distance 5 and 0 from 5.5 on.
      const double coverage = std::clamp(r + 0.5 - std::hypot(y - row, x - col), 0.0, 1.0);
      if (coverage <= 0) continue;
      const double light = std::clamp(lightR + 0.5 - std::hypot(y - lightRow, x - lightCol), 0.0, 1.0);
      // Brighter in the middle, darker red toward the rim.
      const double depth = 1 - 0.35 * std::hypot(y - row, x - col) / std::max(r, 1.0);
      const double red[3] = {225 * depth, 40 * depth, 45 * depth};
      const double white[3] = {240, 232, 230};
      uint8_t* px = &photo.rgb[(static_cast<size_t>(y) * photo.width + x) * 3];
      for (int k = 0; k < 3; ++k) {
        const double pupil = red[k] * (1 - light) + white[k] * light;
        px[k] = static_cast<uint8_t>(std::lround(px[k] * (1 - coverage) + pupil * coverage));
      }
      box.left = std::min(box.left, x), box.right = std::max(box.right, x);
      box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y);
    }
  return box;
}

Photo SkinWithRedPupils(int width, int height, const std::vector<std::pair<int, int>>& centres, double diameter) {
  Photo p;
  p.width = width, p.height = height;
  p.rgb.resize(static_cast<size_t>(width) * height * 3);
  for (size_t i = 0; i < p.rgb.size(); i += 3) p.rgb[i] = 200, p.rgb[i + 1] = 150, p.rgb[i + 2] = 120;
  // Each pair is row first, then column.
  for (const auto& c : centres) PaintRedPupil(p, c.first, c.second, diameter);
  return p;
}

RedEyePortrait MakeRedEyePortrait(double scale, double diameter) {
  RedEyePortrait portrait;
  const Photo original = LoadPhoto("grace_hopper.jpg");
  if (original.width == 0) return portrait;
  portrait.photo = scale == 1 ? original
                              : ScalePhoto(original, static_cast<int>(std::lround(original.width * scale)),
                                           static_cast<int>(std::lround(original.height * scale)));
  // Pixel centres map as (x + 0.5) * scale - 0.5.
  const auto at = [scale](double v) { return (v + 0.5) * scale - 0.5; };
  // At scale 2.5, row 190 lands at 190.5 * 2.5 - 0.5 = 475.75. The diameter is not scaled, as it
  // already counts pixels of the scaled photo.
  for (const PortraitEye& eye : kPortraitEyes)
    portrait.pupils.push_back(PaintRedPupil(portrait.photo, at(eye.row), at(eye.col), diameter));
  return portrait;
}

} // namespace test
} // namespace tessal
