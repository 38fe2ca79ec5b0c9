// Images for the red-eye library's tests: in-memory images of known
// pixels, their bytes, and what a call prints.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "redeyeimage/ColorImages.h"
#include "support/TempFiles.h"

namespace tessal {
namespace test {

// An in-memory image of class T with the given pixels, at 72 x 96 dots per
// inch.
template <class T>
redeyeimage::SmartPtr<redeyeimage::RR_Image> MemoryImage(int width, int height, const Bytes& pixels) {
  redeyeimage::SmartPtr<redeyeimage::RR_Image> image(new T(width, height, 72, 96, nullptr));
  std::memcpy(image->GetOutputRowPointer(0), pixels.data(), pixels.size());
  return image;
}

// The pixels of an in-memory image.
inline Bytes PixelsOf(redeyeimage::RR_Image& image) {
  const size_t bytes =
      static_cast<size_t>(image.GetWidth()) * image.GetHeight() * image.GetSamplesPerPixel();
  const unsigned char* start = image.GetInputRowPointer(0);
  return start != nullptr ? Bytes(start, start + bytes) : Bytes();
}

// `count` bytes from a generator of the given seed.
inline Bytes RandomBytes(size_t count, unsigned seed) {
  std::mt19937 random(seed);
  Bytes bytes(count);
  for (auto& v : bytes) v = static_cast<unsigned char>(random());
  return bytes;
}

// What `call` printed on the standard error stream.
inline std::string Printed(const std::function<void()>& call) {
  ::testing::internal::CaptureStderr();
  call();
  return ::testing::internal::GetCapturedStderr();
}

} // namespace test
} // namespace tessal
