#include "codec/PaletteMaps.h"

#include <cstring>

namespace tessal {
namespace codec {
namespace {

// One index per pixel from samples packed most significant bits first.
void UnpackIndices(const unsigned char* packed, int bits, size_t width, unsigned char* out) {
  if (bits == 8) {
    std::memcpy(out, packed, width);
    return;
  }
  const int perByte = 8 / bits;
  const unsigned mask = (1u << bits) - 1;
  for (size_t x = 0; x < width; ++x) {
    const int shift = 8 - bits * (1 + static_cast<int>(x % perByte));
    out[x] = static_cast<unsigned char>((packed[x / perByte] >> shift) & mask);
  }
}

} // namespace

void ExpandIndexedRow(const unsigned char* packed, int bits, size_t width, const PaletteMaps& maps,
                      bool grey, unsigned char* row) {
  if (grey) {
    UnpackIndices(packed, bits, width, row);
    for (size_t x = 0; x < width; ++x) row[x] = maps.red[row[x]];
    return;
  }
  // Indices go to the last third of the row, which the expansion from the
  // front overtakes only after reading them.
  unsigned char* indices = row + 2 * width;
  UnpackIndices(packed, bits, width, indices);
  for (size_t x = 0; x < width; ++x) {
    const unsigned char index = indices[x];
    row[3 * x] = maps.red[index];
    row[3 * x + 1] = maps.green[index];
    row[3 * x + 2] = maps.blue[index];
  }
}

} // namespace codec
} // namespace tessal
