// The three 256-entry maps of indexed formats (TIFF palettes and grey maps,
// BMP palettes), held by each library's reader and lent to the codec.
#pragma once

namespace tessal {
namespace codec {

struct PaletteMaps {
  unsigned char* red;
  unsigned char* green;
  unsigned char* blue;
};

} // namespace codec
} // namespace tessal
