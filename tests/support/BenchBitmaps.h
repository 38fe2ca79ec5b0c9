// Camera-sized bitmaps made from a real photo, for the benchmarks.
#pragma once

#include "support/TestBitmap.h"

namespace tessal {
namespace test {

// coffee.png scaled up to width x height (cached), as a bitmap of the given
// depth whose rows carry 16 bytes of padding beyond the 4-byte alignment.
const TestBitmap& CameraBitmap(int width, int height, int bytesPerPixel);

} // namespace test
} // namespace tessal
