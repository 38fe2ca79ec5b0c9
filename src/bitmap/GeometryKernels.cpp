// The quarter turn's pixel mover. The destination is cut into tiles; the
// source pixels of a tile are transposed in vector registers, 4 x 4 pixels
// at a time, into a small staging tile of 32-bit words that stays in the
// first-level cache, and each staged row is then written out whole, so that
// the destination is written in runs of full vectors, never three bytes at
// a time. A large destination gets its whole cache lines with streaming
// stores, which skip reading a line before overwriting it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <tmmintrin.h>
#endif

#include "bitmap/Geometry.h"
#include "bitmap/VectorTypes.h"
#include "common/CpuFeatures.h"

namespace tessal {
namespace bitmap {
namespace {

// Destination rows and columns of a tile: its source rows (kTileColumns of
// them, kTileRows pixels each) and its staging words (16 KB) share the
// first-level cache.
constexpr size_t kTileRows = 64, kTileColumns = 64;

// Destination images from this size on are written with streaming stores:
// they would not stay in the caches anyway, and streaming spares reading
// each destination line before it is overwritten.
constexpr size_t kStreamingBytes = size_t{16} << 20;

// Quarter turns, destination (x, y) read from source (W - 1 - y, x) for a
// counterclockwise turn and (y, H - 1 - x) for a clockwise one.
struct TurnMapping {
  const BYTE* pixels;
  const BitmapLayout& layout;
  bool counterclockwise;

  const BYTE* SourceOf(size_t x, size_t y) const {
    const size_t sx = counterclockwise ? layout.width - 1 - y : y;
    const size_t sy = counterclockwise ? x : layout.height - 1 - x;
    return pixels + sy * layout.stride + sx * layout.bytesPerPixel;
  }
  // Source step from destination column x to x + 1.
  ptrdiff_t ColumnStep() const {
    const ptrdiff_t stride = static_cast<ptrdiff_t>(layout.stride);
    return counterclockwise ? stride : -stride;
  }
  // The source column of destination row y.
  size_t ColumnOf(size_t y) const { return counterclockwise ? layout.width - 1 - y : y; }
};

// Destination pixels [x0, xEnd) of row y, one pixel copy each. An empty
// run names no source pixel, and the source pointer is not stepped past
// the last one: either would point outside the image.
template <size_t kBytesPerPixel>
void TurnRun(const TurnMapping& m, size_t y, size_t x0, size_t xEnd, BYTE* to) {
  if (x0 >= xEnd) return;
  const BYTE* from = m.SourceOf(x0, y);
  const ptrdiff_t step = m.ColumnStep();
  for (size_t x = x0;; from += step, to += kBytesPerPixel) {
    std::memcpy(to, from, kBytesPerPixel);
    if (++x == xEnd) break;
  }
}

// The turn one pixel at a time, in square blocks so that the source rows of
// a block stay in cache while its destination rows are written.
template <size_t kBytesPerPixel>
void TurnPixelByPixel(const TurnMapping& m, BYTE* destination, size_t destinationStride) {
  constexpr size_t kBlock = 64;
  const size_t newWidth = m.layout.height, newHeight = m.layout.width;
  for (size_t y0 = 0; y0 < newHeight; y0 += kBlock) {
    const size_t yEnd = std::min(y0 + kBlock, newHeight);
    for (size_t x0 = 0; x0 < newWidth; x0 += kBlock) {
      const size_t xEnd = std::min(x0 + kBlock, newWidth);
      for (size_t y = y0; y < yEnd; ++y)
        TurnRun<kBytesPerPixel>(m, y, x0, xEnd, destination + y * destinationStride + x0 * kBytesPerPixel);
    }
  }
}

#if defined(__SSE2__)

// One tile: destination rows [y0, y0 + rows) and columns [x0, x0 + columns).
// Staged row r holds destination row y0 + r, one 32-bit word per pixel (a
// 24-bit pixel in bytes 0..2).
struct Tile {
  size_t y0, rows, x0, columns;
};

// Staged pixels of rows [r0, rEnd), columns [c0, columns), one at a time.
template <size_t kBytesPerPixel>
void StagePixels(const TurnMapping& m, const Tile& t, size_t r0, size_t rEnd, size_t c0, uint32_t* staging) {
  for (size_t r = r0; r < rEnd; ++r)
    for (size_t c = c0; c < t.columns; ++c) {
      uint32_t word = 0;
      std::memcpy(&word, m.SourceOf(t.x0 + c, t.y0 + r), kBytesPerPixel);
      staging[r * kTileColumns + c] = word;
    }
}

// Four 24-bit pixels, one per 32-bit lane; byte 3 of a lane is the first
// byte of the next pixel. Reads 14 bytes.
TESSAL_VECTOR_INLINE __m128i LoadFourPixels3(const BYTE* p) {
  const __m128i pairs = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                                           _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 6)));
  // Lane 0 of each half holds pixels 0 and 2; shifted by one pixel, 1 and 3.
  const __m128i odd = _mm_srli_epi64(pairs, 24);
  return _mm_unpacklo_epi32(_mm_shuffle_epi32(pairs, 0x08), _mm_shuffle_epi32(odd, 0x08));
}

// The same with one byte shuffle. Reads 16 bytes.
TESSAL_TARGET_SSSE3 TESSAL_VECTOR_INLINE __m128i LoadFourPixels3Ssse3(const BYTE* p) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return _mm_shuffle_epi8(bytes, _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1));
}

// The 4 x 4 block of rows r[i] transposed: staged row k receives lane k of
// each r[i], at staging + k x stagingStep.
TESSAL_VECTOR_INLINE void StageTransposed(__m128i r0, __m128i r1, __m128i r2, __m128i r3, uint32_t* staging,
                                          ptrdiff_t stagingStep) {
  const __m128i t0 = _mm_unpacklo_epi32(r0, r1), t1 = _mm_unpackhi_epi32(r0, r1);
  const __m128i t2 = _mm_unpacklo_epi32(r2, r3), t3 = _mm_unpackhi_epi32(r2, r3);
  _mm_store_si128(reinterpret_cast<__m128i*>(staging), _mm_unpacklo_epi64(t0, t2));
  _mm_store_si128(reinterpret_cast<__m128i*>(staging + stagingStep), _mm_unpackhi_epi64(t0, t2));
  _mm_store_si128(reinterpret_cast<__m128i*>(staging + 2 * stagingStep), _mm_unpacklo_epi64(t1, t3));
  _mm_store_si128(reinterpret_cast<__m128i*>(staging + 3 * stagingStep), _mm_unpackhi_epi64(t1, t3));
}

// `blocks` 4 x 4 blocks side by side: block b reads four pixels from each
// of the source rows source + (4b + i) x step, i = 0..3, and stages them
// at staging + 4b.
template <size_t kBytesPerPixel>
void StageBlocks(const BYTE* source, ptrdiff_t step, size_t blocks, uint32_t* staging, ptrdiff_t stagingStep) {
  for (size_t b = 0; b < blocks; ++b, source += 4 * step, staging += 4) {
    __m128i r[4];
    for (int i = 0; i < 4; ++i) {
      const BYTE* p = source + i * step;
      r[i] = kBytesPerPixel == 3 ? LoadFourPixels3(p) : _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    }
    StageTransposed(r[0], r[1], r[2], r[3], staging, stagingStep);
  }
}

TESSAL_TARGET_SSSE3 void StageBlocks3Ssse3(const BYTE* source, ptrdiff_t step, size_t blocks,
                                                         uint32_t* staging, ptrdiff_t stagingStep) {
  for (size_t b = 0; b < blocks; ++b, source += 4 * step, staging += 4)
    StageTransposed(LoadFourPixels3Ssse3(source), LoadFourPixels3Ssse3(source + step),
                    LoadFourPixels3Ssse3(source + 2 * step), LoadFourPixels3Ssse3(source + 3 * step), staging,
                    stagingStep);
}

TESSAL_VECTOR_INLINE void StoreVector(BYTE* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Bytes 0..2 of each lane, packed into bytes 0..11.
TESSAL_VECTOR_INLINE __m128i PackLanes3(__m128i v) {
  // Lanes 0 and 1, and 2 and 3, as two 48-bit pairs in the 64-bit halves.
  const __m128i pairs = _mm_or_si128(_mm_and_si128(v, _mm_set1_epi64x(0xFFFFFF)),
                                     _mm_and_si128(_mm_srli_epi64(v, 8), _mm_set1_epi64x(0xFFFFFF000000)));
  return _mm_or_si128(_mm_and_si128(pairs, _mm_setr_epi32(-1, 0xFFFF, 0, 0)),
                      _mm_and_si128(_mm_srli_si128(pairs, 2), _mm_setr_epi32(0, -65536, -1, 0)));
}

TESSAL_TARGET_SSSE3 TESSAL_VECTOR_INLINE __m128i PackLanes3Ssse3(__m128i v) {
  return _mm_shuffle_epi8(v, _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1));
}

// Sixteen pixels packed into 12 bytes each of k0..k3, written as 48 bytes.
TESSAL_VECTOR_INLINE void StoreSixteenPixels3(__m128i k0, __m128i k1, __m128i k2, __m128i k3, BYTE* d) {
  StoreVector(d, _mm_or_si128(k0, _mm_slli_si128(k1, 12)));
  StoreVector(d + 16, _mm_or_si128(_mm_srli_si128(k1, 4), _mm_slli_si128(k2, 8)));
  StoreVector(d + 32, _mm_or_si128(_mm_srli_si128(k2, 8), _mm_slli_si128(k3, 4)));
}

TESSAL_VECTOR_INLINE __m128i StagedVector(const uint32_t* w) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(w));
}

// Staged pixels written out one by one.
template <size_t kBytesPerPixel>
void WritePixels(const uint32_t* staged, size_t count, BYTE* d) {
  for (size_t c = 0; c < count; ++c) std::memcpy(d + c * kBytesPerPixel, staged + c, kBytesPerPixel);
}

// One staged row of `count` pixels written to the destination row d.
template <size_t kBytesPerPixel>
void WriteRow(const uint32_t* staged, size_t count, BYTE* d) {
  size_t c = 0;
  if (kBytesPerPixel == 4) {
    for (; c + 4 <= count; c += 4) StoreVector(d + 4 * c, StagedVector(staged + c));
  } else {
    for (; c + 16 <= count; c += 16)
      StoreSixteenPixels3(PackLanes3(StagedVector(staged + c)), PackLanes3(StagedVector(staged + c + 4)),
                          PackLanes3(StagedVector(staged + c + 8)), PackLanes3(StagedVector(staged + c + 12)),
                          d + 3 * c);
  }
  WritePixels<kBytesPerPixel>(staged + c, count - c, d + c * kBytesPerPixel);
}

TESSAL_TARGET_SSSE3 void WriteRow3Ssse3(const uint32_t* staged, size_t count, BYTE* d) {
  size_t c = 0;
  for (; c + 16 <= count; c += 16)
    StoreSixteenPixels3(PackLanes3Ssse3(StagedVector(staged + c)), PackLanes3Ssse3(StagedVector(staged + c + 4)),
                        PackLanes3Ssse3(StagedVector(staged + c + 8)),
                        PackLanes3Ssse3(StagedVector(staged + c + 12)), d + 3 * c);
  WritePixels<3>(staged + c, count - c, d + c * 3);
}

// The bytes written to d: the whole cache lines among them with streaming
// stores, so that no line is read before it is overwritten, and the parts
// of lines at either end with ordinary stores, which the rows of the
// neighbouring tiles complete in the cache. A line written in part by
// streaming stores would reach memory in parts.
void StreamBytes(const BYTE* bytes, size_t count, BYTE* d) {
  constexpr size_t kLine = 64;
  const size_t head = std::min(count, (kLine - reinterpret_cast<uintptr_t>(d) % kLine) % kLine);
  std::memcpy(d, bytes, head);
  size_t i = head;
  for (; i + kLine <= count; i += kLine)
    for (size_t k = 0; k < kLine; k += 16)
      _mm_stream_si128(reinterpret_cast<__m128i*>(d + i + k),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + k)));
  std::memcpy(d + i, bytes + i, count - i);
}

// The block moves with SSE2 alone.
struct Sse2Moves {
  template <size_t kBytesPerPixel>
  static void Stage(const BYTE* source, ptrdiff_t step, size_t blocks, uint32_t* staging, ptrdiff_t stagingStep) {
    StageBlocks<kBytesPerPixel>(source, step, blocks, staging, stagingStep);
  }
  template <size_t kBytesPerPixel>
  static void Write(const uint32_t* staged, size_t count, BYTE* d) { WriteRow<kBytesPerPixel>(staged, count, d); }
};

// 24-bit pixels spread into lanes and packed back with the byte shuffle.
struct Ssse3Moves {
  template <size_t kBytesPerPixel>
  static void Stage(const BYTE* source, ptrdiff_t step, size_t blocks, uint32_t* staging, ptrdiff_t stagingStep) {
    if (kBytesPerPixel == 3)
      StageBlocks3Ssse3(source, step, blocks, staging, stagingStep);
    else
      StageBlocks<kBytesPerPixel>(source, step, blocks, staging, stagingStep);
  }
  template <size_t kBytesPerPixel>
  static void Write(const uint32_t* staged, size_t count, BYTE* d) {
    if (kBytesPerPixel == 3)
      WriteRow3Ssse3(staged, count, d);
    else
      WriteRow<kBytesPerPixel>(staged, count, d);
  }
};

// A 24-bit block load reads up to 4 bytes past its four pixels: rows
// whose source columns reach the last two of a source row are staged one
// pixel at a time, so that no load leaves the pixels of the image.
template <size_t kBytesPerPixel>
bool LoadsPastTheRow(const TurnMapping& m, size_t y, size_t rows) {
  if (kBytesPerPixel == 4) return false;
  const size_t highest = std::max(m.ColumnOf(y), m.ColumnOf(y + rows - 1));
  return highest + 2 >= m.layout.width;
}

// The tile's pixels into the staging rows: 4 x 4 blocks in registers, the
// ragged right and bottom edges one pixel at a time.
template <size_t kBytesPerPixel, class Moves>
void StageTile(const TurnMapping& m, const Tile& t, uint32_t* staging) {
  const size_t blocks = t.columns / 4;
  const ptrdiff_t rowStep = static_cast<ptrdiff_t>(kTileColumns);
  size_t r = 0;
  for (; r + 4 <= t.rows; r += 4) {
    const size_t y = t.y0 + r;
    if (LoadsPastTheRow<kBytesPerPixel>(m, y, 4)) {
      StagePixels<kBytesPerPixel>(m, t, r, r + 4, 0, staging);
      continue;
    }
    // Lane k of a block load is source column ColumnOf(y) + k: destination
    // row y + k clockwise, and y + 3 - k counterclockwise.
    if (blocks > 0) {
      if (m.counterclockwise)
        Moves::template Stage<kBytesPerPixel>(m.SourceOf(t.x0, y + 3), m.ColumnStep(), blocks,
                                              staging + (r + 3) * kTileColumns, -rowStep);
      else
        Moves::template Stage<kBytesPerPixel>(m.SourceOf(t.x0, y), m.ColumnStep(), blocks,
                                              staging + r * kTileColumns, rowStep);
    }
    StagePixels<kBytesPerPixel>(m, t, r, r + 4, 4 * blocks, staging);
  }
  StagePixels<kBytesPerPixel>(m, t, r, t.rows, 0, staging);
}

// A staged row of `count` pixels to the destination row d. Streamed, a
// 24-bit row is packed in the cache first; a 32-bit one is already packed.
template <size_t kBytesPerPixel, class Moves>
void WriteStagedRow(const uint32_t* staged, size_t count, BYTE* d, bool stream) {
  if (!stream) {
    Moves::template Write<kBytesPerPixel>(staged, count, d);
  } else if (kBytesPerPixel == 4) {
    StreamBytes(reinterpret_cast<const BYTE*>(staged), count * 4, d);
  } else {
    alignas(16) BYTE packed[kTileColumns * kBytesPerPixel];
    Moves::template Write<kBytesPerPixel>(staged, count, packed);
    StreamBytes(packed, count * kBytesPerPixel, d);
  }
}

template <size_t kBytesPerPixel, class Moves>
void TurnTiles(const TurnMapping& m, BYTE* destination, size_t destinationStride) {
  alignas(16) uint32_t staging[kTileRows * kTileColumns];
  const size_t newWidth = m.layout.height, newHeight = m.layout.width;
  const bool stream = newHeight * destinationStride >= kStreamingBytes;
  for (size_t y0 = 0; y0 < newHeight; y0 += kTileRows) {
    const size_t rows = std::min(kTileRows, newHeight - y0);
    for (size_t x0 = 0; x0 < newWidth; x0 += kTileColumns) {
      const Tile t{y0, rows, x0, std::min(kTileColumns, newWidth - x0)};
      StageTile<kBytesPerPixel, Moves>(m, t, staging);
      for (size_t r = 0; r < rows; ++r)
        WriteStagedRow<kBytesPerPixel, Moves>(staging + r * kTileColumns, t.columns,
                                              destination + (y0 + r) * destinationStride + x0 * kBytesPerPixel,
                                              stream);
    }
  }
  if (stream) _mm_sfence();
}

#endif

template <size_t kBytesPerPixel>
void TurnOfSize(const TurnMapping& m, TurnKernel kernel, BYTE* destination, size_t destinationStride) {
  switch (kernel) {
#if defined(__SSE2__)
  case TurnKernel::Sse2Tiles: TurnTiles<kBytesPerPixel, Sse2Moves>(m, destination, destinationStride); return;
  case TurnKernel::Ssse3Tiles: TurnTiles<kBytesPerPixel, Ssse3Moves>(m, destination, destinationStride); return;
#endif
  default: TurnPixelByPixel<kBytesPerPixel>(m, destination, destinationStride); return;
  }
}

} // namespace

bool TurnKernelRuns(TurnKernel kernel) {
  switch (kernel) {
  case TurnKernel::PixelByPixel: return true;
#if defined(__SSE2__)
  case TurnKernel::Sse2Tiles: return true;
  case TurnKernel::Ssse3Tiles: return common::CpuHasSsse3();
#endif
  default: return false;
  }
}

TurnKernel FastestTurnKernel() {
  if (TurnKernelRuns(TurnKernel::Ssse3Tiles)) return TurnKernel::Ssse3Tiles;
  if (TurnKernelRuns(TurnKernel::Sse2Tiles)) return TurnKernel::Sse2Tiles;
  return TurnKernel::PixelByPixel;
}

void TurnPixels(const BYTE* pixels, const BitmapLayout& layout, bool counterclockwise, BYTE* destination,
                size_t destinationStride, TurnKernel kernel) {
  const TurnMapping m{pixels, layout, counterclockwise};
  if (layout.bytesPerPixel == 3)
    TurnOfSize<3>(m, kernel, destination, destinationStride);
  else
    TurnOfSize<4>(m, kernel, destination, destinationStride);
}

void TurnPixels(const BYTE* pixels, const BitmapLayout& layout, bool counterclockwise, BYTE* destination,
                size_t destinationStride) {
  TurnPixels(pixels, layout, counterclockwise, destination, destinationStride, FastestTurnKernel());
}

} // namespace bitmap
} // namespace tessal
