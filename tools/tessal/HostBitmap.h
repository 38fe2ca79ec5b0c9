// Bitmaps as the photo application hands them to the plug-in: a pixel
// buffer with rows padded to 4 bytes and a BITMAPINFO whose biClrImportant
// carries the stride and whose biSizeImage is the buffer size. An RGB image
// becomes a 24-bit bitmap, an RGBA image a 32-bit one with alpha in byte 3.
#pragma once

#include <string>
#include <vector>

#include "tessal.h"
#include "tessal/ImageFiles.h"

namespace tessal {
namespace host {


struct HostBitmap {
  BITMAPINFO info{};
  std::vector<BYTE> pixels;
};

// A top-down bitmap of the image. The image's size was checked on reading
// (ImageFiles.h), so its buffer size fits the header.
HostBitmap MakeHostBitmap(const HostImage& image);

// A black, top-down bitmap of width x height at `bytesPerPixel` (3 or 4): a
// destination buffer with its header, as the application allocates one.
HostBitmap MakeBlankHostBitmap(int width, int height, int bytesPerPixel);

// Reads the bitmap back through its (possibly changed) header: 24 bits give
// RGB, 32 bits RGBA. Fails, printing why, when the header no longer
// describes a 24- or 32-bit image inside the buffer.
int ReadHostBitmap(const HostBitmap& bitmap, HostImage* image);

} // namespace host
} // namespace tessal
