// Bitmaps as the photo application hands them to the plug-in: a pixel
// buffer with rows padded to 4 bytes and a BITMAPINFO whose biClrImportant
// carries the stride and whose biSizeImage is the buffer size.
#pragma once

#include <string>
#include <vector>

#include "ImageFiles.h"
#include "bitmap/Tessal_Win32.h"

namespace tessal {
namespace host {

struct HostBitmap {
  bitmap::BITMAPINFO info{};
  std::vector<bitmap::BYTE> pixels;
};

// A 24-bit, top-down bitmap of the image.
HostBitmap MakeHostBitmap(const RgbImage& image);

// A black 24-bit, top-down bitmap of width x height: a destination buffer
// with its header, as the application allocates one.
HostBitmap MakeBlankHostBitmap(int width, int height);

// Reads the bitmap back through its (possibly changed) header. Fails when
// the header no longer describes a 24- or 32-bit image inside the buffer.
bool ReadHostBitmap(const HostBitmap& bitmap, RgbImage* image, std::string* error);

} // namespace host
} // namespace tessal
