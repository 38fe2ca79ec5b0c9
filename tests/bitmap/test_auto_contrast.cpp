// Automatic contrast enhancement: the sRGB pair, the log tables, the tile
// grid, golden estimates and curves, and a plain reference on a real photo.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "bitmap/AutoContrast.h"
#include "bitmap/Tessal_Win32.h"
#include "support/Photos.h"
#include "support/TestBitmap.h"

namespace tessal {
namespace bitmap {
namespace {

using test::Rgb;
using test::TestBitmap;
// Checks automatic contrast enhancement from its parts up to the whole image. The first tests pin
// the sRGB conversions, the log tables and the tile grid, because the estimate averages logs over
// those tiles and reports its limits as sRGB codes, from which the curve is then built. A small
// fixture carries the limits 39 and 221 on into the curve and the mapped pixels. At the end the
// library runs on a photo beside a plain copy of the same steps, and both must agree byte for
// byte, so even a change in rounding fails.
typedef CWindowsTessal T;

TEST(SRGB, BothSegmentsAndTheRoundTrip) {
  // Code 9 is the last one on the straight segment and 10 the first on the power segment. The
  // comparison is exact, so an expression that differs in the last bit fails.
  EXPECT_EQ(T::sRGB2Linear(9), 9 / 255.0 / 12.92);
  EXPECT_EQ(T::sRGB2Linear(10), std::pow((10 / 255.0 + 0.055) / 1.055, 2.4));
  EXPECT_EQ(T::Linear2sRGB(0.0), 0);
  EXPECT_EQ(T::Linear2sRGB(1.0), 255);
  // The result is rounded to the nearest code: 0.99 comes to about 253.88 on the 0 to 255 scale,
  // which truncation would turn into 253.
  EXPECT_EQ(T::Linear2sRGB(0.99), 254);
  for (int c = 0; c < 256; ++c)
    EXPECT_EQ(T::Linear2sRGB(T::sRGB2Linear(static_cast<BYTE>(c))), c) << "code " << c;
}

TEST(LogTables, EndsAndOneInnerEntry) {
  int* log = nullptr;
  int* antiLog = nullptr;
  InitializeLogTables(&log, &antiLog);
  // The tables are arrays the caller must release with delete[]. They get owners before the first
  // ASSERT, since a failing ASSERT leaves the test at once and would leak them.
  std::unique_ptr<int[]> logOwner(log), antiLogOwner(antiLog);
  ASSERT_NE(log, nullptr);
  ASSERT_NE(antiLog, nullptr);
  EXPECT_EQ(log[0], 0);
  // Code 1 is 1 / 255 / 12.92 * 65535 = 19.89 in linear 16-bit terms. Its natural log 2.990 times
  // 65535 / ln(65535) = 5909.2 rounds to 17670.
  EXPECT_EQ(log[1], 17670);
  EXPECT_EQ(log[128], 56475);
  EXPECT_EQ(log[255], 65535);
  EXPECT_EQ(antiLog[0], 1);
  EXPECT_EQ(antiLog[1], 1);
  EXPECT_EQ(antiLog[65535], 65535);
  for (int c = 1; c < 256; ++c) EXPECT_LT(log[c - 1], log[c]);

  int* onlyLog = nullptr;
  InitializeLogTables(&onlyLog, nullptr); // a null table pointer is skipped
  delete[] onlyLog;
}

TEST(ACETiles, CentralRegionAndTileSize) {
  struct Case {
    size_t width, height;
    ACETileGrid expected;
  } cases[] = {
      {100, 100, {10, 90, 10, 90, 1}},
      {1000, 10, {1, 9, 100, 900, 10}},
      {149, 149, {15, 134, 15, 134, 1}},
      {150, 150, {15, 135, 15, 135, 2}},
      {6000, 4000, {400, 3600, 600, 5400, 60}},
      {30, 20, {2, 18, 3, 27, 1}}, // larger side below 50: single-pixel tiles
      {1, 1, {0, 1, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    // Each edge is 0.1 or 0.9 of the side plus 0.5, cut to an integer, and the tile size is
    // (larger side + 50) / 100, at least 1. So 149 gives 199 / 100 = 1 and 150 gives 2, while a
    // one-pixel image still keeps the region 0 to 1.
    const ACETileGrid g = CentralTiles(c.width, c.height);
    EXPECT_EQ(g.startRow, c.expected.startRow) << c.width << "x" << c.height;
    EXPECT_EQ(g.endRow, c.expected.endRow) << c.width << "x" << c.height;
    EXPECT_EQ(g.startColumn, c.expected.startColumn) << c.width << "x" << c.height;
    EXPECT_EQ(g.endColumn, c.expected.endColumn) << c.width << "x" << c.height;
    EXPECT_EQ(g.size, c.expected.size) << c.width << "x" << c.height;
  }
}

// 10 x 10 grey 100 with a dark and a bright pixel inside the measured
// region (rows and columns 1 to 8) and a black one outside it.
TestBitmap GoldenFixture(int bytesPerPixel) {
  TestBitmap b(10, 10, bytesPerPixel, bytesPerPixel == 3 ? 2 : 0);
  b.Fill(Rgb{100, 100, 100});
  b.Set(3, 3, Rgb{20, 40, 60});
  b.Set(5, 5, Rgb{230, 220, 210});
  b.Set(0, 0, Rgb{0, 0, 0});
  return b;
}

TEST(EstimateACE, GoldenStatisticsOfASmallFixture) {
  TestBitmap b = GoldenFixture(3);
  int z1 = -1, z9 = -1, geoMean = -1;
  double gamma = 0;
  // Tiles are single pixels here. The dark pixel has luminance 0.2125 R + 0.7154 G + 0.0721 B =
  // 0.0199 in linear light, which is code 39, and the bright one 0.7266, code 221. Were the black
  // corner measured, z1 would drop to 0.
  ASSERT_TRUE(T::EstimateACE_Tolv(&z1, &z9, &geoMean, &gamma, b.data(), b.info()));
  EXPECT_EQ(z1, 39);
  EXPECT_EQ(z9, 221);
  EXPECT_EQ(geoMean, 100);
  EXPECT_EQ(gamma, 1.0);
}

TEST(ApplyACE, GoldenCurveOfTheSmallFixture) {
  BYTE table[256];
  ASSERT_TRUE(BuildACECurve(39, 221, 1.0, table));
  const int golden[][2] = {{0, 0},     {1, 1},     {20, 14},   {40, 31},   {60, 60},
                           {100, 109}, {210, 235}, {220, 246}, {230, 249}, {255, 255}};
  // The samples cover all three pieces: codes below 39 lie on the toe, 40 to 220 on the straight
  // middle and 230 on the shoulder. Code 20 is scaled by 0.01259 / 0.02029 in linear light, which
  // gives 14.
  for (const auto& g : golden) EXPECT_EQ(table[g[0]], g[1]) << "code " << g[0];

  for (int bytesPerPixel : {3, 4}) {
    TestBitmap b = GoldenFixture(bytesPerPixel);
    // The fourth byte is marked to show that the mapping writes the three colour bytes and leaves
    // this one alone.
    if (bytesPerPixel == 4) b.PixelAt(5, 5)[3] = 0x77;
    ASSERT_TRUE(T::ApplyACE_Tolv(39, 221, 100, 1.0, b.data(), b.info()));
    EXPECT_EQ(b.Get(3, 3), (Rgb{14, 31, 60}));
    EXPECT_EQ(b.Get(5, 5), (Rgb{249, 246, 235}));
    EXPECT_EQ(b.Get(0, 0), (Rgb{0, 0, 0})); // unmeasured, mapped like the rest
    EXPECT_EQ(b.Get(9, 9), (Rgb{109, 109, 109}));
    if (bytesPerPixel == 4) {
      EXPECT_EQ(b.PixelAt(5, 5)[3], 0x77);
    }
  }
}

TEST(ApplyACE, OnlyTheLowEightBitsOfTheLevelsCount) {
  TestBitmap a = GoldenFixture(3), b = GoldenFixture(3);
  ASSERT_TRUE(T::ApplyACE_Tolv(39, 221, 0, 1.0, a.data(), a.info()));
  // 39 + 256 = 295 and 221 - 512 = -291 have the low bytes 39 and 221. The geometric mean differs
  // too, so equal pixels also show that it does not influence the result.
  ASSERT_TRUE(T::ApplyACE_Tolv(39 + 256, 221 - 512, 12345, 1.0, b.data(), b.info()));
  EXPECT_EQ(a.pixels(), b.pixels());
}

TEST(AutoApplyACE, FlatImages) {
  struct Case {
    BYTE level, expected;
  } cases[] = {
      {128, 29}, // Z1 == Z9: the guard moves Z9 one code up, the image falls to the toe
      {0, 0},
      {254, 254}, // darkest tile at 254 or 255: no room for a curve, unchanged
      {255, 255},
  };
  for (const Case& c : cases) {
    TestBitmap b(4, 4, 3);
    b.Fill(Rgb{c.level, c.level, c.level});
    // At level 128 every pixel lies exactly on Z1, where the curve yields the toe value 10^-1.9 =
    // 0.0126, or code 29. Where no curve fits, the call still succeeds.
    EXPECT_TRUE(T::AutoApplyACE(b.data(), b.info()));
    EXPECT_EQ(b.Get(2, 1), (Rgb{c.expected, c.expected, c.expected})) << "level " << int(c.level);
  }
}

TEST(EstimateACE, WhiteImageReportsTheWrappedGuardCode) {
  TestBitmap b(4, 4, 3);
  b.Fill(Rgb{255, 255, 255});
  int z1, z9, geoMean;
  double gamma;
  // Z1 is code 255, not below the 0.99 ceiling of Z9, so the guard takes the next code. 255 + 1
  // wraps to 0 in a byte, and callers must expect Z9 below Z1 here.
  ASSERT_TRUE(T::EstimateACE_Tolv(&z1, &z9, &geoMean, &gamma, b.data(), b.info()));
  EXPECT_EQ(z1, 255);
  EXPECT_EQ(z9, 0);
  EXPECT_EQ(geoMean, 255);
}

TEST(ACE, RefusedArgumentsChangeNothing) {
  TestBitmap b = GoldenFixture(3);
  const std::vector<BYTE> before = b.pixels();
  int z1, z9, geoMean;
  double gamma;
  EXPECT_FALSE(T::EstimateACE_Tolv(nullptr, &z9, &geoMean, &gamma, b.data(), b.info()));
  EXPECT_FALSE(T::EstimateACE_Tolv(&z1, &z9, &geoMean, nullptr, b.data(), b.info()));
  EXPECT_FALSE(T::EstimateACE_Tolv(&z1, &z9, &geoMean, &gamma, nullptr, b.info()));
  EXPECT_FALSE(T::EstimateACE_Tolv(&z1, &z9, &geoMean, &gamma, b.data(), nullptr));
  EXPECT_FALSE(T::ApplyACE_Tolv(39, 221, 100, 1.0, nullptr, b.info()));
  EXPECT_FALSE(T::ApplyACE_Tolv(39, 221, 100, 1.0, b.data(), nullptr));
  // A gamma that is not a finite, non-negative number makes no curve.
  const double infinity = std::numeric_limits<double>::infinity();
  // -1e-300 shows that the sign itself decides: a value so close to zero would pass a test with a
  // tolerance.
  for (double gamma : {std::nan(""), infinity, -infinity, -1.0, -1e-300})
    EXPECT_FALSE(T::ApplyACE_Tolv(39, 221, 100, gamma, b.data(), b.info())) << gamma;
  EXPECT_FALSE(T::AutoApplyACE(b.data(), nullptr));

  const DWORD sizeImage = b.info()->bmiHeader.biSizeImage;
  // The last row needs its 30 pixel bytes but no padding, so nine full strides plus 29 is the
  // largest size that must still be refused.
  b.info()->bmiHeader.biSizeImage = static_cast<DWORD>(b.stride() * 9 + 10 * 3 - 1); // last row short
  EXPECT_FALSE(T::AutoApplyACE(b.data(), b.info()));
  // The size is put back first, so that the next refusal can come from the height alone. INT_MIN
  // has no positive counterpart in an int.
  b.info()->bmiHeader.biSizeImage = sizeImage;
  b.info()->bmiHeader.biHeight = INT_MIN;
  EXPECT_FALSE(T::AutoApplyACE(b.data(), b.info()));
  EXPECT_EQ(b.pixels(), before);
}

TEST(ACE, EightBitImageIsLeftUnchangedAndSucceeds) {
  TestBitmap b = GoldenFixture(3);
  const std::vector<BYTE> before = b.pixels();
  // The header alone changes; the buffer keeps its 24-bit pixels, so any write by the calls below
  // would show in the comparison.
  b.info()->bmiHeader.biBitCount = 8;
  int z1, z9, geoMean;
  double gamma;
  EXPECT_TRUE(T::EstimateACE_Tolv(&z1, &z9, &geoMean, &gamma, b.data(), b.info()));
  EXPECT_EQ(z1, 0); // its pixels read as black
  EXPECT_EQ(z9, 1);
  EXPECT_TRUE(T::AutoApplyACE(b.data(), b.info()));
  EXPECT_EQ(b.pixels(), before);
}

// The estimate and curve written out plainly, pixel by pixel through the
// accessors, as a check of the optimised tile walk and row mapping.
void ReferenceAutoACE(BYTE* data, BITMAPINFO* info) {
  // The row stride is taken from biClrImportant, not from a palette count, and the pixel accessors
  // need the same value.
  const DWORD stride = info->bmiHeader.biClrImportant;
  const int w = std::abs(info->bmiHeader.biWidth), h = std::abs(info->bmiHeader.biHeight);
  const double scale = 65535.0 / std::log(65535.0);
  auto logOf = [&](int c) {
    // The scale maps ln(65535) to 65535, so the logs fill the 16-bit range. Code 0 has no
    // logarithm and is given 0, as in the library's table.
    return c == 0 ? 0 : static_cast<int>(std::floor(std::log(T::sRGB2Linear(c) * 65535.0) * scale + 0.5));
  };
  auto antiLogOf = [&](int i) {
    return i == 0 ? 1 : static_cast<int>(std::floor(std::exp(i / scale) + 0.5));
  };
  const int si = static_cast<int>(0.1 * h + 0.5), ei = static_cast<int>(0.9 * h + 0.5);
  const int sj = static_cast<int>(0.1 * w + 0.5), ej = static_cast<int>(0.9 * w + 0.5);
  const int size = std::max(1, (std::max(w, h) + 50) / 100);
  double largest = 0, smallest = 65536, sumLog = 0;
  int tiles = 0;
  for (int i = si; i < ei; i += size)
    for (int j = sj; j < ej; j += size) {
      long long s[3] = {0, 0, 0}, n = 0;
      // Tiles at the right and bottom edges are cut off at the region's end, so the divisor must
      // be the counted n and not size * size.
      for (int y = i; y < std::min(i + size, ei); ++y)
        for (int x = j; x < std::min(j + size, ej); ++x, ++n) {
          const COLORREF p = T::GetPixel(x, y, data, info, stride);
          s[0] += logOf((p >> 16) & 255);
          s[1] += logOf((p >> 8) & 255);
          s[2] += logOf(p & 255);
        }
      // Averaging logs gives a geometric mean per channel. The integer division comes before the
      // inverse log because the library indexes a table there; a fractional mean would give
      // slightly different tiles.
      double y = 0.2125 * antiLogOf(static_cast<int>(s[0] / n)) +
                 0.7154 * antiLogOf(static_cast<int>(s[1] / n)) +
                 0.0721 * antiLogOf(static_cast<int>(s[2] / n));
      y = std::max(1.0, std::min(65535.0, y));
      largest = std::max(largest, y);
      smallest = std::min(smallest, y);
      sumLog += std::log10(y);
      ++tiles;
    }
  double z1 = smallest / 65535, z9 = std::min(0.99, largest / 65535);
  // A flat image has Z1 equal to Z9, and the curve would divide by zero. Moving Z9 one code up,
  // say from 128 to 129, keeps the interval open.
  if (z1 >= z9) z9 = T::sRGB2Linear(static_cast<BYTE>(T::Linear2sRGB(z1) + 1));
  const int nZ1 = T::Linear2sRGB(z1), nZ9 = T::Linear2sRGB(z9);

  // The limits pass through whole sRGB codes, as they do between the library's two calls. Skipping
  // this rounding would shift the curve.
  z1 = T::sRGB2Linear(nZ1);
  z9 = std::min(0.99, T::sRGB2Linear(nZ9));
  // The toe divides by z1, so a black limit is replaced by code 1.
  if (z1 == 0) z1 = T::sRGB2Linear(1);
  if (z1 >= z9) z9 = T::sRGB2Linear(static_cast<BYTE>(T::Linear2sRGB(z1) + 1));
  const double toe = std::pow(10.0, -1.9), shoulder = std::pow(10.0, -0.03);
  BYTE curve[256];
  for (int c = 0; c < 256; ++c) {
    const double l = T::sRGB2Linear(c);
    // The pieces meet: at z1 the middle yields the toe value 0.0126, at z9 the shoulder value
    // 0.933, and full white stays 1.
    const double out = l < z1   ? l * toe / z1
                       : l < z9 ? (shoulder - toe) * ((l - z1) / (z9 - z1)) + toe
                                : (1 - shoulder) * (l - z9) / (1 - z9) + shoulder;
    curve[c] = T::Linear2sRGB(out);
  }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const COLORREF p = T::GetPixel(x, y, data, info, stride);
      T::SetPixel((curve[(p >> 16) & 255] << 16) | (curve[(p >> 8) & 255] << 8) | curve[p & 255], x,
                  y, data, info, stride);
    }
}

TEST(AutoApplyACE, MatchesThePlainReferenceOnARealPhoto) {
  const test::Photo photo = test::LoadPhoto("coffee.png");
  ASSERT_GT(photo.width, 0);
  for (int bytesPerPixel : {3, 4}) {
    TestBitmap image = TestBitmap::FromRgb(photo.rgb, photo.width, photo.height, bytesPerPixel, 8);
    // The copy must come before the call, which changes the image in place.
    TestBitmap reference = image;
    ASSERT_TRUE(T::AutoApplyACE(image.data(), image.info()));
    ReferenceAutoACE(reference.data(), reference.info());
    EXPECT_EQ(image.pixels(), reference.pixels()) << bytesPerPixel << " bytes per pixel";
    // Two functions that both did nothing would also agree, so one pixel has to differ from the
    // untouched photo.
    EXPECT_NE(image.Get(300, 200), TestBitmap::FromRgb(photo.rgb, photo.width, photo.height, 3).Get(300, 200));
  }
}

// Tiles wide enough for the word-at-a-time sums (13 pixels: a group of
// eight and five on their own), on the photo enlarged.
TEST(AutoApplyACE, MatchesThePlainReferenceWithWideTiles) {
  const test::Photo photo = test::ScalePhoto(test::LoadPhoto("coffee.png"), 1301, 867);
  ASSERT_GT(photo.width, 0);
  // (1301 + 50) / 100 = 13. A tile size below eight would leave the grouped sums untested.
  ASSERT_EQ(CentralTiles(1301, 867).size, 13u);
  for (int bytesPerPixel : {3, 4}) {
    TestBitmap image = TestBitmap::FromRgb(photo.rgb, photo.width, photo.height, bytesPerPixel, 4);
    TestBitmap reference = image;
    ASSERT_TRUE(T::AutoApplyACE(image.data(), image.info()));
    ReferenceAutoACE(reference.data(), reference.info());
    EXPECT_EQ(image.pixels(), reference.pixels()) << bytesPerPixel << " bytes per pixel";
  }
}

} // namespace
} // namespace bitmap
} // namespace tessal
