// Redness and grey maps, integral images and block means.
#include "redeye/CandidateMaps.h"

#include <array>
#include <new>

#include "common/HugePages.h"

namespace tessal {
namespace redeye {
namespace {

// floor(n / d) as (n * ceil(2^32 / d)) >> 32: the error of the reciprocal is
// below n / 2^32 < 2^-15 for n < 2^17, smaller than the gap 1 / d between
// n / d and the next integer for every d up to 766.
struct RednessDivisors {
  std::array<std::uint64_t, 767> reciprocal;
  RednessDivisors() {
    for (std::uint64_t d = 1; d < reciprocal.size(); ++d) reciprocal[d] = ((std::uint64_t{1} << 32) + d - 1) / d;
  }
};

const RednessDivisors& Divisors() {
  static const RednessDivisors divisors;
  return divisors;
}

// The quotient 51 (4R - 3G + B) / (R + G + B + 1), 0 where it is not
// positive; the map stores it raised to 15.
inline unsigned Redness(const unsigned char* px, const std::uint64_t* reciprocal) {
  const int r = px[0], g = px[1], b = px[2];
  const int numerator = 51 * (4 * r - 3 * g + b);
  return numerator > 0 ? static_cast<unsigned>((numerator * reciprocal[r + g + b + 1]) >> 32) : 0;
}

inline unsigned char RednessByte(unsigned value) { return static_cast<unsigned char>(value < 15 ? 15 : value); }

inline unsigned char Grey(int r, int g, int b) { return static_cast<unsigned char>((77 * r + 150 * g + 29 * b) >> 8); }

inline unsigned char FoldedGrey(int r, int g, int b) { return Grey(r > 128 ? 255 - r : r, g, b); }

template <unsigned char (*Convert)(int, int, int)>
cImage* CropMap(const unsigned char* colorImg, int width, int height, int cleft, int ctop, int cwidth, int cheight) {
  if (cleft < 0 || ctop < 0 || cwidth < 1 || cheight < 1 || cleft > width - cwidth || ctop > height - cheight)
    return nullptr;
  cImage* map = new (std::nothrow) cImage(cheight, cwidth, static_cast<const unsigned char*>(nullptr));
  if (!map || !map->p) {
    delete map;
    return nullptr;
  }
  for (int r = 0; r < cheight; ++r) {
    const unsigned char* px = colorImg + 3 * (static_cast<size_t>(ctop + r) * width + cleft);
    unsigned char* out = map->p + static_cast<size_t>(r) * cwidth;
    for (int c = 0; c < cwidth; ++c, px += 3) out[c] = Convert(px[0], px[1], px[2]);
  }
  return map;
}

} // namespace

void ComputeRedMap(const unsigned char* colorImg, int width, int height, cImage* map) {
  const std::uint64_t* reciprocal = Divisors().reciprocal.data();
  const size_t n = static_cast<size_t>(width) * height;
  for (size_t i = 0; i < n; ++i) map->p[i] = RednessByte(Redness(colorImg + 3 * i, reciprocal));
}

void ComputeRedMapAndMarks(const unsigned char* colorImg, int width, int height, cImage* map, cImage* binMap) {
  const std::uint64_t* reciprocal = Divisors().reciprocal.data();
  const size_t n = static_cast<size_t>(width) * height;
  for (size_t i = 0; i < n; ++i) {
    const unsigned value = Redness(colorImg + 3 * i, reciprocal);
    map->p[i] = RednessByte(value);
    binMap->p[i] = value > 50 && colorImg[3 * i] >= 41;
  }
}

void ComputeGraynessMap(const unsigned char* colorImg, int, int, cImage* map) {
  const size_t n = map->size();
  for (size_t i = 0; i < n; ++i) map->p[i] = Grey(colorImg[3 * i], colorImg[3 * i + 1], colorImg[3 * i + 2]);
}

cImage* ComputeRGrayMap(const unsigned char* colorImg, int width, int height) {
  return CropMap<FoldedGrey>(colorImg, width, height, 0, 0, width, height);
}

cImage* ComputeRGrayMap(const unsigned char* colorImg, int width, int height, int cleft, int ctop, int cwidth,
                        int cheight) {
  return CropMap<FoldedGrey>(colorImg, width, height, cleft, ctop, cwidth, cheight);
}

cImage* ComputeGrayMap(const unsigned char* colorImg, int width, int height, int cleft, int ctop, int cwidth,
                       int cheight) {
  return CropMap<Grey>(colorImg, width, height, cleft, ctop, cwidth, cheight);
}

IntegralValue* GetIntegralImage(const cImage* input) {
  const int w = input->w, h = input->h;
  IntegralValue* sums = new (std::nothrow) IntegralValue[input->size()];
  if (!sums) return nullptr;
  common::PreferHugePages(sums, input->size() * sizeof(IntegralValue));
  for (int r = 0; r < h; ++r) {
    const unsigned char* row = input->p + static_cast<size_t>(r) * w;
    IntegralValue* out = sums + static_cast<size_t>(r) * w;
    const IntegralValue* above = r ? out - w : nullptr;
    IntegralValue running = 0;
    for (int c = 0; c < w; ++c) {
      running += row[c];
      out[c] = above ? running + above[c] : running;
    }
  }
  return sums;
}

std::uint32_t BlockSumValue(int row, int col, int rH, int rW, const IntegralValue* pIntegralBuf, int width) {
  const int r2 = row + rH - 1, c2 = col + rW - 1;
  const IntegralValue* bottom = pIntegralBuf + static_cast<size_t>(r2) * width;
  std::uint32_t sum = bottom[c2];
  if (col > 0) sum -= bottom[col - 1];
  if (row > 0) {
    const IntegralValue* above = pIntegralBuf + static_cast<size_t>(row - 1) * width;
    sum -= above[c2];
    if (col > 0) sum += above[col - 1];
  }
  return sum;
}

std::uint32_t BlockSumValue(int row, int col, int rH, int rW, const IntegralValue* pIntegralBuf, const cImage* map) {
  return BlockSumValue(row, col, rH, rW, pIntegralBuf, map->w);
}

double BlockAverageValue(int row, int col, int rH, int rW, const IntegralValue* pIntegralBuf, int width, int) {
  return BlockSumValue(row, col, rH, rW, pIntegralBuf, width) / static_cast<double>(static_cast<long long>(rW) * rH);
}

double BlockAverageValue(int row, int col, int rH, int rW, const IntegralValue* pIntegralBuf, const cImage* map) {
  return BlockAverageValue(row, col, rH, rW, pIntegralBuf, map->w, map->h);
}

} // namespace redeye
} // namespace tessal
