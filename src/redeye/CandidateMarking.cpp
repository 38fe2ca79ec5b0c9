// The passes that turn a map into candidate marks, and the fixed bounds on
// a candidate's feature vector.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "redeye/CandidateMaps.h"
#include "redeye/ColumnSums.h"

namespace tessal {
namespace redeye {
namespace {

// Value v of the map becomes mark when v > above and the colour channel is
// at least least; 0 otherwise.
void MarkAbove(const unsigned char* colorImg, cImage* binMap, int above, int channel, int least, unsigned char mark) {
  const size_t n = binMap->size();
  unsigned char* p = binMap->p;
  for (size_t i = 0; i < n; ++i)
    p[i] = p[i] > above && colorImg[3 * i + channel] >= least ? mark : 0;
}

// Entry v: the least block sum at which a value v no longer exceeds 1.25
// times the block's mean (2^32 when none does). The mean only grows with
// the sum, in double precision as exactly, so v > 1.25 * (sum / area)
// holds for exactly the sums below the entry.
std::array<std::uint64_t, 256> LeastUnremarkableSums(double area) {
  std::array<std::uint64_t, 256> least{};
  for (int v = 0; v < 256; ++v) {
    std::uint64_t lo = 0, hi = std::uint64_t{1} << 32;
    while (lo < hi) {
      const std::uint64_t mid = lo + (hi - lo) / 2;
      if (v > 1.25 * (static_cast<std::uint32_t>(mid) / area))
        lo = mid + 1;
      else
        hi = mid;
    }
    least[v] = lo;
  }
  return least;
}

// Every marked pixel at least L from each border whose redChannel value is
// above 1.25 times the mean of the 2L x 2L block with top-left (i - L,
// j - L) gets mark(old) in binMap. The block sums slide down the map: the
// column sums over rows i - L .. i + L - 1, then their running sums along
// the row where a pixel is marked.
template <typename Mark>
void MarkLocalContrast(const cImage* redChannel, cImage* binMap, int L, Mark mark) {
  const int w = binMap->w, h = binMap->h;
  if (L < 1 || L >= h - L || L >= w - L) return;
  const std::array<std::uint64_t, 256> least = LeastUnremarkableSums(static_cast<double>(2 * L) * (2 * L));
  const auto row = [redChannel, w](int r) { return redChannel->p + static_cast<size_t>(r) * w; };
  // running[c + 1] is the sum of columns 0..c, running[0] 0.
  std::vector<std::uint32_t> columns(w, 0), running(w + 1, 0);
  for (int r = 0; r < 2 * L - 1; ++r) SlideColumnSums(columns.data(), row(r), nullptr, w);
  for (int i = L; i < h - L; ++i) {
    SlideColumnSums(columns.data(), row(i + L - 1), i > L ? row(i - L - 1) : nullptr, w);
    unsigned char* marks = binMap->p + static_cast<size_t>(i) * w;
    if (std::find_if(marks + L, marks + w - L, [](unsigned char m) { return m != 0; }) == marks + w - L) continue;
    RunningRowSums(columns.data(), running.data() + 1, w);
    const unsigned char* values = row(i);
    // Without a branch on the marks, which would guess wrong at each edge of
    // a cluster of them.
    for (int j = L; j < w - L; ++j) {
      const unsigned char old = marks[j];
      const std::uint32_t sum = running[j + L] - running[j - L];
      marks[j] = old && sum < least[values[j]] ? mark(old) : old;
    }
  }
}

// L of the semi-mode contrast: 0.27 min(w, h), tripled less one when 39 or
// below; 0 or less tests nothing.
int SemiModeHalfSide(const cImage* binMap) {
  const int L = static_cast<int>(0.27 * std::min(binMap->w, binMap->h));
  return L <= 39 ? 3 * L - 1 : L;
}

inline bool AtLeast(double value, double bound) { return !(value < bound); }

} // namespace

void InitialBinarize(const unsigned char* colorImg, cImage* binMap) { MarkAbove(colorImg, binMap, 50, 0, 41, 1); }

void GrayInitialBinarize(const unsigned char* colorImg, cImage* binMap) { MarkAbove(colorImg, binMap, 60, 1, 41, 2); }

void InitialBinarizeType4(const unsigned char* colorImg, cImage* binMap) {
  MarkAbove(colorImg, binMap, 50, 0, 181, 2);
}

void MarkBlockContrast(const cImage* redChannel, cImage* binMap) {
  const int L = std::max(std::min(binMap->w, binMap->h) / 13, 10);
  MarkLocalContrast(redChannel, binMap, L, [](unsigned char old) { return static_cast<unsigned char>(old | 2); });
}

void MarkBlockContrastSemiMode(const cImage* redChannel, cImage* binMap) {
  MarkLocalContrast(redChannel, binMap, SemiModeHalfSide(binMap),
                    [](unsigned char old) { return static_cast<unsigned char>((old & 12) | 2); });
}

void BlockBinarize(const cImage* redChannel, const IntegralValue*, cImage* binMap) {
  MarkBlockContrast(redChannel, binMap);
}

void BlockBinarizeSemiMode(const cImage* redChannel, const IntegralValue*, cImage* binMap) {
  MarkLocalContrast(redChannel, binMap, SemiModeHalfSide(binMap),
                    [](unsigned char) { return static_cast<unsigned char>(2); });
}

int PassRednessThreshold(const double* f) {
  return AtLeast(f[0], 4.3) && AtLeast(f[2], 0.2) && AtLeast(f[3], 0.004) && AtLeast(f[4], 3.6) &&
         AtLeast(f[11], -0.49);
}

int PassLabThreshold(int b, const double* f) {
  return AtLeast(f[b], -0.44) && AtLeast(f[b + 1], 0.0) && AtLeast(f[b + 2], -5.5) && AtLeast(f[b + 3], -0.31) &&
         AtLeast(f[b + 4], -2.5);
}

int PassGrayscaleThreshold(int b, const double* f) {
  return AtLeast(f[b], 44.0) && AtLeast(f[b + 7], -31.0) && AtLeast(f[b + 5], 25.0);
}

double WeightDiff(double d1, double d2) { return 2 * std::fabs(d1 - d2) / (d1 + d2 + 0.01); }

} // namespace redeye
} // namespace tessal
