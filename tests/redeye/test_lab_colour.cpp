// The fixed-point L*a*b* conversion, the red boundaries and the Lab marking
// of the candidate map, on the colours whose results are known and on every
// colour against the conversion written out plainly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "redeye/LabColour.h"

namespace tessal {
namespace redeye {
namespace {

TEST(LabColour, TablesHoldTheirDefiningValues) {
  // Channel values up to 14 all become linear 0, so in the plain conversion below the colour (14,
  // 14, 14) gives the same L, a* and b* as black.
  for (int i = 0; i <= 14; ++i) EXPECT_EQ(gamma_lut[i], 0) << i;
  EXPECT_EQ(gamma_lut[15], 1);
  EXPECT_EQ(gamma_lut[255], 255);
  EXPECT_EQ(LUT_POW_1_OVER_3[0], 0.0f);
  EXPECT_EQ(LUT_POW_1_OVER_3[8], 2.0f);
  EXPECT_NEAR(LUT_POW_1_OVER_3[255], 6.3413f, 1e-4);
  for (const auto* table : {boundary_low, boundary_high})
    for (int row = 0; row < 10; ++row) {
      // Column 0 holds the middle of a ten-wide band of L: row 4 holds 45. From column 1 on, b*
      // breakpoints stand in the odd columns in falling order, and column 17 ends the row with the
      // lowest one.
      EXPECT_EQ(table[row][0], row * 10 + 5);
      const int breakpoints[8] = {127, 96, 64, 32, 0, -32, -64, -96};
      for (int k = 0; k < 8; ++k) EXPECT_EQ(table[row][1 + 2 * k], breakpoints[k]);
      EXPECT_EQ(table[row][17], row == 0 ? -109 : row == 1 ? -112 : row == 2 ? -113 : -128);
    }
  // Column 10 follows the breakpoint 0 in column 9. The high table's entry is below the low
  // table's here, so passing the high test does not imply passing the low one.
  EXPECT_EQ(boundary_high[8][10], 33);
  EXPECT_EQ(boundary_low[8][10], 40);
}

TEST(LabColour, KnownColoursConvertAndAreTested) {
  struct Case {
    unsigned char r, g, b;
    int L, A, B;
    int bits; // what the Lab pass ORs into a marked candidate pixel
  } cases[] = {
      {255, 0, 0, 53, 73, 66, 8},      {45, 0, 0, 6, 16, 7, 4},       {0, 0, 0, 1, 0, 0, 0},
      {255, 255, 255, 99, 0, 0, 0},    {128, 128, 128, 53, 0, 0, 0},
  };
  for (const Case& c : cases) {
    int L, A, B;
    FastRGB2LAB(c.r, c.g, c.b, L, A, B);
    EXPECT_EQ(L, c.L) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    EXPECT_EQ(A, c.A) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    EXPECT_EQ(B, c.B) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    // The map starts at 1 because zero pixels are skipped. The a* map starts at 99, a value none
    // of the cases yields, so a pixel left unwritten would show even where the expected a* is 0.
    cImage map(1, 1, static_cast<unsigned char>(1)), aMap(1, 1, static_cast<unsigned char>(99));
    const unsigned char rgb[3] = {c.r, c.g, c.b};
    ComputeLabMap(rgb, &map, &aMap);
    EXPECT_EQ(map.p[0], 1 | c.bits);
    EXPECT_EQ(aMap.p[0], static_cast<unsigned char>(c.A));
  }
}

// The conversion written out plainly, every cube root from the float table.
void PlainLab(int r, int g, int b, int& L, int& A, int& B) {
  const auto cubeRoot = [](int v) -> double {
    // The straight line meets the table closely at the switch: 2321 gives about 1.3137, and 2322,
    // with index 18, gives about 1.3103.
    if (v <= 2321) return v * 0.0001886 + 0.876;
    // The result is the cube root of v / 1024. Indexing by v / 128 makes the argument eight times
    // larger and so the root twice as large, hence the half. This finer index reaches up to v =
    // 32767; beyond it v >> 10 is used.
    if ((v >> 7) <= 255) return 0.5f * LUT_POW_1_OVER_3[v >> 7];
    return LUT_POW_1_OVER_3[v >> 10];
  };
  const int Rl = gamma_lut[r], Gl = gamma_lut[g], Bl = gamma_lut[b];
  // The weights of each of the three sums add up to 1024, so equal channels give X = Y = Z and a*
  // = b* = 0. White gives 1024 * 255 + 511 = 261631, whose index v >> 10 is 255, the last table
  // entry.
  const int X = 445 * Rl + 385 * Gl + 194 * Bl + 511;
  const int Y = 218 * Rl + 732 * Gl + 74 * Bl + 511;
  const int Z = 18 * Rl + 112 * Gl + 894 * Bl + 511;
  const double fX = cubeRoot(X), fY = cubeRoot(Y), fZ = cubeRoot(Z);
  // Casts truncate before the clamp. Black has Y = 511, and 511 * 0.003446 = 1.76 gives L = 1;
  // white gives 6.3413 * 18.29 - 16 = 99.98, hence 99.
  L = std::min(std::max(Y <= 2321 ? static_cast<int>(Y * 0.003446) : static_cast<int>(fY * 18.29 - 16.0), 0), 99);
  A = std::min(std::max(static_cast<int>((fX - fY) * 72.0), -128), 127);
  B = std::min(std::max(static_cast<int>((fY - fZ) * 32.0), -128), 127);
}

TEST(LabColour, LabMapOfEveryColourMatchesThePlainConversion) {
  // One red level at a time; every fifth pixel unmarked, so that runs of
  // marked and unmarked pixels of every length meet.
  std::vector<unsigned char> rgb(256 * 256 * 3);
  cImage map(256, 256, static_cast<unsigned char>(0)), aMap(256, 256, static_cast<unsigned char>(0));
  for (int r = 0; r < 256; ++r) {
    for (int i = 0; i < 65536; ++i) {
      rgb[3 * i] = static_cast<unsigned char>(r), rgb[3 * i + 1] = static_cast<unsigned char>(i >> 8);
      rgb[3 * i + 2] = static_cast<unsigned char>(i);
      // Besides every fifth pixel, each seventh block of 64 is wholly unmarked, beginning with
      // pixels 0 to 63 and 448 to 511.
      map.p[i] = i % 5 == 0 || (i >> 6) % 7 == 0 ? 0 : 1;
      // The filler 77 is renewed for each red level, so the zero expected at unmarked pixels has
      // to be written by the call.
      aMap.p[i] = 77;
    }
    ComputeLabMap(rgb.data(), &map, &aMap);
    for (int i = 0; i < 65536; ++i) {
      const int g = i >> 8, b = i & 255;
      if (i % 5 == 0 || (i >> 6) % 7 == 0) {
        ASSERT_EQ(map.p[i], 0);
        ASSERT_EQ(aMap.p[i], 0);
        continue;
      }
      int L, A, B, fastL, fastA, fastB;
      PlainLab(r, g, b, L, A, B);
      FastRGB2LAB(static_cast<unsigned char>(r), static_cast<unsigned char>(g), static_cast<unsigned char>(b), fastL,
                  fastA, fastB);
      ASSERT_TRUE(fastL == L && fastA == A && fastB == B) << r << "," << g << "," << b;
      // The low boundary is asked first and decides alone whether there is a bit at all; a colour
      // that passes only the high one gets 0. The high boundary then chooses 8 over 4.
      const int bits = !IsRedPixel(L, A, B, boundary_low) ? 0 : IsRedPixel(L, A, B, boundary_high) ? 8 : 4;
      ASSERT_EQ(map.p[i], 1 | bits) << r << "," << g << "," << b;
      ASSERT_EQ(aMap.p[i], static_cast<unsigned char>(A & 0xff)) << r << "," << g << "," << b;
    }
  }
}

TEST(LabColour, NegativeAStoresTwosComplementAndUnmarkedPixelsAreSkipped) {
  const unsigned char rgb[6] = {0, 200, 0, 255, 0, 0};
  cImage map(1, 2, static_cast<unsigned char>(0)), aMap(1, 2, static_cast<unsigned char>(7));
  // A mark need not be 1: this one is 2, and the last check expects it to survive beside the new
  // bit, 2 | 8 = 10.
  map.p[0] = 2;
  ComputeLabMap(rgb, &map, &aMap);
  EXPECT_EQ(aMap.p[0], 190) << "a* -66";
  EXPECT_EQ(map.p[1], 0) << "red but unmarked: never converted";
  EXPECT_EQ(aMap.p[1], 0);
  ComputeLabMap(rgb + 3, &map);
  EXPECT_EQ(map.p[0], 2 | 8);
}

TEST(LabColour, BoundarySearchAtBreakpointsAndBeyondTheLast) {
  struct Case {
    int L, A, B, low;
  } cases[] = {
      {45, 25, 127, 1},  {45, 24, 127, 0},  // at a breakpoint its threshold holds
      {45, 20, 96, 1},   {45, 19, 96, 0},
      {45, 37, -40, 0},  {45, 38, -40, 1},  // -40: 33 + (-8)(50 - 33)/(-32) = 37.25
      {45, 101, -128, 1}, {45, 100, -128, 0}, // past the last: strictly above
      {5, 127, -110, 0}, {5, 127, -128, 0},  // rows 0..2 are never red down there
      {99, 112, -128, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsRedPixel(c.L, c.A, c.B, boundary_low), c.low) << c.L << "," << c.A << "," << c.B;
}

TEST(LabColour, ColourRoutines) {
  EXPECT_EQ(nonlin_to_lin(-0.081), 0.0);
  EXPECT_NEAR(nonlin_to_lin(0.081), 0.018, 1e-15);
  EXPECT_EQ(nonlin_to_lin(std::nan("")), 0.0);
  EXPECT_EQ(lin_to_nonlin(-0.5), -lin_to_nonlin(0.5));
  EXPECT_DOUBLE_EQ(lin_to_nonlin(0.01), 0.045);
  unsigned char table[256];
  MakeGammaLUT(table);
  EXPECT_EQ(table[0], 0);
  EXPECT_EQ(table[255], 255);
  // The generated table agrees with gamma_lut at both ends but not throughout, so neither can
  // replace the other.
  EXPECT_NE(std::vector<unsigned char>(table, table + 256), std::vector<unsigned char>(gamma_lut, gamma_lut + 256));
  // Half the cube root: 8 gives 2 / 2 = 1 and 512 gives 8 / 2 = 4.
  EXPECT_EQ(RR_Getpow(8), 1.0);
  EXPECT_EQ(RR_Getpow(512), 4.0);
  double x, y, z;
  rgb709_to_xyz(255, 255, 255, x, y, z);
  EXPECT_NEAR(y, 255.0, 1e-9);
  rgbcie_to_xyz(0, 0, 100, x, y, z);
  EXPECT_NEAR(z, 99.0, 1e-9);
  int v = 300;
  RR_clip(v, 0, 255);
  EXPECT_EQ(v, 255);
  v = -3;
  RR_clip(v, 0, 255);
  EXPECT_EQ(v, 0);
}

TEST(LabColour, LeastRedAGivesTheBoundaryTestForEveryLab) {
  for (int high = 0; high < 2; ++high)
    for (int L = 0; L < 100; ++L)
      for (int B = -128; B < 128; ++B) {
        // One integer has to stand for both kinds of threshold: 37.25 at L 45, b* -40 becomes 38,
        // and the strict "above 100" at b* -128 becomes 101. Where no a* is red, the value must
        // exceed 127.
        const int least = LeastRedA(L, B, high);
        for (int A = -128; A < 128; ++A)
          ASSERT_EQ(IsRedPixel(L, A, B, high ? boundary_high : boundary_low), A >= least)
              << L << "," << A << "," << B << " high " << high;
      }
}

} // namespace
} // namespace redeye
} // namespace tessal
