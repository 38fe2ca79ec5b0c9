// The HSV point operations: each pixel goes to HSV, is adjusted there and
// comes back, then an optional step runs on the result. Rows are walked in
// groups of four-pixel vectors and the pixels left over at the end of a row
// one by one with the scalar pair; both give the same bytes. Bytes 0, 1 and
// 2 of each pixel are rewritten; byte 3 of a 32-bit pixel is left alone.
//
// An adjustment is a function object with two overloads,
//   void operator()(float* h, float* s, float* v) const;
//   void operator()(Floats4* h, Floats4* s, Floats4* v) const;
// that do, lane by lane, the same single-precision arithmetic.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bitmap/BitmapLayout.h"
#include "bitmap/Hsv.h"
#include "bitmap/VectorTypes.h"

namespace tessal {
namespace bitmap {

typedef uint64_t Longs2 __attribute__((vector_size(16)));

// Four pixels, one per lane, as their first four bytes. The fourth byte of
// a 24-bit pixel is the next pixel's red, so the byte after the quad is read
// too: a 24-bit quad is read as two 8-byte words, pixels 0 and 1 and pixels
// 2 and 3, each shifted by one pixel for the odd lanes.
template <size_t kBytesPerPixel>
TESSAL_VECTOR_INLINE Words4 LoadQuad(const BYTE* p) {
  Words4 w;
  if (kBytesPerPixel == 4) {
    std::memcpy(&w, p, 16);
  } else {
    uint64_t first, second;
    std::memcpy(&first, p, 8);
    std::memcpy(&second, p + 6, 8);
    const Longs2 pairs{first, second};
    w = TESSAL_SHUFFLE4(reinterpret_cast<Words4>(pairs), reinterpret_cast<Words4>(pairs >> 24), 0, 4, 2, 6);
  }
  return w;
}

// Writes four lanes back. A 24-bit pixel takes bytes 0..2 of its lane,
// packed in registers into the quad's 12 bytes and written as 8 and 4: the
// bytes after the quad are not written, so that the next quad's loads never
// wait on a store they only half overlap.
template <size_t kBytesPerPixel>
TESSAL_VECTOR_INLINE void StoreQuad(BYTE* p, Words4 w) {
  if (kBytesPerPixel == 4) {
    std::memcpy(p, &w, 16);
    return;
  }
  // Lanes 0 and 1, and 2 and 3, as two 48-bit pixel pairs.
  const Longs2 pairs = reinterpret_cast<Longs2>(w);
  const Longs2 packed = (pairs & 0xFFFFFFu) | ((pairs >> 8) & 0xFFFFFF000000u);
  const uint64_t first = packed[0], second = packed[1];
  const uint64_t low = first | second << 48;
  const uint32_t high = static_cast<uint32_t>(second >> 16);
  std::memcpy(p, &low, 8);
  std::memcpy(p + 8, &high, 4);
}

// Channel c (0 red, 1 green, 2 blue) of each lane.
TESSAL_VECTOR_INLINE Floats4 ChannelOf(Words4 w, int c) {
  const Ints4 channel = reinterpret_cast<Ints4>((w >> (8 * c)) & 255u);
  return __builtin_convertvector(channel, Floats4);
}

// The channels truncated to integers, modulo 256, in bytes 0..2 of each
// lane; byte 3 from the lane as it was loaded.
TESSAL_VECTOR_INLINE Words4 WithChannels(Words4 loaded, Floats4 r, Floats4 g, Floats4 b) {
  const Words4 red = reinterpret_cast<Words4>(TruncatedChannel4(r));
  const Words4 green = reinterpret_cast<Words4>(TruncatedChannel4(g));
  const Words4 blue = reinterpret_cast<Words4>(TruncatedChannel4(b));
  return (loaded & 0xFF000000u) | red | (green << 8) | (blue << 16);
}

template <typename Adjust>
inline void RoundTripInHsv(BYTE* p, const Adjust& adjust) {
  float h, s, v;
  RgbToHsv(p[0], p[1], p[2], &h, &s, &v);
  adjust(&h, &s, &v);
  float r, g, b;
  HsvToRgb(&r, &g, &b, h, s, v);
  p[0] = static_cast<BYTE>(static_cast<int>(r));
  p[1] = static_cast<BYTE>(static_cast<int>(g));
  p[2] = static_cast<BYTE>(static_cast<int>(b));
}

// Each quad's conversions are a chain of dependent divisions; three quads
// side by side keep the divider and the other units busy while one chain
// waits.
constexpr size_t kQuadsPerGroup = 3;
constexpr size_t kGroupPixels = 4 * kQuadsPerGroup;

// The adjustment must keep hues within [0, 360), as HsvToRgb4 needs them.
template <size_t kBytesPerPixel, typename Adjust>
TESSAL_VECTOR_INLINE void RoundTripGroupInHsv(BYTE* p, const Adjust& adjust) {
  constexpr size_t n = kQuadsPerGroup, quadBytes = 4 * kBytesPerPixel;
  Words4 w[n];
  Floats4 h[n], s[n], v[n], r[n], g[n], b[n];
#pragma GCC unroll 4
  for (size_t j = 0; j < n; ++j) w[j] = LoadQuad<kBytesPerPixel>(p + j * quadBytes);
#pragma GCC unroll 4
  for (size_t j = 0; j < n; ++j) {
    RgbToHsv4(ChannelOf(w[j], 0), ChannelOf(w[j], 1), ChannelOf(w[j], 2), &h[j], &s[j], &v[j]);
    adjust(&h[j], &s[j], &v[j]);
  }
#pragma GCC unroll 4
  for (size_t j = 0; j < n; ++j) HsvToRgb4(&r[j], &g[j], &b[j], h[j], s[j], v[j]);
#pragma GCC unroll 4
  for (size_t j = 0; j < n; ++j) StoreQuad<kBytesPerPixel>(p + j * quadBytes, WithChannels(w[j], r[j], g[j], b[j]));
}

template <size_t kBytesPerPixel, typename Adjust, typename Then>
void ForEachPixelInHsvOfSize(BYTE* pImageData, const BitmapLayout& layout, const Adjust& adjust,
                             const Then& then) {
  // A 24-bit group reads the first byte of the pixel after it.
  constexpr size_t kReach = kBytesPerPixel == 3 ? kGroupPixels + 1 : kGroupPixels;
  const size_t width = layout.width, height = layout.height, stride = layout.stride;
  for (size_t y = 0; y < height; ++y) {
    BYTE* p = pImageData + y * stride;
    size_t x = 0;
    for (; x + kReach <= width; x += kGroupPixels, p += kGroupPixels * kBytesPerPixel) {
      RoundTripGroupInHsv<kBytesPerPixel>(p, adjust);
      for (size_t k = 0; k < kGroupPixels; ++k) then(p + k * kBytesPerPixel);
    }
    for (; x < width; ++x, p += kBytesPerPixel) {
      RoundTripInHsv(p, adjust);
      then(p);
    }
  }
}

// then(p) rewrites one pixel, from that pixel alone, after its round trip.
template <typename Adjust, typename Then>
void ForEachPixelInHsv(BYTE* pImageData, const BitmapLayout& layout, const Adjust& adjust,
                       const Then& then) {
  if (layout.bytesPerPixel == 3)
    ForEachPixelInHsvOfSize<3>(pImageData, layout, adjust, then);
  else
    ForEachPixelInHsvOfSize<4>(pImageData, layout, adjust, then);
}

template <typename Adjust>
void ForEachPixelInHsv(BYTE* pImageData, const BitmapLayout& layout, const Adjust& adjust) {
  ForEachPixelInHsv(pImageData, layout, adjust, [](BYTE*) {});
}

} // namespace bitmap
} // namespace tessal
