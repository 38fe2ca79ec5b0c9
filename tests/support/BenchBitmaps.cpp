/*
 * Scales the photo once for each distinct width, height and depth and returns the cached bitmap by
 * reference. A std::map never moves its elements, so references from earlier calls remain valid.
 */
#include "support/BenchBitmaps.h"

#include <map>
#include <tuple>

#include "support/Photos.h"

namespace tessal {
namespace test {

const TestBitmap& CameraBitmap(int width, int height, int bytesPerPixel) {
  static std::map<std::tuple<int, int, int>, TestBitmap> cache;
  const auto key = std::make_tuple(width, height, bytesPerPixel);
  auto it = cache.find(key);
  if (it == cache.end()) {
    const Photo photo = ScalePhoto(LoadPhoto("coffee.png"), width, height);
    it = cache.emplace(key, TestBitmap::FromRgb(photo.rgb, width, height, bytesPerPixel, 16)).first;
  }
  return it->second;
}

} // namespace test
} // namespace tessal
