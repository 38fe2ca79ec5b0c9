/*
 * Reads and writes images through stb and lists folders for the host tests; a failure comes back
 * as an empty result or false, so the caller has to check for it.
 */
#include "HostRuns.h"

#include <dirent.h>

#include <stb_image.h>
#include <stb_image_write.h>

namespace tessal {
namespace host {

Decoded DecodeWithChannels(const std::string& path) {
  Decoded image;
  // The final 0 asks stb for the file's own channel count, so the copy below takes width * height
  // * channels bytes.
  stbi_uc* data = stbi_load(path.c_str(), &image.width, &image.height, &image.channels, 0);
  if (data == nullptr) return Decoded{};
  image.pixels.assign(data, data + static_cast<size_t>(image.width) * image.height * image.channels);
  stbi_image_free(data);
  return image;
}

bool WriteRgbaPng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba) {
  return stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4) != 0;
}

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  // readdir promises no order; sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

} // namespace host
} // namespace tessal
