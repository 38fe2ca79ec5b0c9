// One 256-entry curve applied to channels 0, 1 and 2 of every pixel, two
// bytes per lookup. Byte 3 of a 32-bit pixel is left alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "bitmap/BitmapLayout.h"

namespace tessal {
namespace bitmap {

class ToneCurve {
public:
  // False when the pair table cannot be allocated.
  bool Build(const BYTE table[256]);

  // In place, one row of `width` pixels.
  void MapRow(BYTE* row, size_t width, size_t bytesPerPixel) const;

  // In place, every row of a validated bitmap.
  void MapImage(BYTE* pImageData, const BitmapLayout& layout) const;

private:
  BYTE table_[256];
  std::unique_ptr<uint16_t[]> pairs_; // entry (hi << 8 | lo): both bytes mapped, in place
};

} // namespace bitmap
} // namespace tessal
