/*
 * Decodes image files to packed RGB and resamples them bilinearly. A bare name is joined to the
 * photo folder and then goes through the same loader as a full path. A failed decode shows as
 * width 0, which callers have to test before they use the pixels.
 */
#include "support/Photos.h"

#include <stb_image.h>

#include <algorithm>
#include <cmath>

namespace tessal {
namespace test {

std::string PhotoPath(const std::string& name) { return std::string(TESSAL_PHOTO_DIR) + "/" + name; }

Photo LoadPhoto(const std::string& name) { return LoadImageFile(PhotoPath(name)); }

Photo LoadImageFile(const std::string& path) {
  Photo photo;
  int channels = 0;
  stbi_uc* data = stbi_load(path.c_str(), &photo.width, &photo.height, &channels, 3);
  // Returns a fresh photo, so a size the decoder may already have stored never appears without its
  // pixels.
  if (data == nullptr) return Photo{};
  photo.rgb.assign(data, data + static_cast<size_t>(photo.width) * photo.height * 3);
  stbi_image_free(data);
  return photo;
}

Photo ScalePhoto(const Photo& photo, int width, int height) {
  Photo out;
  out.width = width;
  out.height = height;
  out.rgb.resize(static_cast<size_t>(width) * height * 3);
  const double sx = static_cast<double>(photo.width) / width;
  const double sy = static_cast<double>(photo.height) / height;
  for (int y = 0; y < height; ++y) {
    // Lines up pixel centres: when doubling, sy is 0.5, so row 0 maps to -0.25, held at 0, and row
    // 1 to 0.25, a quarter of the way between input rows 0 and 1.
    const double fy = std::max(0.0, (y + 0.5) * sy - 0.5);
    const int y0 = std::min(static_cast<int>(fy), photo.height - 1);
    // On the last input row y1 equals y0, so the edge is repeated.
    const int y1 = std::min(y0 + 1, photo.height - 1);
    const double wy = fy - y0;
    for (int x = 0; x < width; ++x) {
      const double fx = std::max(0.0, (x + 0.5) * sx - 0.5);
      const int x0 = std::min(static_cast<int>(fx), photo.width - 1);
      const int x1 = std::min(x0 + 1, photo.width - 1);
      const double wx = fx - x0;
      for (int c = 0; c < 3; ++c) {
        auto at = [&](int px, int py) {
          return static_cast<double>(photo.rgb[(static_cast<size_t>(py) * photo.width + px) * 3 + c]);
        };
        const double top = at(x0, y0) * (1 - wx) + at(x1, y0) * wx;
        const double bottom = at(x0, y1) * (1 - wx) + at(x1, y1) * wx;
        out.rgb[(static_cast<size_t>(y) * width + x) * 3 + c] =
            static_cast<uint8_t>(std::lround(top * (1 - wy) + bottom * wy));
      }
    }
  }
  return out;
}

} // namespace test
} // namespace tessal
