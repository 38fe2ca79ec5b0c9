// Tone tables, dither-matrix files and the three halftoning methods.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "Fixtures.h"

namespace tessal {
namespace dustremoval {
namespace {

using test::Bytes;
using test::MakeImage;
using test::PixelsOf;
using Tones = test::Open<GRAYImage>;

TEST(LevelsTable, NeutralSettingsGiveTheIdentity) {
  int lut[256];
  Tones::MakeLevelsLUT(lut, 1.0, 1.0, 0, 255);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(lut[i], i);
}

// The first argument is the reciprocal of the exponent: 1 / 2.2 darkens with a power of 2.2, and
// 2.2 brightens with a power of 1 / 2.2. The pair brings 128 back by way of 56.
TEST(LevelsTable, GammaTablesOfTheLightnessModel) {
  int linear[256], encode[256];
  Tones::MakeLevelsLUT(linear, 0.45454545454545453, 1.0, 0, 255);
  Tones::MakeLevelsLUT(encode, 2.2, 1.0, 0, 255);
  EXPECT_EQ(linear[128], 56);
  EXPECT_EQ(encode[56], 128);
  for (int i = 0; i < 256; ++i) {
    // The + 0.5 rounds before the cast cuts the fraction: 128 gives 55.98, which would become 55
    // without it.
    EXPECT_EQ(linear[i], static_cast<int>(255 * std::pow(i / 255.0, 2.2) + 0.5)) << i;
    EXPECT_EQ(encode[i], static_cast<int>(255 * std::pow(i / 255.0, 1 / 2.2) + 0.5)) << i;
  }
}

TEST(LevelsTable, ShadowAndHighlightClipAndTheCurveStaysInRange) {
  int lut[256];
  // Input 50 is the shadow and 200 the highlight, so 125 lies halfway: (125 - 50) / 150 = 0.5, and
  // 0.5 x 255 = 127.5 rounds up to 128.
  Tones::MakeLevelsLUT(lut, 1.0, 2.0, 50, 200);
  EXPECT_EQ(lut[49], 0);
  EXPECT_EQ(lut[50], 0);
  EXPECT_EQ(lut[125], 128); // the S-curve passes through the middle
  EXPECT_EQ(lut[200], 255);
  EXPECT_EQ(lut[201], 255);
  for (int i = 51; i < 200; ++i) EXPECT_LE(lut[i - 1], lut[i]);
  Tones::MakeLevelsLUT(lut, 1.0, 1.0, 100, 100); // no range to scale by
  EXPECT_EQ(lut[99], 0);
  EXPECT_EQ(lut[101], 255);
  // The input that is both shadow and highlight may go to either end, but not to a value in
  // between.
  EXPECT_TRUE(lut[100] == 0 || lut[100] == 255);
}

TEST(BrightContrastTable, NeutralIsTheIdentityAndContrastSpreadsFromTheMiddle) {
  int lut[256];
  Tones::MakeBrightContrastLUT(lut, 0, 0);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(lut[i], i);
  Tones::MakeBrightContrastLUT(lut, 0, 40);
  // The strict comparisons leave out 120 to 139, around the crossing with the identity, and the
  // ends, where clipping to 0 or 255 leaves little room to move.
  for (int i = 20; i < 120; ++i) EXPECT_LT(lut[i], i) << i;
  for (int i = 140; i < 240; ++i) EXPECT_GT(lut[i], i) << i;
  Tones::MakeBrightContrastLUT(lut, 50, 0);
  for (int i = 1; i < 250; ++i) EXPECT_GT(lut[i], i) << i;
  Tones::MakeBrightContrastLUT(lut, -50, -30);
  for (int i = 0; i < 256; ++i) {
    EXPECT_GE(lut[i], 0);
    EXPECT_LE(lut[i], 255);
  }
  EXPECT_LT(lut[200], 200);
}

TEST(ErrorDiffusion, UniformMidGreyBecomesHalfWhite) {
  auto grey = MakeImage<Tones>(16, 16, 1, Bytes(256, 128));
  ASSERT_EQ(grey->DoFSErrorDiffusion(), 1);
  const Bytes out = PixelsOf(*grey);
  EXPECT_EQ(out[0], 0); // 128 < 129
  int white = 0;
  for (unsigned char v : out) {
    EXPECT_TRUE(v == 0 || v == 255);
    white += v == 255;
  }
  // An input of 128 asks for 256 x 128 / 255 = 128.5 white pixels; the slack allows for error lost
  // at the borders and in truncation.
  EXPECT_NEAR(white, 128, 8);
  // 129 is the lowest white value. Its error, 129 - 255 = -126, takes 55 from the next pixel,
  // which is already 0 and must stay black.
  auto light = MakeImage<Tones>(2, 1, 1, {129, 0});
  light->DoFSErrorDiffusion();
  EXPECT_EQ(PixelsOf(*light), (Bytes{255, 0}));
}

TEST(ErrorDiffusion, SpreadsTruncatedSixteenthsToTheNeighbours) {
  // 100 -> 0, error 100: 43 to the right, 31 below, 6 below-right. 90 + 43
  // -> 255, error -122: -22 below-left, -38 below. Row 1 starts with errors
  // 9 and -32: 98 + 9 -> 0, error 107, 46 to the right; 92 - 32 + 46 -> 0.
  auto image = MakeImage<Tones>(2, 2, 1, {100, 90, 98, 92});
  image->DoFSErrorDiffusion();
  EXPECT_EQ(PixelsOf(*image), (Bytes{0, 255, 0, 0}));
  // Negative errors truncate toward zero: -125 x 7 / 16 is -54, and
  // 183 - 54 = 129 is white (rounding down would give 128, black).
  auto pair = MakeImage<Tones>(2, 1, 1, {130, 183});
  pair->DoFSErrorDiffusion();
  EXPECT_EQ(PixelsOf(*pair), (Bytes{255, 255}));
}

TEST(OrderedDither, OneByOneMatrixIsAPlainThreshold) {
  auto image = MakeImage<Tones>(4, 1, 1, {0, 127, 128, 255});
  int m = 127;
  // All four entries point at the same cell, so the result does not depend on which one a grey
  // image reads. A sample has to exceed the entry to turn white, hence 127 stays black.
  int* dmat[4] = {&m, &m, &m, &m};
  EXPECT_EQ(image->DoColorSmoothDither(dmat, 1, 1), 1);
  EXPECT_EQ(PixelsOf(*image), (Bytes{0, 0, 255, 255}));
}

TEST(OrderedDither, EachSampleUsesItsOwnMatrix) {
  auto image = MakeImage<test::Open<RGBImage>>(2, 1, 3, {100, 100, 100, 100, 100, 100});
  // Red compares 100 with 50 and then 150, green the reverse, blue with 99 and then 100, where the
  // tie is black. The zeros of the fourth matrix would turn a sample of 100 white, so reading it
  // by mistake would show.
  int red[2] = {50, 150}, green[2] = {150, 50}, blue[2] = {99, 100}, unused[2] = {0, 0};
  int* dmat[4] = {red, green, blue, unused};
  image->DoColorSmoothDither(dmat, 2, 1);
  EXPECT_EQ(PixelsOf(*image), (Bytes{255, 0, 255, 0, 255, 0}));
}

TEST(EdgeAdaptiveDither, FlatImagesAgreeWithOrderedDitherAtBothThresholds) {
  // Without an edge the pull toward 128 has no effect: (200 - 128) x (1 - 0 / 255) + 128 = 200.
  // The entry of 128 equals the samples, so ties are compared too.
  int m[4] = {10, 200, 128, 90};
  int* dmat[4] = {m, m, m, m};
  for (float alpha : {0.0f, 2.0f}) {
    auto tesmin = MakeImage<Tones>(5, 4, 1, Bytes(20, 128));
    auto ordered = MakeImage<Tones>(5, 4, 1, Bytes(20, 128));
    EXPECT_EQ(tesmin->DoTesminDither(dmat, 2, 2, alpha), 1);
    ordered->DoColorSmoothDither(dmat, 2, 2);
    EXPECT_EQ(PixelsOf(*tesmin), PixelsOf(*ordered)) << alpha;
  }
}

TEST(EdgeAdaptiveDither, EdgesAreMeasuredOnTheOriginalRowAbove) {
  // Two equal pixels, one above the other: no edge, so the threshold is the
  // matrix's 110 and both become 255. Had the top row's output (255) been
  // written before the lower row's edge was taken, that edge would be 143,
  // its threshold (110 - 128) x (1 - 143 / 255) + 128 = 120.1, and 112 black.
  int m[1] = {110};
  int* dmat[4] = {m, m, m, m};
  auto image = MakeImage<Tones>(1, 2, 1, {112, 112});
  ASSERT_EQ(image->DoTesminDither(dmat, 1, 1, 0.0f), 1);
  EXPECT_EQ(PixelsOf(*image), (Bytes{255, 255}));
}

TEST(EdgeAdaptiveDither, EdgesDiffuseAndEveryOutputIsBinary) {
  int m[1] = {128};
  int* dmat[4] = {m, m, m, m};
  const Bytes pixels = test::Pattern(9, 7, 3, 2);
  auto image = MakeImage<test::Open<RGBImage>>(9, 7, 3, pixels);
  ASSERT_EQ(image->DoTesminDither(dmat, 1, 1, 0.3f), 1);
  const Bytes out = PixelsOf(*image);
  for (unsigned char v : out) EXPECT_TRUE(v == 0 || v == 255);
  // With diffusion the mean stays near the input's mean.
  double in = 0, done = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    in += pixels[i];
    done += out[i];
  }
  // There are 9 x 7 x 3 = 189 samples, and one flipped output moves the mean by 255 / 189 = 1.35,
  // so the tolerance allows for about 29 of them.
  EXPECT_NEAR(done / out.size(), in / out.size(), 40);
}

class DitherFiles : public ::testing::Test {
protected:
  // Writes the text to a file, reads it back as dither matrices and hands over what went to
  // standard error during the read. After a result of 1 the caller owns the four arrays in mat and
  // frees them with delete[].
  int Read(const std::string& text, int& w, int& h, int** mat, std::string* printed) {
    const std::string path = folder_.File("m.dmf");
    tessal::test::WriteText(path, text);
    GRAYImage image;
    ::testing::internal::CaptureStderr();
    const int result = image.ReadDitherMatrices(path.c_str(), w, h, mat);
    *printed = ::testing::internal::GetCapturedStderr();
    return result;
  }
  tessal::test::TempFolder folder_;
};

TEST_F(DitherFiles, ReadsFourMatricesRowByRow) {
  int w = 0, h = 0;
  int* mat[4] = {};
  std::string printed;
  // After the first line come width and height, then 4 x 2 numbers. Line breaks do not separate
  // matrices: the last line holds both the third, 5 6, and the fourth, 7 8.
  ASSERT_EQ(Read("DMF version 1\n2 1\n1 2\n-3 4\n5 6 7 8\n", w, h, mat, &printed), 1);
  EXPECT_EQ(printed, "");
  EXPECT_EQ(w, 2);
  EXPECT_EQ(h, 1);
  EXPECT_EQ(mat[1][0], -3);
  EXPECT_EQ(mat[3][1], 8);
  for (int* m : mat) delete[] m;
}

TEST_F(DitherFiles, RefusedFilesSayWhy) {
  // In order: a wrong first word, an empty file, too few entries, an entry that is no number, a
  // zero side, sides whose product of 9,999,800,001 does not fit 32 bits, and an entry beyond int.
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {"DMX\n1 1\n1 1 1 1\n", "The file does not seems to be a dither matrix!\n"},
      {"", "The file does not seems to be a dither matrix!\n"},
      {"DMF\n2 2\n1 2 3\n", "Error occured reading dither matrix !\n"},
      {"DMF\n1 1\n1 x 1 1\n", "Error occured reading dither matrix !\n"},
      {"DMF\n0 4\n", "Error occured reading dither matrix !\n"},
      {"DMF\n99999 99999\n", "Error occured reading dither matrix !\n"},
      {"DMF\n1 1\n1 1 1 99999999999\n", "Error occured reading dither matrix !\n"},
  };
  for (const auto& c : cases) {
    int w = 0, h = 0;
    int* mat[4] = {};
    std::string printed;
    EXPECT_EQ(Read(c.text, w, h, mat, &printed), 0) << c.text;
    EXPECT_EQ(printed, c.message) << c.text;
    // Also when some entries were read before the failure, the caller gets no array and has
    // nothing to free.
    for (int* m : mat) EXPECT_EQ(m, nullptr);
  }
  GRAYImage image;
  int w = 0, h = 0;
  int* mat[4] = {};
  ::testing::internal::CaptureStderr();
  // This case cannot go through Read(), which creates the file first.
  EXPECT_EQ(image.ReadDitherMatrices(folder_.File("missing").c_str(), w, h, mat), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Cannot open dither matrix file !\n");
}

} // namespace
} // namespace dustremoval
} // namespace tessal
