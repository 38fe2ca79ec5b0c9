// Small helpers shared by the tests of the in-place bitmap operations.
#pragma once

#include <functional>
#include <vector>

#include "Photos.h"
#include "TestBitmap.h"
#include "Tessal_Win32.h"

namespace tessal {
namespace testing {

typedef std::function<BOOL(BYTE*, BITMAPINFO*)> InPlaceOperation;

// The operation on a one-pixel bitmap holding `in`; the pixel afterwards.
inline Rgb OnOnePixel(const InPlaceOperation& operation, Rgb in, int bytesPerPixel = 3) {
  TestBitmap b(1, 1, bytesPerPixel);
  b.Set(0, 0, in);
  operation(b.data(), b.info());
  return b.Get(0, 0);
}

// The sample photo as a bitmap of the given depth and extra row padding.
inline TestBitmap PhotoBitmap(int bytesPerPixel, int extraStride = 0) {
  const Photo photo = LoadPhoto("coffee.png");
  return TestBitmap::FromRgb(photo.rgb, photo.width, photo.height, bytesPerPixel, extraStride);
}

// A bitmap with some texture in every channel.
inline TestBitmap Texture(int width, int height, int bytesPerPixel, int extraStride = 0) {
  TestBitmap b(width, height, bytesPerPixel, extraStride);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      b.Set(x, y, Rgb{static_cast<BYTE>((37 * x + 11 * y) % 256),
                      static_cast<BYTE>((23 * y + 5 * x * x) % 256),
                      static_cast<BYTE>((200 + 7 * x * y) % 256)});
  return b;
}

} // namespace testing
} // namespace tessal
