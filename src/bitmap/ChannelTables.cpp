#include "bitmap/ChannelTables.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <tmmintrin.h>
#endif

namespace tessal {
namespace bitmap {
namespace {

// The pixel size is a template argument so that each row loop steps by a
// constant. The table pointers are copied into locals: the stores into the
// row could otherwise alias them and force a reload per pixel.
template <size_t kBytesPerPixel>
void MapChannelsRow(BYTE* p, size_t width, const ChannelTables& tables) {
  const BYTE* red = tables.channel[0];
  const BYTE* green = tables.channel[1];
  const BYTE* blue = tables.channel[2];
  for (size_t x = 0; x < width; ++x, p += kBytesPerPixel) {
    const BYTE r = red[p[0]], g = green[p[1]], b = blue[p[2]];
    p[0] = r;
    p[1] = g;
    p[2] = b;
  }
}

// The three tables' entries for each grey level packed into bytes 0..2 of
// one word, so that a pixel takes one lookup; `identity` when every entry
// is its own level and a pixel can do without the lookup.
struct PackedGreyTable {
  uint32_t pixel[256];
  bool identity;

  explicit PackedGreyTable(const ChannelTables& tables) : identity(true) {
    for (unsigned i = 0; i < 256; ++i) {
      const unsigned r = tables.channel[0][i], g = tables.channel[1][i], b = tables.channel[2][i];
      pixel[i] = r | g << 8 | b << 16;
      identity = identity && r == i && g == i && b == i;
    }
  }
};

// The pixels of a row from x on, one at a time.
template <size_t kBytesPerPixel>
void MapGreyPixels(BYTE* p, size_t x, size_t width, const GreyWeights& grey, const PackedGreyTable& table) {
  for (; x < width; ++x, p += kBytesPerPixel) {
    const uint32_t mapped = table.pixel[grey.Of(p)];
    p[0] = static_cast<BYTE>(mapped);
    p[1] = static_cast<BYTE>(mapped >> 8);
    p[2] = static_cast<BYTE>(mapped >> 16);
  }
}

template <size_t kBytesPerPixel>
void MapGreyRowPixels(BYTE* p, size_t width, const GreyWeights& grey, const PackedGreyTable& table) {
  MapGreyPixels<kBytesPerPixel>(p, 0, width, grey, table);
}

// Four mapped 24-bit pixels packed into 12 bytes in general registers.
inline void StoreMappedQuad3(BYTE* p, const uint32_t* packed, unsigned l0, unsigned l1, unsigned l2,
                             unsigned l3) {
  const uint64_t first = packed[l0], second = packed[l1], third = packed[l2];
  const uint32_t fourth = packed[l3];
  const uint64_t low = first | second << 24 | third << 48;
  const uint32_t high = static_cast<uint32_t>(third >> 16) | fourth << 8;
  std::memcpy(p, &low, 8);
  std::memcpy(p + 8, &high, 4);
}

// 24-bit pixels in quads of four lanes, with SSE2 alone; a quad reads the
// first byte of the pixel after it. The looked-up pixels are packed into
// the quad's 12 bytes in general registers, faster than through a vector
// even for the identity.
void MapGreyRow3InQuads(BYTE* p, size_t width, const GreyWeights& weights, const PackedGreyTable& table) {
  const GreyWeights grey = weights;
  size_t x = 0;
  for (; x + 5 <= width; x += 4, p += 12) {
    const Words4 level = grey.OfQuad(LoadQuad<3>(p));
    StoreMappedQuad3(p, table.pixel, level[0], level[1], level[2], level[3]);
  }
  MapGreyPixels<3>(p, x, width, grey, table);
}

#if defined(__SSE2__)

// Sixteen pixels at a time: the weighted sums in integers (pmaddwd), and
// from them the levels as OfSums has them, or, for three equal weights, as
// the sum of the channels over 3; then the grey pixels made from the
// levels in registers, or one packed lookup per pixel.

// With three equal weights w the level (w r + w g + w b) / 3w is
// (r + g + b) / 3, and for every sum s up to 765, s x 21846 / 65536 lies
// between s / 3 and s / 3 + 0.012: below the next integer, so its integer
// part is the quotient.
constexpr int kThirdOf16Bits = 21846;

// The weights of r, g, b and of nothing, twice, as 16-bit lanes; 1 for
// three equal weights.
TESSAL_VECTOR_INLINE __m128i WeightLanes(const GreyWeights& grey, bool equal) {
  const auto lane = [&](int channel) { return static_cast<short>(equal ? 1 : grey.Weight(channel)); };
  const short r = lane(0), g = lane(1), b = lane(2);
  return _mm_setr_epi16(r, g, b, 0, r, g, b, 0);
}

// The weighted sums of four pixels, in bytes 0..2 of each 32-bit lane.
TESSAL_VECTOR_INLINE __m128i SumsOfLanes(__m128i weights, __m128i pixels) {
  const __m128i zero = _mm_setzero_si128();
  // Per pixel two 32-bit halves of its sum: w_r r + w_g g, and w_b b.
  const __m128i low = _mm_madd_epi16(_mm_unpacklo_epi8(pixels, zero), weights);
  const __m128i high = _mm_madd_epi16(_mm_unpackhi_epi8(pixels, zero), weights);
  const __m128 l = _mm_castsi128_ps(low), h = _mm_castsi128_ps(high);
  return _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(l, h, 0x88)),
                       _mm_castps_si128(_mm_shuffle_ps(l, h, 0xDD)));
}

// The levels of sixteen pixels from the sums of four quads, one byte each.
template <bool kEqualWeights>
TESSAL_VECTOR_INLINE __m128i LevelsOfSums(const GreyWeights& grey, __m128i s0, __m128i s1, __m128i s2,
                                          __m128i s3) {
  if (kEqualWeights) {
    const __m128i third = _mm_set1_epi16(kThirdOf16Bits);
    return _mm_packus_epi16(_mm_mulhi_epu16(_mm_packs_epi32(s0, s1), third),
                            _mm_mulhi_epu16(_mm_packs_epi32(s2, s3), third));
  }
  const auto levels = [&grey](__m128i sums) {
    return reinterpret_cast<__m128i>(grey.OfSums(reinterpret_cast<Ints4>(sums)));
  };
  return _mm_packus_epi16(_mm_packs_epi32(levels(s0), levels(s1)), _mm_packs_epi32(levels(s2), levels(s3)));
}

// Which tables a row applies: none (every entry is its own level), or the
// packed entries of the three.
enum class GreyMapping { kIdentity, kPacked };

// 32-bit pixels: byte 3 kept, bytes 0..2 each a copy of the pixel's byte
// in `levels`.
TESSAL_VECTOR_INLINE void StoreGreyPixels4(BYTE* p, __m128i p0, __m128i p1, __m128i p2, __m128i p3,
                                           __m128i levels) {
  const __m128i keep = _mm_set1_epi32(static_cast<int>(0xFF000000u)), grey = _mm_set1_epi32(0xFFFFFF);
  const __m128i low = _mm_unpacklo_epi8(levels, levels), high = _mm_unpackhi_epi8(levels, levels);
  const auto store = [&](int k, __m128i pixels, __m128i copies) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16 * k),
                     _mm_or_si128(_mm_and_si128(pixels, keep), _mm_and_si128(copies, grey)));
  };
  store(0, p0, _mm_unpacklo_epi16(low, low));
  store(1, p1, _mm_unpackhi_epi16(low, low));
  store(2, p2, _mm_unpacklo_epi16(high, high));
  store(3, p3, _mm_unpackhi_epi16(high, high));
}

// Four 32-bit pixels: byte 3 kept, bytes 0..2 the packed entries of their
// levels, the bytes of `levels`.
TESSAL_VECTOR_INLINE void StoreMappedPixels4(BYTE* p, __m128i pixels, uint32_t levels, const uint32_t* packed) {
  alignas(16) uint32_t mapped[4];
#pragma GCC unroll 4
  for (int i = 0; i < 4; ++i) mapped[i] = packed[(levels >> (8 * i)) & 255];
  const __m128i keep = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i entries = _mm_load_si128(reinterpret_cast<const __m128i*>(mapped));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_or_si128(_mm_and_si128(pixels, keep), entries));
}

template <GreyMapping kMapping, bool kEqualWeights>
void MapGreyRow4(BYTE* p, size_t width, const GreyWeights& weights, const PackedGreyTable& table) {
  const GreyWeights grey = weights;
  const __m128i w = WeightLanes(grey, kEqualWeights);
  size_t x = 0;
  for (; x + 16 <= width; x += 16, p += 64) {
    const __m128i p0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i p1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i p2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
    const __m128i p3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48));
    const __m128i levels = LevelsOfSums<kEqualWeights>(grey, SumsOfLanes(w, p0), SumsOfLanes(w, p1),
                                                       SumsOfLanes(w, p2), SumsOfLanes(w, p3));
    if (kMapping == GreyMapping::kIdentity) {
      StoreGreyPixels4(p, p0, p1, p2, p3, levels);
    } else {
      uint32_t quads[4];
      std::memcpy(quads, &levels, 16);
      StoreMappedPixels4(p, p0, quads[0], table.pixel);
      StoreMappedPixels4(p + 16, p1, quads[1], table.pixel);
      StoreMappedPixels4(p + 32, p2, quads[2], table.pixel);
      StoreMappedPixels4(p + 48, p3, quads[3], table.pixel);
    }
  }
  MapGreyPixels<4>(p, x, width, grey, table);
}

// The 24-bit pixels 4k .. 4k + 3 of 16 (48 bytes in b0, b1, b2), one per
// 32-bit lane, byte 3 zero.
TESSAL_TARGET_SSSE3 TESSAL_VECTOR_INLINE void SpreadPixels3(__m128i b0, __m128i b1, __m128i b2,
                                                                           __m128i quads[4]) {
  const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m128i spreadHigh = _mm_setr_epi8(4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
  quads[0] = _mm_shuffle_epi8(b0, spread);
  quads[1] = _mm_shuffle_epi8(_mm_alignr_epi8(b1, b0, 12), spread);
  quads[2] = _mm_shuffle_epi8(_mm_alignr_epi8(b2, b1, 8), spread);
  quads[3] = _mm_shuffle_epi8(b2, spreadHigh);
}

// Sixteen 24-bit pixels each made of three copies of its byte in `levels`.
TESSAL_TARGET_SSSE3 TESSAL_VECTOR_INLINE void StoreGreyPixels3(BYTE* p, __m128i levels) {
  const __m128i first = _mm_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5);
  const __m128i second = _mm_setr_epi8(5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10);
  const __m128i third = _mm_setr_epi8(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_shuffle_epi8(levels, first));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16), _mm_shuffle_epi8(levels, second));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 32), _mm_shuffle_epi8(levels, third));
}

// Sixteen 24-bit pixels, the packed entries of their levels.
TESSAL_VECTOR_INLINE void StoreMappedPixels3(BYTE* p, __m128i levels, const uint32_t* packed) {
  uint32_t quads[4];
  std::memcpy(quads, &levels, 16);
#pragma GCC unroll 4
  for (int q = 0; q < 4; ++q)
    StoreMappedQuad3(p + 12 * q, packed, quads[q] & 255, (quads[q] >> 8) & 255, (quads[q] >> 16) & 255,
                     quads[q] >> 24);
}

template <GreyMapping kMapping, bool kEqualWeights>
TESSAL_TARGET_SSSE3 void MapGreyRow3Ssse3(BYTE* p, size_t width, const GreyWeights& weights,
                                                        const PackedGreyTable& table) {
  const GreyWeights grey = weights;
  const __m128i w = WeightLanes(grey, kEqualWeights);
  size_t x = 0;
  for (; x + 16 <= width; x += 16, p += 48) {
    __m128i quads[4];
    SpreadPixels3(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)),
                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)), quads);
    const __m128i levels = LevelsOfSums<kEqualWeights>(grey, SumsOfLanes(w, quads[0]), SumsOfLanes(w, quads[1]),
                                                       SumsOfLanes(w, quads[2]), SumsOfLanes(w, quads[3]));
    if (kMapping == GreyMapping::kIdentity)
      StoreGreyPixels3(p, levels);
    else
      StoreMappedPixels3(p, levels, table.pixel);
  }
  MapGreyPixels<3>(p, x, width, grey, table);
}

#endif

// The row function for a depth, a mapping and whether the weights are
// equal, chosen once per image.
typedef void (*GreyRowMapper)(BYTE* p, size_t width, const GreyWeights& weights, const PackedGreyTable& table);

#if defined(__SSE2__)
template <bool kEqualWeights>
GreyRowMapper VectorRowMapper(size_t bytesPerPixel, bool identity, GreyVectors vectors) {
  if (bytesPerPixel == 4)
    return identity ? MapGreyRow4<GreyMapping::kIdentity, kEqualWeights>
                    : MapGreyRow4<GreyMapping::kPacked, kEqualWeights>;
  if (vectors == GreyVectors::Sse2) return MapGreyRow3InQuads;
  return identity ? MapGreyRow3Ssse3<GreyMapping::kIdentity, kEqualWeights>
                  : MapGreyRow3Ssse3<GreyMapping::kPacked, kEqualWeights>;
}
#endif

GreyRowMapper RowMapper(size_t bytesPerPixel, const GreyWeights& grey, const PackedGreyTable& table,
                        GreyVectors vectors) {
#if defined(__SSE2__)
  return grey.EqualWeights() ? VectorRowMapper<true>(bytesPerPixel, table.identity, vectors)
                             : VectorRowMapper<false>(bytesPerPixel, table.identity, vectors);
#else
  (void)grey;
  (void)table;
  (void)vectors;
  return bytesPerPixel == 4 ? MapGreyRowPixels<4> : MapGreyRow3InQuads;
#endif
}

} // namespace

ChannelTables ChannelTables::Identity() {
  ChannelTables t;
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 256; ++i) t.channel[c][i] = static_cast<BYTE>(i);
  return t;
}

ChannelTables ChannelTables::Same(const BYTE table[256]) {
  ChannelTables t;
  for (int c = 0; c < 3; ++c) std::memcpy(t.channel[c], table, 256);
  return t;
}

void MapChannels(BYTE* pImageData, const BitmapLayout& layout, const ChannelTables& tables) {
  for (size_t y = 0; y < layout.height; ++y) {
    BYTE* row = layout.Row(pImageData, y);
    if (layout.bytesPerPixel == 3)
      MapChannelsRow<3>(row, layout.width, tables);
    else
      MapChannelsRow<4>(row, layout.width, tables);
  }
}

GreyWeights::GreyWeights(int wR, int wG, int wB) {
  weight_[0] = static_cast<unsigned>(wR);
  weight_[1] = static_cast<unsigned>(wG);
  weight_[2] = static_cast<unsigned>(wB);
  const uint64_t divisor = static_cast<uint64_t>(wR) + wG + wB;
  reciprocal_ = ((uint64_t{1} << 40) + divisor - 1) / divisor;
  floatWeight_[0] = static_cast<float>(wR);
  floatWeight_[1] = static_cast<float>(wG);
  floatWeight_[2] = static_cast<float>(wB);
  floatReciprocal_ = 1.0f / static_cast<float>(divisor);
}

void MapGrey(BYTE* pImageData, const BitmapLayout& layout, const GreyWeights& grey, const ChannelTables& tables,
             GreyVectors vectors) {
  const PackedGreyTable packed(tables);
  const GreyRowMapper map = RowMapper(layout.bytesPerPixel, grey, packed, vectors);
  for (size_t y = 0; y < layout.height; ++y) map(layout.Row(pImageData, y), layout.width, grey, packed);
}

void MapGrey(BYTE* pImageData, const BitmapLayout& layout, const GreyWeights& grey,
             const ChannelTables& tables) {
  MapGrey(pImageData, layout, grey, tables, common::CpuHasSsse3() ? GreyVectors::Ssse3 : GreyVectors::Sse2);
}

} // namespace bitmap
} // namespace tessal
