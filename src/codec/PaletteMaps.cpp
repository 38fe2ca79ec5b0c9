/*
 * Turns packed palette indices into output samples in blocks of 1024 pixels: each block is
 * unpacked to one byte an index in a stack buffer, then looked up in the maps. Rows whose indices
 * are already whole bytes with nothing between them skip the unpacking and are looked up in place.
 * The sample type is chosen once per row from rowBits, and the templates carry it down to the
 * inner loops.
 */
#include "codec/PaletteMaps.h"

namespace tessal {
namespace codec {
namespace {

// Indices expanded per pass: a block that stays in the first-level cache.
constexpr size_t kBlock = 1024;

// One index per pixel, for pixels `first` to `first` + `count`.
void UnpackIndices(const unsigned char* packed, int bits, int stride, size_t first, size_t count,
                   unsigned char* out) {
  const size_t step = static_cast<size_t>(stride) * static_cast<size_t>(bits);
  const unsigned mask = (1u << bits) - 1;
  for (size_t i = 0; i < count; ++i) {
    const size_t bit = (first + i) * step;
    // With 4 bits, stride 1 and pixel 3, bit is 12: byte 1, shift 8 - 4 - 4 = 0, so the low
    // nibble. An index of 1, 2, 4 or 8 bits starts at a multiple of its own width and so lies
    // within one byte; other widths would straddle two and need a second read.
    out[i] = static_cast<unsigned char>((packed[bit / 8] >> (8 - bits - bit % 8)) & mask);
  }
}

template <class Sample>
void ExpandBlock(const unsigned char* indices, size_t count, const PaletteMaps& maps, bool grey, Sample* out) {
  if (grey) {
    for (size_t i = 0; i < count; ++i) out[i] = static_cast<Sample>(maps.red[indices[i]]);
    return;
  }
  for (size_t i = 0; i < count; ++i, out += 3) {
    const unsigned char index = indices[i];
    out[0] = static_cast<Sample>(maps.red[index]);
    out[1] = static_cast<Sample>(maps.green[index]);
    out[2] = static_cast<Sample>(maps.blue[index]);
  }
}

template <class Sample>
void Expand(const unsigned char* packed, int bits, int stride, size_t width, const PaletteMaps& maps, bool grey,
            Sample* row) {
  unsigned char indices[kBlock];
  const size_t samples = grey ? 1 : 3;
  for (size_t first = 0; first < width; first += kBlock) {
    const size_t count = width - first < kBlock ? width - first : kBlock;
    const unsigned char* block = packed + first;
    if (bits != 8 || stride != 1) {
      UnpackIndices(packed, bits, stride, first, count, indices);
      block = indices;
    }
    ExpandBlock(block, count, maps, grey, row + first * samples);
  }
}

} // namespace

void ExpandIndexedRow(const unsigned char* packed, int bits, int stride, size_t width, const PaletteMaps& maps,
                      bool grey, int rowBits, void* row) {
  if (rowBits > 8)
    Expand(packed, bits, stride, width, maps, grey, static_cast<uint16_t*>(row));
  else
    Expand(packed, bits, stride, width, maps, grey, static_cast<unsigned char*>(row));
}

} // namespace codec
} // namespace tessal
