// Masking and drawing of the red-eye library: paints in place through the
// classes' pixel accessors.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <utility>
#include <vector>

#include "FakeFiles.h"
#include "Images.h"
#include "redeyeimage/ColorImages.h"
#include "redeyeimage/Drawing.h"

namespace tessal {
namespace redeyeimage {
namespace {

using test::Bytes;
using Pixels = std::set<std::pair<int, int>>;

// The red sample sits in the high byte: the mask test paints 0x102030 into an RGB image and reads
// back the bytes 16, 32, 48.
constexpr unsigned kRed = 0xFF0000;

// An RGB image of black pixels.
SmartPtr<RR_Image> Blank(int width, int height) {
  // Three samples per pixel start at 0, so a colour read back as non-zero can only be paint. The
  // cast makes the whole product a size_t instead of an int.
  return test::MemoryImage<RR_RGBImage>(width, height, Bytes(static_cast<size_t>(width) * height * 3, 0));
}

// The (row, column) of every pixel that is not black.
Pixels Painted(RR_Image& image) {
  // A set ignores the order of painting and keeps a pixel once however often it was painted, so
  // results compare as shapes.
  Pixels painted;
  for (int row = 0; row < image.GetHeight(); ++row)
    for (int col = 0; col < image.GetWidth(); ++col)
      if (image.GetPixelColor(row, col) != 0) painted.insert({row, col});
  return painted;
}

TEST(Drawing, LinesPaintOnePixelPerMajorStep) {
  struct Case {
    // The x values are rows and the y values columns: the first case stays in row 2 and runs over
    // columns 1 to 6.
    unsigned x0, y0, x1, y1;
    Pixels expected;
  };
  // The longer axis gets one pixel per step. From (0, 0) to (4, 2) the decision starts at 2 * 2 -
  // 4 = 0, so row 1 stays in column 0; then it is 4 and row 2 moves to column 1. Swapping the
  // ends, as the fourth case does with the third, must give the same pixels.
  const Case cases[] = {
      {2, 1, 2, 6, {{2, 1}, {2, 2}, {2, 3}, {2, 4}, {2, 5}, {2, 6}}},
      {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      {0, 0, 4, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}}, // a zero decision steps straight
      {4, 2, 0, 0, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}},
      {0, 0, 2, 4, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}}},
      {0, 2, 4, 0, {{0, 2}, {1, 1}, {2, 1}, {3, 0}, {4, 0}}}, // falling: a zero decision steps diagonally
      {5, 0, 0, 1, {{0, 1}, {1, 1}, {2, 1}, {3, 0}, {4, 0}, {5, 0}}},
      {3, 3, 3, 3, {{3, 3}}},
      {6, 1, 1, 1, {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}}},
  };
  for (const Case& c : cases) {
    // Each case gets its own image, because paint left from an earlier line would be counted by
    // Painted.
    SmartPtr<RR_Image> image = Blank(8, 7);
    EXPECT_EQ(image->DrawLine(c.x0, c.y0, c.x1, c.y1, kRed), 1);
    EXPECT_EQ(Painted(*image), c.expected) << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1;
    // Painted only tells black from not black, so the colour itself is checked at the first end.
    EXPECT_EQ(image->GetPixelColor(c.x0, c.y0), kRed);
  }
}

TEST(Drawing, LinesWithAnEndOutsideDrawNothing) {
  SmartPtr<RR_Image> image = Blank(8, 7);
  EXPECT_EQ(image->DrawLine(0, 0, 7, 3, kRed), 0); // row 7 is the height
  // Column 8 is one past the last column of an image 8 wide. The line is dropped whole, not
  // clipped to the part inside.
  EXPECT_EQ(image->DrawLine(0, 8, 3, 3, kRed), 0);
  // The largest unsigned value is what -1 turns into, so a negative coordinate counts as outside
  // too.
  EXPECT_EQ(image->DrawLine(0xFFFFFFFFu, 0, 3, 3, kRed), 0);
  EXPECT_TRUE(Painted(*image).empty());
}

TEST(Drawing, RectanglesAndCrosses) {
  SmartPtr<RR_Image> image = Blank(6, 5);
  EXPECT_EQ(image->DrawRect(1, 1, 3, 4, kRed), 1);
  // Only the outline is painted: the inner pixels (2, 2) and (2, 3) stay black.
  EXPECT_EQ(Painted(*image), (Pixels{{1, 1}, {1, 2}, {1, 3}, {1, 4}, {2, 1}, {2, 4}, {3, 1}, {3, 2}, {3, 3}, {3, 4}}));
  SmartPtr<RR_Image> outside = Blank(6, 5);
  EXPECT_EQ(outside->DrawRect(1, 1, 3, 9, kRed), 1); // only the left side fits
  // A side with an end outside is left out whole. The top and bottom would pass column 5, the last
  // one, and the right side lies beyond it, yet the call still returns 1.
  EXPECT_EQ(Painted(*outside), (Pixels{{1, 1}, {2, 1}, {3, 1}}));

  SmartPtr<RR_Image> large = Blank(30, 20);
  EXPECT_EQ(large->DrawCross(3, 10, kRed), 1); // row 3 - 5 wraps: only the horizontal stroke
  Pixels stroke;
  // A stroke reaches five pixels to either side of its centre, here columns 5 to 15.
  for (int col = 5; col <= 15; ++col) stroke.insert({3, col});
  EXPECT_EQ(Painted(*large), stroke);
  SmartPtr<RR_Image> full = Blank(30, 20);
  full->DrawCross(10, 10, kRed);
  // Two strokes of 11 pixels share the centre, so 11 + 11 - 1 = 21 pixels are painted.
  EXPECT_EQ(Painted(*full).size(), 21u);
  SmartPtr<RR_Image> corner = Blank(30, 20);
  // Row 17 + 5 = 22 passes the last row, 19, and column 27 + 5 = 32 passes the last column, 29.
  corner->DrawCross(17, 27, kRed); // both strokes leave the image
  EXPECT_TRUE(Painted(*corner).empty());
}

TEST(Drawing, MaskPaintsWhereTheMaskIsBlack) {
  // Only the value 0 selects a pixel. The 1 stands beside the zeros to show that near-black does
  // not count.
  SmartPtr<RR_Image> mask = test::MemoryImage<RR_GRAYImage>(3, 2, {0, 255, 0, 1, 0, 128});
  SmartPtr<RR_Image> rgb = test::MemoryImage<RR_RGBImage>(3, 2, Bytes(18, 9));
  EXPECT_EQ(rgb->MaskImage(mask, 0x102030), 0);
  EXPECT_EQ(test::PixelsOf(*rgb), (Bytes{16, 32, 48, 9, 9, 9, 16, 32, 48, 9, 9, 9, 16, 32, 48, 9, 9, 9}));
  SmartPtr<RR_Image> gray = test::MemoryImage<RR_GRAYImage>(3, 2, Bytes(6, 9));
  EXPECT_EQ(gray->MaskImage(mask, kRed), 0);
  // Pure red becomes one grey sample: 77 * 255 = 19635, and shifted right by 8 that is 76.
  EXPECT_EQ(test::PixelsOf(*gray), (Bytes{76, 9, 76, 9, 76, 9})); // (77 x 255) >> 8
  const Bytes cmykPixels = test::RowPattern(3, 2, 4);
  SmartPtr<RR_Image> cmyk = test::MemoryImage<RR_CMYKImage>(3, 2, cmykPixels);
  // A CMYK image reports 0 like the others but keeps its pixels.
  EXPECT_EQ(cmyk->MaskImage(mask, kRed), 0);
  EXPECT_EQ(test::PixelsOf(*cmyk), cmykPixels);
}

TEST(Drawing, MasksOfAnotherSizeChangeNothing) {
  SmartPtr<RR_Image> rgb = test::MemoryImage<RR_RGBImage>(3, 2, Bytes(18, 9));
  SmartPtr<RR_Image> wide = test::MemoryImage<RR_GRAYImage>(4, 2, Bytes(8, 0));
  SmartPtr<RR_Image> tall = test::MemoryImage<RR_GRAYImage>(3, 3, Bytes(9, 0));
  SmartPtr<RR_Image> none;
  for (SmartPtr<RR_Image>* mask : {&wide, &tall, &none}) {
    EXPECT_EQ(rgb->MaskImage(*mask, kRed), -1);
    // The form without a colour must refuse the same masks. The pixels are compared once after the
    // loop, which covers all six refusals.
    EXPECT_EQ(rgb->MaskImage(*mask), -1);
  }
  EXPECT_EQ(test::PixelsOf(*rgb), Bytes(18, 9));
}

TEST(Drawing, MaskGreysSpreadFrom128To255) {
  struct Case {
    uint64_t r, max;
    unsigned grey;
  };
  // The grey is 128 + r * 128 / max, rounded down and capped at 255. Half of max adds exactly 64
  // and gives 192, one less gives 191, and r = max would give 256 without the cap. 16777215 is the
  // last r that still gives 128. The products need 64 bits.
  const Case cases[] = {{0, 2147483646, 128},          {1, 2147483646, 128},
                        {1073741823, 2147483646, 192}, {1073741822, 2147483646, 191}, {2147483646, 2147483646, 255},
                        {2147483645, 2147483646, 255}, {16777215, 2147483646, 128}};
  for (const Case& c : cases) EXPECT_EQ(MaskGreyLevel(c.r, c.max), c.grey) << c.r;

  // One draw per masked pixel, in scan order, from the private generator.
  SmartPtr<RR_Image> mask = test::MemoryImage<RR_GRAYImage>(4, 3, {0, 0, 9, 0, 9, 0, 0, 0, 0, 9, 9, 0});
  SmartPtr<RR_Image> rgb = test::MemoryImage<RR_RGBImage>(4, 3, Bytes(36, 1));
  EXPECT_EQ(PaintMaskedGreys(*rgb, *mask, 12345), 0);
  // The same seed replays the draws PaintMaskedGreys made, so the expected pixels are exact.
  // 2147483646 is the largest value this generator returns.
  std::minstd_rand generator(12345);
  const Bytes maskPixels = test::PixelsOf(*mask);
  Bytes expected(36, 1);
  for (size_t i = 0; i < maskPixels.size(); ++i) {
    // Skipping comes before the draw: a number spent on an unmasked pixel would shift every later
    // grey.
    if (maskPixels[i] != 0) continue;
    const unsigned g = 128 + static_cast<unsigned>(uint64_t(generator()) * 128 / 2147483646u);
    for (int c = 0; c < 3; ++c) expected[i * 3 + c] = static_cast<unsigned char>(g > 255 ? 255 : g);
  }
  EXPECT_EQ(test::PixelsOf(*rgb), expected);
  std::set<unsigned char> levels(expected.begin(), expected.end());
  // The set also holds the untouched value 1, so more than three entries mean at least three
  // different greys.
  EXPECT_GT(levels.size(), 3u); // a spread, not one level

  SmartPtr<RR_Image> timed = test::MemoryImage<RR_RGBImage>(4, 3, Bytes(36, 1));
  // This form is given no seed, so only the range of the greys can be checked, not their values.
  EXPECT_EQ(timed->MaskImage(mask), 0);
  const Bytes painted = test::PixelsOf(*timed);
  for (size_t i = 0; i < maskPixels.size(); ++i) {
    if (maskPixels[i] != 0)
      EXPECT_EQ(painted[i * 3], 1);
    else
      EXPECT_GE(painted[i * 3], 128);
  }
}

} // namespace
} // namespace redeyeimage
} // namespace tessal
