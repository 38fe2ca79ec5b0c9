// The three 256-entry maps of indexed formats (TIFF palettes and grey maps,
// BMP palettes), held by each library's reader and lent to the codec, and
// the expansion of packed index rows through them.
#pragma once

#include <cstddef>

namespace tessal {
namespace codec {

struct PaletteMaps {
  unsigned char* red;
  unsigned char* green;
  unsigned char* blue;
};

// Expands `width` indices of 1, 2, 4 or 8 bits, packed most significant
// bits first, into one sample a pixel through the red map (`grey`: grey
// maps and grey palettes) or three through the red, green and blue maps.
// Indices beyond the width in the last byte are ignored.
void ExpandIndexedRow(const unsigned char* packed, int bits, size_t width, const PaletteMaps& maps,
                      bool grey, unsigned char* row);

} // namespace codec
} // namespace tessal
