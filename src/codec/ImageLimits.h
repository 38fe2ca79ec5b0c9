// Size rules for images described by untrusted file headers.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>

namespace tessal {
namespace codec {

// The largest pixel buffer a file may ask for.
constexpr size_t kMaxImageBytes = size_t(1) << 31;

// Bytes of width x height pixels of `samples` bytes each. False when a
// factor is 0 or less, the width or height does not fit the readers' int
// fields (a 2^31-pixel grey row would be within the byte limit), or the
// product exceeds kMaxImageBytes.
inline bool ImageBytes(int64_t width, int64_t height, int64_t samples, size_t* bytes) {
  if (width <= 0 || height <= 0 || samples <= 0) return false;
  if (width > INT_MAX || height > INT_MAX) return false;
  const int64_t limit = static_cast<int64_t>(kMaxImageBytes);
  if (width > limit / samples) return false;
  const int64_t row = width * samples;
  if (height > limit / row) return false;
  *bytes = static_cast<size_t>(row * height);
  return true;
}

} // namespace codec
} // namespace tessal
