// Colour shifts (hue tint, saturation, temperature),
// greyscale conversion, the estimators and the colour-space conversions.
#include "bitmap/ColorAdjustments.h"

#include <cmath>
#include <cstring>
#include <new>

#include "bitmap/BitmapLayout.h"
#include "bitmap/ChannelTables.h"
#include "bitmap/PixelQuads.h"

namespace tessal {
namespace bitmap {

// RGBtoLAB passes its channels through this table before the weighted sums. Entries stay within
// 0..255, which keeps those sums small enough for the lookups in LabF.
const BYTE gamma_lut[256] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2,
    3, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6,
    6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10, 11, 11, 11, 12,
    12, 13, 13, 13, 14, 14, 15, 15, 16, 16, 17, 17, 18, 18, 19, 19,
    20, 20, 21, 22, 22, 23, 23, 24, 25, 25, 26, 26, 27, 28, 28, 29,
    30, 30, 31, 32, 33, 33, 34, 35, 35, 36, 37, 38, 39, 39, 40, 41,
    42, 43, 43, 44, 45, 46, 47, 48, 49, 49, 50, 51, 52, 53, 54, 55,
    56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71,
    73, 74, 75, 76, 77, 78, 79, 81, 82, 83, 84, 85, 87, 88, 89, 90,
    91, 93, 94, 95, 97, 98, 99, 100, 102, 103, 105, 106, 107, 109, 110, 111,
    113, 114, 116, 117, 119, 120, 121, 123, 124, 126, 127, 129, 130, 132, 133, 135,
    137, 138, 140, 141, 143, 145, 146, 148, 149, 151, 153, 154, 156, 158, 159, 161,
    163, 165, 166, 168, 170, 172, 173, 175, 177, 179, 181, 182, 184, 186, 188, 190,
    192, 194, 196, 197, 199, 201, 203, 205, 207, 209, 211, 213, 215, 217, 219, 221,
    223, 225, 227, 229, 231, 234, 236, 238, 240, 242, 244, 246, 248, 251, 253, 255,
};

// Entry i is the cube root of i. Since the cube root of 8x is twice that of x, half of entry i is
// also the cube root of i / 8; LabF and GetPow use this for finer steps at small values.
const float LUT_POW_1_OVER_3[256] = {
    0.0f, 1.0f, 1.25992107f, 1.44224954f, 1.58740103f, 1.70997596f, 1.81712055f, 1.9129312f,
    2.0f, 2.08008385f, 2.15443468f, 2.22398019f, 2.28942847f, 2.35133457f, 2.41014218f, 2.46621203f,
    2.51984215f, 2.57128167f, 2.62074137f, 2.66840172f, 2.7144177f, 2.75892425f, 2.80203938f, 2.84386706f,
    2.88449907f, 2.92401767f, 2.96249604f, 3.0f, 3.03658891f, 3.07231688f, 3.10723257f, 3.14138055f,
    3.17480206f, 3.20753431f, 3.23961186f, 3.27106643f, 3.30192733f, 3.33222175f, 3.36197543f, 3.39121151f,
    3.41995192f, 3.44821715f, 3.47602654f, 3.50339794f, 3.5303483f, 3.55689335f, 3.58304787f, 3.60882616f,
    3.6342411f, 3.65930581f, 3.68403149f, 3.70842981f, 3.73251104f, 3.75628567f, 3.77976322f, 3.80295253f,
    3.82586241f, 3.84850121f, 3.87087655f, 3.89299631f, 3.91486764f, 3.93649721f, 3.9578917f, 3.97905731f,
    4.0f, 4.02072573f, 4.04124022f, 4.06154823f, 4.08165503f, 4.10156584f, 4.12128544f, 4.14081764f,
    4.16016769f, 4.17933941f, 4.1983366f, 4.21716356f, 4.23582363f, 4.2543211f, 4.27265882f, 4.29084063f,
    4.30886936f, 4.32674885f, 4.34448147f, 4.36207056f, 4.37951899f, 4.39682961f, 4.4140048f, 4.43104744f,
    4.44796038f, 4.46474504f, 4.48140478f, 4.49794149f, 4.51435757f, 4.53065491f, 4.5468359f, 4.56290245f,
    4.57885695f, 4.59470081f, 4.61043644f, 4.62606478f, 4.64158869f, 4.6570096f, 4.67232895f, 4.68754816f,
    4.70266914f, 4.71769381f, 4.73262358f, 4.74745941f, 4.76220322f, 4.77685595f, 4.79141998f, 4.80589533f,
    4.82028437f, 4.83458805f, 4.84880781f, 4.86294413f, 4.8769989f, 4.89097309f, 4.90486813f, 4.91868496f,
    4.93242407f, 4.94608736f, 4.95967579f, 4.97318983f, 4.98663092f, 5.0f, 5.01329803f, 5.0265255f,
    5.0396843f, 5.05277443f, 5.06579685f, 5.07875299f, 5.09164333f, 5.10446882f, 5.11722994f, 5.12992764f,
    5.14256334f, 5.15513659f, 5.16764927f, 5.18010139f, 5.19249392f, 5.20482779f, 5.21710348f, 5.22932148f,
    5.24148273f, 5.25358772f, 5.2656374f, 5.27763224f, 5.28957224f, 5.30145931f, 5.31329298f, 5.3250742f,
    5.33680344f, 5.34848118f, 5.36010838f, 5.3716855f, 5.38321257f, 5.39469051f, 5.4061203f, 5.41750145f,
    5.42883539f, 5.44012165f, 5.45136166f, 5.46255541f, 5.47370386f, 5.48480654f, 5.49586487f, 5.50687838f,
    5.51784849f, 5.52877474f, 5.53965807f, 5.55049896f, 5.56129789f, 5.57205486f, 5.58277035f, 5.59344482f,
    5.60407877f, 5.61467218f, 5.6252265f, 5.63574076f, 5.64621639f, 5.65665293f, 5.66705132f, 5.67741156f,
    5.68773413f, 5.69801903f, 5.70826769f, 5.71847916f, 5.72865438f, 5.73879337f, 5.74889708f, 5.75896502f,
    5.76899815f, 5.77899647f, 5.78896046f, 5.79889011f, 5.80878592f, 5.81864786f, 5.82847691f, 5.83827257f,
    5.84803534f, 5.85776615f, 5.86746454f, 5.87713051f, 5.88676548f, 5.8963685f, 5.90594053f, 5.91548157f,
    5.92499208f, 5.93447208f, 5.94392204f, 5.95334196f, 5.96273184f, 5.97209263f, 5.98142385f, 5.99072647f,
    6.0f, 6.00924492f, 6.0184617f, 6.02765036f, 6.03681087f, 6.04594374f, 6.05504894f, 6.06412697f,
    6.07317781f, 6.08220196f, 6.0911994f, 6.10017014f, 6.10911465f, 6.11803341f, 6.12692547f, 6.13579226f,
    6.14463377f, 6.15344954f, 6.16224003f, 6.17100573f, 6.17974663f, 6.18846273f, 6.19715452f, 6.20582199f,
    6.21446514f, 6.22308445f, 6.23167992f, 6.24025154f, 6.2487998f, 6.2573247f, 6.2658267f, 6.27430534f,
    6.2827611f, 6.29119444f, 6.29960537f, 6.30799341f, 6.31635952f, 6.32470369f, 6.33302546f, 6.34132576f,
};

namespace {

// Full weight at 128, falling to 0 at 0 and to 1 at 255: keeps a shifted
// channel inside 0..255.
int TriangleWeight(int c) { return c <= 128 ? c : 256 - c; }

// Red is taken from bits 16 to 23 and blue from the lowest byte, so 0x00FF0000 is pure red to
// ConvertToGrayscale.
BYTE Red(COLORREF c) { return static_cast<BYTE>(c >> 16); }
BYTE Green(COLORREF c) { return static_cast<BYTE>(c >> 8); }
BYTE Blue(COLORREF c) { return static_cast<BYTE>(c); }

int Largest(int a, int b, int c) {
  const int ab = a > b ? a : b;
  return ab > c ? ab : c;
}

// f of the Lab conversion: a line near black, a cube root above.
double LabF(int t) {
  // t is a channel level times 1024. The line meets the curve closely: 1.3138 at 2321, against 0.5
  // x 2.6207 = 1.3104 at 2322.
  if (t <= 2321) return 0.0001886 * t + 0.876;
  // Up to t = 32767 the index keeps three more bits than t >> 10 would, and halving the root
  // undoes that factor of 8. The two branches join at about 3.17: half of entry 255, then entry
  // 32. The largest t from RGBtoLAB, 261631, gives index 255, the last one.
  if ((t >> 7) <= 255) return 0.5 * LUT_POW_1_OVER_3[t >> 7];
  return LUT_POW_1_OVER_3[t >> 10];
}

int ClampedChannel(int c) { return c < 0 ? 0 : (c > 255 ? 255 : c); }

} // namespace

// Turns a shift into whole percent for TemperatureTables. A shift of 128 gives 50; the limits on
// both sides keep the result within -99..99, infinities included. The cast truncates, so shifts
// smaller than about 2.56 give 0 and leave the tables as identity. NaN must be refused beforehand,
// since it passes both comparisons and has no int value.
int TemperatureStrength(double dMiredShift) {
  double m;
  if (dMiredShift > 255.0)
    m = 0.99609375;
  else if (dMiredShift < -255.0)
    m = -0.99609375;
  else
    m = dMiredShift * 0.00390625;
  return static_cast<int>(100.0 * m);
}

// Moves red up and blue down by k percent of the triangle weight, or the reverse for negative k;
// green keeps its identity table. With k = 50, level 100 becomes 150 in red and 50 in blue, and
// level 200, whose weight is 56, becomes 228 and 172. k must stay within -99..99: at 100, red
// level 128 would reach 256 and wrap to 0.
ChannelTables TemperatureTables(int k) {
  ChannelTables t = ChannelTables::Identity();
  for (int c = 0; c < 256; ++c) {
    t.channel[0][c] = static_cast<BYTE>((100 * c + TriangleWeight(c) * k) / 100);
    t.channel[2][c] = static_cast<BYTE>((100 * c - TriangleWeight(c) * k) / 100);
  }
  return t;
}

// Cube root of x / 8, with x clamped to 0..2047. GetPow(64) is half of 4, the root of 8;
// GetPow(512) reads entry 64 and gives 4. Above 255, eight neighbouring inputs share one result.
double GetPow(int x) {
  if (x < 0) x = 0;
  if (x > 2047) x = 2047;
  if (x <= 255) return 0.5 * LUT_POW_1_OVER_3[x];
  return LUT_POW_1_OVER_3[x >> 3];
}

// The lower bound is applied last, so it wins if min is greater than max.
void clip(int* x, int min, int max) {
  if (*x > max) *x = max;
  if (*x < min) *x = min;
}

// Precomputes the tinted value of every channel level, so that no colour conversion is needed here
// per pixel. The table holds one block of 65536 bytes for each channel, then a row of 256 for each
// value of max, then one byte for each level c. It must return true before the table is used.
bool HueTint::Prepare(double dHueShiftAngle, double dHueShiftMagnitude) {
  const double percent = dHueShiftMagnitude * 100.0;
  // The comparison is written with a negation so that NaN fails it too. Percentages of 2^31 or
  // more are refused because the cast to int below would be undefined for them.
  if (!std::isfinite(dHueShiftAngle) || !(std::fabs(percent) < 2147483648.0)) return false;
  // The nothrow form turns a failed allocation into a false result instead of an exception.
  moved_.reset(new (std::nothrow) BYTE[3 * 65536]);
  if (!moved_) return false;
  // Whole percent, truncated: a magnitude of 0.5 gives 50, and one below 0.01 gives 0, which makes
  // every entry equal to its own level.
  const int64_t n = static_cast<int>(percent);
  const float hue = static_cast<float>(dHueShiftAngle);
  for (int max = 0; max < 256; ++max) {
    float target[3];
    // The target colour has the requested hue at full saturation, and its brightness follows max.
    // Each level then moves n percent of the way to it: from c = 100 towards t = 200 with n = 50
    // gives 150.
    HsvToRgb(&target[0], &target[1], &target[2], hue, 1.0f, static_cast<float>(max) / 255.0f);
    for (int k = 0; k < 3; ++k) {
      BYTE* moved = moved_.get() + k * 65536 + max * 256;
      const int t = static_cast<int>(target[k]);
      // 64 bits: a magnitude far beyond 1 must wrap, not overflow.
      for (int c = 0; c < 256; ++c) moved[c] = static_cast<BYTE>(c + (t - c) * n / 100);
    }
  }
  return true;
}

bool SaturationScale::Prepare(double dSaturationShiftFactor) {
  // NaN is the only factor refused here; the others are narrowed to float.
  if (std::isnan(dSaturationShiftFactor)) return false;
  factor_ = static_cast<float>(dSaturationShiftFactor);
  return true;
}

void CWindowsTessal::RGBtoHSV(float r, float g, float b, float* h, float* s, float* v) {
  RgbToHsv(r, g, b, h, s, v);
}

void CWindowsTessal::HSVtoRGB(float* r, float* g, float* b, float h, float s, float v) {
  HsvToRgb(r, g, b, h, s, v);
}

BOOL CWindowsTessal::ApplyColorHueShift(double dHueShiftAngle, double dHueShiftMagnitude,
                                        BYTE* pImageData, BITMAPINFO* pBMI) {
  HueTint tint;
  const auto settle = [&]() -> std::optional<BOOL> {
    // Tested before Prepare, so a magnitude of 0 succeeds without allocating the table, whatever
    // the angle is.
    if (dHueShiftMagnitude == 0.0) return true;
    // This runs before the depth is considered, so unusable parameters give false even for a
    // bitmap whose depth would be left alone. No pixel has been changed at that point.
    if (!tint.Prepare(dHueShiftAngle, dHueShiftMagnitude)) return false;
    return std::nullopt;
  };
  return RunOnBitmap(pImageData, pBMI, settle, [&](const BitmapLayout& layout) {
    ForEachPixel(pImageData, layout, [&tint](BYTE* p) { tint.Apply(p); });
  });
}

BOOL CWindowsTessal::ApplyColorSaturationShift(double dSaturationShiftFactor, BYTE* pImageData,
                                               BITMAPINFO* pBMI) {
  SaturationScale scale;
  const auto settle = [&]() -> std::optional<BOOL> {
    // A factor of 0 means no change and ends the call before any pixel is converted.
    if (dSaturationShiftFactor == 0.0) return true;
    if (!scale.Prepare(dSaturationShiftFactor)) return false;
    return std::nullopt;
  };
  return RunOnBitmap(pImageData, pBMI, settle, [&](const BitmapLayout& layout) {
    ForEachPixelInHsv(pImageData, layout, scale);
  });
}

BOOL CWindowsTessal::ApplyColorTemperatureShift(double dMiredShift, BYTE* pImageData,
                                                BITMAPINFO* pBMI) {
  const auto settle = [&]() -> std::optional<BOOL> {
    // Keeps NaN away from the cast in TemperatureStrength. Infinite shifts may go on, because they
    // are limited there.
    if (std::isnan(dMiredShift)) return false;
    if (dMiredShift == 0.0) return true;
    return std::nullopt;
  };
  return RunOnBitmap(pImageData, pBMI, settle, [&](const BitmapLayout& layout) {
    // The tables are built once per call; after that each pixel costs three lookups.
    MapChannels(pImageData, layout, TemperatureTables(TemperatureStrength(dMiredShift)));
  });
}

BOOL CWindowsTessal::ConvertToGrayscale(COLORREF rgbFilter, COLORREF cmyFilter,
                                        BYTE* pImageData, BITMAPINFO* pBMI) {
  // Each channel is weighted by how little the filters hold it back; the
  // cyan, magenta and yellow filters hold back red, green and blue.
  const int wR = 255 - Largest(Green(rgbFilter), Blue(rgbFilter), Red(cmyFilter));
  // With an rgbFilter of 0x804000 and a cmyFilter of 0, the weights are 255 - 64 = 191, 255 - 128
  // = 127 and 127. A pixel (100, 50, 0) then becomes 25450 / 445 = 57. Two zero filters give three
  // weights of 255, the plain average.
  const int wG = 255 - Largest(Red(rgbFilter), Blue(rgbFilter), Green(cmyFilter));
  const int wB = 255 - Largest(Red(rgbFilter), Green(rgbFilter), Blue(cmyFilter));
  return RunOnBitmap(pImageData, pBMI, [&](const BitmapLayout& layout) {
    // ((sum x 100) / D) / 100 with truncating integer quotients is sum / D.
    if (wR + wG + wB == 0) {
      // GreyWeights divides by the sum of the weights, so a sum of 0 must not reach it. An
      // rgbFilter of 0xFFFFFF leads here.
      static const BYTE kBlack[256] = {};
      MapChannels(pImageData, layout, ChannelTables::Same(kBlack));
    } else {
      // Identity tables write the grey level itself to all three channels.
      MapGrey(pImageData, layout, GreyWeights(wR, wG, wB), ChannelTables::Identity());
    }
  });
}

BOOL CWindowsTessal::ConvertToGrayscale(COLORREF clrFilter, BYTE* pImageData, BITMAPINFO* pBMI) {
  // A cmyFilter of 0 never raises the maximum of any channel, so the weights depend on clrFilter
  // alone.
  return ConvertToGrayscale(clrFilter, 0, pImageData, pBMI);
}

BOOL CWindowsTessal::ConvertToGrayscale(BYTE* pImageData, BITMAPINFO* pBMI) {
  return RunOnBitmap(pImageData, pBMI, [&](const BitmapLayout& layout) {
    // Equal weights give the truncated average: (10, 20, 31) becomes 61 / 3 = 20.
    MapGrey(pImageData, layout, GreyWeights(1, 1, 1), ChannelTables::Identity());
  });
}

BOOL CWindowsTessal::EstimateColorTemperatureShift(double* pdMiredShift, BYTE* pImageData,
                                                   BITMAPINFO* pBMI) {
  BitmapLayout layout;
  // Only a malformed bitmap is refused; a depth other than 24 or 32 bits still gets a result. On
  // failure the output keeps its old value.
  if (pdMiredShift == nullptr || DescribeBitmap(pImageData, pBMI, &layout) == BitmapCheck::Malformed) return false;
  *pdMiredShift = 0.0;
  return true;
}

BOOL CWindowsTessal::EstimateColorSaturationShift(double* pdSaturationShiftFactor,
                                                  BYTE* pImageData, BITMAPINFO* pBMI) {
  BitmapLayout layout;
  if (pdSaturationShiftFactor == nullptr || DescribeBitmap(pImageData, pBMI, &layout) == BitmapCheck::Malformed)
    return false;
  *pdSaturationShiftFactor = 0.0;
  return true;
}

BOOL CWindowsTessal::EstimateColorHueShift(double* pdHueShiftAngle, double* pdHueShiftMagnitude,
                                           BYTE* pImageData, BITMAPINFO* pBMI) {
  BitmapLayout layout;
  // Both pointers and the bitmap are checked before either output is written, so a failure never
  // leaves one of them changed.
  if (pdHueShiftAngle == nullptr || pdHueShiftMagnitude == nullptr ||
      DescribeBitmap(pImageData, pBMI, &layout) == BitmapCheck::Malformed)
    return false;
  *pdHueShiftAngle = 0.0;
  *pdHueShiftMagnitude = 0.0;
  return true;
}

// Describes the tint that opposes a given colour: the hue half a turn away, with the colour's
// saturation as the magnitude. The channels go to RgbToHsv as they come, without clamping.
BOOL CWindowsTessal::EstimateColorHueShift(double* pdHueShiftAngle, double* pdHueShiftMagnitude,
                                           int r, int g, int b) {
  if (pdHueShiftAngle == nullptr || pdHueShiftMagnitude == nullptr) return false;
  float h, s, v;
  RgbToHsv(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b), &h, &s, &v);
  float opposite = 180.0f + h;
  // A hue of 200 gives 380 and wraps to 20. Exactly 360, from a hue of 180, is kept as 360.
  if (opposite > 360.0f) opposite -= 360.0f;
  *pdHueShiftAngle = opposite;
  *pdHueShiftMagnitude = s;
  return true;
}

// The shifts are taken in 64 bits so that no input overflows; for channels
// 0..255 the values are those of 32-bit arithmetic.
void CWindowsTessal::RGBtoYCbCr(int r, int g, int b, int* y, int* cb, int* cr) {
  // Fixed-point form of the double overload, with the factors in 1024ths. Chroma is centred on 0,
  // without an offset. Pure blue (0, 0, 255) gives luma 29325 >> 10 = 28, cb 127 and cr -20; the
  // shift rounds negative values down, not towards zero.
  const int64_t luma = (306 * static_cast<int64_t>(r) + 601 * static_cast<int64_t>(g) +
                        115 * static_cast<int64_t>(b)) >> 10;
  *y = static_cast<int>(luma);
  *cr = static_cast<int>((730 * (r - luma)) >> 10);
  *cb = static_cast<int>((577 * (b - luma)) >> 10);
}

void CWindowsTessal::RGBtoYCbCr(int r, int g, int b, double* y, double* cb, double* cr) {
  // Nothing is rounded or clamped here: pure blue gives a luma of 28.56, cb of about 127.7 and cr
  // of about -20.4.
  const double luma = 0.299 * r + 0.587 * g + 0.112 * b;
  *y = luma;
  *cr = (r - luma) * 0.713;
  *cb = (b - luma) * 0.564;
}

void CWindowsTessal::RGBtoLAB(int r, int g, int b, int* L, int* A, int* B) {
  // Clamping makes any int a valid table index, so channels outside 0..255 count as the nearest
  // end.
  const int rl = gamma_lut[ClampedChannel(r)];
  const int gl = gamma_lut[ClampedChannel(g)];
  const int bl = gamma_lut[ClampedChannel(b)];
  // The weights of each row add up to 1024, so a grey gives equal X, Y and Z, and a and b come out
  // as 0. The 511 is about half a unit, for rounding. Keep the row sums at 1024: white reaches
  // 1024 x 255 + 511 = 261631, and a larger sum could run past the cube root table.
  const int X = 445 * rl + 385 * gl + 194 * bl + 511;
  const int Y = 218 * rl + 732 * gl + 74 * bl + 511;
  const int Z = 18 * rl + 112 * gl + 894 * bl + 511;
  const double fY = LabF(Y);
  // The limit must match the one in LabF, since fY is on its straight part up to there. Both
  // formulas give 7 around the join. Pure green (0, 255, 0) has Y = 187171, so fY is entry 182,
  // 5.667, and the lightness is 87.
  int lightness = Y <= 2321 ? static_cast<int>(0.003446 * Y) : static_cast<int>(18.29 * fY - 16.0);
  // For the same green, X reads entry 96 and Z half of entry 227, which gives a = 72 x (4.579 -
  // 5.667) = -78 and b = 32 x (5.667 - 3.050) = 83, both truncated towards zero.
  int a = static_cast<int>(72.0 * (LabF(X) - fY));
  int bb = static_cast<int>(32.0 * (fY - LabF(Z)));
  // White comes to 99.98 before truncation, so 99 is the top of the lightness range. The other two
  // results are held to what a signed byte can store.
  clip(&lightness, 0, 99);
  clip(&a, -128, 127);
  clip(&bb, -128, 127);
  *L = lightness;
  *A = a;
  *B = bb;
}

} // namespace bitmap
} // namespace tessal
