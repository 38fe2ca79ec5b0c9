// Halftoning of the red-eye library and its dither-matrix files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "FakeFiles.h"
#include "Images.h"
#include "Operations.h"
#include "StreamedImages.h"
#include "redeyeimage/ColorImages.h"
#include "redeyeimage/DitherMatrices.h"

namespace tessal {
namespace redeyeimage {
namespace {

using test::Bytes;

// Gentle ramps with a little noise and a step in the middle, so that the
// edge-adaptive dither meets flat, soft and hard edge values.
Bytes RampsWithAStep(int width, int height, int samples, unsigned seed) {
  // The standard fixes the sequence of this generator for a given seed, so the picture is the same
  // on each run.
  std::mt19937 random(seed);
  Bytes bytes;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int s = 0; s < samples; ++s)
        bytes.push_back(static_cast<unsigned char>((x < width / 2 ? 40 : 170) + 2 * x + y * s + random() % 4));
  return bytes;
}

// Four planes of width x height thresholds, plane p row-major.
struct Matrices {
  int width, height;
  std::vector<int> planes[4];
  // Coordinates beyond the matrix wrap around, which tiles it over the image: with a width of 3,
  // column 22 uses column 1.
  int At(int p, int y, int x) const {
    return planes[p][static_cast<size_t>(y % height) * width + static_cast<size_t>(x % width)];
  }
};

Matrices RandomMatrices(int width, int height, unsigned seed) {
  std::mt19937 random(seed);
  // The planes start empty and are sized below, all four alike.
  Matrices m{width, height, {}};
  for (auto& plane : m.planes) {
    plane.resize(static_cast<size_t>(width) * height);
    for (int& v : plane) v = static_cast<int>(random() % 256);
  }
  return m;
}

std::string MatrixText(const Matrices& m) {
  // The heading must begin with DMF. The width comes before the height, and the four planes follow
  // row by row.
  std::string text = "DMF dither matrices\n" + std::to_string(m.width) + " " + std::to_string(m.height) + "\n";
  for (const auto& plane : m.planes) {
    for (int v : plane) text += std::to_string(v) + " ";
    text += "\n";
  }
  return text;
}

std::string LUTText(const unsigned char* lut) {
  std::string text;
  // One line per input value, 0 to 255 in order; the position is the input and the number the
  // output.
  for (int i = 0; i < 256; ++i) text += std::to_string(lut[i]) + "\n";
  return text;
}

// The classes and their samples.
struct ClassCase {
  const char* name;
  // The count must match the class: it sets the length of the pixel arrays and the stride of every
  // reference below.
  int samples;
  SmartPtr<RR_Image> (*make)(int width, int height, const Bytes& pixels);
};
// The tiling test picks entries 0 and 2 by index, so a change of order would change which classes
// it covers.
const ClassCase kClasses[] = {
    {"RR_RGBImage", 3, test::MemoryImage<RR_RGBImage>},
    {"RR_GRAYImage", 1, test::MemoryImage<RR_GRAYImage>},
    {"RR_CMYKImage", 4, test::MemoryImage<RR_CMYKImage>},
    {"RR_LHCImage", 3, test::MemoryImage<RR_LHCImage>},
};

// Plain pixel-by-pixel forms of the four operations, with whole-image
// error arrays (one row more than the image, for the shares below the
// last row).

// The Floyd-Steinberg shares of error e of sample s of pixel (x, y).
void SpreadShares(std::vector<int>& err, int w, int spp, int y, int x, int s, int e) {
  // The captured s keeps every share within its own sample; errors never cross from one colour to
  // another.
  auto at = [&](int row, int col) -> int& { return err[(static_cast<size_t>(row) * w + col) * spp + s]; };
  // Each share is cut to an integer on its own. An error of 100 gives 31 below, 18 below left, 43
  // to the right and 6 below right, 98 in all; the remaining 2 are lost. Rounding the shares in
  // another way would break the exact comparison.
  at(y + 1, x) += 5 * e / 16;
  // At the left and right borders the shares that would leave the image are dropped, not handed to
  // other pixels.
  if (x > 0) at(y + 1, x - 1) += 3 * e / 16;
  if (x < w - 1) {
    at(y, x + 1) += 7 * e / 16;
    at(y + 1, x + 1) += e / 16;
  }
}

Bytes ReferenceFloydSteinberg(const Bytes& in, int w, int h, int spp, const unsigned char* lut) {
  Bytes out(in.size());
  std::vector<int> err((static_cast<size_t>(h) + 1) * w * spp, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int s = 0; s < spp; ++s) {
        const size_t i = (static_cast<size_t>(y) * w + x) * spp + s;
        // The curve is applied to the pixel before the carried error is added, so the error itself
        // never passes through the curve.
        const int v = lut[in[i]] + err[i];
        // The error is what the output leaves over: a value of 131 prints 255 and carries -124, a
        // value of 100 prints 0 and carries 100.
        const int e = v > 128 ? v - 255 : v;
        out[i] = v > 128 ? 255 : 0;
        SpreadShares(err, w, spp, y, x, s, e);
      }
  return out;
}

Bytes ReferenceTesmin(const Bytes& in, int w, int h, int spp, const Matrices& m,
                      const unsigned char* edLUT, const unsigned char* dtrLUT, float alphaTh) {
  Bytes out(in.size());
  std::vector<float> err((static_cast<size_t>(h) + 1) * w * spp, 0.0f);
  // Holds the edge value of every pixel from 0 to 255, after the fading from its neighbours has
  // been applied.
  std::vector<int> edge(static_cast<size_t>(w) * h, 0);
  auto px = [&](int y, int x, int s) { return static_cast<int>(in[(static_cast<size_t>(y) * w + x) * spp + s]); };
  auto at = [&](int y, int x, int s) -> float& { return err[(static_cast<size_t>(y) * w + x) * spp + s]; };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int largest = 0;
      for (int s = 0; s < spp; ++s) {
        const int v = px(y, x, s);
        // On the first and last rows the clamped index compares the pixel with itself and adds 0.
        // The columns are tested instead, with the same effect.
        int sum = std::abs(v - px(std::max(0, y - 1), x, s)) + std::abs(v - px(std::min(h - 1, y + 1), x, s));
        if (x > 0) sum += std::abs(v - px(y, x - 1, s));
        if (x < w - 1) sum += std::abs(v - px(y, x + 1, s));
        // The sample with the strongest change decides for the whole pixel, so its samples share
        // one edge value.
        largest = std::max(largest, sum);
      }
      int e = std::min(255, largest);
      // An edge fades by a tenth per pixel downwards and to the right, cut to an integer each
      // time: 100 is followed by at least 90, 81 and 72. The pixel keeps its own value where that
      // is larger.
      if (y > 0 && 0.9 * edge[(y - 1) * w + x] > e) e = static_cast<int>(0.9 * edge[(y - 1) * w + x]);
      if (x > 0 && 0.9 * edge[y * w + x - 1] > e) e = static_cast<int>(0.9 * edge[y * w + x - 1]);
      // Storing the faded value lets the next pixel and the next row fade it further. The second
      // pass over this row starts only after all its edge values are known.
      edge[y * w + x] = e;
    }
    for (int x = 0; x < w; ++x) {
      // These weights blend two methods. Edge 0 gives a = 1 and b = 0, edge 255 gives a = 0 and b
      // = 1, and edge 51 gives a = 0.8 and b = 0.6.
      const double a = 1 - edge[y * w + x] / 255.0, b = std::sqrt(1 - a * a);
      for (int s = 0; s < spp; ++s) {
        const size_t i = (static_cast<size_t>(y) * w + x) * spp + s;
        const int d = m.At(s, y, x);
        // Pixels with a weak edge are plainly dithered. They use up the error that reached them
        // but pass none on. With alphaTh at 0 this branch is not taken, since b is never negative;
        // at 1 it takes every pixel except those with edge 255.
        if (alphaTh > b) {
          out[i] = dtrLUT[in[i]] + at(y, x, s) > static_cast<float>(d) ? 255 : 0;
          continue;
        }
        const float v = edLUT[in[i]] + at(y, x, s);
        // The threshold slides from the matrix value to a plain 128 as the edge grows. For d = 28
        // and a = 0.8 it is 128 - 80 = 48.
        const bool on = v > (d - 128) * a + 128.0;
        out[i] = on ? 255 : 0;
        // The error is weakened by b before it spreads. The mix of float and double matters:
        // computing all of it in one type could round a value across a threshold and change a
        // pixel.
        const float q = static_cast<float>((on ? v - 255.0 : v) * b);
        // The four factors are 5, 3, 7 and 1 sixteenths, which floating point holds exactly.
        at(y + 1, x, s) += q * 0.3125;
        if (x > 0) at(y + 1, x - 1, s) += q * 0.1875;
        if (x < w - 1) {
          at(y, x + 1, s) += q * 0.4375;
          at(y + 1, x + 1, s) += q * 0.0625;
        }
      }
    }
  }
  return out;
}

Bytes ReferencePartialDot(const Bytes& in, int w, int h, int spp, const Matrices& m, const unsigned char* lut) {
  // True for the classes whose samples measure light. They are inverted to ink on the way in and
  // back on the way out, while CMYK is already ink.
  const bool ink = spp != 4;
  // The factor sets how far the matrix moves the threshold around 90, and it differs by the number
  // of samples.
  const float f = spp == 3 ? 0.3f : spp == 1 ? 0.6f : 0.5f;
  Bytes out(in.size());
  std::vector<int> err((static_cast<size_t>(h) + 1) * w * spp, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int s = 0; s < spp; ++s) {
        const size_t i = (static_cast<size_t>(y) * w + x) * spp + s;
        const int v = lut[ink ? 255 - in[i] : in[i]] + err[i];
        // Grey takes its thresholds from plane 3, unlike plain dithering, which uses plane 0 for
        // grey.
        const int d = m.At(spp == 1 ? 3 : s, y, x);
        // A high matrix value lowers the threshold. For grey, d = 0 gives 166 and d = 255 gives
        // 13, both below the dot level of 180.
        const int t = static_cast<int>((128 - d) * f + 90.0f);
        // Ink above 180 is printed as it is, up to 255. Ink above t but not above 180 becomes a
        // dot of 180, and anything less prints nothing.
        const int level = v > 255 ? 255 : v > 180 ? v : v > t ? 180 : 0;
        out[i] = static_cast<unsigned char>(ink ? 255 - level : level);
        // The error is taken in ink, before the inversion. Ink 55 printed as 180 carries -125, ink
        // 200 carries nothing, and a value of 300 carries 45.
        SpreadShares(err, w, spp, y, x, s, v - level);
      }
  return out;
}

class Halftone : public ::testing::Test {
protected:
  void SetUp() override {
    // Neither dimension of the 3 x 2 matrix divides the 23 x 9 picture of the reference test, so
    // the tiling has to stop inside a matrix at the right and lower borders.
    matrices_ = RandomMatrices(3, 2, 5);
    ASSERT_TRUE(test::WriteText(matrixFile_, MatrixText(matrices_)));
    for (int i = 0; i < 256; ++i) {
      // The curve brightens by a quarter and stays at 255 from input 204 on; 100 becomes 125.
      curve_[i] = static_cast<unsigned char>(std::min(255, i * 5 / 4));
      // The references take the identity table where the library is called without a curve file.
      identity_[i] = static_cast<unsigned char>(i);
    }
    ASSERT_TRUE(test::WriteText(curveFile_, LUTText(curve_)));
  }

  // The folder must stay the first member: the two paths below are initialised from it, in the
  // order of declaration.
  const test::TempFolder folder_;
  const std::string matrixFile_ = folder_.File("matrices.dmf");
  const std::string curveFile_ = folder_.File("curve.lut");
  Matrices matrices_;
  unsigned char curve_[256], identity_[256];
};

TEST_F(Halftone, EveryClassMatchesAPixelByPixelReference) {
  const int w = 23, h = 9;
  for (const ClassCase& c : kClasses) {
    SCOPED_TRACE(c.name);
    // The sample count also serves as the seed, so classes with the same number of samples see the
    // same picture.
    const Bytes pixels = RampsWithAStep(w, h, c.samples, c.samples);
    SmartPtr<RR_Image> image = c.make(w, h, pixels);
    // Without a curve file the result must equal that of the identity table.
    EXPECT_EQ(test::InMemoryAndStreamed([&](RR_ImageWriter* wr) { return image->FSErrorDiffusion(nullptr, wr); }),
              ReferenceFloydSteinberg(pixels, w, h, c.samples, identity_));
    EXPECT_EQ(test::InMemoryAndStreamed([&](RR_ImageWriter* wr) { return image->FSErrorDiffusion(curveFile_.c_str(), wr); }),
              ReferenceFloydSteinberg(pixels, w, h, c.samples, curve_));
    Bytes ordered(pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i) {
      const int pixel = static_cast<int>(i) / c.samples, s = static_cast<int>(i) % c.samples;
      // A sample must exceed its threshold to give 255, and sample s uses plane s, so grey uses
      // plane 0 and plane 3 matters only to CMYK.
      ordered[i] = pixels[i] > matrices_.At(s, pixel / w, pixel % w) ? 255 : 0;
    }
    EXPECT_EQ(test::InMemoryAndStreamed([&](RR_ImageWriter* wr) { return image->Dither(matrixFile_.c_str(), wr); }),
              ordered);
    // At 0 each pixel takes the diffusion branch of the reference. The larger values move more and
    // more pixels to plain dithering.
    for (float alpha : {0.0f, 0.35f, 0.8f, 1.0f}) {
      SCOPED_TRACE(alpha);
      EXPECT_EQ(test::InMemoryAndStreamed([&](RR_ImageWriter* wr) {
                  // The first curve belongs to error diffusion and the second, absent here, to
                  // dithering. The reference gets curve_ and identity_ in the same order, so
                  // swapping the two files would show.
                  return image->TesminDither(matrixFile_.c_str(), curveFile_.c_str(), nullptr, alpha, wr);
                }),
                ReferenceTesmin(pixels, w, h, c.samples, matrices_, curve_, identity_, alpha));
    }
    // LHC images refuse this operation; PartialDotLevels checks the refusal.
    if (std::string(c.name) == "RR_LHCImage") continue;
    EXPECT_EQ(test::InMemoryAndStreamed([&](RR_ImageWriter* wr) {
                return image->PartialDotErrorDiffusion(matrixFile_.c_str(), curveFile_.c_str(), wr);
              }),
              ReferencePartialDot(pixels, w, h, c.samples, matrices_, curve_));
  }
}

TEST_F(Halftone, FloydSteinbergThresholdAndBorders) {
  struct Case {
    int width, height;
    Bytes pixels, expected;
  };
  // The first two cases fix the threshold: 128 still gives 0 and 129 gives 255. Full white and
  // full black leave no error, so they stay uniform.
  const Case cases[] = {
      {1, 1, {128}, {0}},
      {1, 1, {129}, {255}},
      {4, 3, Bytes(12, 255), Bytes(12, 255)},
      {4, 3, Bytes(12, 0), Bytes(12, 0)},
      // One column: 100 carries 5/16 of its error (31) down: 131 gives 255;
      // its error -124 carries -38: 62 gives 0.
      {1, 3, {100, 100, 100}, {0, 255, 0}},
  };
  for (const Case& c : cases) {
    SmartPtr<RR_Image> grey = test::MemoryImage<RR_GRAYImage>(c.width, c.height, c.pixels);
    EXPECT_EQ(test::PixelsOf(*grey->FSErrorDiffusion(nullptr, nullptr)), c.expected);
  }
}

TEST_F(Halftone, DitherPlanesAndPlainThresholds) {
  // A 1 x 1 matrix is a plain threshold: 77 itself gives 0.
  ASSERT_TRUE(test::WriteText(matrixFile_, "DMF\n1 1\n77 78 79 80\n"));
  // The first pixel equals the four thresholds and gives 0 throughout; the second is one higher in
  // each sample and gives 255.
  SmartPtr<RR_Image> cmyk = test::MemoryImage<RR_CMYKImage>(2, 1, {77, 78, 79, 80, 78, 79, 80, 81});
  EXPECT_EQ(test::PixelsOf(*cmyk->Dither(matrixFile_.c_str(), nullptr)), (Bytes{0, 0, 0, 0, 255, 255, 255, 255}));
  // Grey dithers against plane 0; its partial dot thresholds at plane 3.
  ASSERT_TRUE(test::WriteText(matrixFile_, "DMF\n1 1\n100 0 0 255\n"));
  // The other planes of this file hold 0, 0 and 255. If one of them were used, the two pixels
  // could not come out different.
  SmartPtr<RR_Image> grey = test::MemoryImage<RR_GRAYImage>(2, 1, {100, 101});
  EXPECT_EQ(test::PixelsOf(*grey->Dither(matrixFile_.c_str(), nullptr)), (Bytes{0, 255}));
  // Ink 255 - 200 = 55 against t = (128 - 255) * 0.6 + 90 = 13: a partial dot.
  SmartPtr<RR_Image> light = test::MemoryImage<RR_GRAYImage>(1, 1, {200});
  // The dot of 180 is turned back from ink to light: 255 - 180 = 75.
  EXPECT_EQ(test::PixelsOf(*light->PartialDotErrorDiffusion(matrixFile_.c_str(), nullptr, nullptr)), (Bytes{75}));
}

TEST_F(Halftone, DitherTilesMatricesOfAnyWidth) {
  // Matrix rows of 1 to 1100 thresholds, some beyond the byte range.
  const int w = 1200, h = 3;
  // Even the widest matrix, 1100, is narrower than the image, so each width wraps at least once.
  // The three rows also wrap the matrix height of 2.
  for (int matrixWidth : {1, 5, 341, 342, 1100})
    for (const ClassCase& c : {kClasses[0], kClasses[2]}) {
      Matrices m = RandomMatrices(matrixWidth, 2, matrixWidth);
      // A threshold of -5 is exceeded even by a sample of 0, and one of 300 by none. Values cut to
      // a byte while loading would turn some of these pixels round.
      m.planes[0][0] = -5;
      m.planes[1][0] = 300;
      ASSERT_TRUE(test::WriteText(matrixFile_, MatrixText(m)));
      const Bytes pixels = test::RandomBytes(static_cast<size_t>(w) * h * c.samples, 9);
      Bytes expected(pixels.size());
      for (size_t i = 0; i < pixels.size(); ++i) {
        const int pixel = static_cast<int>(i) / c.samples, s = static_cast<int>(i) % c.samples;
        expected[i] = pixels[i] > m.At(s, pixel / w, pixel % w) ? 255 : 0;
      }
      SmartPtr<RR_Image> image = c.make(w, h, pixels);
      EXPECT_EQ(test::PixelsOf(*image->Dither(matrixFile_.c_str(), nullptr)), expected)
          << c.name << " matrix width " << matrixWidth;
    }
}

TEST_F(Halftone, PartialDotLevels) {
  // White is no ink; black and 60 pass through (ink above 180).
  SmartPtr<RR_Image> rgb = test::MemoryImage<RR_RGBImage>(3, 1, {255, 255, 255, 0, 0, 0, 60, 60, 60});
  // The results do not depend on the random matrix: ink 0 is below the lowest threshold possible
  // for RGB, 51, and ink 255 and 195 are above 180. None of them leaves an error, so the pixels do
  // not affect each other.
  EXPECT_EQ(test::PixelsOf(*rgb->PartialDotErrorDiffusion(matrixFile_.c_str(), nullptr, nullptr)),
            (Bytes{255, 255, 255, 0, 0, 0, 60, 60, 60}));
  SmartPtr<RR_Image> lhc = test::MemoryImage<RR_LHCImage>(1, 1, {1, 2, 3});
  SmartPtr<RR_Image> none;
  EXPECT_EQ(test::Printed([&] { none = lhc->PartialDotErrorDiffusion(matrixFile_.c_str(), nullptr, nullptr); }),
            "PartialDotErrorDiffusion cannot be performed on LHC images!\n Hint: convert the RR_Image to RGB!\n\n");
  EXPECT_EQ(none, nullptr);
}

TEST_F(Halftone, EdgeAdaptiveExtremes) {
  // A uniform image has no edges: with alphaTh above 0 every pixel is
  // dithered against the matrix.
  SmartPtr<RR_Image> flat = test::MemoryImage<RR_GRAYImage>(6, 4, Bytes(24, 100));
  ASSERT_TRUE(test::WriteText(matrixFile_, "DMF\n2 1\n90 110 0 0 0 0 0 0\n"));
  Bytes expected;
  // 100 exceeds 90 but not 110, so the columns alternate. The width of 6 is even, hence the parity
  // of the index is that of the column.
  for (int i = 0; i < 24; ++i) expected.push_back(i % 2 == 0 ? 255 : 0);
  EXPECT_EQ(test::PixelsOf(*flat->TesminDither(matrixFile_.c_str(), nullptr, nullptr, 0.5f, nullptr)), expected);
  for (float alpha : {1.5f, -0.1f}) {
    SmartPtr<RR_Image> none;
    char text[96];
    // The message shows two decimals, 1.50 and -0.10. With its end mark it takes 84 characters,
    // which the buffer of 96 holds.
    std::snprintf(text, sizeof text, "RR_Image::DoTesminDither>> the threshold (%.2f) must be in the range of [0.0,1.0]\n",
                  alpha);
    EXPECT_EQ(test::Printed([&] { none = flat->TesminDither(matrixFile_.c_str(), nullptr, nullptr, alpha, nullptr); }),
              text);
    EXPECT_EQ(none, nullptr);
  }
}

TEST_F(Halftone, FileSourceKeepsThreeRowsAfterTheEdgeAdaptiveDither) {
  const int w = 9, h = 7;
  const Bytes pixels = test::RandomBytes(static_cast<size_t>(w) * h, 17);
  SmartPtr<RR_Image> source = test::StreamedFromFile(folder_, w, h, 1, pixels);
  ASSERT_NE(source, nullptr);
  SmartPtr<RR_Image> result = source->TesminDither(matrixFile_.c_str(), nullptr, nullptr, 0.4f, nullptr);
  ASSERT_NE(result, nullptr);
  // Both curve files are absent, so the reference gets the identity table twice.
  EXPECT_EQ(test::PixelsOf(*result), ReferenceTesmin(pixels, w, h, 1, matrices_, identity_, identity_, 0.4f));
  // An edge value needs the rows above and below its pixel, so the source has to hold three rows
  // at once.
  EXPECT_EQ(source->GetImageData()->GetBufHeight(), 3);
}

TEST_F(Halftone, MissingFilesGiveNoResult) {
  SmartPtr<RR_Image> rgb = test::MemoryImage<RR_RGBImage>(2, 2, Bytes(12, 50));
  const std::string missing = folder_.File("missing");
  struct Case {
    // The calls are stored and run later inside Printed, so that their messages are captured. They
    // hold references to the image and the path, which outlive the table.
    std::function<SmartPtr<RR_Image>()> call;
    std::string message;
  };
  const Case cases[] = {
      {[&] { return rgb->Dither(nullptr, nullptr); },
       "ReadDitherMatrices>> NULL pointer to dither matrix file encountered!\n"},
      {[&] { return rgb->TesminDither(missing.c_str(), nullptr, nullptr, 0.5f, nullptr); },
       "ReadDitherMatrices>> cannot open dither matrix file <" + missing + ">!\n"},
      {[&] { return rgb->FSErrorDiffusion(missing.c_str(), nullptr); },
       "cannot open LUT file <" + missing + "> to read!\n"},
      {[&] { return rgb->TesminDither(matrixFile_.c_str(), nullptr, missing.c_str(), 0.5f, nullptr); },
       "cannot open LUT file <" + missing + "> to read!\n"},
      {[&] { return rgb->PartialDotErrorDiffusion(matrixFile_.c_str(), missing.c_str(), nullptr); },
       "cannot open LUT file <" + missing + "> to read!\n"},
  };
  // Each missing file stops its operation with one message and a null result, whichever of the
  // files it is.
  for (const Case& c : cases) {
    SmartPtr<RR_Image> result;
    EXPECT_EQ(test::Printed([&] { result = c.call(); }), c.message);
    EXPECT_EQ(result, nullptr) << c.message;
  }
}

TEST_F(Halftone, WorkersRefuseMissingPartsAndOutputsOfAnotherShape) {
  SmartPtr<RR_Image> rgb = test::MemoryImage<RR_RGBImage>(2, 2, Bytes(12, 50));
  SmartPtr<RR_Image> grey = test::MemoryImage<RR_GRAYImage>(2, 2, Bytes(4, 50));
  int plane[1] = {128};
  // All four planes point at the same single threshold on the stack, enough for a 1 x 1 matrix.
  int* dmat[4] = {plane, plane, plane, plane};
  EXPECT_EQ(test::Printed([&] { EXPECT_EQ(rgb->DoFSErrorDiffusion(nullptr, nullptr), 0); }),
            "RR_Image::DoFSErrorDiffusion>> NULL output RR_Image pointer encountered!\n");
  // The grey output has the right width and height but one sample per pixel instead of three, so
  // it is refused at the first row it is asked for.
  EXPECT_EQ(test::Printed([&] { EXPECT_EQ(rgb->DoFSErrorDiffusion(nullptr, grey), 0); }),
            "RR_Image::DoFSErrorDiffusion>> failed GetOutputRowPointer at row 0\n");
  EXPECT_EQ(test::Printed([&] { EXPECT_EQ(rgb->DoDither(dmat, 1, 1, nullptr), 0); }),
            "RR_Image::DoDither>> NULL output RR_Image pointer encountered!\n");
  // A matrix width of 0 has to be refused before any pixel is looked up, as the tiling divides by
  // it.
  EXPECT_EQ(test::Printed([&] { EXPECT_EQ(rgb->DoDither(dmat, 0, 1, rgb), 0); }),
            "RR_Image::DoDither>> NULL or empty dither matrix encountered!\n");
  EXPECT_EQ(test::Printed([&] { EXPECT_EQ(rgb->DoDither(dmat, 1, 1, grey), 0); }),
            "RR_Image::DoDither>> failed GetOutputRowPointer at row 0\n");
  EXPECT_EQ(test::Printed([&] { EXPECT_EQ(rgb->DoTesminDither(dmat, 1, 1, nullptr, nullptr, 0.5f, nullptr), 0); }),
            "RR_Image::DoTesminDither>> NULL output RR_Image pointer encountered!\n");
  // This output would be refused as well, so the message shows that the matrix is checked before
  // the output rows.
  EXPECT_EQ(test::Printed([&] { EXPECT_EQ(rgb->DoTesminDither(nullptr, 1, 1, nullptr, nullptr, 0.5f, grey), 0); }),
            "RR_Image::DoTesminDither>> NULL or empty dither matrix encountered!\n");
  EXPECT_EQ(test::Printed([&] { EXPECT_EQ(rgb->DoTesminDither(dmat, 1, 1, nullptr, nullptr, 0.5f, grey), 0); }),
            "RR_Image::DoTesminDither>> failed GetOutputRowPointer at row 0\n");
}

TEST_F(Halftone, ReadDitherMatricesFiles) {
  const std::string path = folder_.File("case.dmf");
  int w = -7, h = -7;
  int* mat[4] = {};
  // The heading line may be long, numbers may be split over lines in any way, negative thresholds
  // are accepted, and text after the last number is ignored.
  ASSERT_TRUE(test::WriteText(path, "DMF " + std::string(200, 'x') + "\n2 1\n1 2\n3 4\n5 6 7 -8 trailing"));
  // The checks below read through the four pointers, so the test stops here if loading failed.
  ASSERT_EQ(ReadDitherMatrices(path.c_str(), w, h, mat), 1);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(h, 1);
  EXPECT_EQ((std::vector<int>{mat[0][0], mat[0][1], mat[1][0], mat[1][1], mat[2][0], mat[2][1], mat[3][0], mat[3][1]}),
            (std::vector<int>{1, 2, 3, 4, 5, 6, 7, -8}));
  // After a successful read the planes belong to the caller, each as an array of its own.
  for (int* plane : mat) delete[] plane;

  const std::string reading = "ReadDitherMatrices>> error reading dither matrix at color plane ";
  struct Case {
    std::string text;
    std::string message;
  };
  // A message gives the plane and then (row, column) of the first number that could not be read.
  // With five numbers for 2 x 2 planes, plane 0 takes four and plane 1 gets one, so (0,1) is
  // missing. Sizes that are absent, zero, negative or too large fail at the very first position,
  // and so does no other size. A number beyond the int range fails at its own place.
  const Case cases[] = {
      {"", "ReadDitherMatrices>> the file does not seems to be a dither matrix!\n"},
      {"dmf\n1 1\n1 1 1 1\n", "ReadDitherMatrices>> the file does not seems to be a dither matrix!\n"},
      {"DMF\n2 2\n1 2 3 4 5\n", reading + "1, indeies (0,1)!\n"},
      {"DMF\n2 2\n1 2 3 4 5 6 7 8 9 10 x\n", reading + "2, indeies (1,0)!\n"},
      {"DMF\n0 2\n", reading + "0, indeies (0,0)!\n"},
      {"DMF\n-1 -1\n", reading + "0, indeies (0,0)!\n"},
      {"DMF\n", reading + "0, indeies (0,0)!\n"},
      {"DMF\n65536 65536\n1\n", reading + "0, indeies (0,0)!\n"},
      {"DMF\n1 1\n1 1 1 99999999999\n", reading + "3, indeies (0,0)!\n"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(test::WriteText(path, c.text));
    int before[4] = {};
    // The four pointers start at a local array, so a failed read that replaced or freed one of
    // them would be noticed. The sizes must keep their -7 in the same way.
    int* untouched[4] = {before, before, before, before};
    w = h = -7;
    // The start value of -1 differs from the expected 0, so the result has to come from the call.
    int result = -1;
    EXPECT_EQ(test::Printed([&] { result = ReadDitherMatrices(path.c_str(), w, h, untouched); }), c.message) << c.text;
    EXPECT_EQ(result, 0);
    EXPECT_EQ(w, -7);
    EXPECT_EQ(h, -7);
    for (int* plane : untouched) EXPECT_EQ(plane, before);
  }
}

} // namespace
} // namespace redeyeimage
} // namespace tessal
