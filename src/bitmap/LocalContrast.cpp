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
  // The samples are counted by the sum of their three curve values, and the
  // sums folded into thirds once at the end: no division per sample.
  constexpr int kSums = 1024;
  int sumBins[kStrengths * kSums] = {}; // sumBins[h * kSums + sum]
  const size_t step = 2 * layout.bytesPerPixel;
  for (size_t y = 0; y < layout.height; y += 2) {
    const BYTE* p = layout.Row(pImageData, y);
    for (size_t x = 0; x < layout.width; x += 2, p += step) {
      const uint64_t sums = t.diagonal[p[0]] + t.diagonal[p[1]] + t.diagonal[p[2]];
      for (int h = 0; h < kStrengths; ++h) ++sumBins[h * kSums + ((sums >> (10 * h)) & 1023)];
    }
  }
  int bins[kStrengths * 256] = {}; // bins[h * 256 + v]
  for (int h = 0; h < kStrengths; ++h)
    for (int sum = 0; sum < 766; ++sum) bins[h * 256 + sum / 3] += sumBins[h * kSums + sum];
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

void CKeskSumFilter::Reset() {
  std::memset(m_filter, 0, sizeof m_filter);
  m_sum = 0;
  m_index = 0;
}

void BuildOffsetTable(int table[kLaceOffsets]) {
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
    int offsets[kLaceOffsets];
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
