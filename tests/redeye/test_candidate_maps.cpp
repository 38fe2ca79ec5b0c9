// The detector's maps and marks: redness and grey of known colours (and the
// redness division against plain division for every colour), integral
// images and block sums (also past 2^31), the marking passes at their
// limits, the bound tests and the rectangle refinement.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "redeye/CandidateMaps.h"

namespace tessal {
namespace redeye {
namespace {

using Rgb = std::vector<unsigned char>;

// A w x h RGB buffer of one colour.
Rgb Plain(int w, int h, unsigned char r, unsigned char g, unsigned char b) {
  // The cast comes first so that the whole product is computed as size_t and not as int.
  Rgb rgb(static_cast<size_t>(w) * h * 3);
  for (size_t i = 0; i < rgb.size(); i += 3) rgb[i] = r, rgb[i + 1] = g, rgb[i + 2] = b;
  return rgb;
}

TEST(CandidateMaps, RednessAndGreyOfKnownColours) {
  struct Case {
    unsigned char r, g, b;
    int redness, grey, foldedGrey, mark;
  } cases[] = {
      {255, 0, 0, 203, 76, 0, 1},      {0, 0, 0, 15, 0, 0, 0},          {0, 255, 0, 15, 149, 149, 0},
      {128, 128, 128, 33, 128, 128, 0}, {255, 255, 255, 33, 255, 178, 0}, {40, 0, 0, 199, 12, 12, 0},
      {200, 30, 20, 148, 80, 36, 1},
  };
  // Redness is 51 * (4r - 3g + b) / (r + g + b + 1), cut to a whole number and never below 15. For
  // 200, 30, 20 that is 37230 / 251 = 148. Folded grey uses 255 - r for a red above 128, so pure
  // red drops from 76 to 0.
  for (const Case& c : cases) {
    const unsigned char rgb[3] = {c.r, c.g, c.b};
    cImage red(1, 1, static_cast<unsigned char>(0)), grey(1, 1, static_cast<unsigned char>(0));
    ComputeRedMap(rgb, 1, 1, &red);
    ComputeGraynessMap(rgb, 1, 1, &grey);
    std::unique_ptr<cImage> folded(ComputeRGrayMap(rgb, 1, 1));
    EXPECT_EQ(red.p[0], c.redness) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    EXPECT_EQ(grey.p[0], c.grey) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    EXPECT_EQ(folded->p[0], c.foldedGrey) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    // Overwrites the redness with the mark, so the redness has to be checked before this call. The
    // colour 40, 0, 0 has a redness of 199 but gets no mark, because its red must be above 40.
    InitialBinarize(rgb, &red);
    EXPECT_EQ(red.p[0], c.mark) << int(c.r) << "," << int(c.g) << "," << int(c.b);
  }
}

TEST(CandidateMaps, RednessMatchesPlainDivisionAndTheFusedMarksForEveryColour) {
  // One 256 x 256 image for each red level, with green as the row and blue as the column. This
  // covers every colour without holding them all in memory at once.
  Rgb rgb(256 * 256 * 3);
  cImage map(256, 256, static_cast<unsigned char>(0)), fused(256, 256, static_cast<unsigned char>(0)),
      marks(256, 256, static_cast<unsigned char>(0)), fusedMarks(256, 256, static_cast<unsigned char>(0));
  for (int r = 0; r < 256; ++r) {
    for (int g = 0; g < 256; ++g)
      for (int b = 0; b < 256; ++b) {
        unsigned char* px = &rgb[3 * (g * 256 + b)];
        px[0] = static_cast<unsigned char>(r), px[1] = static_cast<unsigned char>(g), px[2] = static_cast<unsigned char>(b);
      }
    ComputeRedMap(rgb.data(), 256, 256, &map);
    // InitialBinarize works in place, so it gets a copy; the map itself is still needed for the
    // comparisons below.
    marks.copy(&map);
    InitialBinarize(rgb.data(), &marks);
    ComputeRedMapAndMarks(rgb.data(), 256, 256, &fused, &fusedMarks);
    ASSERT_EQ(std::vector<unsigned char>(fused.p, fused.p + fused.size()), std::vector<unsigned char>(map.p, map.p + map.size()));
    ASSERT_EQ(std::vector<unsigned char>(fusedMarks.p, fusedMarks.p + 65536),
              std::vector<unsigned char>(marks.p, marks.p + 65536));
    for (int g = 0; g < 256; ++g)
      for (int b = 0; b < 256; ++b) {
        // The 1 in the divisor keeps black from dividing by zero. Strong green makes the quotient
        // negative, and the floor of 15 catches that too.
        const int v = 51 * (4 * r - 3 * g + b) / (r + g + b + 1);
        ASSERT_EQ(map.p[g * 256 + b], v < 15 ? 15 : v) << r << "," << g << "," << b;
      }
  }
}

TEST(CandidateMaps, GreyAndFoldedGreyOfEveryColourInCropsOfEveryWidth) {
  Rgb rgb(256 * 256 * 3);
  for (int r = 0; r < 256; ++r) {
    // The high byte of i is green and the low byte is blue, so the pixel in row y and column x has
    // green y and blue x. The check below relies on this to recover the colour from the position.
    for (int i = 0; i < 65536; ++i) {
      rgb[3 * i] = static_cast<unsigned char>(r), rgb[3 * i + 1] = static_cast<unsigned char>(i >> 8);
      rgb[3 * i + 2] = static_cast<unsigned char>(i);
    }
    // The whole buffer, and crops whose rows end off the sixteen-pixel steps.
    const int crops[3][4] = {{0, 0, 256, 256}, {3, 5, 37, 9}, {200, 250, 56, 6}};
    // The last crop ends exactly at the right and bottom edges of the buffer (200 + 56 and 250 + 6
    // are both 256), so its final pixels have nothing after them to read.
    for (const auto& crop : crops) {
      const int left = crop[0], top = crop[1], w = crop[2], h = crop[3];
      std::unique_ptr<cImage> grey(ComputeGrayMap(rgb.data(), 256, 256, left, top, w, h));
      std::unique_ptr<cImage> folded(ComputeRGrayMap(rgb.data(), 256, 256, left, top, w, h));
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          // 128 is the last red left alone; 129 folds to 126.
          const int g = top + y, b = left + x, fr = r > 128 ? 255 - r : r;
          // The weights 77, 150 and 29 sum to 256, so the shift by 8 divides by their sum and
          // white stays 255.
          ASSERT_EQ(grey->p[y * w + x], (77 * r + 150 * g + 29 * b) >> 8) << r << "," << g << "," << b;
          ASSERT_EQ(folded->p[y * w + x], (77 * fr + 150 * g + 29 * b) >> 8) << r << "," << g << "," << b;
        }
    }
  }
}

TEST(CandidateMaps, FusedRednessAndMarksOfEveryLengthOfBuffer) {
  // Sixteen pixels are taken at a time: lengths around that, with the rest
  // of each buffer one pixel at a time.
  std::mt19937 random(3);
  // 1 to 50 covers buffers shorter than one step of sixteen, exact multiples such as 16, 32 and
  // 48, and every remainder between them. The fixed seed makes a failure repeatable.
  for (int n = 1; n <= 50; ++n) {
    Rgb rgb(3 * n);
    for (unsigned char& v : rgb) v = static_cast<unsigned char>(random());
    cImage map(1, n, static_cast<unsigned char>(0)), marks(1, n, static_cast<unsigned char>(0));
    cImage fused(1, n, static_cast<unsigned char>(0)), fusedMarks(1, n, static_cast<unsigned char>(0));
    ComputeRedMap(rgb.data(), n, 1, &map);
    marks.copy(&map);
    InitialBinarize(rgb.data(), &marks);
    ComputeRedMapAndMarks(rgb.data(), n, 1, &fused, &fusedMarks);
    ASSERT_TRUE(std::equal(map.p, map.p + n, fused.p)) << n;
    ASSERT_TRUE(std::equal(marks.p, marks.p + n, fusedMarks.p)) << n;
  }
}

TEST(CandidateMaps, MarkingPassesAtTheirLimits) {
  // The map value (a redness or grey stand-in) and the colour decide.
  struct Case {
    // Every pass reads the colour and replaces the map value with a mark, so one signature serves
    // all three. Both limits are strict: InitialBinarize needs a value above 50 and red above 40,
    // GrayInitialBinarize a value above 60 and green above 40, InitialBinarizeType4 a value above
    // 50 and red above 180. The first writes 1, the other two write 2.
    void (*pass)(const unsigned char*, cImage*);
    int value;
    unsigned char r, g;
    int mark;
  } cases[] = {
      {InitialBinarize, 51, 41, 0, 1},        {InitialBinarize, 50, 41, 0, 0},
      {InitialBinarize, 51, 40, 0, 0},        {GrayInitialBinarize, 61, 0, 41, 2},
      {GrayInitialBinarize, 60, 0, 41, 0},    {GrayInitialBinarize, 61, 0, 40, 0},
      {InitialBinarizeType4, 51, 181, 0, 2},  {InitialBinarizeType4, 50, 181, 0, 0},
      {InitialBinarizeType4, 51, 180, 0, 0},
  };
  for (const Case& c : cases) {
    const unsigned char rgb[3] = {c.r, c.g, 0};
    cImage map(1, 1, static_cast<unsigned char>(c.value));
    c.pass(rgb, &map);
    EXPECT_EQ(map.p[0], c.mark) << c.value << " " << int(c.r) << " " << int(c.g);
  }
}

TEST(CandidateMaps, IntegralImageGivesEveryBlockSum) {
  // The sides differ so that a mix-up of rows and columns cannot cancel out. The loops include
  // blocks that start in row 0 or column 0, where no integral entry lies above or to the left, and
  // blocks that end on the last row or column.
  const int w = 23, h = 17;
  std::mt19937 random(7);
  cImage map(h, w, static_cast<unsigned char>(0));
  for (size_t i = 0; i < map.size(); ++i) map.p[i] = static_cast<unsigned char>(random());
  std::unique_ptr<IntegralValue[]> integral(GetIntegralImage(&map));
  for (int row = 0; row < h; ++row)
    for (int col = 0; col < w; ++col)
      for (int rH = 1; row + rH <= h; rH += 3)
        for (int rW = 1; col + rW <= w; rW += 4) {
          std::uint32_t sum = 0;
          for (int r = row; r < row + rH; ++r)
            for (int c = col; c < col + rW; ++c) sum += map.p[r * w + c];
          ASSERT_EQ(BlockSumValue(row, col, rH, rW, integral.get(), &map), sum);
          // Compared without a tolerance, so the average has to be the same double as one division
          // of the whole sum by the block's area.
          ASSERT_EQ(BlockAverageValue(row, col, rH, rW, integral.get(), &map), sum / double(rH * rW));
        }
}

TEST(CandidateMaps, BlockSumsAboveTwoToThe31StayPositive) {
  // The integral entries of a 2 x 2 map of 1.5e9 per cell, wrapped to 32 bits.
  const std::uint32_t cell = 1500000000u;
  // The last entry, 6000000000, wraps to 1705032704. Subtracting 3000000000 from it in unsigned
  // arithmetic wraps back to 3000000000, the true sum of the right column. The entries may
  // overflow as long as the block's own sum fits in 32 bits; a signed type would show this sum as
  // negative.
  const IntegralValue integral[4] = {cell, cell * 2u, cell * 2u, cell * 4u};
  EXPECT_EQ(BlockSumValue(0, 1, 2, 1, integral, 2), 3000000000u);
  EXPECT_EQ(BlockAverageValue(0, 1, 2, 1, integral, 2, 2), 1.5e9);
  EXPECT_EQ(BlockSumValue(1, 1, 1, 1, integral, 2), cell);
}

// A 100 x 100 map of 40 with the pixel at (50, 50) set to centre and one
// other pixel of its 20 x 20 block set to other; every pixel marked 1.
int ContrastMarkOfCentre(int centre, int other, bool semiMode) {
  // 149 is the smallest side at which the semi mode tests any pixel, as the border test below
  // shows; on a smaller image the mark would stay 1 whatever the contrast.
  const int side = semiMode ? 149 : 100, at = side / 2;
  cImage red(side, side, static_cast<unsigned char>(40)), marks(side, side, static_cast<unsigned char>(1));
  red.p[at * side + at] = static_cast<unsigned char>(centre);
  // Three rows down and four columns left lies inside the centre's block in both modes, so this
  // pixel shifts the mean without being the one that is tested.
  red.p[(at + 3) * side + at - 4] = static_cast<unsigned char>(other);
  std::unique_ptr<IntegralValue[]> integral(GetIntegralImage(&red));
  (semiMode ? BlockBinarizeSemiMode : BlockBinarize)(&red, integral.get(), &marks);
  return marks.p[at * side + at];
}

TEST(CandidateMaps, ContrastMarkNeedsMoreThanAQuarterAboveTheBlockMean) {
  // The block has 400 pixels: 398 of 40 plus 50 and 30 give a mean of exactly 40, and 50 is not
  // above 1.25 * 40. With 29 the mean is 39.9975 and the limit 49.997, so 50 passes and the mark
  // becomes 1 | 2 = 3.
  EXPECT_EQ(ContrastMarkOfCentre(50, 30, false), 1) << "exactly 1.25 times the mean of 40";
  EXPECT_EQ(ContrastMarkOfCentre(50, 29, false), 3) << "ORed into the red mark";
  EXPECT_EQ(ContrastMarkOfCentre(90, 40, true), 2) << "stored as exactly 2";
  EXPECT_EQ(ContrastMarkOfCentre(40, 40, true), 1);
}

TEST(CandidateMaps, ContrastMarkSkipsTheBorderAndSmallImages) {
  // firstTested is also the width of the border left alone on every side: with a side of 100, rows
  // 10 to 89 are tested. The border grows with the image, from 10 to 20 in the ordinary mode.
  struct Case {
    int side;
    bool semiMode;
    int firstTested; // -1: nothing is tested
  } cases[] = {{100, false, 10}, {260, false, 20}, {148, true, -1}, {149, true, 40}, {3, true, -1}};
  for (const Case& c : cases) {
    cImage red(c.side, c.side, static_cast<unsigned char>(200)), marks(c.side, c.side, static_cast<unsigned char>(1));
    // The blocks average 130, which puts the limit at 162.5. The 250s pass and the 10s do not, and
    // every tested row contains some 250s, so the first and last changed rows show the border
    // exactly.
    for (size_t i = 0; i < red.size(); ++i) red.p[i] = static_cast<unsigned char>(i % 2 ? 250 : 10);
    std::unique_ptr<IntegralValue[]> integral(GetIntegralImage(&red));
    (c.semiMode ? BlockBinarizeSemiMode : BlockBinarize)(&red, integral.get(), &marks);
    int first = -1, last = -1;
    for (int r = 0; r < c.side; ++r)
      for (int col = 0; col < c.side; ++col)
        if (marks.p[r * c.side + col] != 1) {
          if (first < 0 || r < first) first = r;
          last = std::max(last, r);
          ASSERT_GE(col, c.firstTested);
          ASSERT_LT(col, c.side - c.firstTested);
        }
    EXPECT_EQ(first, c.firstTested) << c.side;
    if (c.firstTested >= 0) {
      EXPECT_EQ(last, c.side - c.firstTested - 1) << c.side;
    }
  }
}

TEST(CandidateMaps, BoundTestsFailOnlyBelowTheirBounds) {
  struct Bound {
    int index;
    double bound;
  };
  // Each index is a position in the whole feature vector, and a pass may look at only some
  // positions of its group.
  const Bound redness[] = {{0, 4.3}, {2, 0.2}, {3, 0.004}, {4, 3.6}, {11, -0.49}};
  const Bound lab[] = {{12, -0.44}, {13, 0.0}, {14, -5.5}, {15, -0.31}, {16, -2.5}};
  const Bound grey[] = {{24, 44.0}, {31, -31.0}, {29, 25.0}};
  auto check = [](const Bound* bounds, int n, int (*pass)(const double*)) {
    std::vector<double> at(51, 0.0);
    // All the features sit exactly on their bounds, which must still pass. The loop then lowers
    // one at a time, so a failure can come only from that one.
    for (int i = 0; i < n; ++i) at[bounds[i].index] = bounds[i].bound;
    EXPECT_EQ(pass(at.data()), 1);
    for (int i = 0; i < n; ++i) {
      std::vector<double> v = at;
      // The next double towards -1e9 is the smallest possible step below the bound, also for
      // negative bounds and for 0.
      v[bounds[i].index] = std::nextafter(bounds[i].bound, -1e9);
      EXPECT_EQ(pass(v.data()), 0) << bounds[i].index;
      // NaN passes because a feature is rejected only when it is less than its bound, which is
      // false for NaN. Turning the tests round to require at least the bound would reject it.
      v[bounds[i].index] = std::numeric_limits<double>::quiet_NaN();
      EXPECT_EQ(pass(v.data()), 1) << bounds[i].index;
    }
  };
  check(redness, 5, PassRednessThreshold);
  // The first argument is where the group starts in the vector, here 12, and 24 for the grey
  // group. The lambda fixes it so that all three tests fit the same function pointer.
  check(lab, 5, [](const double* f) { return PassLabThreshold(12, f); });
  check(grey, 3, [](const double* f) { return PassGrayscaleThreshold(24, f); });
  // Two zeros give 0 and not the NaN of 0 / 0.
  EXPECT_EQ(WeightDiff(0, 0), 0.0);
  EXPECT_EQ(WeightDiff(1, 3), 4 / 4.01);
}

TEST(CandidateMaps, GreyCropsLieInsideTheBuffer) {
  Rgb rgb = Plain(8, 6, 200, 100, 50);
  // Row 2, column 3 is the crop's first pixel. Its different red proves that the crop starts
  // there: grey is 94 for this pixel and 124 for the next.
  rgb[3 * (2 * 8 + 3)] = 100;
  std::unique_ptr<cImage> grey(ComputeGrayMap(rgb.data(), 8, 6, 3, 2, 5, 4));
  std::unique_ptr<cImage> folded(ComputeRGrayMap(rgb.data(), 8, 6, 3, 2, 5, 4));
  ASSERT_TRUE(grey && folded);
  EXPECT_EQ(grey->w, 5);
  EXPECT_EQ(grey->h, 4);
  EXPECT_EQ(grey->p[0], (77 * 100 + 150 * 100 + 29 * 50) >> 8);
  EXPECT_EQ(grey->p[1], (77 * 200 + 150 * 100 + 29 * 50) >> 8);
  EXPECT_EQ(folded->p[1], (77 * 55 + 150 * 100 + 29 * 50) >> 8);
  // One crop for each way to fail: a negative left, a negative top, 4 + 5 past the width of 8, 3 +
  // 4 past the height of 6, and an empty width.
  const int outside[][4] = {{-1, 0, 2, 2}, {0, -1, 2, 2}, {4, 0, 5, 2}, {0, 3, 2, 4}, {0, 0, 0, 2}};
  for (const auto& o : outside) {
    EXPECT_EQ(ComputeGrayMap(rgb.data(), 8, 6, o[0], o[1], o[2], o[3]), nullptr) << o[0] << "," << o[1];
    EXPECT_EQ(ComputeRGrayMap(rgb.data(), 8, 6, o[0], o[1], o[2], o[3]), nullptr) << o[0] << "," << o[1];
  }
}

// The order is left, right, top, bottom, and both ends belong to the rectangle, so its width is
// right - left + 1.
SRECT Rect(int left, int right, int top, int bottom) {
  SRECT r;
  r.left = static_cast<short>(left), r.right = static_cast<short>(right);
  r.top = static_cast<short>(top), r.bottom = static_cast<short>(bottom);
  return r;
}

TEST(CandidateMaps, RefinementFindsTheBrightBlock) {
  // A bright 6 x 5 block (rows 20..24, columns 30..35) on a dark map; the
  // candidate starts one pixel up and left and too small.
  cImage map(50, 60, static_cast<unsigned char>(20));
  for (int r = 20; r <= 24; ++r)
    for (int c = 30; c <= 35; ++c) map.p[r * 60 + c] = 200;
  std::unique_ptr<IntegralValue[]> integral(GetIntegralImage(&map));
  CRectComp comp;
  comp.rect = Rect(29, 32, 19, 21);
  // The pixel count of the starting rectangle, 4 x 3.
  comp.size = 12;
  EXPECT_EQ(LocateRedRect(&comp, &map, integral.get(), 1, 32), 1);
  EXPECT_EQ(comp.rect.left, 30);
  EXPECT_EQ(comp.rect.right, 35);
  EXPECT_EQ(comp.rect.top, 20);
  EXPECT_EQ(comp.rect.bottom, 24);
  // Width over height of the refined rectangle, 6 / 5.
  EXPECT_FLOAT_EQ(comp.aspectRatio, 1.2f);

  // One rectangle close to each side of the image. The refinement returns 0 for these and must
  // leave the rectangle as it was.
  const SRECT nearBorder[] = {Rect(1, 4, 10, 12), Rect(50, 59, 10, 12), Rect(10, 12, 1, 4), Rect(10, 12, 40, 49)};
  for (const SRECT& r : nearBorder) {
    comp.rect = r;
    EXPECT_EQ(LocateRedRect(&comp, &map, integral.get(), 1, 32), 0);
    EXPECT_EQ(comp.rect.left, r.left);
    EXPECT_EQ(comp.rect.bottom, r.bottom);
  }
}

// The contrast marks as the integral image gives them: each marked pixel
// against the mean of its 2L x 2L block.
cImage ContrastMarksFromIntegral(const cImage& red, const cImage& marks, int L, bool semiMode) {
  cImage out(marks.h, marks.w, static_cast<unsigned char>(0));
  out.copy(&marks);
  std::unique_ptr<IntegralValue[]> integral(GetIntegralImage(&red));
  // The block runs from L before the pixel to L - 1 after it, so this range keeps it inside the
  // image. When 2L is at least a side the loop is empty and the marks come back unchanged, as for
  // 17 x 31 with L = 10.
  for (int i = L; i < red.h - L; ++i)
    for (int j = L; j < red.w - L; ++j) {
      unsigned char& m = out.p[i * red.w + j];
      // Contrast only adds to an existing mark; an unmarked pixel stays 0 however bright it is.
      if (!m) continue;
      const double mean = BlockAverageValue(i - L, j - L, 2 * L, 2 * L, integral.get(), &red);
      // The semi mode replaces the mark with 2, while the other mode keeps the red bit, so 1
      // becomes 3.
      if (red.p[i * red.w + j] > 1.25 * mean) m = semiMode ? 2 : m | 2;
    }
  return out;
}

TEST(CandidateMaps, SlidingBlockSumsGiveTheIntegralImagesContrastMarks) {
  // Sides around the vector width, L from 10 to 29 and beyond half a side.
  struct Case {
    int w, h;
    bool semiMode;
    // The passes under test are not given L but choose it themselves. The table has to repeat
    // their choice for each size, so a change to that rule needs new values here.
    int L;
  } cases[] = {{40, 57, false, 10}, {135, 140, false, 10}, {300, 200, false, 15}, {40, 41, true, 29},
               {37, 38, true, 26}, {150, 200, true, 40}, {17, 31, false, 10}, {33, 30, true, 23}};
  std::mt19937 random(5);
  for (const Case& c : cases) {
    cImage red(c.h, c.w, static_cast<unsigned char>(0)), marks(c.h, c.w, static_cast<unsigned char>(0));
    for (size_t i = 0; i < red.size(); ++i) {
      // Smooth areas with spikes, so that both answers occur.
      red.p[i] = static_cast<unsigned char>(random() % 8 ? 60 + random() % 40 : random() % 256);
      // About half the marks are nonzero and take the values 1 to 3, so both skipped pixels and
      // pixels already holding a 2 occur.
      marks.p[i] = static_cast<unsigned char>(random() % 3 ? random() % 4 : 0);
    }
    // Has to be computed before the pass runs, because the pass overwrites marks in place.
    const cImage expected = ContrastMarksFromIntegral(red, marks, c.L, c.semiMode);
    (c.semiMode ? MarkBlockContrastSemiMode : MarkBlockContrast)(&red, &marks);
    ASSERT_TRUE(std::equal(marks.p, marks.p + marks.size(), expected.p)) << c.w << " x " << c.h;
  }
}

} // namespace
} // namespace redeye
} // namespace tessal
