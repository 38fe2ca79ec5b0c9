// The maps of indexed formats (TIFF palettes and grey maps, BMP palettes)
// and the expansion of packed index rows through them. The maps hold
// delivered samples: 0..255 for rows of 8 bits a sample, 0..65535 for 16.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessal {
namespace codec {

struct PaletteMaps {
  uint16_t red[256];
  uint16_t green[256];
  uint16_t blue[256];
};

// Expands `width` indices of 1, 2, 4 or 8 bits, packed most significant
// bits first, `stride` samples a pixel (the first is the index), into one
// sample a pixel through the red map (`grey`: grey maps and grey palettes)
// or three through the red, green and blue maps; samples of `rowBits` (8:
// bytes, 16: native 16-bit values). Indices beyond the width in the last
// byte are ignored.
void ExpandIndexedRow(const unsigned char* packed, int bits, int stride, size_t width, const PaletteMaps& maps,
                      bool grey, int rowBits, void* row);

} // namespace codec
} // namespace tessal
