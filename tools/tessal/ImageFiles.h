// The host's image files, decoded to and encoded from 8-bit pixels: RGB, or
// RGBA when the file carries alpha. JPEG goes through the plug-in's own
// libjpeg codec core, so the host starts from the same pixels as the
// library's file tools; PNG, BMP and TGA (and whatever else stb_image
// reads) go through stb.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tessal {
namespace host {

struct HostImage {
  int width = 0;
  int height = 0;
  int channels = 3;            // 3 (RGB) or 4 (RGBA)
  std::vector<uint8_t> pixels; // width * height * channels, rows top to bottom
};

struct ImageInfo {
  int width = 0;
  int height = 0;
  bool alpha = false;
};

// The image with 3 or 4 channels: alpha dropped, or added as 255.
HostImage WithChannels(const HostImage& image, int channels);

enum class ImageFormat { Png, Jpeg, Bmp, Tga };

// The extensions OutputFormatOf knows, for messages.
extern const char kOutputExtensions[];

// The format an output's extension asks for: .png, .jpg or .jpeg, .bmp,
// .tga, in any case.
bool OutputFormatOf(const std::string& path, ImageFormat* format);

// Reads only the file's header. Each function here returns kExitSuccess or
// prints one line ("cannot read PATH: reason") and returns kExitFailure.
int ProbeImageFile(const std::string& path, ImageInfo* info);

// Whether the file is an image the host reads, with its size; prints
// nothing.
bool IsImageFile(const std::string& path, ImageInfo* info);

// Decodes the file; more than 8 bits per sample are reduced to 8, with a
// note saying so. Images whose RGBA buffer would pass 2 GiB are refused.
int ReadImageFile(const std::string& path, HostImage* image);

// Encodes the image in the format of the path's extension (JPEG at quality
// 95) and writes it atomically (AtomicFile.h). Alpha is kept in PNG and
// TGA; for the other formats a note says that it was dropped.
int WriteImageFile(const std::string& path, const HostImage& image);

} // namespace host
} // namespace tessal
