// Internal pieces of local adaptive contrast enhancement and soft glow,
// exposed for the tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>

#include "bitmap/BitmapLayout.h"
#include "common/CpuFeatures.h"

namespace tessal {
namespace bitmap {

// Entry (i, j, h) of the five-strength sigmoidal tone surface: value i
// under mask level j for strength index h (strengths 0, 64, 128, 192, 255).
int ToneSurfaceEntry(int i, int j, int h);

// curve[i x 256 + j] = 255 x (i / 255)^(2^((j - nMidtone) x s)), truncated,
// s = nStrength x 5.94e-5 + 0.0003974: value i under mask level j.
void BuildLaceCurve(int nStrength, int nMidtone, BYTE curve[65536]);

// A 64-slot running sum; slots not yet filled count as 0.
class CKeskSumFilter {
public:
  CKeskSumFilter() { Reset(); }
  void Reset();
  void Add(int v) {
    m_sum = m_sum - m_filter[m_index] + v;
    m_filter[m_index] = v;
    m_index = (m_index + 1) & 63; // the index is never negative: % 64 without its sign fix-up
  }
  int Sum() const { return m_sum; }

private:
  int m_filter[64];
  int m_sum;
  int m_index;
};

constexpr uint32_t kMinStdModulus = 2147483647; // 2^31 - 1, prime

// a x b mod (2^31 - 1) for a, b below the modulus: 2^31 is 1 modulo it, so
// the high and low 31 bits of the product are folded together twice.
constexpr uint32_t MinStdMultiply(uint32_t a, uint32_t b) {
  const uint64_t p = static_cast<uint64_t>(a) * b;
  uint64_t s = (p & kMinStdModulus) + (p >> 31);
  s = (s & kMinStdModulus) + (s >> 31);
  return static_cast<uint32_t>(s >= kMinStdModulus ? s - kMinStdModulus : s);
}

// The random draws of the stochastic mask: a private std::minstd_rand0,
// seeded with 1969 on every call, so the host's own generator is neither
// reseeded nor advanced. Its values lie in 1 .. 2^31 - 2, inside the
// 0 .. 2^31 - 1 range the arithmetic expects. Each draw is used as the index
// floor(n x (draw / 2147483647.0)).
class LaceRandom {
public:
  static constexpr int kDrawsPerPixel = 50;
  static constexpr int kBatchPixels = 16;

  LaceRandom() : engine_(1969), last_(1969) {}

  // The index of the next draw of the engine.
  int NextIndex(int n) {
    last_ = static_cast<uint32_t>(engine_());
    return ScaledIndex(last_, n);
  }

  // The indices for n = 778 of the next kBatchPixels x kDrawsPerPixel draws,
  // draw k of pixel g at indices[k][g]. The same values as that many calls of
  // NextIndex(778); calling NextIndex after this is not supported.
  void NextBatch(int32_t indices[kDrawsPerPixel][kBatchPixels]);

  // The same draws for kWideBatchPixels pixels at a time, in four-lane AVX2
  // and FMA vectors (only for a processor that has both), as index pairs:
  // pairs[n][g] holds the indices of draws 2n and 2n + 1 of pixel g in its
  // low and high 16 bits.
  static constexpr int kWideBatchPixels = 32;
  static constexpr int kPairsPerPixel = kDrawsPerPixel / 2;
#if TESSAL_HAS_AVX2_DISPATCH
  TESSAL_TARGET_AVX2_FMA void NextWideBatch(uint32_t pairs[kPairsPerPixel][kWideBatchPixels]);
#endif

  // floor(n x (draw / 2147483647.0)) in integers. For 0 < draw < 2^31 - 1
  // the product n x draw / (2^31 - 1) is never an integer (the modulus is
  // prime) and lies at least 2^-31 from one, far more than the double
  // expression's rounding error, so both floors agree. The quotient by
  // 2^31 - 1 is (y + (y >> 31)) >> 31: y / 2^31 falls short of it by less
  // than 1, and adding that estimate back lifts exactly the values that
  // cross the next multiple.
  static int ScaledIndex(uint32_t draw, int n) {
    const uint64_t y = static_cast<uint64_t>(draw) * static_cast<uint64_t>(n);
    return static_cast<int>((y + (y >> 31)) >> 31);
  }

private:
  std::minstd_rand0 engine_;
  uint32_t last_;
};

// The neighbour offsets, -7..7, in their order before shuffling.
constexpr int kLaceOffsets = 780;
void BuildOffsetTable(int table[kLaceOffsets]);

// The stochastic mask (LocalContrastKernels.cpp). The offsets are shuffled by
// six passes of swaps with random partners; then each pixel, rows in order
// and pixels in order, gets its mask level from its 50 draws: the sums of the
// centre and 25 random neighbours, a neighbour whose three channels are all
// within 40 of the centre counting four times.
//
// Two kernels give the same mask: the baseline one in 128-bit vectors, which
// every x86-64 processor runs, and one in 256-bit AVX2 and FMA vectors.
enum class MaskKernel { Baseline, Avx2 };
// The AVX2 kernel where the processor runs it, otherwise the baseline one.
MaskKernel FastestMaskKernel();
bool MaskKernelRuns(MaskKernel kernel);

void ShuffleOffsets(int table[kLaceOffsets], LaceRandom* random);
void BuildStochasticMask(BYTE* pImageData, const BitmapLayout& layout, const int offsets[kLaceOffsets],
                         LaceRandom* random, BYTE* mask, MaskKernel kernel = FastestMaskKernel());

// The box-blurred luminance of a 24- or 32-bit bitmap, a row at a time from
// the top: a 64-tap running sum down each column (rows y - 32 .. y + 31,
// missing rows above counting 0, rows beyond the last repeating it), then
// along the row (the same way). Row y reads image rows up to y + 31 only, so
// a caller may rewrite the rows it has been given.
class BoxBlurRows {
public:
  BoxBlurRows(const BYTE* pImageData, const BitmapLayout& layout);
  // False when the working rows could not be allocated.
  bool Ready() const;
  // The next blur row, W bytes, valid until the next call.
  BYTE* NextRow();

private:
  void TakeIn(size_t sourceRow);

  const BYTE* image_;
  BitmapLayout layout_;
  std::unique_ptr<BYTE[]> ring_;     // the 64 luminance rows the column sums hold
  std::unique_ptr<int[]> sums_;      // one running sum per column
  std::unique_ptr<BYTE[]> incoming_; // the luminance row taken in last
  std::unique_ptr<BYTE[]> row_;
  size_t slot_ = 0;
  size_t next_ = 0;
};

} // namespace bitmap
} // namespace tessal
