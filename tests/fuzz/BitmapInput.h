// A bitmap made from fuzz input for the bitmap entry points: a header of
// fuzzed fields (sizes, depth, stride, buffer size; the sides kept small)
// over a pixel buffer of exactly the size the header names.
#pragma once

#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "tessal.h"

namespace tessal {
namespace fuzz {

constexpr DWORD kMaxBitmapBytes = 1 << 16;

struct FuzzBitmap {
  BITMAPINFO info{};
  std::vector<BYTE> pixels;

  // Header fields from `in`, mostly well-formed so the operations run:
  // sides 0..63 (negative heights for top-down rows), 24 or 32 bits or
  // anything, a stride of the rows' size plus 0..3 or any, a buffer of the
  // rows' size or any up to kMaxBitmapBytes.
  explicit FuzzBitmap(Taker& in) {
    BITMAPINFOHEADER& h = info.bmiHeader;
    const uint8_t shape = in.Byte();
    h.biSize = 40;
    h.biWidth = in.Byte() % 64;
    h.biHeight = in.Byte() % 64;
    if (shape & 1) h.biHeight = -h.biHeight;
    h.biPlanes = 1;
    h.biBitCount = (shape & 2) ? 32 : 24;
    if ((shape & 0x0c) == 0x0c) h.biBitCount = static_cast<WORD>(in.Byte());
    const DWORD rowBytes = static_cast<DWORD>(h.biWidth) * (h.biBitCount / 8);
    h.biClrImportant = rowBytes + (in.Byte() % 4);
    if ((shape & 0x30) == 0x30) h.biClrImportant = in.Word();
    const DWORD rows = static_cast<DWORD>(h.biHeight < 0 ? -h.biHeight : h.biHeight);
    uint64_t bytes = uint64_t(h.biClrImportant) * rows;
    if ((shape & 0xc0) == 0xc0) bytes = in.Word();
    if (bytes > kMaxBitmapBytes) bytes = kMaxBitmapBytes;
    h.biSizeImage = static_cast<DWORD>(bytes);
    pixels.resize(bytes);
    const size_t given = in.RestSize() < bytes ? in.RestSize() : static_cast<size_t>(bytes);
    if (given > 0) std::memcpy(pixels.data(), in.Rest(), given);
  }

  BYTE* data() { return pixels.empty() ? nullptr : pixels.data(); }
};

} // namespace fuzz
} // namespace tessal
