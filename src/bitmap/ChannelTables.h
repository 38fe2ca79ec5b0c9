// Point operations whose result for a channel depends on that channel alone
// (three 256-entry tables), or on a weighted grey level of the pixel. Both
// rewrite bytes 0, 1 and 2 of each pixel in place; byte 3 of a 32-bit pixel
// is left alone.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bitmap/BitmapLayout.h"
#include "bitmap/PixelQuads.h"
#include "bitmap/VectorTypes.h"
#include "common/CpuFeatures.h"

namespace tessal {
namespace bitmap {

struct ChannelTables {
  BYTE channel[3][256]; // 0 red, 1 green, 2 blue

  static ChannelTables Identity();
  // The same table for all three channels.
  static ChannelTables Same(const BYTE table[256]);
};

// Byte c of every pixel becomes tables.channel[c][byte c].
void MapChannels(BYTE* pImageData, const BitmapLayout& layout, const ChannelTables& tables);

// The grey level (wR x r + wG x g + wB x b) / (wR + wG + wB), truncated, for
// weights 0..255 whose sum is not 0. The quotient comes from a 40-bit
// reciprocal rounded up: for sums below 2^18 its error stays under 2^-22,
// less than the 1 / D that separates a fraction from the next integer, so
// it is the exact integer quotient without a division per pixel.
//
// OfQuad gives the same levels for four pixels at once in single precision.
// The weighted sum is an integer below 2^18, exact in a float; (sum + 1/2) / D
// lies at least 1 / (2D) >= 1 / 1530 from every integer, while multiplying
// by the rounded reciprocal errs by less than 2^-15 (a relative 2^-23 of a
// value below 256), so the truncation is the integer quotient again.
class GreyWeights {
public:
  GreyWeights(int wR, int wG, int wB);

  unsigned Of(const BYTE* pixel) const {
    const uint64_t sum = static_cast<uint64_t>(weight_[0] * pixel[0] + weight_[1] * pixel[1] +
                                               weight_[2] * pixel[2]);
    return static_cast<unsigned>((sum * reciprocal_) >> 40);
  }

  // The levels of the pixels in bytes 0..2 of each lane.
  TESSAL_VECTOR_INLINE Words4 OfQuad(Words4 pixels) const {
    const Floats4 sum =
        ChannelOf(pixels, 0) * floatWeight_[0] + ChannelOf(pixels, 1) * floatWeight_[1] +
        ChannelOf(pixels, 2) * floatWeight_[2];
    return reinterpret_cast<Words4>(OfFloatSums(sum));
  }

  // The levels of four weighted sums, computed in integers: the same
  // single-precision steps as OfQuad, whose sums are exact integers too.
  TESSAL_VECTOR_INLINE Ints4 OfSums(Ints4 sums) const { return OfFloatSums(__builtin_convertvector(sums, Floats4)); }

  unsigned Weight(int channel) const { return weight_[channel]; }
  bool EqualWeights() const { return weight_[0] == weight_[1] && weight_[1] == weight_[2]; }

private:
  TESSAL_VECTOR_INLINE Ints4 OfFloatSums(Floats4 sums) const {
    return __builtin_convertvector((sums + 0.5f) * floatReciprocal_, Ints4);
  }

  unsigned weight_[3];
  uint64_t reciprocal_;
  float floatWeight_[3];
  float floatReciprocal_;
};

// Calls step(pixel) for every pixel, rows in order, pixels in order within
// a row; the pixel size is a template argument of the loop.
template <size_t kBytesPerPixel, typename Step>
void ForEachPixelOfSize(BYTE* pImageData, const BitmapLayout& layout, const Step& step) {
  // Local copies: stores into the pixels could alias the layout's fields.
  const size_t width = layout.width, height = layout.height, stride = layout.stride;
  for (size_t y = 0; y < height; ++y) {
    BYTE* p = pImageData + y * stride;
    for (size_t x = 0; x < width; ++x, p += kBytesPerPixel) step(p);
  }
}

template <typename Step>
void ForEachPixel(BYTE* pImageData, const BitmapLayout& layout, const Step& step) {
  if (layout.bytesPerPixel == 3)
    ForEachPixelOfSize<3>(pImageData, layout, step);
  else
    ForEachPixelOfSize<4>(pImageData, layout, step);
}

// The vector instructions of MapGrey's 24-bit rows: SSE2 alone, or SSSE3's
// byte shuffle too, for a processor that has it (common::CpuHasSsse3()).
// Both give the same bytes.
enum class GreyVectors { Sse2, Ssse3 };

// Every pixel becomes (T0[grey], T1[grey], T2[grey]), with the byte shuffle
// where the processor has it, or with the vectors named.
void MapGrey(BYTE* pImageData, const BitmapLayout& layout, const GreyWeights& grey,
             const ChannelTables& tables);
void MapGrey(BYTE* pImageData, const BitmapLayout& layout, const GreyWeights& grey, const ChannelTables& tables,
             GreyVectors vectors);

} // namespace bitmap
} // namespace tessal
