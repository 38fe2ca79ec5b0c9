// Fixed-point L*a*b* and the tabulated red boundaries.
#include "redeye/LabColour.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

namespace tessal {
namespace redeye {
namespace {

// The largest weighted sum of ConvertToLab: 1024 * 255 + 511.
constexpr int kLargestSum = 261631;

struct Tables {
  unsigned char gamma[256];
  float cubeRoot[256];
  // Entry v >> 7 is the cube root of a sum v above the linear part: 0.5
  // (in single precision) times cubeRoot[v >> 7], or cubeRoot[v >> 10].
  double cubeRootOfSum[(kLargestSum >> 7) + 1];
  // cubeRoot has to be complete before cubeRootOfSum is derived from it. The largest index is
  // 261631 >> 7 = 2043, and 2043 >> 3 = 255 is the last entry of cubeRoot.
  Tables() {
    for (int i = 0; i < 256; ++i) {
      gamma[i] = static_cast<unsigned char>(std::floor(255 * std::pow(i / 255.0, 2.2) + 0.5));
      cubeRoot[i] = static_cast<float>(std::cbrt(static_cast<double>(i)));
    }
    for (int k = 0; k <= kLargestSum >> 7; ++k) cubeRootOfSum[k] = k <= 255 ? 0.5f * cubeRoot[k] : cubeRoot[k >> 3];
  }
};

// A function-local static is built on first use, so the namespace-scope pointers below, and
// initialisers elsewhere that call in here, find the tables filled.
const Tables& ColourTables() {
  static const Tables tables;
  return tables;
}

// The cube root of a weighted sum v (at most 1024 * 255 + 511) from the
// table: index v >> 7 with the factor 0.5 = 8^(-1/3), or v >> 10.
inline double CubeRootOfSum(const Tables& tables, int v) {
  return v <= 2321 ? v * 0.0001886 + 0.876 : tables.cubeRootOfSum[v >> 7];
}

int ClampAB(int v) { return v >= 128 ? 127 : v < -128 ? -128 : v; }

inline void ConvertToLab(const Tables& tables, unsigned char r, unsigned char g, unsigned char b, int& L, int& A,
                         int& B) {
  const unsigned char* lut = tables.gamma;
  const int Rl = lut[r], Gl = lut[g], Bl = lut[b];
  // The weights of each of the three sums add up to 1024, so a grey has X = Y = Z and gets a* = b*
  // = 0, and white reaches exactly kLargestSum.
  const int X = 445 * Rl + 385 * Gl + 194 * Bl + 511;
  const int Y = 218 * Rl + 732 * Gl + 74 * Bl + 511;
  const int Z = 18 * Rl + 112 * Gl + 894 * Bl + 511;
  const double fX = CubeRootOfSum(tables, X), fY = CubeRootOfSum(tables, Y), fZ = CubeRootOfSum(tables, Z);
  // The two branches meet: Y = 2321 gives 7.998 and Y = 2322 gives about 7.97, both cut to 7.
  // Black has Y = 511 and so L = 1, not 0.
  L = Y <= 2321 ? static_cast<int>(Y * 0.003446) : static_cast<int>(fY * 18.29 - 16.0);
  A = ClampAB(static_cast<int>((fX - fY) * 72.0));
  B = ClampAB(static_cast<int>((fY - fZ) * 32.0));
  // L / 10 picks one of ten boundary rows, so L must stay within 0..99.
  if (L > 99) L = 99;
  if (L < 0) L = 0;
}

} // namespace

const unsigned char* const gamma_lut = ColourTables().gamma;
const float* const LUT_POW_1_OVER_3 = ColourTables().cubeRoot;

const int boundary_low[10][19] = {
    {5, 127, 12, 96, 12, 64, 12, 32, 12, 0, 12, -32, 30, -64, 70, -96, 103, -109, 127},
    {15, 127, 17, 96, 17, 64, 12, 32, 12, 0, 12, -32, 35, -64, 60, -96, 96, -112, 127},
    {25, 127, 18, 96, 19, 64, 19, 32, 16, 0, 17, -32, 35, -64, 60, -96, 92, -113, 127},
    {35, 127, 20, 96, 20, 64, 20, 32, 17, 0, 17, -32, 27, -64, 50, -96, 73, -128, 127},
    {45, 127, 25, 96, 20, 64, 20, 32, 20, 0, 20, -32, 33, -64, 50, -96, 70, -128, 100},
    {55, 127, 30, 96, 30, 64, 30, 32, 20, 0, 20, -32, 32, -64, 47, -96, 62, -128, 90},
    {65, 127, 30, 96, 32, 64, 30, 32, 23, 0, 25, -32, 35, -64, 43, -96, 60, -128, 71},
    {75, 127, 33, 96, 33, 64, 30, 32, 25, 0, 27, -32, 55, -64, 40, -96, 58, -128, 65},
    {85, 127, 45, 96, 45, 64, 53, 32, 40, 0, 40, -32, 60, -64, 40, -96, 58, -128, 65},
    {95, 127, 90, 96, 90, 64, 94, 32, 93, 0, 81, -32, 96, -64, 80, -96, 90, -128, 111},
};

// Shares its breakpoints with boundary_low; thresholds differ only at b* from 64 down to -32, and
// the last row is the same in both.
const int boundary_high[10][19] = {
    {5, 127, 12, 96, 12, 64, 12, 32, 17, 0, 17, -32, 37, -64, 70, -96, 103, -109, 127},
    {15, 127, 17, 96, 17, 64, 20, 32, 20, 0, 22, -32, 40, -64, 60, -96, 96, -112, 127},
    {25, 127, 18, 96, 19, 64, 20, 32, 22, 0, 24, -32, 35, -64, 60, -96, 92, -113, 127},
    {35, 127, 20, 96, 20, 64, 20, 32, 23, 0, 25, -32, 33, -64, 50, -96, 73, -128, 127},
    {45, 127, 25, 96, 20, 64, 20, 32, 25, 0, 25, -32, 33, -64, 50, -96, 70, -128, 100},
    {55, 127, 30, 96, 30, 64, 30, 32, 27, 0, 27, -32, 32, -64, 47, -96, 62, -128, 90},
    {65, 127, 30, 96, 32, 64, 30, 32, 33, 0, 30, -32, 35, -64, 43, -96, 60, -128, 71},
    {75, 127, 33, 96, 33, 64, 30, 32, 33, 0, 33, -32, 55, -64, 40, -96, 58, -128, 65},
    {85, 127, 45, 96, 45, 64, 53, 32, 65, 0, 33, -32, 60, -64, 40, -96, 58, -128, 65},
    {95, 127, 90, 96, 90, 64, 94, 32, 93, 0, 81, -32, 96, -64, 80, -96, 90, -128, 111},
};

void FastRGB2LAB(unsigned char r, unsigned char g, unsigned char b, int& L, int& A, int& B) {
  ConvertToLab(ColourTables(), r, g, b, L, A, B);
}

int IsRedPixel(int L, int A, int B, const int boundary[][19]) {
  const int* row = boundary[L / 10];
  // Between two of the nine breakpoints (the search stays inside the row).
  for (int k = 1; k + 2 <= 17; k += 2) {
    // Each interval includes its upper breakpoint and leaves the lower one to the next interval.
    if (!(row[k] >= B && B > row[k + 2])) continue;
    if (B == row[k]) return A >= row[k + 1];
    // Linear interpolation, in double so that the fraction survives. For L 35 and B -16 in
    // boundary_low, a* runs from 17 at b* 0 to 27 at -32, so the threshold is 17 + 5 = 22.
    const double threshold =
        row[k + 1] + static_cast<double>(B - row[k]) * (row[k + 3] - row[k + 1]) / (row[k + 2] - row[k]);
    return A >= threshold;
  }
  // At or below the last breakpoint.
  return row[17] <= -128 && A > row[18];
}

namespace {

// For each band of ten L* and each b*, the least a* that IsRedPixel accepts
// (128 when none does). The test rises with a*, so comparing with these
// gives its answer without the breakpoint search.
struct RedThresholds {
  // The entries are short because the value 128, for no accepted a*, does not fit a signed byte.
  short low[10][256];
  short high[10][256];
  RedThresholds() {
    Fill(boundary_low, low);
    Fill(boundary_high, high);
  }
  static void Fill(const int boundary[][19], short least[][256]) {
    for (int band = 0; band < 10; ++band)
      for (int b = -128; b < 128; ++b) {
        // Bisection over a* with 128 as the end: if every probe fails, lo climbs to 128 and that
        // is stored. Band 3 with b* -16 gives 22 for boundary_low.
        int lo = -128, hi = 128;
        while (lo < hi) {
          // Halving the difference rounds towards lo, so mid stays below hi and the range shrinks.
          // (lo + hi) / 2 would turn -2 and -1 into -1 = hi and loop for ever.
          const int mid = lo + (hi - lo) / 2;
          if (IsRedPixel(band * 10, mid, b, boundary))
            hi = mid;
          else
            lo = mid + 1;
        }
        least[band][b + 128] = static_cast<short>(hi);
      }
  }
};

const RedThresholds& Thresholds() {
  static const RedThresholds thresholds;
  return thresholds;
}

} // namespace

// Neither index is checked: L must be 0..99 and B -128..127, as FastRGB2LAB delivers them.
int LeastRedA(int L, int B, int high) {
  const RedThresholds& t = Thresholds();
  const int band = L / 10, column = B + 128;
  return high ? t.high[band][column] : t.low[band][column];
}

// The trailing () zeroes the table. A key has bit 24 set, so a zero entry can match no colour, not
// even black.
LabMarking::LabMarking() : recent_(new (std::nothrow) std::uint64_t[std::size_t{1} << kRecentBits]()) {}

void LabMarking::Mark(const unsigned char* colorImg, size_t pixels, unsigned char* marks, unsigned char* aMap) {
  const Tables& tables = ColourTables();
  const RedThresholds& red = Thresholds();
  // A colour's marks in bits 0-7 and its a* byte in bits 8-15, converted
  // when the table of recent colours does not hold them. An entry holds the
  // colour with bit 24 set, then those bits from bit 32.
  // Without memory for the table every colour is converted.
  const auto convert = [&tables, &red](const unsigned char* px) {
    int L, A, B;
    ConvertToLab(tables, px[0], px[1], px[2], L, A, B);
    const int band = L / 10, column = B + 128;
    const int low = A >= red.low[band][column], high = A >= red.high[band][column];
    // Shifts low to 4, or to 8 when high holds too; without low the result is 0 whatever high
    // says. Both tests true and a* 30 give 8 + 30 * 256 = 7688.
    return static_cast<unsigned>(low << 2 << high | (A & 0xff) << 8);
  };
  std::uint64_t* recent = recent_.get();
  const auto lab = [recent, &convert](const unsigned char* px) {
    if (!recent) return convert(px);
    const std::uint32_t key = px[0] | px[1] << 8 | px[2] << 16 | 1u << 24;
    // The product wraps at 32 bits and its top 14 bits select one of 16384 entries.
    std::uint64_t& entry = recent[(key * 0x9E3779B1u) >> (32 - kRecentBits)];
    // The whole colour is compared, so two colours sharing an entry overwrite each other but never
    // receive each other's marks.
    if (static_cast<std::uint32_t>(entry) != key) entry = key | static_cast<std::uint64_t>(convert(px)) << 32;
    return static_cast<unsigned>(entry >> 32);
  };
  const __m128i zero = _mm_setzero_si128();
  for (size_t i = 0; i < pixels;) {
    // Runs of sixteen unmarked pixels are passed over at once.
    if (i + 16 <= pixels) {
      const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(marks + i));
      // 0xffff means that all sixteen marks are zero. The a* bytes still have to be cleared, as
      // aMap may hold old values.
      if (_mm_movemask_epi8(_mm_cmpeq_epi8(sixteen, zero)) == 0xffff) {
        if (aMap) _mm_storeu_si128(reinterpret_cast<__m128i*>(aMap + i), zero);
        i += 16;
        continue;
      }
    }
    for (const size_t end = std::min(pixels, i + 16); i < end; ++i) {
      if (marks[i] == 0) {
        if (aMap) aMap[i] = 0;
        continue;
      }
      const unsigned bits = lab(colorImg + i * 3);
      // Or-ing keeps the candidate bits already in the mark; the cast drops the a* byte.
      marks[i] |= static_cast<unsigned char>(bits);
      if (aMap) aMap[i] = static_cast<unsigned char>(bits >> 8);
    }
  }
}

void ComputeLabMap(const unsigned char* colorImg, cImage* labelMap, cImage* aMap) {
  // The colour table lives for this one call. The size of labelMap sets the pixel count, so aMap
  // and colorImg must cover as many pixels.
  LabMarking().Mark(colorImg, labelMap->size(), labelMap->p, aMap ? aMap->p : nullptr);
}

void ComputeLabMap(const unsigned char* colorImg, cImage* labelMap) { ComputeLabMap(colorImg, labelMap, nullptr); }

double RR_Getpow(int x) {
  const float* lut = ColourTables().cubeRoot;
  if (x < 0) x = 0;
  // Holds x >> 3 within the 256 entries of the table.
  if (x > 2047) x = 2047;
  if (x <= 255) return 0.5f * lut[x];
  return lut[x >> 3];
}

double lin_to_nonlin(double r) {
  if (r < -0.018) return -(1.099 * std::pow(-r, 0.45) - 0.099);
  // The straight part avoids the power curve's steep rise at 0. It ends at 4.5 * 0.018 = 0.081,
  // where nonlin_to_lin changes branch.
  if (r <= 0.018) return 4.5 * r;
  return 1.099 * std::pow(r, 0.45) - 0.099;
}

double nonlin_to_lin(double v) {
  // Written as a negated test so that NaN, for which every comparison is false, returns here too.
  if (!(v > -0.081)) return 0.0;
  if (v <= 0.081) return v / 4.5;
  return std::pow((v + 0.099) / 1.099, 2.2);
}

void MakeGammaLUT(unsigned char* table) {
  // Entry 20 takes the linear branch: 0.0784 / 4.5 * 255 + 0.5 = 4.94, cut to 4.
  for (int i = 0; i < 256; ++i) table[i] = static_cast<unsigned char>(static_cast<int>(nonlin_to_lin(i / 255.0) * 255 + 0.5));
}

void rgbcie_to_xyz(unsigned char r, unsigned char g, unsigned char b, double& xcap, double& ycap, double& zcap) {
  xcap = 0.489989 * r + 0.310008 * g + 0.2 * b;
  ycap = 0.176962 * r + 0.8124 * g + 0.01 * b;
  zcap = 0.0 * r + 0.01 * g + 0.99 * b;
}

// The samples are weighted as given, with no linearising step. The ycap weights add up to 1, so
// white gives 255 there, about 242.4 in xcap and 277.6 in zcap.
void rgb709_to_xyz(unsigned char r, unsigned char g, unsigned char b, double& xcap, double& ycap, double& zcap) {
  xcap = 0.412453 * r + 0.35758 * g + 0.180423 * b;
  ycap = 0.212671 * r + 0.71516 * g + 0.072169 * b;
  zcap = 0.019334 * r + 0.119193 * g + 0.950227 * b;
}

// min is applied last and wins if the bounds are crossed: x 5 with min 10 and max 3 ends as 10.
void RR_clip(int& x, int min, int max) {
  if (x > max) x = max;
  if (x < min) x = min;
}

} // namespace redeye
} // namespace tessal
