// The passes that turn a map into candidate marks, and the fixed bounds on
// a candidate's feature vector.
#include <algorithm>
#include <cmath>

#include "redeye/CandidateMaps.h"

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

// Every marked pixel at least L from each border whose redChannel value is
// above 1.25 times the mean of the 2L x 2L block with top-left (i - L,
// j - L) gets mark(old) in binMap.
template <typename Mark>
void MarkLocalContrast(const cImage* redChannel, const IntegralValue* integral, cImage* binMap, int L, Mark mark) {
  const int w = binMap->w, h = binMap->h;
  const double area = static_cast<double>(2 * L) * (2 * L);
  for (int i = L; i < h - L; ++i) {
    const IntegralValue* bottom = integral + static_cast<size_t>(i + L - 1) * w;
    const IntegralValue* above = i > L ? integral + static_cast<size_t>(i - L - 1) * w : nullptr;
    unsigned char* marks = binMap->p + static_cast<size_t>(i) * w;
    const unsigned char* values = redChannel->p + static_cast<size_t>(i) * w;
    for (int j = L; j < w - L; ++j) {
      if (!marks[j]) continue;
      const int c2 = j + L - 1, c1 = j - L - 1;
      std::uint32_t sum = bottom[c2];
      if (c1 >= 0) sum -= bottom[c1];
      if (above) {
        sum -= above[c2];
        if (c1 >= 0) sum += above[c1];
      }
      if (values[j] > 1.25 * (sum / area)) marks[j] = mark(marks[j]);
    }
  }
}

inline bool AtLeast(double value, double bound) { return !(value < bound); }

} // namespace

void InitialBinarize(const unsigned char* colorImg, cImage* binMap) { MarkAbove(colorImg, binMap, 50, 0, 41, 1); }

void GrayInitialBinarize(const unsigned char* colorImg, cImage* binMap) { MarkAbove(colorImg, binMap, 60, 1, 41, 2); }

void InitialBinarizeType4(const unsigned char* colorImg, cImage* binMap) {
  MarkAbove(colorImg, binMap, 50, 0, 181, 2);
}

void BlockBinarize(const cImage* redChannel, const IntegralValue* pIntegralBuf, cImage* binMap) {
  const int L = std::max(std::min(binMap->w, binMap->h) / 13, 10);
  MarkLocalContrast(redChannel, pIntegralBuf, binMap, L,
                    [](unsigned char old) { return static_cast<unsigned char>(old | 2); });
}

void BlockBinarizeSemiMode(const cImage* redChannel, const IntegralValue* pIntegralBuf, cImage* binMap) {
  int L = static_cast<int>(0.27 * std::min(binMap->w, binMap->h));
  if (L <= 39) L = 3 * L - 1;
  if (L < 1) return;
  MarkLocalContrast(redChannel, pIntegralBuf, binMap, L, [](unsigned char) { return static_cast<unsigned char>(2); });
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
