// The real photos of data/photos, decoded to tight 8-bit RGB.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tessal {
namespace test {

struct Photo {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb; // width * height * 3, rows top to bottom
};

// Path of a file in data/photos.
std::string PhotoPath(const std::string& name);

// Decodes data/photos/<name>; an empty photo when it cannot be read.
Photo LoadPhoto(const std::string& name);

// Decodes any image file stb_image reads; empty when it cannot be read.
Photo LoadImageFile(const std::string& path);

// Bilinear resampling to width x height (enlarging a photo to camera sizes
// for benchmarks).
Photo ScalePhoto(const Photo& photo, int width, int height);

} // namespace test
} // namespace tessal
