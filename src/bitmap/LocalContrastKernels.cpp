// The stochastic mask of LACE_Ivro and its vector kernels: the batched
// random draws in two double lanes, and the neighbour sums four neighbours at
// a time.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "bitmap/LocalContrast.h"
#include "bitmap/VectorTypes.h"

#if TESSAL_HAS_AVX2_DISPATCH
#include <immintrin.h>
#endif

namespace tessal {
namespace bitmap {
namespace {

constexpr int kNeighbours = 25;
constexpr int kReach = 7; // largest neighbour offset

constexpr double kModulus = 2147483647.0;

// 16807^(50 g) mod (2^31 - 1): lane g of a batch starts 50 g draws ahead.
template <int kPixels>
struct LaneStarts {
  uint32_t factor[kPixels];
};
template <int kPixels>
constexpr LaneStarts<kPixels> MakeLaneStarts() {
  uint32_t perPixel = 1;
  for (int k = 0; k < LaceRandom::kDrawsPerPixel; ++k) perPixel = MinStdMultiply(perPixel, 16807);
  LaneStarts<kPixels> s{};
  s.factor[0] = 1;
  for (int g = 1; g < kPixels; ++g) s.factor[g] = MinStdMultiply(s.factor[g - 1], perPixel);
  return s;
}
constexpr LaneStarts<LaceRandom::kBatchPixels> kLaneStarts = MakeLaneStarts<LaceRandom::kBatchPixels>();
constexpr LaneStarts<LaceRandom::kWideBatchPixels> kWideLaneStarts =
    MakeLaneStarts<LaceRandom::kWideBatchPixels>();

// One minstd_rand0 step in doubles, exactly: 16807 x y is below 2^46, and
// its quotient by the modulus, taken as y times the rounded 16807 / modulus,
// is off by at most 4e-12 while it lies at least 2^-31 from an integer, so
// the truncation is the exact quotient and the remainder is exact too. The
// quotient does not wait for the product.
DoublePair NextDraws(DoublePair y) {
  const DoublePair t = y * 16807.0;
  const IntPair quotient = __builtin_convertvector(y * (16807.0 / kModulus), IntPair);
  return t - __builtin_convertvector(quotient, DoublePair) * kModulus;
}

// floor(778 x draw / modulus): the rounded factor errs by far less than the
// 2^-31 that separates the product from an integer (see ScaledIndex).
IntPair NeighbourIndices(DoublePair draws) {
  return __builtin_convertvector(draws * (778.0 / kModulus), IntPair);
}

// Index into [0, size): reflected once at each edge, then clamped for
// images smaller than the neighbourhood.
long Reflect(long i, long size) {
  if (i < 0) i = -i;
  if (i >= size) i = 2 * size - i - 1;
  return std::max(0L, std::min(i, size - 1));
}

// The sums of the centre and its 25 random neighbours: a neighbour whose
// three channels are all within 40 of the centre counts four times.
struct NeighbourSums {
  int channel[3];
  int count;

  explicit NeighbourSums(const BYTE* centre)
      : channel{centre[0], centre[1], centre[2]}, count(1) {}

  void Add(const BYTE* centre, const BYTE* n) {
    const bool similar = std::abs(n[0] - centre[0]) < 40 && std::abs(n[1] - centre[1]) < 40 &&
                         std::abs(n[2] - centre[2]) < 40;
    const int weight = similar ? 4 : 1;
    channel[0] += weight * n[0];
    channel[1] += weight * n[1];
    channel[2] += weight * n[2];
    count += weight;
  }
};

// Four neighbours at a time, for pixels far enough from every edge that
// each neighbour can be read as one 32-bit word (the fourth byte, alpha or
// the next pixel's red, is ignored): per byte |n - c| as max - min, compared
// with 40. The weighted sums are kept as two 16-bit halves of each 32-bit
// lane (red and blue in one word, green in another): no half ever reaches
// 2^16, so none carries into the other.

uint32_t LoadWord(const BYTE* p) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}

class NeighbourQuads {
public:
  // The centre's word repeated in every lane.
  explicit NeighbourQuads(const BYTE* centre) {
    const uint32_t c = LoadWord(centre);
    centre_ = reinterpret_cast<Bytes16>(Words4{c, c, c, c});
  }

  void Add(const BYTE* n0, const BYTE* n1, const BYTE* n2, const BYTE* n3) {
    const Words4 words{LoadWord(n0), LoadWord(n1), LoadWord(n2), LoadWord(n3)};
    const Bytes16 v = reinterpret_cast<Bytes16>(words);
    const Bytes16 difference = (v > centre_ ? v : centre_) - (v < centre_ ? v : centre_);
    const Words4 closeBytes = reinterpret_cast<Words4>(difference < 40) | 0xFF000000u;
    const Words4 similar = reinterpret_cast<Words4>(closeBytes == 0xFFFFFFFFu);
    const Words4 redBlue = words & 0x00FF00FFu;
    const Words4 green = (words >> 8) & 0x000000FFu;
    // Weight 4 for a similar neighbour: its value once more three times.
    const Words4 extraRedBlue = redBlue & similar, extraGreen = green & similar;
    redBlue_ += redBlue + (extraRedBlue << 1) + extraRedBlue;
    green_ += green + (extraGreen << 1) + extraGreen;
    similarCount_ -= similar; // each similar lane is all ones: -1
  }

  // Adds the neighbours' weighted channels and counts to the sums. The lane
  // sums still fit 16 bits: 24 neighbours of weight 4 and value 255.
  void AddTo(int neighbours, NeighbourSums* sums) const {
    const uint32_t redBlue = LaneSum(redBlue_), green = LaneSum(green_);
    sums->channel[0] += static_cast<int>(redBlue & 0xFFFF);
    sums->channel[1] += static_cast<int>(green);
    sums->channel[2] += static_cast<int>(redBlue >> 16);
    sums->count += neighbours + 3 * static_cast<int>(LaneSum(similarCount_));
  }

private:
  static uint32_t LaneSum(Words4 v) {
    v += TESSAL_SHUFFLE4(v, v, 2, 3, 0, 1);
    v += TESSAL_SHUFFLE4(v, v, 1, 0, 3, 2);
    return v[0];
  }

  Bytes16 centre_;
  Words4 redBlue_{}, green_{}, similarCount_{};
};

// Turns the neighbour means into a mask grey level: colours whose green
// falls short of red plus blue keep their own mean colour, others fade to
// the mean grey; the three mixed channels are then averaged.
class MaskLevel {
public:
  MaskLevel() {
    for (int d = -510; d <= 255; ++d) {
      double w = 7.1111 - 0.02222 * (d + 510);
      weight_[d + 510] = std::max(0.0, std::min(1.0, w));
    }
    for (int count = 1; count <= 4 * kNeighbours + 1; ++count)
      reciprocal_[count] = ((uint64_t{1} << 32) + count - 1) / count;
  }

  // The quotients by the count use a 32-bit reciprocal rounded up: for sums
  // below 2^15 the error stays far below 1 / count, so they are exact.
  BYTE Of(const NeighbourSums& s) const {
    const uint64_t reciprocal = reciprocal_[s.count];
    const int r1 = static_cast<int>((s.channel[0] * reciprocal) >> 32);
    const int g1 = static_cast<int>((s.channel[1] * reciprocal) >> 32);
    const int b1 = static_cast<int>((s.channel[2] * reciprocal) >> 32);
    const double w = weight_[g1 - r1 - b1 + 510];
    const int grey = (r1 + g1 + b1) / 3;
    // A weight of 0 makes every channel the grey, a weight of 1 keeps the
    // means, whose average is the grey again: most pixels end here.
    if (w == 0.0 || w == 1.0) return static_cast<BYTE>(grey);
    const double greyPart = grey * (1.0 - w);
    const int mr = static_cast<int>(r1 * w + greyPart) & 255;
    const int mg = static_cast<int>(g1 * w + greyPart) & 255;
    const int mb = static_cast<int>(b1 * w + greyPart) & 255;
    return static_cast<BYTE>((mr + mg + mb) / 3);
  }

private:
  double weight_[766];
  uint64_t reciprocal_[4 * kNeighbours + 2];
};

// Where the 25 neighbours of a pixel are: draws 2n and 2n + 1 of the pixel
// pick the column and row offsets of neighbour n.
template <int kBatchPixels>
struct NeighbourDraws {
  const int32_t (*draws)[kBatchPixels];
  int pixel; // the pixel's lane in the batch

  int Column(int n) const { return draws[2 * n][pixel]; }
  int Row(int n) const { return draws[2 * n + 1][pixel]; }
};

// The same from index pairs: the column's in the low 16 bits.
struct PairedNeighbourDraws {
  const uint32_t (*pairs)[LaceRandom::kWideBatchPixels];
  int pixel;

  int Column(int n) const { return static_cast<int>(pairs[n][pixel] & 0xFFFF); }
  int Row(int n) const { return static_cast<int>(pairs[n][pixel] >> 16); }
};

// A pixel at least kReach from every edge (one more on the right, so that a
// neighbour's fourth byte is still in its row): neighbours by byte offsets,
// four at a time.
void AddInteriorNeighbours(const BYTE* centre, const NeighbourDraws<LaceRandom::kBatchPixels>& d,
                           const long* columnStep, const long* rowStep, NeighbourSums* sums) {
  auto neighbour = [&](int n) { return centre + columnStep[d.Column(n)] + rowStep[d.Row(n)]; };
  NeighbourQuads quads(centre);
  int n = 0;
  for (; n + 4 <= kNeighbours; n += 4)
    quads.Add(neighbour(n), neighbour(n + 1), neighbour(n + 2), neighbour(n + 3));
  quads.AddTo(n, sums);
  for (; n < kNeighbours; ++n) sums->Add(centre, neighbour(n));
}

// Any other pixel: neighbour coordinates reflected at the edges.
template <class Draws>
void AddReflectedNeighbours(BYTE* pImageData, const BitmapLayout& layout, long x, long y, const Draws& d,
                            const int offsets[kLaceOffsets], NeighbourSums* sums) {
  const long W = static_cast<long>(layout.width), H = static_cast<long>(layout.height);
  const BYTE* centre = layout.Row(pImageData, static_cast<size_t>(y)) + x * layout.bytesPerPixel;
  for (int n = 0; n < kNeighbours; ++n) {
    const long nx = Reflect(x + offsets[d.Column(n)], W);
    const long ny = Reflect(y + offsets[d.Row(n)], H);
    sums->Add(centre, layout.Row(pImageData, static_cast<size_t>(ny)) + nx * layout.bytesPerPixel);
  }
}

} // namespace

void LaceRandom::NextBatch(int32_t indices[kDrawsPerPixel][kBatchPixels]) {
  DoublePair lanes[kBatchPixels / 2];
  for (int j = 0; j < kBatchPixels / 2; ++j)
    lanes[j] = DoublePair{static_cast<double>(MinStdMultiply(last_, kLaneStarts.factor[2 * j])),
                          static_cast<double>(MinStdMultiply(last_, kLaneStarts.factor[2 * j + 1]))};
  // Each step waits on the one before in its own lane only; with this many
  // lanes the steps of different lanes overlap.
  for (int k = 0; k < kDrawsPerPixel; ++k)
#pragma GCC unroll 8
    for (int j = 0; j < kBatchPixels / 2; ++j) {
      lanes[j] = NextDraws(lanes[j]);
      const IntPair pair = NeighbourIndices(lanes[j]);
      std::memcpy(&indices[k][2 * j], &pair, sizeof pair);
    }
  last_ = static_cast<uint32_t>(lanes[kBatchPixels / 2 - 1][1]);
}

// Six passes of swaps with random partners.
void ShuffleOffsets(int table[kLaceOffsets], LaceRandom* random) {
  for (int pass = 0; pass < 6; ++pass)
    for (int p = 0; p < kLaceOffsets; ++p) std::swap(table[random->NextIndex(779)], table[p]);
}

namespace {

// The stepping of a row-major walk over the pixels.
struct PixelCursor {
  long x = 0, y = 0;
  void Advance(long n, long width) {
    x += n;
    while (x >= width) {
      x -= width;
      ++y;
    }
  }
};

// The mask of a 24- or 32-bit bitmap: the draws come in batches of
// Kernel::kBatchPixels pixels, and groups of Kernel::kGroupPixels pixels of
// one row whose neighbours all lie inside the image are left to the kernel;
// every other pixel reflects its neighbours at the edges, one at a time.
template <class Kernel>
void BuildMaskWith(BYTE* pImageData, const BitmapLayout& layout, const int offsets[kLaceOffsets],
                   LaceRandom* random, BYTE* mask) {
  const long W = static_cast<long>(layout.width), H = static_cast<long>(layout.height);
  const long bpp = static_cast<long>(layout.bytesPerPixel);
  long columnStep[kLaceOffsets], rowStep[kLaceOffsets];
  for (int k = 0; k < kLaceOffsets; ++k) {
    columnStep[k] = offsets[k] * bpp;
    rowStep[k] = offsets[k] * static_cast<long>(layout.stride);
  }
  const MaskLevel level;
  constexpr int kBatch = Kernel::kBatchPixels, kGroup = Kernel::kGroupPixels;
  static_assert(kBatch % kGroup == 0, "groups tile a batch");
  typename Kernel::Batch batch;
  const long total = W * H;
  PixelCursor at;
  for (long first = 0; first < total; first += kBatch) {
    Kernel::NextBatch(random, &batch);
    const int inBatch = static_cast<int>(std::min<long>(kBatch, total - first));
    for (int lane = 0; lane < inBatch; lane += kGroup) {
      const int inGroup = std::min(kGroup, inBatch - lane);
      // The last pixel of the group reads a word, a byte beyond its reach.
      const bool interior = inGroup == kGroup && at.y >= kReach && at.y < H - kReach &&
                            at.x >= kReach && at.x + kGroup - 1 < W - kReach - 1;
      if (interior) {
        BYTE* centre = layout.Row(pImageData, static_cast<size_t>(at.y)) + at.x * bpp;
        Kernel::MaskGroup(centre, layout, batch, lane, columnStep, rowStep, level, mask + at.y * W + at.x);
        at.Advance(kGroup, W);
        continue;
      }
      for (int g = lane; g < lane + inGroup; ++g) {
        const BYTE* centre = layout.Row(pImageData, static_cast<size_t>(at.y)) + at.x * bpp;
        NeighbourSums sums(centre);
        AddReflectedNeighbours(pImageData, layout, at.x, at.y, Kernel::DrawsOf(batch, g), offsets, &sums);
        mask[at.y * W + at.x] = level.Of(sums);
        at.Advance(1, W);
      }
    }
  }
}

// Pixel by pixel, four neighbours at a time.
struct BaselineMask {
  static constexpr int kBatchPixels = LaceRandom::kBatchPixels;
  static constexpr int kGroupPixels = 1;
  struct Batch {
    int32_t draws[LaceRandom::kDrawsPerPixel][kBatchPixels];
  };
  static NeighbourDraws<kBatchPixels> DrawsOf(const Batch& batch, int lane) { return {batch.draws, lane}; }
  static void NextBatch(LaceRandom* random, Batch* batch) { random->NextBatch(batch->draws); }
  static void MaskGroup(const BYTE* centre, const BitmapLayout&, const Batch& batch, int lane,
                        const long* columnStep, const long* rowStep, const MaskLevel& level, BYTE* mask) {
    NeighbourSums sums(centre);
    AddInteriorNeighbours(centre, DrawsOf(batch, lane), columnStep, rowStep, &sums);
    *mask = level.Of(sums);
  }
};

void BuildMaskBaseline(BYTE* pImageData, const BitmapLayout& layout, const int offsets[kLaceOffsets],
                       LaceRandom* random, BYTE* mask) {
  BuildMaskWith<BaselineMask>(pImageData, layout, offsets, random, mask);
}

#if TESSAL_HAS_AVX2_DISPATCH

// Eight pixels of one row at a time, one in each lane: neighbour n of all
// eight is loaded, compared and summed at once, and their mask levels are
// computed together. Words of 32 bits as in NeighbourQuads: the fourth byte
// is ignored, and red and blue share a lane as two 16-bit halves.
constexpr int kAvx2Group = 8;
using WidePairs = uint32_t[][LaceRandom::kWideBatchPixels];

// The words of neighbour n of the eight pixels, each loaded straight into a
// vector register and the eight interleaved there: storing them to memory
// and loading the whole vector would stall on the stores.
template <int kBytesPerPixel>
TESSAL_TARGET_AVX2_FMA inline __m128i LoadNeighbourWord(const BYTE* centre, uint32_t pair,
                                                        const long* columnStep, const long* rowStep) {
  // The loop issues four loads per neighbour and little else: the empty
  // statements keep the compiler from loading the pair twice, once per half,
  // and from adding the centre to one step before the other, which the
  // address can do for free.
  asm("" : "+r"(pair));
  long offset = columnStep[pair & 0xFFFF] + rowStep[pair >> 16];
  asm("" : "+r"(offset));
  return _mm_loadu_si32(centre + offset);
}

template <int kBytesPerPixel>
TESSAL_TARGET_AVX2_FMA inline __m128i LoadFourNeighbours(const BYTE* centre, const uint32_t* pairs,
                                                         const long* columnStep, const long* rowStep) {
  const __m128i w0 = LoadNeighbourWord<kBytesPerPixel>(centre, pairs[0], columnStep, rowStep);
  const __m128i w1 = LoadNeighbourWord<kBytesPerPixel>(centre + kBytesPerPixel, pairs[1], columnStep, rowStep);
  const __m128i w2 =
      LoadNeighbourWord<kBytesPerPixel>(centre + 2 * kBytesPerPixel, pairs[2], columnStep, rowStep);
  const __m128i w3 =
      LoadNeighbourWord<kBytesPerPixel>(centre + 3 * kBytesPerPixel, pairs[3], columnStep, rowStep);
  return _mm_unpacklo_epi64(_mm_unpacklo_epi32(w0, w1), _mm_unpacklo_epi32(w2, w3));
}

template <int kBytesPerPixel>
TESSAL_TARGET_AVX2_FMA inline __m256i LoadNeighbourOfEight(const BYTE* centre, const uint32_t* pairs,
                                                           const long* columnStep, const long* rowStep) {
  const __m128i low = LoadFourNeighbours<kBytesPerPixel>(centre, pairs, columnStep, rowStep);
  const __m128i high =
      LoadFourNeighbours<kBytesPerPixel>(centre + 4 * kBytesPerPixel, pairs + 4, columnStep, rowStep);
  return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

// The words of the eight centres.
template <int kBytesPerPixel>
TESSAL_TARGET_AVX2_FMA inline __m256i LoadEightCentres(const BYTE* centre) {
  if (kBytesPerPixel == 4) return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(centre));
  const __m128i spread = _mm_setr_epi8(0, 1, 2, 3, 3, 4, 5, 6, 6, 7, 8, 9, 9, 10, 11, 12);
  const __m128i low = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(centre)), spread);
  const __m128i high =
      _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(centre + 12)), spread);
  return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

// floor(sum / count) as (sum + 0.5) x (1 / count), truncated: the rounding
// errors stay far below the 0.5 / count that keeps the product from an
// integer, so the truncation is the exact quotient.
TESSAL_TARGET_AVX2_FMA inline __m128i MeansOf(__m128i sums, __m256d reciprocal) {
  return _mm256_cvttpd_epi32(
      _mm256_mul_pd(_mm256_add_pd(_mm256_cvtepi32_pd(sums), _mm256_set1_pd(0.5)), reciprocal));
}

// v / 3 for 0 <= v < 2^16.
TESSAL_TARGET_AVX2_FMA inline __m128i ThirdOf(__m128i v) {
  return _mm_srli_epi32(_mm_mullo_epi32(v, _mm_set1_epi32(0xAAAB)), 17);
}

TESSAL_TARGET_AVX2_FMA inline __m128i MixedChannel(__m128i mean, __m256d weight, __m256d greyPart) {
  const __m256d mixed = _mm256_add_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(mean), weight), greyPart);
  return _mm_and_si128(_mm256_cvttpd_epi32(mixed), _mm_set1_epi32(255));
}

// MaskLevel::Of for four pixels, with the same double operations in the same
// order; its two shortcuts (weights 0 and 1) give what the general
// expression gives, so they are not needed.
TESSAL_TARGET_AVX2_FMA inline __m128i MaskLevelsOfFour(__m128i red, __m128i green, __m128i blue,
                                                       __m128i count) {
  const __m256d reciprocal = _mm256_div_pd(_mm256_set1_pd(1.0), _mm256_cvtepi32_pd(count));
  const __m128i r1 = MeansOf(red, reciprocal), g1 = MeansOf(green, reciprocal),
                b1 = MeansOf(blue, reciprocal);
  const __m128i d = _mm_add_epi32(_mm_sub_epi32(_mm_sub_epi32(g1, r1), b1), _mm_set1_epi32(510));
  __m256d w = _mm256_sub_pd(_mm256_set1_pd(7.1111),
                            _mm256_mul_pd(_mm256_set1_pd(0.02222), _mm256_cvtepi32_pd(d)));
  w = _mm256_max_pd(_mm256_min_pd(w, _mm256_set1_pd(1.0)), _mm256_setzero_pd());
  const __m128i grey = ThirdOf(_mm_add_epi32(_mm_add_epi32(r1, g1), b1));
  const __m256d greyPart = _mm256_mul_pd(_mm256_cvtepi32_pd(grey), _mm256_sub_pd(_mm256_set1_pd(1.0), w));
  const __m128i mr = MixedChannel(r1, w, greyPart), mg = MixedChannel(g1, w, greyPart),
                mb = MixedChannel(b1, w, greyPart);
  return ThirdOf(_mm_add_epi32(_mm_add_epi32(mr, mg), mb));
}

template <int kBytesPerPixel>
TESSAL_TARGET_AVX2_FMA inline void MaskEight(const BYTE* centre, const WidePairs pairs, int lane,
                                             const long* columnStep, const long* rowStep, BYTE* mask) {
  const __m256i c = LoadEightCentres<kBytesPerPixel>(centre);
  // A byte is within 40 of the centre's when it lies in [c - 39, c + 39],
  // held to 0..255: then neither saturated difference with the bounds is
  // positive.
  const __m256i reach = _mm256_set1_epi8(39);
  const __m256i highest = _mm256_adds_epu8(c, reach), lowest = _mm256_subs_epu8(c, reach);
  const __m256i colourBytes = _mm256_set1_epi32(0x00FFFFFF), zero = _mm256_setzero_si256();
  const __m256i two = _mm256_set1_epi32(2), redAndBlue = _mm256_set1_epi32(0x00FF00FF),
                greenByte = _mm256_set1_epi32(0xFF00);
  __m256i redBlue = zero, green = zero, similarCount = zero;
  for (int n = 0; n < kNeighbours; ++n) {
    const __m256i v = LoadNeighbourOfEight<kBytesPerPixel>(centre, &pairs[n][lane], columnStep, rowStep);
    const __m256i outside = _mm256_or_si256(_mm256_subs_epu8(v, highest), _mm256_subs_epu8(lowest, v));
    const __m256i similar = _mm256_cmpeq_epi32(_mm256_and_si256(outside, colourBytes), zero);
    // Weight 4 for a similar neighbour: its values shifted left by 2.
    const __m256i shift = _mm256_and_si256(similar, two);
    redBlue = _mm256_add_epi32(redBlue, _mm256_sllv_epi32(_mm256_and_si256(v, redAndBlue), shift));
    green = _mm256_add_epi32(green, _mm256_sllv_epi32(_mm256_and_si256(v, greenByte), shift));
    similarCount = _mm256_sub_epi32(similarCount, similar);
  }
  const __m256i lowByte = _mm256_set1_epi32(0xFF);
  // No 16-bit half reaches 2^16: 25 neighbours of weight 4 and value 255.
  const __m256i lowHalf = _mm256_set1_epi32(0xFFFF);
  const __m256i red = _mm256_add_epi32(_mm256_and_si256(c, lowByte), _mm256_and_si256(redBlue, lowHalf));
  const __m256i blue =
      _mm256_add_epi32(_mm256_and_si256(_mm256_srli_epi32(c, 16), lowByte), _mm256_srli_epi32(redBlue, 16));
  // Green was summed in place, at bit 8.
  const __m256i greenSum = _mm256_srli_epi32(_mm256_add_epi32(_mm256_and_si256(c, greenByte), green), 8);
  const __m256i count = _mm256_add_epi32(_mm256_set1_epi32(1 + kNeighbours),
                                         _mm256_mullo_epi32(similarCount, _mm256_set1_epi32(3)));
  const __m128i low = MaskLevelsOfFour(_mm256_castsi256_si128(red), _mm256_castsi256_si128(greenSum),
                                       _mm256_castsi256_si128(blue), _mm256_castsi256_si128(count));
  const __m128i high =
      MaskLevelsOfFour(_mm256_extracti128_si256(red, 1), _mm256_extracti128_si256(greenSum, 1),
                       _mm256_extracti128_si256(blue, 1), _mm256_extracti128_si256(count, 1));
  const __m128i words = _mm_packus_epi32(low, high);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(mask), _mm_packus_epi16(words, words));
}

struct Avx2Mask {
  static constexpr int kBatchPixels = LaceRandom::kWideBatchPixels;
  static constexpr int kGroupPixels = kAvx2Group;
  struct Batch {
    uint32_t pairs[LaceRandom::kPairsPerPixel][kBatchPixels];
  };
  static PairedNeighbourDraws DrawsOf(const Batch& batch, int lane) { return {batch.pairs, lane}; }
  TESSAL_TARGET_AVX2_FMA static void NextBatch(LaceRandom* random, Batch* batch) {
    random->NextWideBatch(batch->pairs);
  }
  TESSAL_TARGET_AVX2_FMA static void MaskGroup(const BYTE* centre, const BitmapLayout& layout,
                                               const Batch& batch, int lane, const long* columnStep,
                                               const long* rowStep, const MaskLevel&, BYTE* mask) {
    if (layout.bytesPerPixel == 4)
      MaskEight<4>(centre, batch.pairs, lane, columnStep, rowStep, mask);
    else
      MaskEight<3>(centre, batch.pairs, lane, columnStep, rowStep, mask);
  }
};

// Everything the loop calls is inlined, so that all of it is compiled for
// AVX2 and FMA.
TESSAL_TARGET_AVX2_FMA __attribute__((flatten)) void BuildMaskAvx2(
    BYTE* pImageData, const BitmapLayout& layout, const int offsets[kLaceOffsets], LaceRandom* random,
    BYTE* mask) {
  BuildMaskWith<Avx2Mask>(pImageData, layout, offsets, random, mask);
}

#endif

} // namespace

#if TESSAL_HAS_AVX2_DISPATCH
// Each lane keeps its own sequence: 50 steps of one pixel's draws, as
// NextDraws does in two lanes.
// MinStdMultiply in four 64-bit lanes, as doubles: both factors below the
// modulus, in the lanes' low halves.
TESSAL_TARGET_AVX2_FMA inline __m256d WideMinStdMultiply(__m256i a, __m256i b) {
  const __m256i modulus = _mm256_set1_epi64x(kMinStdModulus);
  const __m256i p = _mm256_mul_epu32(a, b);
  __m256i s = _mm256_add_epi64(_mm256_and_si256(p, modulus), _mm256_srli_epi64(p, 31));
  s = _mm256_add_epi64(_mm256_and_si256(s, modulus), _mm256_srli_epi64(s, 31));
  s = _mm256_sub_epi64(s, _mm256_and_si256(_mm256_cmpgt_epi64(s, _mm256_set1_epi64x(kMinStdModulus - 1)),
                                           modulus));
  // Below 2^52 in the bits of 2^52: subtracting 2^52 leaves the value.
  const __m256d biased = _mm256_castsi256_pd(_mm256_or_si256(s, _mm256_set1_epi64x(0x4330000000000000)));
  return _mm256_sub_pd(biased, _mm256_set1_pd(4503599627370496.0));
}

TESSAL_TARGET_AVX2_FMA inline __m256d NextWideDraws(__m256d y) {
  const __m256d quotient = _mm256_round_pd(_mm256_mul_pd(y, _mm256_set1_pd(16807.0 / kModulus)),
                                           _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
  // 16807 x y - quotient x modulus is an integer below 2^46: exact.
  return _mm256_fnmadd_pd(quotient, _mm256_set1_pd(kModulus), _mm256_mul_pd(y, _mm256_set1_pd(16807.0)));
}

TESSAL_TARGET_AVX2_FMA inline __m128i WideNeighbourIndices(__m256d draws) {
  return _mm256_cvttpd_epi32(_mm256_mul_pd(draws, _mm256_set1_pd(778.0 / kModulus)));
}

TESSAL_TARGET_AVX2_FMA void LaceRandom::NextWideBatch(uint32_t pairs[kPairsPerPixel][kWideBatchPixels]) {
  constexpr int kVectors = kWideBatchPixels / 4;
  __m256d lanes[kVectors];
  const __m256i last = _mm256_set1_epi64x(last_);
  for (int j = 0; j < kVectors; ++j)
    lanes[j] = WideMinStdMultiply(
        last, _mm256_cvtepu32_epi64(
                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(&kWideLaneStarts.factor[4 * j]))));
  for (int n = 0; n < kPairsPerPixel; ++n)
#pragma GCC unroll 8
    for (int j = 0; j < kVectors; ++j) {
      lanes[j] = NextWideDraws(lanes[j]);
      const __m128i column = WideNeighbourIndices(lanes[j]);
      lanes[j] = NextWideDraws(lanes[j]);
      const __m128i row = WideNeighbourIndices(lanes[j]);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(&pairs[n][4 * j]),
                       _mm_or_si128(column, _mm_slli_epi32(row, 16)));
    }
  const __m128d lastPair = _mm256_extractf128_pd(lanes[kVectors - 1], 1);
  last_ = static_cast<uint32_t>(_mm_cvtsd_f64(_mm_unpackhi_pd(lastPair, lastPair)));
}
#endif

bool MaskKernelRuns(MaskKernel kernel) {
  return kernel == MaskKernel::Baseline || common::CpuHasAvx2AndFma();
}

MaskKernel FastestMaskKernel() {
  return MaskKernelRuns(MaskKernel::Avx2) ? MaskKernel::Avx2 : MaskKernel::Baseline;
}

void BuildStochasticMask(BYTE* pImageData, const BitmapLayout& layout, const int offsets[kLaceOffsets],
                         LaceRandom* random, BYTE* mask, MaskKernel kernel) {
#if TESSAL_HAS_AVX2_DISPATCH
  if (kernel == MaskKernel::Avx2 && MaskKernelRuns(kernel)) {
    BuildMaskAvx2(pImageData, layout, offsets, random, mask);
    return;
  }
#endif
  BuildMaskBaseline(pImageData, layout, offsets, random, mask);
}

} // namespace bitmap
} // namespace tessal
