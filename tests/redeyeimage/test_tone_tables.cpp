// The red-eye library's table builders, threshold, smoothing and LUT files.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <string>

#include "redeyeimage/ToneTables.h"
#include "Images.h"
#include "support/TempFiles.h"

namespace tessal {
namespace redeyeimage {
namespace {

using Table = std::array<unsigned char, 256>;

Table Identity() {
  Table t;
  for (int i = 0; i < 256; ++i) t[i] = static_cast<unsigned char>(i);
  return t;
}

TEST(ToneTables, NeutralCurvesAreTheIdentity) {
  Table lut;
  MakeToneLUT(lut.data(), 1.0, 1.0, 0, 255);
  EXPECT_EQ(lut, Identity());
  MakeBrightContrastLUT(lut.data(), 0, 0);
  EXPECT_EQ(lut, Identity());
  MakeBgrmLUT(lut.data(), 255);
  EXPECT_EQ(lut, Identity());
}

// With shadow and highlight equal there is no range left to stretch, so a formula dividing by
// their difference needs its own path. Level 128 itself still goes to black and 129 is the first
// white one.
TEST(ToneTables, EqualShadowAndHighlightMakeAHardStep) {
  Table lut;
  MakeToneLUT(lut.data(), 1.0, 1.0, 128, 128);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(lut[i], i <= 128 ? 0 : 255) << i;
}

TEST(ToneTables, CurvesMatchTheirFormulas) {
  Table lut;
  // The lightness-hue-chroma linearisation: 255 (i / 255)^2.2.
  MakeToneLUT(lut.data(), 1 / 2.2, 1.0, 0, 255);
  EXPECT_EQ(lut[0], 0);
  // (128 / 255)^2.2 is 0.2195, times 255 is 55.98: the table rounds, where truncation would give
  // 55.
  EXPECT_EQ(lut[128], 56);
  EXPECT_EQ(lut[255], 255);
  MakeToneLUT(lut.data(), 1.0, 1.0, 50, 200);
  EXPECT_EQ(lut[49], 0);
  // (125 - 50) / 150 of 255 is 127.5, rounded to 128; 49 and 201 lie just outside the range and
  // sit at the ends.
  EXPECT_EQ(lut[125], 128);
  EXPECT_EQ(lut[201], 255);
  // Brightening lifts every level but keeps the ends.
  MakeBrightContrastLUT(lut.data(), 50, 0);
  EXPECT_EQ(lut[0], 7); // R(20 e^0.3 - 20) through the straight contrast curve
  EXPECT_GT(lut[100], 100);
  EXPECT_EQ(lut[255], 255);
  MakeBrightContrastLUT(lut.data(), -50, 0);
  EXPECT_LT(lut[100], 100);
  // Background removal: highlight 200 whitens from W = 200 + 55^0.75.
  MakeBgrmLUT(lut.data(), 200);
  EXPECT_EQ(lut[0], 0);
  // 55^0.75 is about 20.2, so W is about 220.2 and 221 is the first level that must be fully
  // white.
  EXPECT_EQ(lut[221], 255);
  EXPECT_GT(lut[150], 150);
}

// An entry is the count strictly below its level, scaled so that the count below the top level
// becomes 255. A level without pixels follows the same rule: 25 has 51 + 51 = 102 below it and is
// already white.
TEST(ToneTables, EqualisationMapsZeroToBlackAndTheTopToWhite) {
  long hist[256] = {};
  hist[10] = 51;
  hist[20] = 51;
  hist[30] = 153;
  Table lut;
  MakeHistogramEqLUT(hist, lut.data());
  EXPECT_EQ(lut[0], 0);
  EXPECT_EQ(lut[10], 0);
  // 255 counts: level 20 has 51 below it, the top level 102, stretched to 255.
  EXPECT_EQ(lut[20], 51 * 255 / 102);
  EXPECT_EQ(lut[25], 255);
  EXPECT_EQ(lut[30], 255);
  long empty[256] = {};
  MakeHistogramEqLUT(empty, lut.data());
  // lut still holds the previous curve here, so an empty histogram has to write zeros and not just
  // return.
  EXPECT_EQ(lut, Table{});
}

TEST(ToneTables, KittlerIllingworthThreshold) {
  long empty[256] = {};
  EXPECT_EQ(KIThreshold(empty), 20);
  // Two narrow modes: the threshold falls between them.
  long twoModes[256] = {};
  for (int i = 55; i <= 65; ++i) twoModes[i] = 1000 - 50 * (i > 60 ? i - 60 : 60 - i);
  for (int i = 175; i <= 185; ++i) twoModes[i] = 1000 - 50 * (i > 180 ? i - 180 : 180 - i);
  // The modes cover 55 to 65 and 175 to 185, each falling from 1000 at its peak to 750 at its
  // edges. With t counted in the lower class, 65 to 174 separates them.
  const int t = KIThreshold(twoModes);
  EXPECT_GE(t, 65);
  EXPECT_LT(t, 175);
  // A single level has no split with two variances: the lower tail.
  long single[256] = {};
  single[100] = 50;
  EXPECT_EQ(KIThreshold(single), 100);
}

TEST(ToneTables, MovingAverage) {
  long hist[256];
  for (int i = 0; i < 256; ++i) hist[i] = i * 7 % 13;
  long copy[256];
  std::copy(hist, hist + 256, copy);
  hsmooth(copy, 0);
  EXPECT_TRUE(std::equal(hist, hist + 256, copy));
  hsmooth(copy, 2);
  // The window shrinks at the ends of the scale and the divisor with it: (0 + 7 + 1) / 3 is 2 in
  // integer division. The expected means use the untouched hist, so counts already smoothed must
  // not enter later windows.
  EXPECT_EQ(copy[0], (hist[0] + hist[1] + hist[2]) / 3);
  EXPECT_EQ(copy[100], (hist[98] + hist[99] + hist[100] + hist[101] + hist[102]) / 5);
  EXPECT_EQ(copy[255], (hist[253] + hist[254] + hist[255]) / 3);
  // A window wider than the scale averages everything.
  long wide[256];
  for (int i = 0; i < 256; ++i) wide[i] = i;
  hsmooth(wide, 1000);
  // The mean of 0 to 255 is 127.5, truncated to 127.
  for (int i = 0; i < 256; ++i) EXPECT_EQ(wide[i], 127);
}

std::string WriteLUTFile(const test::TempFolder& folder, const std::string& text) {
  const std::string name = folder.path() + "/table.lut";
  // The stream is a temporary that closes at the end of the statement, so the text is written out
  // before the caller reads the file. Opening truncates, so a second call replaces the text.
  std::ofstream(name) << text;
  return name;
}

std::string Values(int count, int value) {
  std::string text;
  // A separator follows the last value too, so another token can be appended: Values(3, 1) + "256"
  // holds four numbers.
  for (int i = 0; i < count; ++i) text += std::to_string(value) + (i % 16 == 15 ? "\n" : " \t");
  return text;
}

TEST(ToneTables, ReadLUTFiles) {
  const test::TempFolder folder;
  Table lut{};
  // One value more than the table holds: the surplus is ignored and the call still succeeds.
  const std::string full = WriteLUTFile(folder, Values(257, 7));
  EXPECT_EQ(ReadLUT(full.c_str(), lut.data()), 1);
  Table sevens;
  sevens.fill(7);
  EXPECT_EQ(lut, sevens);

  struct Case {
    std::string text;
    std::string message;
  };
  const std::string name = folder.path() + "/table.lut";
  const Case cases[] = {
      {Values(255, 1), "ReadLUT>> error reading LUT file <" + name + "> at index 255!\n\n"},
      {Values(10, 1) + "x", "ReadLUT>> error reading LUT file <" + name + "> at index 10!\n\n"},
      {Values(3, 1) + "256", "ReadLUT>> LUT(" + name + ") value 256 is outside of the range of [0,255]!\n\n"},
      {"-1", "ReadLUT>> LUT(" + name + ") value -1 is outside of the range of [0,255]!\n\n"},
  };
  for (const Case& c : cases) {
    WriteLUTFile(folder, c.text);
    // -1 is neither result of ReadLUT seen here, so the check for 0 also proves that the call ran.
    int ok = -1;
    EXPECT_EQ(test::Printed([&] { ok = ReadLUT(name.c_str(), lut.data()); }), c.message);
    EXPECT_EQ(ok, 0);
  }
  const std::string missing = folder.path() + "/missing.lut";
  EXPECT_EQ(test::Printed([&] { EXPECT_EQ(ReadLUT(missing.c_str(), lut.data()), 0); }),
            "cannot open LUT file <" + missing + "> to read!\n");
  EXPECT_EQ(ReadLUT(nullptr, lut.data()), 0);
}

} // namespace
} // namespace redeyeimage
} // namespace tessal
