#include "bitmap/ToneCurve.h"

#include <cstring>
#include <new>

namespace tessal {
namespace bitmap {

bool ToneCurve::Build(const BYTE table[256]) {
  std::memcpy(table_, table, sizeof table_);
  pairs_.reset(new (std::nothrow) uint16_t[65536]);
  if (!pairs_) return false;
  // The pair is read and written in memory order, so the entry's byte order
  // is the machine's; memcpy below keeps it that way.
  for (int first = 0; first < 256; ++first)
    for (int second = 0; second < 256; ++second) {
      const BYTE in[2] = {static_cast<BYTE>(first), static_cast<BYTE>(second)};
      const BYTE out[2] = {table[first], table[second]};
      uint16_t key, value;
      std::memcpy(&key, in, 2);
      std::memcpy(&value, out, 2);
      pairs_[key] = value;
    }
  return true;
}

void ToneCurve::MapRow(BYTE* row, size_t width, size_t bytesPerPixel) const {
  const uint16_t* pairs = pairs_.get();
  if (bytesPerPixel == 3) {
    // Every byte of a 24-bit row is a channel.
    const size_t n = width * 3;
    size_t i = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // Four pairs at a time through one 64-bit word: the pairs are its four
    // 16-bit quarters, lowest first.
    for (; i + 8 <= n; i += 8) {
      uint64_t v;
      std::memcpy(&v, row + i, 8);
      v = uint64_t{pairs[v & 0xFFFF]} | uint64_t{pairs[v >> 16 & 0xFFFF]} << 16 |
          uint64_t{pairs[v >> 32 & 0xFFFF]} << 32 | uint64_t{pairs[v >> 48]} << 48;
      std::memcpy(row + i, &v, 8);
    }
#endif
    for (; i + 2 <= n; i += 2) {
      uint16_t v;
      std::memcpy(&v, row + i, 2);
      v = pairs[v];
      std::memcpy(row + i, &v, 2);
    }
    if (i < n) row[i] = table_[row[i]];
    return;
  }
  for (size_t x = 0; x < width; ++x, row += bytesPerPixel) {
    uint16_t v;
    std::memcpy(&v, row, 2);
    v = pairs[v];
    std::memcpy(row, &v, 2);
    row[2] = table_[row[2]];
  }
}

void ToneCurve::MapImage(BYTE* pImageData, const BitmapLayout& layout) const {
  for (size_t y = 0; y < layout.height; ++y)
    MapRow(layout.Row(pImageData, y), layout.width, layout.bytesPerPixel);
}

} // namespace bitmap
} // namespace tessal
