// Automatic contrast enhancement: tile statistics in a logarithmic domain,
// then one three-segment tone curve for the three channels.
#include "bitmap/AutoContrast.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "bitmap/BitmapLayout.h"
#include "bitmap/ToneCurve.h"

namespace tessal {
namespace bitmap {

ACETileGrid CentralTiles(size_t width, size_t height) {
  ACETileGrid g;
  g.startRow = static_cast<size_t>(0.1 * static_cast<double>(height) + 0.5);
  g.endRow = static_cast<size_t>(0.9 * static_cast<double>(height) + 0.5);
  g.startColumn = static_cast<size_t>(0.1 * static_cast<double>(width) + 0.5);
  g.endColumn = static_cast<size_t>(0.9 * static_cast<double>(width) + 0.5);
  // The tile size is a 16-bit quantity. Images whose larger side is below
  // 50 pixels (or whose size wraps to 0 in 16 bits) use single-pixel tiles.
  const UINT size = static_cast<UINT>((std::max(width, height) + 50) / 100);
  g.size = size != 0 ? size : 1;
  return g;
}

namespace {

const double kToe = std::pow(10.0, -1.9);
const double kShoulder = std::pow(10.0, -0.03);

struct TileMeans {
  int channel[3];
};

// The scale of the log domain: code 65535 holds log(65535).
double LogScale() { return 65535.0 / std::log(65535.0); }

// The antilog of log code i, rounded; code 0 stands for 1.
int AntiLog(int i, double scale) { return i == 0 ? 1 : static_cast<int>(std::floor(std::exp(i / scale) + 0.5)); }

// Adds the log codes of `count` pixels from `p` to sum[0..2]. The table is
// widened to 64 bits so that each lookup adds straight into a sum; on
// little-endian machines the bytes come from 64-bit words, eight 24-bit or
// two 32-bit pixels a word group, so that the loads are mostly the table's.
template <size_t kBytesPerPixel>
void AddTileSpan(const BYTE* p, size_t count, const long long* log, long long sum[3]) {
  long long s0 = 0, s1 = 0, s2 = 0;
  size_t x = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  const auto byte = [](uint64_t w, int i) { return static_cast<unsigned>(w >> (8 * i)) & 0xFFu; };
  if (kBytesPerPixel == 3) {
    for (; x + 8 <= count; x += 8, p += 24) {
      uint64_t a, b, c;
      std::memcpy(&a, p, 8);
      std::memcpy(&b, p + 8, 8);
      std::memcpy(&c, p + 16, 8);
      // a: r g b r g b r g; b: b r g b r g b r; c: g b r g b r g b.
      s0 += log[byte(a, 0)] + log[byte(a, 3)] + log[byte(a, 6)] + log[byte(b, 1)] + log[byte(b, 4)] +
            log[byte(b, 7)] + log[byte(c, 2)] + log[byte(c, 5)];
      s1 += log[byte(a, 1)] + log[byte(a, 4)] + log[byte(a, 7)] + log[byte(b, 2)] + log[byte(b, 5)] +
            log[byte(c, 0)] + log[byte(c, 3)] + log[byte(c, 6)];
      s2 += log[byte(a, 2)] + log[byte(a, 5)] + log[byte(b, 0)] + log[byte(b, 3)] + log[byte(b, 6)] +
            log[byte(c, 1)] + log[byte(c, 4)] + log[byte(c, 7)];
    }
  } else {
    for (; x + 2 <= count; x += 2, p += 8) {
      uint64_t a;
      std::memcpy(&a, p, 8);
      s0 += log[byte(a, 0)] + log[byte(a, 4)];
      s1 += log[byte(a, 1)] + log[byte(a, 5)];
      s2 += log[byte(a, 2)] + log[byte(a, 6)];
    }
  }
#endif
  for (; x < count; ++x, p += kBytesPerPixel) {
    s0 += log[p[0]];
    s1 += log[p[1]];
    s2 += log[p[2]];
  }
  sum[0] += s0;
  sum[1] += s1;
  sum[2] += s2;
}

// Mean log code of each channel of every tile, in row-major tile order. The
// image is walked row by row, each row feeding the tiles it crosses.
template <size_t kBytesPerPixel>
bool MeasureTilesOf(BYTE* pImageData, const BitmapLayout& layout, const int* logTable,
                    std::vector<TileMeans>* tiles) {
  const ACETileGrid g = CentralTiles(layout.width, layout.height);
  const size_t across = (g.endColumn - g.startColumn + g.size - 1) / g.size;
  const size_t down = (g.endRow - g.startRow + g.size - 1) / g.size;
  std::vector<long long> sums;
  try {
    tiles->resize(across * down);
    sums.resize(across * 3);
  } catch (const std::bad_alloc&) {
    return false;
  }
  long long log[256];
  std::copy(logTable, logTable + 256, log);
  size_t tileRow = 0;
  for (size_t i = g.startRow; i < g.endRow; i += g.size, ++tileRow) {
    const size_t bandEnd = std::min(i + g.size, g.endRow);
    std::fill(sums.begin(), sums.end(), 0);
    for (size_t y = i; y < bandEnd; ++y) {
      const BYTE* p = layout.Row(pImageData, y) + g.startColumn * kBytesPerPixel;
      long long* s = sums.data();
      for (size_t j = g.startColumn; j < g.endColumn; j += g.size, s += 3) {
        const size_t count = std::min(j + g.size, g.endColumn) - j;
        AddTileSpan<kBytesPerPixel>(p, count, log, s);
        p += count * kBytesPerPixel;
      }
    }
    const long long rows = static_cast<long long>(bandEnd - i);
    TileMeans* out = tiles->data() + tileRow * across;
    size_t t = 0;
    for (size_t j = g.startColumn; j < g.endColumn; j += g.size, ++t) {
      const long long count = rows * static_cast<long long>(std::min(j + g.size, g.endColumn) - j);
      for (int c = 0; c < 3; ++c) out[t].channel[c] = static_cast<int>(sums[t * 3 + c] / count);
    }
  }
  return true;
}

bool MeasureTiles(BYTE* pImageData, const BitmapLayout& layout, const int* logTable,
                  std::vector<TileMeans>* tiles) {
  if (layout.bytesPerPixel == 3) return MeasureTilesOf<3>(pImageData, layout, logTable, tiles);
  return MeasureTilesOf<4>(pImageData, layout, logTable, tiles);
}

} // namespace

void InitializeLogTables(int** ppnLogTable, int** ppnAntiLogTable) {
  const double dScale = LogScale();
  if (ppnLogTable != nullptr) {
    int* table = new (std::nothrow) int[256];
    if (table != nullptr) {
      table[0] = 0;
      for (int c = 1; c < 256; ++c) {
        const double linear = CWindowsTessal::sRGB2Linear(static_cast<BYTE>(c));
        table[c] = static_cast<int>(std::floor(std::log(linear * 65535.0) * dScale + 0.5));
      }
    }
    *ppnLogTable = table;
  }
  if (ppnAntiLogTable != nullptr) {
    int* table = new (std::nothrow) int[65536];
    if (table != nullptr) {
      table[0] = 1;
      for (int i = 1; i < 65536; ++i) table[i] = AntiLog(i, dScale);
    }
    *ppnAntiLogTable = table;
  }
}

bool GuardACERange(double* pdZ1, double* pdZ9) {
  if (*pdZ1 == 0.0) *pdZ1 = CWindowsTessal::sRGB2Linear(1);
  if (*pdZ1 < *pdZ9) return true;
  const BYTE z1Code = CWindowsTessal::Linear2sRGB(*pdZ1);
  *pdZ9 = CWindowsTessal::sRGB2Linear(static_cast<BYTE>(z1Code + 1));
  return z1Code < 254;
}

bool BuildACECurve(BYTE nZ1Val, BYTE nZ9Val, double dContrastGamma, BYTE table[256]) {
  double z1 = CWindowsTessal::sRGB2Linear(nZ1Val);
  double z9 = std::min(0.99, CWindowsTessal::sRGB2Linear(nZ9Val));
  if (!GuardACERange(&z1, &z9)) return false;
  for (int c = 0; c < 256; ++c) {
    const double l = CWindowsTessal::sRGB2Linear(static_cast<BYTE>(c));
    double out;
    if (l < z1) {
      out = l * kToe / z1;
    } else if (l < z9) {
      out = (kShoulder - kToe) * std::pow((l - z1) / (z9 - z1), dContrastGamma) + kToe;
    } else {
      out = (1.0 - kShoulder) * (l - z9) / (1.0 - z9) + kShoulder;
    }
    table[c] = CWindowsTessal::Linear2sRGB(out);
  }
  return true;
}

BOOL CWindowsTessal::EstimateACE_Tolv(int* pnZ1Val, int* pnZ9Val, int* pnGeoMeanVal,
                                      double* pdContrastGamma, BYTE* pImageData,
                                      BITMAPINFO* pBMI) {
  if (pnZ1Val == nullptr || pnZ9Val == nullptr || pnGeoMeanVal == nullptr ||
      pdContrastGamma == nullptr)
    return false;
  BitmapLayout layout;
  const BitmapCheck check = DescribeBitmap(pImageData, pBMI, &layout);
  if (check == BitmapCheck::Malformed) return false;

  std::vector<TileMeans> tiles;
  if (check == BitmapCheck::UnsupportedDepth) {
    // Such pixels read as black: every tile has the same statistics.
    tiles.push_back(TileMeans{{0, 0, 0}});
  } else {
    int* logTable = nullptr;
    InitializeLogTables(&logTable, nullptr);
    std::unique_ptr<int[]> logOwner(logTable);
    if (logTable == nullptr || !MeasureTiles(pImageData, layout, logTable, &tiles)) return false;
  }

  // A few thousand tiles need far fewer antilogs than the whole table holds.
  const double scale = LogScale();
  double largest = 0.0, smallest = 65536.0, sumLog = 0.0;
  for (const TileMeans& t : tiles) {
    double y = 0.2125 * AntiLog(t.channel[0], scale) + 0.7154 * AntiLog(t.channel[1], scale) +
               0.0721 * AntiLog(t.channel[2], scale);
    if (y > 65535.0) y = 65535.0;
    if (y < 1.0) y = 1.0;
    largest = std::max(largest, y);
    smallest = std::min(smallest, y);
    sumLog += std::log10(y);
  }
  const double geoMean = std::pow(10.0, sumLog / static_cast<double>(tiles.size())) / 65535.0;
  double z1 = smallest / 65535.0;
  double z9 = std::min(0.99, largest / 65535.0);
  GuardACERange(&z1, &z9);

  *pnZ1Val = Linear2sRGB(z1);
  *pnZ9Val = Linear2sRGB(z9);
  *pnGeoMeanVal = Linear2sRGB(geoMean);
  *pdContrastGamma = 1.0;
  return true;
}

bool AutomaticACECurve(BYTE* pImageData, BITMAPINFO* pBMI, ToneCurve* curve) {
  int z1 = 0, z9 = 0, geoMean = 0;
  double gamma = 1.0;
  if (!CWindowsTessal::EstimateACE_Tolv(&z1, &z9, &geoMean, &gamma, pImageData, pBMI)) return false;
  BYTE table[256];
  return BuildACECurve(static_cast<BYTE>(z1), static_cast<BYTE>(z9), gamma, table) && curve->Build(table);
}

BOOL CWindowsTessal::ApplyACE_Tolv(int nZ1Val, int nZ9Val, int /*nGeoMeanVal*/,
                                   double dContrastGamma, BYTE* pImageData, BITMAPINFO* pBMI) {
  // A NaN, infinite or negative gamma would take the curve past any code.
  if (!(dContrastGamma >= 0.0 && std::isfinite(dContrastGamma))) return false;
  return RunOnBitmap(pImageData, pBMI, [&](const BitmapLayout& layout) {
    BYTE table[256];
    // A darkest level at code 254 or 255 leaves no room for a curve.
    if (!BuildACECurve(static_cast<BYTE>(nZ1Val), static_cast<BYTE>(nZ9Val), dContrastGamma, table))
      return true;
    ToneCurve curve;
    if (!curve.Build(table)) return false;
    curve.MapImage(pImageData, layout);
    return true;
  });
}

} // namespace bitmap
} // namespace tessal
