// The host's own image files: decoded to and encoded from tight 8-bit RGB.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tessal {
namespace host {

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb; // width * height * 3 bytes, rows top to bottom
};

// Any format stb_image reads (PNG, JPEG, BMP, ...), converted to RGB.
bool ReadRgbImage(const std::string& path, RgbImage* image, std::string* error);

// The format follows the extension: .png, .jpg/.jpeg (quality 95), .bmp, .tga.
bool WriteRgbImage(const std::string& path, const RgbImage& image, std::string* error);

} // namespace host
} // namespace tessal
