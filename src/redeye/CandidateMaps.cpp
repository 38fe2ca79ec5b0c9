// Redness and grey maps, integral images and block means.
#include "redeye/CandidateMaps.h"

#include <emmintrin.h>

#include <array>
#include <memory>
#include <new>

#include "common/HugePages.h"
#include "redeye/ColumnSums.h"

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

// Sixteen RGB pixels into three registers of reds, greens and blues: four
// rounds of interleaving the first and last 24 bytes of the 48 move byte
// 3m + c to 16c + m (2^4 = 16 and 16 * 3 = 1 modulo 47).
inline void Deinterleave16(const unsigned char* rgb, __m128i& r, __m128i& g, __m128i& b) {
  __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb));
  __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb + 16));
  __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb + 32));
  for (int round = 0; round < 4; ++round) {
    const __m128i n0 = _mm_unpacklo_epi8(v0, _mm_srli_si128(v1, 8));
    const __m128i n1 = _mm_unpacklo_epi8(_mm_srli_si128(v0, 8), v2);
    const __m128i n2 = _mm_unpacklo_epi8(v1, _mm_srli_si128(v2, 8));
    v0 = n0, v1 = n1, v2 = n2;
  }
  r = v0, g = v1, b = v2;
}

// Bytes 0-7 (half 0) or 8-15 (half 1) of v as 16-bit lanes.
inline __m128i Widened(__m128i v, int half) {
  return half ? _mm_unpackhi_epi8(v, _mm_setzero_si128()) : _mm_unpacklo_epi8(v, _mm_setzero_si128());
}

// The redness quotients of eight pixels (16-bit numerators 4R - 3G + B and
// denominators R + G + B + 1), 0 where not positive. In single precision
// 51 n / d is below 2^24 and exact, and its rounded quotient cannot reach
// the next integer: the quotient is at most 204 and at least 1/766 below
// it, far more than the rounding error. So truncation gives the integer
// quotient.
inline __m128i RednessOf8(__m128i numerator, __m128i denominator) {
  const __m128i zero = _mm_setzero_si128();
  const __m128 f51 = _mm_set1_ps(51.0f);
  const __m128i nSign = _mm_cmplt_epi16(numerator, zero);
  const __m128 nLow = _mm_cvtepi32_ps(_mm_unpacklo_epi16(numerator, nSign));
  const __m128 nHigh = _mm_cvtepi32_ps(_mm_unpackhi_epi16(numerator, nSign));
  const __m128 dLow = _mm_cvtepi32_ps(_mm_unpacklo_epi16(denominator, zero));
  const __m128 dHigh = _mm_cvtepi32_ps(_mm_unpackhi_epi16(denominator, zero));
  const __m128i qLow = _mm_cvttps_epi32(_mm_div_ps(_mm_mul_ps(nLow, f51), dLow));
  const __m128i qHigh = _mm_cvttps_epi32(_mm_div_ps(_mm_mul_ps(nHigh, f51), dHigh));
  return _mm_max_epi16(_mm_packs_epi32(qLow, qHigh), zero);
}

// ComputeRedMapAndMarks on sixteen pixels.
inline void RednessAndMarksOf16(const unsigned char* rgb, unsigned char* map, unsigned char* marks) {
  __m128i r, g, b;
  Deinterleave16(rgb, r, g, b);
  __m128i values[2];
  for (int half = 0; half < 2; ++half) {
    const __m128i r16 = Widened(r, half);
    const __m128i g16 = Widened(g, half);
    const __m128i b16 = Widened(b, half);
    const __m128i numerator = _mm_add_epi16(_mm_sub_epi16(_mm_slli_epi16(r16, 2), _mm_mullo_epi16(g16, _mm_set1_epi16(3))), b16);
    const __m128i denominator = _mm_add_epi16(_mm_add_epi16(r16, g16), _mm_add_epi16(b16, _mm_set1_epi16(1)));
    values[half] = RednessOf8(numerator, denominator);
  }
  const __m128i value = _mm_packus_epi16(values[0], values[1]);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(map), _mm_max_epu8(value, _mm_set1_epi8(15)));
  // value > 50 and R >= 41, as unsigned bytes: max(v, 51) == v and max(R, 41) == R.
  const __m128i red = _mm_cmpeq_epi8(_mm_max_epu8(value, _mm_set1_epi8(51)), value);
  const __m128i bright = _mm_cmpeq_epi8(_mm_max_epu8(r, _mm_set1_epi8(41)), r);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(marks), _mm_and_si128(_mm_and_si128(red, bright), _mm_set1_epi8(1)));
}

inline unsigned char Grey(int r, int g, int b) { return static_cast<unsigned char>((77 * r + 150 * g + 29 * b) >> 8); }

inline unsigned char FoldedGrey(int r, int g, int b) { return Grey(r > 128 ? 255 - r : r, g, b); }

// Grey of sixteen pixels, with R above 128 read as 255 - R when folded:
// the weighted sum is at most 255 * 256 - 256 and fits 16 bits.
inline void GreyOf16(const unsigned char* rgb, unsigned char* out, bool folded) {
  __m128i r, g, b;
  Deinterleave16(rgb, r, g, b);
  if (folded) {
    const __m128i above = _mm_cmpeq_epi8(_mm_max_epu8(r, _mm_set1_epi8(static_cast<char>(129))), r);
    r = _mm_xor_si128(r, above);
  }
  __m128i grey[2];
  for (int half = 0; half < 2; ++half) {
    const __m128i r16 = Widened(r, half);
    const __m128i g16 = Widened(g, half);
    const __m128i b16 = Widened(b, half);
    const __m128i sum = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(r16, _mm_set1_epi16(77)),
                                                    _mm_mullo_epi16(g16, _mm_set1_epi16(150))),
                                      _mm_mullo_epi16(b16, _mm_set1_epi16(29)));
    grey[half] = _mm_srli_epi16(sum, 8);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(grey[0], grey[1]));
}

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
    int c = 0;
    for (; c + 16 <= cwidth; c += 16) GreyOf16(px + 3 * c, out + c, Convert == FoldedGrey);
    for (; c < cwidth; ++c) out[c] = Convert(px[3 * c], px[3 * c + 1], px[3 * c + 2]);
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
  ComputeRedMapAndMarks(colorImg, static_cast<size_t>(width) * height, map->p, binMap->p);
}

void ComputeRedMapAndMarks(const unsigned char* colorImg, size_t pixels, unsigned char* map, unsigned char* marks) {
  const std::uint64_t* reciprocal = Divisors().reciprocal.data();
  size_t i = 0;
  for (; i + 16 <= pixels; i += 16) RednessAndMarksOf16(colorImg + 3 * i, map + i, marks + i);
  for (; i < pixels; ++i) {
    const unsigned value = Redness(colorImg + 3 * i, reciprocal);
    map[i] = RednessByte(value);
    marks[i] = value > 50 && colorImg[3 * i] >= 41;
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
  // Each row of the integral image is the running sum along the row of the
  // column sums down to it.
  std::unique_ptr<std::uint32_t[]> columns(new (std::nothrow) std::uint32_t[w]());
  if (!columns) {
    delete[] sums;
    return nullptr;
  }
  for (int r = 0; r < h; ++r) {
    SlideColumnSums(columns.get(), input->p + static_cast<size_t>(r) * w, nullptr, w);
    RunningRowSums(columns.get(), sums + static_cast<size_t>(r) * w, w);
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
