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

namespace tessal {
namespace bitmap {
namespace {

constexpr int kNeighbours = 25;
constexpr int kReach = 7; // largest neighbour offset

constexpr double kModulus = 2147483647.0;

// 16807^(50 g) mod (2^31 - 1): lane g of a batch starts 50 g draws ahead.
struct LaneStarts {
  uint32_t factor[LaceRandom::kBatchPixels];
};
constexpr LaneStarts MakeLaneStarts() {
  uint32_t perPixel = 1;
  for (int k = 0; k < LaceRandom::kDrawsPerPixel; ++k) perPixel = MinStdMultiply(perPixel, 16807);
  LaneStarts s{};
  s.factor[0] = 1;
  for (int g = 1; g < LaceRandom::kBatchPixels; ++g)
    s.factor[g] = MinStdMultiply(s.factor[g - 1], perPixel);
  return s;
}
constexpr LaneStarts kLaneStarts = MakeLaneStarts();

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
struct NeighbourDraws {
  const int32_t (*draws)[LaceRandom::kBatchPixels];
  int pixel; // the pixel's lane in the batch

  int Column(int n) const { return draws[2 * n][pixel]; }
  int Row(int n) const { return draws[2 * n + 1][pixel]; }
};

// A pixel at least kReach from every edge (one more on the right, so that a
// neighbour's fourth byte is still in its row): neighbours by byte offsets,
// four at a time.
void AddInteriorNeighbours(const BYTE* centre, const NeighbourDraws& d, const long* columnStep,
                           const long* rowStep, NeighbourSums* sums) {
  auto neighbour = [&](int n) { return centre + columnStep[d.Column(n)] + rowStep[d.Row(n)]; };
  NeighbourQuads quads(centre);
  int n = 0;
  for (; n + 4 <= kNeighbours; n += 4)
    quads.Add(neighbour(n), neighbour(n + 1), neighbour(n + 2), neighbour(n + 3));
  quads.AddTo(n, sums);
  for (; n < kNeighbours; ++n) sums->Add(centre, neighbour(n));
}

// Any other pixel: neighbour coordinates reflected at the edges.
void AddReflectedNeighbours(BYTE* pImageData, const BitmapLayout& layout, long x, long y,
                            const NeighbourDraws& d, const int offsets[kLaceOffsets],
                            NeighbourSums* sums) {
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

// The mask level of every pixel, rows in order and pixels in order, each
// from its 50 draws.
void BuildStochasticMask(BYTE* pImageData, const BitmapLayout& layout, const int offsets[kLaceOffsets],
                         LaceRandom* random, BYTE* mask) {
  const long W = static_cast<long>(layout.width), H = static_cast<long>(layout.height);
  const long bpp = static_cast<long>(layout.bytesPerPixel);
  long columnStep[kLaceOffsets], rowStep[kLaceOffsets];
  for (int k = 0; k < kLaceOffsets; ++k) {
    columnStep[k] = offsets[k] * bpp;
    rowStep[k] = offsets[k] * static_cast<long>(layout.stride);
  }
  const MaskLevel level;
  int32_t draws[LaceRandom::kDrawsPerPixel][LaceRandom::kBatchPixels];
  NeighbourDraws d{draws, LaceRandom::kBatchPixels};
  for (long y = 0; y < H; ++y) {
    BYTE* row = layout.Row(pImageData, static_cast<size_t>(y));
    const bool interiorRow = y >= kReach && y < H - kReach;
    for (long x = 0; x < W; ++x) {
      if (d.pixel == LaceRandom::kBatchPixels) {
        random->NextBatch(draws);
        d.pixel = 0;
      }
      const BYTE* centre = row + x * bpp;
      NeighbourSums sums(centre);
      if (interiorRow && x >= kReach && x < W - kReach - 1)
        AddInteriorNeighbours(centre, d, columnStep, rowStep, &sums);
      else
        AddReflectedNeighbours(pImageData, layout, x, y, d, offsets, &sums);
      mask[y * W + x] = level.Of(sums);
      ++d.pixel;
    }
  }
}

} // namespace bitmap
} // namespace tessal
