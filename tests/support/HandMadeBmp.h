// Bitmap files built byte by byte, for readers facing what real files hold:
// any header size, depth, colour count, palette and raw stored rows.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "support/TempFiles.h"

namespace tessal {
namespace testing {

struct BmpFixture {
  uint32_t headerSize = 40; // 12: the core header; others: 40 bytes of fields, then filler
  int32_t width = 1;
  int32_t height = 1; // positive: bottom row stored first
  uint16_t bits = 24;
  uint32_t compression = 0;
  uint32_t colorsUsed = 0;
  std::vector<std::array<uint8_t, 3>> palette; // red, green, blue
  Bytes pixels;                                // stored rows as they are
};

// The file: header, palette, then the pixels, which start at bfOffBits.
Bytes MakeBmp(const BmpFixture& fixture);

} // namespace testing
} // namespace tessal
