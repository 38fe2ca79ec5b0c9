// Size rules for images described by untrusted file headers.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <sys/stat.h>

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

// What a file may lack at its end: the loaders go on after a failure in
// one of the last two rows, but a missing part costs the image's memory
// for nothing, so beyond a megabyte it is refused as well.
constexpr uint64_t kRowsAFileMayLack = 2;
constexpr uint64_t kBytesAFileMayLack = uint64_t(1) << 20;

// Whether file `fd`, from byte `dataStart` on, holds `height` rows of
// `rowBytes` bytes each but for what it may lack. A header that claims
// more rows than its file holds would otherwise cost a whole image of
// memory for an image of zeros. A file whose size is not known (a pipe)
// passes.
inline bool FileHoldsRows(int fd, uint64_t dataStart, uint64_t rowBytes, uint64_t height) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return true;
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  const uint64_t held = size > dataStart ? size - dataStart : 0;
  const uint64_t rowsLacked = height < kRowsAFileMayLack ? height : kRowsAFileMayLack;
  const uint64_t lacked = rowBytes * rowsLacked;
  const uint64_t mayLack = lacked < kBytesAFileMayLack ? lacked : kBytesAFileMayLack;
  return held + mayLack >= rowBytes * height;
}

} // namespace codec
} // namespace tessal
