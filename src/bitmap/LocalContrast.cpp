// Local adaptive contrast enhancement (LACE): a strength estimate from the
// histogram, a stochastic edge-aware mask (Ivro) or a box-blurred one
// (Kesk), and soft glow, the box-blur variant under an inverted mask. Each
// maps every channel through curve[value][mask].
#include "bitmap/LocalContrast.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "bitmap/ChannelTables.h"

namespace tessal {
namespace bitmap {
namespace {

constexpr int kStrengths = 5;
constexpr int kMidtone = 192;
constexpr int kOffsets = 780;
constexpr int kNeighbours = 25;
constexpr int kReach = 7; // largest neighbour offset

// Two lanes of the batched draws; GCC's vector extension, lowered to SSE2
// on x86-64 and to plain code elsewhere, with IEEE arithmetic either way.
typedef double DoublePair __attribute__((vector_size(16)));
typedef int32_t IntPair __attribute__((vector_size(8)));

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

double Sigmoid(double z) { return 1.0 / (1.0 + std::exp(-z)); }

// T(c) = surface (c, c, h) for the five strengths, all the estimate reads,
// packed into 10-bit fields: field h of diagonal[c] is T(c) for strength h.
// The sum of three such words holds the five sums T(r) + T(g) + T(b), each
// at most 765, in the same fields without carries between them.
struct PackedToneSurfaceDiagonal {
  uint64_t diagonal[256];
};

PackedToneSurfaceDiagonal BuildPackedToneSurfaceDiagonal() {
  PackedToneSurfaceDiagonal d;
  for (int c = 0; c < 256; ++c) {
    d.diagonal[c] = 0;
    for (int h = 0; h < kStrengths; ++h)
      d.diagonal[c] |= static_cast<uint64_t>(ToneSurfaceEntry(c, c, h)) << (10 * h);
  }
  return d;
}

// Length of the cumulative histogram's polyline with steps of 1/256.
double PathLength(const int* hist, double samples) {
  double previous = hist[0] / samples;
  int cumulative = hist[0];
  double length = std::fabs(previous);
  const double step = 1.0 / 256;
  for (int v = 1; v < 256; ++v) {
    cumulative += hist[v];
    const double c = cumulative / samples;
    length += std::sqrt(step * step + (previous - c) * (previous - c));
    previous = c;
  }
  return length;
}

// The strength index whose tone curve spreads the sampled histogram most
// evenly (the shortest path), ties to the lower index.
int ChooseStrength(BYTE* pImageData, const BitmapLayout& layout) {
  const PackedToneSurfaceDiagonal t = BuildPackedToneSurfaceDiagonal();
  int third[766];
  for (int sum = 0; sum < 766; ++sum) third[sum] = sum / 3;
  int bins[kStrengths * 256] = {}; // bins[h * 256 + v]
  const size_t step = 2 * layout.bytesPerPixel;
  for (size_t y = 0; y < layout.height; y += 2) {
    const BYTE* p = layout.Row(pImageData, y);
    for (size_t x = 0; x < layout.width; x += 2, p += step) {
      const uint64_t sums = t.diagonal[p[0]] + t.diagonal[p[1]] + t.diagonal[p[2]];
      for (int h = 0; h < kStrengths; ++h) ++bins[h * 256 + third[(sums >> (10 * h)) & 1023]];
    }
  }
  const double samples = static_cast<double>(layout.width / 2) * (layout.height / 2);
  double best = 10000.0;
  int chosen = 0;
  for (int h = 0; h < kStrengths; ++h) {
    const double length = PathLength(&bins[h * 256], samples);
    if (length < best) {
      best = length;
      chosen = h;
    }
  }
  return chosen;
}

// Maps each pixel of a row through the curve under its mask level; bytes
// 0..2.
void ApplyCurveToRow(BYTE* p, size_t width, size_t bytesPerPixel, const BYTE* curve,
                     const BYTE* mask) {
  for (size_t x = 0; x < width; ++x, p += bytesPerPixel) {
    const BYTE* column = curve + mask[x];
    const BYTE r = column[p[0] * 256], g = column[p[1] * 256], b = column[p[2] * 256];
    p[0] = r;
    p[1] = g;
    p[2] = b;
  }
}

void ApplyCurve(BYTE* pImageData, const BitmapLayout& layout, const BYTE* curve,
                const BYTE* mask) {
  for (size_t y = 0; y < layout.height; ++y)
    ApplyCurveToRow(layout.Row(pImageData, y), layout.width, layout.bytesPerPixel, curve,
                    mask + y * layout.width);
}

// --- Stochastic mask -------------------------------------------------------

// Six passes of swaps with random partners.
void ShuffleOffsets(int table[kOffsets], LaceRandom* random) {
  for (int pass = 0; pass < 6; ++pass)
    for (int p = 0; p < kOffsets; ++p) std::swap(table[random->NextIndex(779)], table[p]);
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
// the next pixel's red, is ignored). GCC's vector extension, lowered to SSE2
// on x86-64: per byte |n - c| as max - min, compared with 40. The weighted
// sums are kept as two 16-bit halves of each 32-bit lane (red and blue in
// one word, green in another): no half ever reaches 2^16, so none carries
// into the other.
typedef uint8_t Bytes16 __attribute__((vector_size(16)));
typedef uint32_t Words4 __attribute__((vector_size(16)));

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
    v += __builtin_shuffle(v, Words4{2, 3, 0, 1});
    v += __builtin_shuffle(v, Words4{1, 0, 3, 2});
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
                            const NeighbourDraws& d, const int offsets[kOffsets],
                            NeighbourSums* sums) {
  const long W = static_cast<long>(layout.width), H = static_cast<long>(layout.height);
  const BYTE* centre = layout.Row(pImageData, static_cast<size_t>(y)) + x * layout.bytesPerPixel;
  for (int n = 0; n < kNeighbours; ++n) {
    const long nx = Reflect(x + offsets[d.Column(n)], W);
    const long ny = Reflect(y + offsets[d.Row(n)], H);
    sums->Add(centre, layout.Row(pImageData, static_cast<size_t>(ny)) + nx * layout.bytesPerPixel);
  }
}

// The mask level of every pixel, rows in order and pixels in order, each
// from its 50 draws.
void BuildStochasticMask(BYTE* pImageData, const BitmapLayout& layout, const int offsets[kOffsets],
                         LaceRandom* random, BYTE* mask) {
  const long W = static_cast<long>(layout.width), H = static_cast<long>(layout.height);
  const long bpp = static_cast<long>(layout.bytesPerPixel);
  long columnStep[kOffsets], rowStep[kOffsets];
  for (int k = 0; k < kOffsets; ++k) {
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

// --- Box-blur mask ---------------------------------------------------------

BYTE Luminance(const BYTE* p) { return static_cast<BYTE>((64 * p[0] + 160 * p[1] + 32 * p[2]) >> 8); }

void LuminanceRow(const BYTE* p, size_t width, size_t bytesPerPixel, BYTE* out) {
  for (size_t x = 0; x < width; ++x, p += bytesPerPixel) out[x] = Luminance(p);
}

// Along one row, in place: columns ahead of x still hold the vertical
// result when the running sum reads them.
void HorizontalBoxPass(BYTE* row, size_t width) {
  CKeskSumFilter filter;
  int last = 0;
  for (size_t x = 0; x < 32; ++x) {
    if (x < width) last = row[x];
    filter.Add(last);
  }
  // Sums of bytes are never negative: the quotient is a shift.
  row[0] = static_cast<BYTE>(static_cast<unsigned>(filter.Sum()) / 64);
  for (size_t x = 1; x < width; ++x) {
    if (x + 31 < width) last = row[x + 31];
    filter.Add(last);
    row[x] = static_cast<BYTE>(static_cast<unsigned>(filter.Sum()) / 64);
  }
}

// The box-blur application shared by LACE_Kesk and soft glow: the blur rows
// come one at a time and each image row is mapped under its blur row at once.
// That is safe because the blur only reads luminance 31 rows ahead.
bool Apply(int nStrength, int nMidtone, BYTE* pImageData, const BitmapLayout& layout,
           bool invertMask) {
  BoxBlurRows blur(pImageData, layout);
  std::unique_ptr<BYTE[]> curve(new (std::nothrow) BYTE[65536]);
  if (!blur.Ready() || !curve) return false;
  BuildLaceCurve(nStrength, nMidtone, curve.get());
  BYTE* mask = nullptr;
  for (size_t y = 0; y < layout.height; ++y) {
    mask = blur.NextRow();
    if (invertMask)
      for (size_t x = 0; x < layout.width; ++x) mask[x] = static_cast<BYTE>(255 - mask[x]);
    ApplyCurveToRow(layout.Row(pImageData, y), layout.width, layout.bytesPerPixel, curve.get(), mask);
  }
  return true;
}

// A strength of 0 leaves the image as it is, whatever its depth.
auto StrengthZeroChangesNothing(int nStrength) {
  return [nStrength]() -> std::optional<BOOL> {
    if (nStrength == 0) return true;
    return std::nullopt;
  };
}

} // namespace

int ToneSurfaceEntry(int i, int j, int h) {
  static const double kStrengthValues[kStrengths] = {0, 64, 128, 192, 255};
  const double s = kStrengthValues[h];
  const double A = 1 + 0.0038292 * s + 3.11e-5 * s * s;
  double t, gamma;
  if (j <= 128) {
    t = (128 - j) / 128.0;
    gamma = t / A + (1 - t);
  } else {
    t = (j - 128) / 127.0;
    gamma = t * A + (1 - t);
  }
  const double a = 2 * t + 4.9992704 * (1 - t);
  const double b = t + 2.4996352 * (1 - t);
  const double x = i / 255.0;
  const double n = (Sigmoid(b) - Sigmoid(b - a * x)) / (Sigmoid(b) - Sigmoid(b - a));
  // n runs from 0 to 1; held there so that no rounding can leave 0..255.
  return static_cast<int>(std::floor(255 * std::pow(std::max(0.0, std::min(1.0, n)), gamma)));
}

void BuildLaceCurve(int nStrength, int nMidtone, BYTE curve[65536]) {
  const double s = nStrength * 5.94e-5 + 0.0003974;
  for (int j = 0; j < 256; ++j) {
    // In double, so that no midtone overflows the difference.
    const double exponent = std::pow(2.0, (static_cast<double>(j) - nMidtone) * s);
    for (int i = 0; i < 256; ++i) {
      const double v = std::floor(255 * std::pow(i / 255.0, exponent));
      curve[i * 256 + j] = static_cast<BYTE>(v >= 0 ? (v <= 255 ? v : 255) : 0);
    }
  }
}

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

void CKeskSumFilter::Reset() {
  std::memset(m_filter, 0, sizeof m_filter);
  m_sum = 0;
  m_index = 0;
}

void BuildOffsetTable(int table[kOffsets]) {
  static const int kCounts[7] = {20, 30, 40, 50, 60, 70, 80};
  int n = 0;
  for (int q = -7; q <= -1; ++q) {
    const int count = kCounts[q + 7];
    for (int k = 0; k < count; ++k) table[n++] = q;
    for (int k = 0; k < count; ++k) table[n++] = -q;
  }
  for (int k = 0; k < 80; ++k) table[n++] = 0;
}

BoxBlurRows::BoxBlurRows(const BYTE* pImageData, const BitmapLayout& layout)
    : image_(pImageData), layout_(layout) {
  const size_t W = layout.width;
  ring_.reset(new (std::nothrow) BYTE[64 * W]());
  sums_.reset(new (std::nothrow) int[W]());
  incoming_.reset(new (std::nothrow) BYTE[W]);
  row_.reset(new (std::nothrow) BYTE[W]);
}

bool BoxBlurRows::Ready() const { return ring_ && sums_ && incoming_ && row_; }

// Takes image row `sourceRow` into the column sums; past the last row the
// last values are taken in again.
void BoxBlurRows::TakeIn(size_t sourceRow) {
  const size_t W = layout_.width;
  if (sourceRow < layout_.height)
    LuminanceRow(image_ + sourceRow * layout_.stride, W, layout_.bytesPerPixel, incoming_.get());
  // The three arrays never overlap; saying so lets the loop vectorise.
  BYTE* __restrict oldest = ring_.get() + slot_ * W;
  int* __restrict sums = sums_.get();
  const BYTE* __restrict incoming = incoming_.get();
  for (size_t x = 0; x < W; ++x) {
    sums[x] += incoming[x] - oldest[x];
    oldest[x] = incoming[x];
  }
  slot_ = (slot_ + 1) % 64;
}

BYTE* BoxBlurRows::NextRow() {
  if (next_ == 0)
    for (size_t r = 0; r < 32; ++r) TakeIn(r);
  else
    TakeIn(next_ + 31);
  ++next_;
  const size_t W = layout_.width;
  const int* __restrict sums = sums_.get();
  BYTE* __restrict row = row_.get();
  for (size_t x = 0; x < W; ++x) row[x] = static_cast<BYTE>(static_cast<unsigned>(sums[x]) / 64);
  HorizontalBoxPass(row, W);
  return row;
}

BOOL CWindowsTessal::EstimateLACE_Ivro(int* pnStrength, int* pnMidtone, BYTE* pImageData,
                                       BITMAPINFO* pBMI) {
  if (pnStrength == nullptr || pnMidtone == nullptr) return false;
  BitmapLayout layout;
  const BitmapCheck check = DescribeBitmap(pImageData, pBMI, &layout);
  if (check == BitmapCheck::Malformed) return false;
  // A side below 2 pixels leaves no sample grid to divide by; other depths
  // have no bytes to sample. Both get strength 0: no change.
  const bool measurable =
      check == BitmapCheck::Valid && layout.width >= 2 && layout.height >= 2;
  *pnStrength = measurable ? 32 * ChooseStrength(pImageData, layout) : 0;
  *pnMidtone = kMidtone;
  return true;
}

BOOL CWindowsTessal::ApplyLACE_Ivro(int nStrength, int nMidtone, BYTE* pImageData,
                                    BITMAPINFO* pBMI) {
  const auto settle = StrengthZeroChangesNothing(nStrength);
  return RunOnBitmap(pImageData, pBMI, settle, [&](const BitmapLayout& layout) {
    std::unique_ptr<BYTE[]> mask(new (std::nothrow) BYTE[layout.width * layout.height]);
    std::unique_ptr<BYTE[]> curve(new (std::nothrow) BYTE[65536]);
    if (!mask || !curve) return false;
    int offsets[kOffsets];
    BuildOffsetTable(offsets);
    LaceRandom random;
    ShuffleOffsets(offsets, &random);
    BuildStochasticMask(pImageData, layout, offsets, &random, mask.get());
    BuildLaceCurve(nStrength, nMidtone, curve.get());
    ApplyCurve(pImageData, layout, curve.get(), mask.get());
    return true;
  });
}

BOOL CWindowsTessal::ApplyLACE_Kesk(int nStrength, int nMidtone, BYTE* pImageData,
                                    BITMAPINFO* pBMI) {
  const auto settle = StrengthZeroChangesNothing(nStrength);
  return RunOnBitmap(pImageData, pBMI, settle, [&](const BitmapLayout& layout) {
    return Apply(nStrength, nMidtone, pImageData, layout, false);
  });
}

// LACE under the inverted blur, strength and midtone 192: bright
// surroundings lift a pixel, dark ones press it down.
BOOL CWindowsTessal::ApplySoftGlow(BYTE* pImageData, BITMAPINFO* pBMI) {
  return RunOnBitmap(pImageData, pBMI, [&](const BitmapLayout& layout) {
    return Apply(192, 192, pImageData, layout, true);
  });
}

} // namespace bitmap
} // namespace tessal
