// Tone and threshold operations per colour class, the histogram rules,
// and the entries of the classes that only report that they cannot.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "dustremoval/Histogram.h"

namespace tessal {
namespace dustremoval {
namespace {

using test::Bytes;
using test::MakeImage;
using test::PixelsOf;

// Runs the callable and returns what it wrote to standard output. The callables may hold
// expectations of their own, so one statement can check both a return value and the text.
std::string Stdout(const std::function<void()>& run) {
  ::testing::internal::CaptureStdout();
  run();
  return ::testing::internal::GetCapturedStdout();
}

std::string Stderr(const std::function<void()>& run) {
  ::testing::internal::CaptureStderr();
  run();
  return ::testing::internal::GetCapturedStderr();
}

TEST(StripColor, EachClassRemovesColourInsideTheRectangleOnly) {
  // Right and bottom are exclusive: the rectangle covers just the second pixel of the row.
  common::tagRECT roi = {1, 0, 2, 1};
  auto rgb = MakeImage<RGBImage>(2, 1, 3, {200, 100, 100, 200, 100, 100});
  rgb->StripColor(roi);
  // The grey is the weighted luma of the pixel: 0.299 x 200 + 0.587 x 100 + 0.114 x 100 = 129.9,
  // rounded to 130.
  EXPECT_EQ(PixelsOf(*rgb), (Bytes{200, 100, 100, 130, 130, 130}));
  common::tagRECT outside = {1, 0, 3, 1};
  rgb->StripColor(outside); // not inside the image: nothing changes
  EXPECT_EQ(PixelsOf(*rgb), (Bytes{200, 100, 100, 130, 130, 130}));
  // These inks are the same colour as the RGB pixel, 255 - 200 and 255 - 100. Stripping moves it
  // all into the black ink, 255 - 130 = 125.
  auto cmyk = MakeImage<CMYKImage>(2, 1, 4, {55, 155, 155, 0, 55, 155, 155, 0});
  cmyk->StripColor(roi);
  EXPECT_EQ(PixelsOf(*cmyk), (Bytes{55, 155, 155, 0, 0, 0, 0, 125}));
  auto lhc = MakeImage<LHCImage>(2, 1, 3, {100, 50, 60, 100, 50, 60});
  lhc->StripColor(roi);
  // The first sample, the lightness, is kept and the two colour samples become 0.
  EXPECT_EQ(PixelsOf(*lhc), (Bytes{100, 50, 60, 100, 0, 0}));
  auto gray = MakeImage<GRAYImage>(2, 1, 1, {5, 6});
  gray->StripColor(roi);
  EXPECT_EQ(PixelsOf(*gray), (Bytes{5, 6}));
}

TEST(HistEq, ConstantTwoValuesAndTheLightnessOnly) {
  auto flat = MakeImage<GRAYImage>(4, 4, 1, Bytes(16, 77));
  flat->HistEq();
  EXPECT_EQ(PixelsOf(*flat), Bytes(16, 0));
  // 1 pixel of 255 at 10: enough; 1 of 300: not.
  Bytes two(255, 200);
  two[0] = 10;
  auto enough = MakeImage<GRAYImage>(255, 1, 1, two);
  enough->HistEq();
  EXPECT_EQ(PixelsOf(*enough)[0], 0);
  EXPECT_EQ(PixelsOf(*enough)[1], 255);
  Bytes few(300, 200);
  few[0] = 10;
  auto tooFew = MakeImage<GRAYImage>(300, 1, 1, few);
  tooFew->HistEq();
  // The lone dark pixel falls short of 1/255 of the image, so the result is the same as for a
  // constant image: all 0, the pixels of 200 included.
  EXPECT_EQ(PixelsOf(*tooFew), Bytes(300, 0));
  auto lhc = MakeImage<LHCImage>(2, 1, 3, {10, 50, 60, 200, 70, 80});
  lhc->HistEq();
  // Equalising touches the first sample of each pixel, 10 -> 0 and 200 -> 255; the colour samples
  // pass through.
  EXPECT_EQ(PixelsOf(*lhc), (Bytes{0, 50, 60, 255, 70, 80}));
}

TEST(Binarize, PerClassRules) {
  auto rgb = MakeImage<RGBImage>(1, 1, 3, {127, 128, 200});
  EXPECT_EQ(rgb->Binarize(128), 1);
  // Each sample is compared on its own, so a pixel can come out coloured, and a sample equal to
  // the threshold turns 255.
  EXPECT_EQ(PixelsOf(*rgb), (Bytes{0, 255, 255}));
  auto lhc = MakeImage<LHCImage>(2, 1, 3, {100, 50, 60, 101, 50, 60});
  EXPECT_EQ(lhc->Binarize(100), 1);
  // Here a lightness equal to the threshold counts as dark, unlike in RGB and GRAY. Dark pixels
  // lose all three samples; the others get a lightness of 200 and keep their colour.
  EXPECT_EQ(PixelsOf(*lhc), (Bytes{0, 0, 0, 200, 50, 60}));
  auto gray = MakeImage<GRAYImage>(2, 1, 1, {9, 10});
  EXPECT_EQ(gray->Binarize(10), 1);
  EXPECT_EQ(PixelsOf(*gray), (Bytes{0, 255}));
  auto cmyk = MakeImage<CMYKImage>(1, 1, 4, {1, 2, 3, 4});
  EXPECT_EQ(Stderr([&] { EXPECT_EQ(cmyk->Binarize(10), 0); }), "Not available for CMYK images!\n");
  EXPECT_EQ(PixelsOf(*cmyk), (Bytes{1, 2, 3, 4}));
}

TEST(Thresholding, EveryClassPrintsItsThresholdAndBinarises) {
  // Two populations of key values, 0 and 130: the variance rule splits
  // them at 1, the first of the equal minima.
  auto rgb = MakeImage<RGBImage>(2, 1, 3, {0, 0, 0, 200, 100, 100});
  // The messages are compared exactly, and the RGB ones have no space before the equals sign,
  // unlike those of the other classes.
  EXPECT_EQ(Stdout([&] { EXPECT_EQ(rgb->Factor2Thresholding(), 1); }), "Threshold by Factor2= 1\n");
  EXPECT_EQ(PixelsOf(*rgb), (Bytes{0, 0, 0, 255, 255, 255}));
  auto gray = MakeImage<GRAYImage>(2, 1, 1, {0, 130});
  EXPECT_EQ(Stdout([&] { EXPECT_EQ(gray->Factor2Thresholding(), 1); }), "Threshold by Factor2 = 1\n");
  EXPECT_EQ(PixelsOf(*gray), (Bytes{0, 255}));
  auto cmyk = MakeImage<CMYKImage>(2, 1, 4, {0, 0, 0, 255, 55, 155, 255, 0});
  EXPECT_EQ(Stdout([&] { EXPECT_EQ(cmyk->Factor2Thresholding(), 1); }), "Threshold by Factor2 = 1\n");
  // R 200 and G 100 are above 1, B 0 is not: only yellow ink is left.
  EXPECT_EQ(PixelsOf(*cmyk), (Bytes{0, 0, 0, 255, 0, 0, 255, 0}));
  // A printed 0 is a valid result here: the call returns 1 and binarises, with 0 dark and 130
  // light. Unlike Binarize() it discards the pixel's colour and writes 128 and 0 in both cases.
  auto lhc = MakeImage<LHCImage>(2, 1, 3, {0, 9, 9, 130, 9, 9});
  EXPECT_EQ(Stdout([&] { EXPECT_EQ(lhc->Factor2Thresholding(), 1); }), "Threshold by Factor2 = 0\n");
  EXPECT_EQ(PixelsOf(*lhc), (Bytes{0, 128, 0, 255, 128, 0}));
}

TEST(Thresholding, ARuleThatFindsZeroLeavesTheImageAndSaysSo) {
  // A single value: every entropy split is 0, the first (t = 0) wins.
  auto gray = MakeImage<GRAYImage>(3, 1, 1, {90, 90, 90});
  EXPECT_EQ(Stdout([&] { EXPECT_EQ(gray->Entropy2Thresholding(), 0); }), "Threshold by Entropy2 = 0\n");
  EXPECT_EQ(PixelsOf(*gray), (Bytes{90, 90, 90}));
  auto rgb = MakeImage<RGBImage>(1, 1, 3, {90, 90, 90});
  EXPECT_EQ(Stdout([&] { rgb->Entropy2Thresholding(); }), "Threshold by Entropy2= 0\n");
  // Nothing below the criterion's start of 0: the 5 % tail itself.
  EXPECT_EQ(Stdout([&] { rgb->KIThresholding(); }), "Threshold by Kittler/Illingworth= 90\n");
  auto lhc = MakeImage<LHCImage>(1, 1, 3, {90, 90, 90});
  // The same three bytes print 90 in RGB and 35 here, so thresholds from the two classes are not
  // on one scale.
  EXPECT_EQ(Stdout([&] { lhc->KIThresholding(); }), "Threshold by Kittler/Illingworth = 35\n");
}

TEST(HistogramRules, SmoothingEntropyVarianceAndTheKittlerStart) {
  Histogram h(256);
  h[10] = 100.0;
  h.Smooth(4);
  // Smooth(4) averages nine bins, four on each side, so the 100 spreads as 100 / 9 over bins 6 to
  // 14. The sums must use the unsmoothed values; otherwise the spike would leak past 14.
  for (int i = 0; i < 256; ++i) EXPECT_DOUBLE_EQ(h[i], i >= 6 && i <= 14 ? 100.0 / 9 : 0.0) << i;
  Histogram edges(9);
  edges[0] = 9;
  edges[8] = 9;
  edges.Smooth(4);
  // At the ends the window shrinks and so does the divisor: bin 0 averages bins 0 to 4, 9 / 5,
  // while bin 4 sees all nine bins and both peaks, 18 / 9.
  EXPECT_DOUBLE_EQ(edges[0], 9.0 / 5);
  EXPECT_DOUBLE_EQ(edges[4], 18.0 / 9);
  EXPECT_DOUBLE_EQ(edges[8], 9.0 / 5);

  Histogram empty(256);
  EXPECT_EQ(empty.Entropy2TH(), 0);
  Histogram twoPeaks(256);
  // Two equal bells around 60 and 190 with a deviation of 10, since 2 x 10 x 10 = 200. The
  // accepted range of 91 to 159 is the gap that starts three deviations from either centre.
  for (int i = 0; i < 256; ++i) twoPeaks[i] = std::exp(-(i - 60) * (i - 60) / 200.0) + std::exp(-(i - 190) * (i - 190) / 200.0);
  const int entropy = twoPeaks.Entropy2TH(), variance = twoPeaks.Factor2TH(), kittler = twoPeaks.KITH();
  for (int t : {entropy, variance, kittler}) {
    EXPECT_GT(t, 90);
    EXPECT_LT(t, 160);
  }
  // With all the weight in the first or last bin, the threshold must still leave at least one bin
  // on either side.
  for (int at : {0, 255}) {
    Histogram spike(256);
    spike[at] = 50;
    const int t = spike.Factor2TH();
    EXPECT_GE(t, 1);
    EXPECT_LE(t, 254);
  }
  Histogram dark(256);
  for (int i = 0; i < 30; ++i) dark[i] = 10;
  // The result may lie above the occupied bins: they end at 29, and bin 40 is empty.
  EXPECT_EQ(dark.KITH(), 40);
  // Without bins there is not even an h[0] to read, so the rules must settle for 0 first.
  Histogram none(0);
  EXPECT_EQ(none.Bins(), 0);
  EXPECT_EQ(none.KITH(), 0);
  EXPECT_EQ(none.Entropy2TH(), 0);
}

TEST(HistogramRules, WhitePeakFindsTheFootOfTheBrightestPeak) {
  Histogram h(256);
  // A floor of 5, the bright peak around 220 with a deviation of 5 and a lower, wider one around
  // 80. At 190, six deviations away, the bright peak adds practically nothing, so the foot must
  // lie between there and 220.
  for (int i = 0; i < 256; ++i) h[i] = 5 + 1000 * std::exp(-(i - 220) * (i - 220) / 50.0) + 300 * std::exp(-(i - 80) * (i - 80) / 400.0);
  const int foot = h.WhitePeak();
  EXPECT_LT(foot, 220);
  EXPECT_GT(foot, 190);
}

TEST(HistogramRules, DumpWritesOneTruncatedValueALine) {
  test::TempFolder folder;
  Histogram h(3);
  h[0] = 1.9;
  h[2] = 7;
  ASSERT_EQ(h.Dump(folder.File("h.txt").c_str()), 1);
  const Bytes text = test::ReadBytes(folder.File("h.txt"));
  EXPECT_EQ(std::string(text.begin(), text.end()), "1\n0\n7\n");
  // The folder "none" does not exist, so the file cannot be created and the call returns 0.
  EXPECT_EQ(h.Dump(folder.File("none/h.txt").c_str()), 0);
}

TEST(LevelsAndBrightness, TablesReachEverySampleExceptInLhc) {
  auto cmyk = MakeImage<CMYKImage>(1, 1, 4, {10, 100, 200, 250});
  cmyk->AdjLevels(1.0, 1.0, 100, 200);
  // All four inks go through the table: 10 and the shadow of 100 give 0, the highlight of 200 and
  // 250 give 255.
  EXPECT_EQ(PixelsOf(*cmyk), (Bytes{0, 0, 255, 255}));
  cmyk->AdjBrightContrast(0, 0);
  EXPECT_EQ(PixelsOf(*cmyk), (Bytes{0, 0, 255, 255}));
  auto rgb = MakeImage<RGBImage>(1, 1, 3, {100, 120, 140});
  rgb->AdjBrightContrast(50, 0);
  for (uint8_t v : PixelsOf(*rgb)) EXPECT_GT(v, 140);
  auto lhc = MakeImage<LHCImage>(1, 1, 3, {10, 100, 200});
  // Applied to these samples, the levels would give 0, 0, 255 as above; the LHC versions of both
  // calls leave the pixel alone.
  lhc->AdjLevels(1.0, 1.0, 100, 200);
  lhc->AdjBrightContrast(50, 50);
  EXPECT_EQ(PixelsOf(*lhc), (Bytes{10, 100, 200}));
}

TEST(UnavailableOperations, ReportAndChangeNothing) {
  auto cmyk = MakeImage<CMYKImage>(10, 10, 4, Bytes(400, 7));
  auto lhc = MakeImage<LHCImage>(10, 10, 3, Bytes(300, 7));
  auto gray = MakeImage<GRAYImage>(10, 10, 1, Bytes(100, 7));
  // The LHC dither cases name a file but expect the class's own refusal, not the message about
  // opening it. FSErrorDiffusion on LHC fails silently, so its 0 is the only sign.
  struct Case {
    std::function<int()> call;
    const char* message;
  } cases[] = {
      {[&] { return cmyk->EdgeDetect(); }, "Please convert to GRAY level representation first!\n"},
      {[&] { return lhc->ColorSmoothDither("any.dmf"); }, "Sorry! no Vandrel Dither available in LHC space!\n"},
      {[&] { return lhc->TesminDither("any.dmf", 0.5f); }, "Sorry! no Tesmin Dither available in LHC space!\n"},
      {[&] { return gray->TextEnh(); }, "the algorithm isn't available for GRAY images\n"},
      {[&] { return cmyk->TextEnh(); }, "the algorithm isn't available for CMYK images\n"},
      {[&] { return lhc->TextEnh(); }, "the algorithm isn't available for LHC images\n"},
      {[&] { return lhc->FSErrorDiffusion(); }, ""},
      {[&] { return gray->ColorSmoothDither("/no/such/file.dmf"); }, "Cannot open dither matrix file !\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Stderr([&] { EXPECT_EQ(c.call(), 0); }), c.message);
  EXPECT_EQ(PixelsOf(*cmyk), Bytes(400, 7));
  EXPECT_EQ(PixelsOf(*lhc), Bytes(300, 7));
  EXPECT_EQ(PixelsOf(*gray), Bytes(100, 7));
}

TEST(DitherWrappers, MatricesAreTurnedRoundBeforeDithering) {
  test::TempFolder folder;
  // 1 x 1 matrices of 127: turned into 129, so samples up to 129 go black.
  ASSERT_TRUE(test::WriteText(folder.File("m.dmf"), "DMF\n1 1\n127\n127\n127\n127\n"));
  // A matrix entry v becomes 256 - v. The samples 128, 129 and 130 tell the two apart: against an
  // unturned 127 all three would be white, against 129 only 130 is.
  auto rgb = MakeImage<RGBImage>(2, 1, 3, {129, 130, 0, 255, 128, 129});
  EXPECT_EQ(rgb->ColorSmoothDither(folder.File("m.dmf").c_str()), 1);
  EXPECT_EQ(PixelsOf(*rgb), (Bytes{0, 255, 0, 255, 0, 0}));
  auto gray = MakeImage<GRAYImage>(4, 1, 1, {0, 50, 200, 255});
  EXPECT_EQ(gray->TesminDither(folder.File("m.dmf").c_str(), 2.0f), 1); // never an edge: plain threshold
  EXPECT_EQ(PixelsOf(*gray), (Bytes{0, 0, 255, 255}));
}

TEST(DitherWrappers, EntriesAtTheEndsOfTheIntRangeTurnRound) {
  test::TempFolder folder;
  // INT_MIN + 256 and INT_MIN turn into INT_MAX (always black), INT_MAX
  // into 256 - INT_MAX (always white), also where the edge-adaptive
  // dither pulls the threshold toward the middle.
  std::string planes;
  // The first entry is the nearest one to overflow: 256 + 2147483392 = 2147483648, one more than
  // INT_MAX, so the turned value has to be held at INT_MAX.
  for (int p = 0; p < 4; ++p) planes += "-2147483392 -2147483648 2147483647\n";
  ASSERT_TRUE(test::WriteText(folder.File("ends.dmf"), "DMF\n3 1\n" + planes));
  auto ordered = MakeImage<GRAYImage>(3, 1, 1, {200, 255, 0});
  EXPECT_EQ(ordered->ColorSmoothDither(folder.File("ends.dmf").c_str()), 1);
  EXPECT_EQ(PixelsOf(*ordered), (Bytes{0, 0, 255}));
  // Neighbours jump between 0, 200 and 255 and alpha is 0, so the edge path meets the extreme
  // thresholds; just the two output values are required.
  auto edges = MakeImage<GRAYImage>(3, 2, 1, {200, 255, 0, 0, 255, 200});
  EXPECT_EQ(edges->TesminDither(folder.File("ends.dmf").c_str(), 0.0f), 1);
  for (uint8_t v : PixelsOf(*edges)) EXPECT_TRUE(v == 0 || v == 255);
}

} // namespace
} // namespace dustremoval
} // namespace tessal
