// Small helpers shared by the tests of the in-place bitmap operations.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "bitmap/Tessal_Win32.h"
#include "common/IeeeDivision.h"
#include "support/Photos.h"
#include "support/TestBitmap.h"

namespace tessal {
namespace test {

typedef std::function<bitmap::BOOL(bitmap::BYTE*, bitmap::BITMAPINFO*)> InPlaceOperation;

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
      b.Set(x, y, Rgb{static_cast<bitmap::BYTE>((37 * x + 11 * y) % 256),
                      static_cast<bitmap::BYTE>((23 * y + 5 * x * x) % 256),
                      static_cast<bitmap::BYTE>((200 + 7 * x * y) % 256)});
  return b;
}

// The tint written out per pixel: the target colour from HSVtoRGB at the
// pixel's own value, and n % of the way toward it in integers.
inline Rgb ReferenceTint(Rgb p, double angle, double magnitude) {
  const int n = static_cast<int>(magnitude * 100);
  const int max = std::max(p.r, std::max(p.g, p.b));
  float tr, tg, tb;
  bitmap::CWindowsTessal::HSVtoRGB(&tr, &tg, &tb, static_cast<float>(angle), 1.0f, max / 255.0f);
  auto move = [n](int c, int target) { return static_cast<bitmap::BYTE>(c + (target - c) * n / 100); };
  return Rgb{move(p.r, static_cast<int>(tr)), move(p.g, static_cast<int>(tg)),
             move(p.b, static_cast<int>(tb))};
}

// The saturation scale written out per pixel, in single precision; a
// saturation that is not a number (0 / 0) counts as 0.
inline Rgb ReferenceSaturation(Rgb p, double factor) {
  float h, s, v;
  bitmap::CWindowsTessal::RGBtoHSV(p.r, p.g, p.b, &h, &s, &v);
  const float f = static_cast<float>(factor);
  if (f < 0)
    s = (f + 1.0f) * s;
  else if (f > 0)
    s = common::IeeeDivide(s, 1.01f - f);
  if (!(s >= 0.0f)) s = 0.0f;
  if (s > 1.0f) s = 1.0f;
  float r, g, b;
  bitmap::CWindowsTessal::HSVtoRGB(&r, &g, &b, h, s, v);
  return Rgb{static_cast<bitmap::BYTE>(static_cast<int>(r) % 256),
             static_cast<bitmap::BYTE>(static_cast<int>(g) % 256),
             static_cast<bitmap::BYTE>(static_cast<int>(b) % 256)};
}

// Every 24-bit colour once: pixel i (row by row) of a 4096 x 4096 bitmap
// holds red i % 256, green (i / 256) % 256 and blue i / 65536. Byte 3 of a
// 32-bit pixel holds a pattern of its own. The rows have no padding.
inline TestBitmap MakeEveryColour(int bytesPerPixel) {
  TestBitmap b(4096, 4096, bytesPerPixel);
  bitmap::BYTE* p = b.data();
  for (int i = 0; i < (1 << 24); ++i, p += bytesPerPixel) {
    p[0] = static_cast<bitmap::BYTE>(i);
    p[1] = static_cast<bitmap::BYTE>(i >> 8);
    p[2] = static_cast<bitmap::BYTE>(i >> 16);
    if (bytesPerPixel == 4) p[3] = static_cast<bitmap::BYTE>(i * 7 + (i >> 13));
  }
  return b;
}

inline const TestBitmap& EveryColour(int bytesPerPixel) {
  static const TestBitmap three = MakeEveryColour(3);
  if (bytesPerPixel == 3) return three;
  static const TestBitmap four = MakeEveryColour(4);
  return four;
}

// The operation on every colour against reference(colour), pixel by pixel,
// byte 3 of a 32-bit pixel unchanged.
template <typename Reference>
void ExpectEveryColour(const char* name, const InPlaceOperation& operation, const Reference& reference,
                       int bytesPerPixel = 3) {
  const TestBitmap& before = EveryColour(bytesPerPixel);
  TestBitmap b = before;
  ASSERT_TRUE(operation(b.data(), b.info())) << name;
  const bitmap::BYTE* was = before.pixels().data();
  const bitmap::BYTE* now = b.pixels().data();
  for (int i = 0; i < (1 << 24); ++i, was += bytesPerPixel, now += bytesPerPixel) {
    const Rgb in{was[0], was[1], was[2]};
    const Rgb expected = reference(in);
    if (Rgb{now[0], now[1], now[2]} != expected || (bytesPerPixel == 4 && now[3] != was[3])) {
      ADD_FAILURE() << name << " at " << bytesPerPixel * 8 << " bits on " << in << ": "
                    << Rgb{now[0], now[1], now[2]} << " instead of " << expected;
      return;
    }
  }
}

} // namespace test
} // namespace tessal
