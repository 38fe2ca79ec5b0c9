#include "ImageFiles.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace tessal {
namespace host {
namespace {

std::string LowerCaseExtension(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ext = path.substr(dot + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

} // namespace

bool ReadRgbImage(const std::string& path, RgbImage* image, std::string* error) {
  int width = 0, height = 0, channels = 0;
  stbi_uc* data = stbi_load(path.c_str(), &width, &height, &channels, 3);
  if (data == nullptr) {
    const char* reason = stbi_failure_reason();
    *error = "cannot read image " + path + (reason != nullptr ? std::string(": ") + reason : "");
    return false;
  }
  image->width = width;
  image->height = height;
  image->rgb.assign(data, data + static_cast<size_t>(width) * height * 3);
  stbi_image_free(data);
  return true;
}

bool WriteRgbImage(const std::string& path, const RgbImage& image, std::string* error) {
  const std::string ext = LowerCaseExtension(path);
  const int w = image.width, h = image.height;
  const void* data = image.rgb.data();
  int ok = 0;
  if (ext == "png") {
    ok = stbi_write_png(path.c_str(), w, h, 3, data, w * 3);
  } else if (ext == "jpg" || ext == "jpeg") {
    ok = stbi_write_jpg(path.c_str(), w, h, 3, data, 95);
  } else if (ext == "bmp") {
    ok = stbi_write_bmp(path.c_str(), w, h, 3, data);
  } else if (ext == "tga") {
    ok = stbi_write_tga(path.c_str(), w, h, 3, data);
  } else {
    *error = "cannot write " + path + ": the output must end in .png, .jpg, .bmp or .tga";
    return false;
  }
  if (!ok) {
    *error = "cannot write image " + path;
    return false;
  }
  return true;
}

} // namespace host
} // namespace tessal
