// Edge maps, the luminance-chrominance converter and text enhancement.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "Fixtures.h"
#include "dustremoval/TextEnhancement.h"
#include "dustremoval/YCCConverter.h"

namespace tessal {
namespace dustremoval {
namespace {

using test::Bytes;
using test::MakeImage;
using test::PixelsOf;

// A w x h grey image dark up to column `step` - 1 and light from it.
Bytes Step(int w, int h, int step, uint8_t dark, uint8_t light) {
  // One operand is widened to size_t before the product, so width times height is not worked out
  // in int.
  Bytes b(static_cast<size_t>(w) * h);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) b[static_cast<size_t>(r) * w + c] = c < step ? dark : light;
  return b;
}

// A flat area must come out as 0, not as its own level of 140. EdgeDetect writes its result over
// the image it is called on, so the same object is read back afterwards.
TEST(EdgeDetect, AUniformImageHasNoEdges) {
  auto gray = MakeImage<GRAYImage>(12, 9, 1, Bytes(108, 140));
  ASSERT_EQ(gray->EdgeDetect(), 1);
  EXPECT_EQ(PixelsOf(*gray), Bytes(108, 0));
}

// The line's value is the height of the step, 255 - 0 = 255, and it sits on column 10, the first
// light one. The line runs through the top and bottom rows as well, so those rows are not left
// blank for an edge that crosses them.
TEST(EdgeDetect, AVerticalStepGivesAOnePixelLineOnItsLightSide) {
  const int w = 20, h = 8;
  auto gray = MakeImage<GRAYImage>(w, h, 1, Step(w, h, 10, 0, 255));
  ASSERT_EQ(gray->EdgeDetect(), 1);
  Bytes line(static_cast<size_t>(w) * h, 0);
  for (int r = 0; r < h; ++r) line[static_cast<size_t>(r) * w + 10] = 255;
  EXPECT_EQ(PixelsOf(*gray), line);
}

// In an LHC image the first sample carries the edge strength, 220 - 20 = 200, while the other two
// keep their values at the edge and become 0 elsewhere.
TEST(EdgeDetect, LightnessCodesAndColoursAtEdges) {
  const int w = 16, h = 6;
  Bytes lhc(static_cast<size_t>(w) * h * 3);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      uint8_t* p = &lhc[(static_cast<size_t>(r) * w + c) * 3];
      p[0] = c < 8 ? 20 : 220;
      p[1] = 33;
      p[2] = 44;
    }
  auto image = MakeImage<LHCImage>(w, h, 3, lhc);
  ASSERT_EQ(image->EdgeDetect(), 1);
  const Bytes out = PixelsOf(*image);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      const uint8_t* p = &out[(static_cast<size_t>(r) * w + c) * 3];
      if (c == 8)
        EXPECT_EQ(Bytes(p, p + 3), (Bytes{200, 33, 44}));
      else
        EXPECT_EQ(Bytes(p, p + 3), (Bytes{0, 0, 0})) << r << "," << c;
    }
  // Left grey 216, right (40, 80, 120) of luminance 72: the step of 144
  // doubles the right side's colour at the edge.
  Bytes rgb(static_cast<size_t>(w) * h * 3);
  // The luminance is 0.299 * 40 + 0.587 * 80 + 0.114 * 120 = 72.6, cut to 72. The step is 216 - 72
  // = 144 and 144 / 72 = 2, so (40, 80, 120) becomes (80, 160, 240).
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      uint8_t* p = &rgb[(static_cast<size_t>(r) * w + c) * 3];
      if (c < 8) {
        p[0] = p[1] = p[2] = 216;
      } else {
        p[0] = 40;
        p[1] = 80;
        p[2] = 120;
      }
    }
  auto colour = MakeImage<RGBImage>(w, h, 3, rgb);
  ASSERT_EQ(colour->EdgeDetect(), 1);
  const Bytes edges = PixelsOf(*colour);
  // The offsets have no row term, so these are pixels of row 0. The mark is again on the first
  // column right of the step, although here that side is the darker one.
  EXPECT_EQ(Bytes(&edges[8 * 3], &edges[8 * 3] + 3), (Bytes{80, 160, 240}));
  EXPECT_EQ(Bytes(&edges[7 * 3], &edges[7 * 3] + 3), (Bytes{0, 0, 0}));
  EXPECT_EQ(Bytes(&edges[0], &edges[0] + 3), (Bytes{0, 0, 0}));
}

// In row r the first light column is r + 1, so the edge moves one column per row. One or two lit
// pixels are accepted in a row, which allows for a staircase but not for a gap or a thick band.
// The two rows at the top and bottom are left out because the edge runs into the corners there.
TEST(EdgeDetect, ADiagonalEdgeIsThinAndTheImageEdgesStayDark) {
  const int w = 24, h = 24;
  Bytes b(static_cast<size_t>(w) * h);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) b[static_cast<size_t>(r) * w + c] = c > r ? 230 : 20;
  auto gray = MakeImage<GRAYImage>(w, h, 1, b);
  ASSERT_EQ(gray->EdgeDetect(), 1);
  const Bytes out = PixelsOf(*gray);
  for (int r = 2; r < h - 2; ++r) {
    int lit = 0;
    for (int c = 0; c < w; ++c) lit += out[static_cast<size_t>(r) * w + c] != 0;
    EXPECT_GE(lit, 1) << r;
    EXPECT_LE(lit, 2) << r;
    EXPECT_EQ(out[static_cast<size_t>(r) * w], 0);
    EXPECT_EQ(out[static_cast<size_t>(r) * w + w - 1], 0);
  }
}

TEST(RGB2YCCTor, WhiteBlackAndRoundTrips) {
  RGB2YCCTor converter;
  ASSERT_TRUE(converter.Ready());
  // The row functions convert in place and count pixels, not bytes: six bytes are two pixels.
  // White and black both have chroma 128, so this row cannot show which chroma comes first.
  unsigned char row[6] = {255, 255, 255, 0, 0, 0};
  converter.rgb_ycc_row(row, 2);
  EXPECT_EQ(Bytes(row, row + 6), (Bytes{255, 128, 128, 0, 128, 128}));
  converter.ycc_rgb_row(row, 2);
  EXPECT_EQ(Bytes(row, row + 6), (Bytes{255, 255, 255, 0, 0, 0}));
  // Pure red: Y 76, Cr 255, Cb 85 (the JFIF coefficients).
  unsigned char y, cr, cb;
  // Cb is 128 - 0.1687 * 255, about 84.98, which rounds to 85. Cr works out at 255.5 and has to
  // stay within a byte, so 255 is expected.
  converter.rgb_ycc(255, 0, 0, y, cr, cb);
  EXPECT_EQ(y, 76);
  EXPECT_EQ(cr, 255);
  EXPECT_EQ(cb, 85);
  // The steps 15, 17 and 51 all divide 255, so both ends of each channel are included. The way
  // back allows 3 levels because the rounding of the chroma samples is multiplied by up to 1.772
  // there.
  for (int r = 0; r < 256; r += 15)
    for (int g = 0; g < 256; g += 17)
      for (int b = 0; b < 256; b += 51) {
        unsigned char p[3] = {static_cast<unsigned char>(r), static_cast<unsigned char>(g),
                              static_cast<unsigned char>(b)};
        converter.rgb_ycc_row(p, 1);
        EXPECT_NEAR(p[0], 0.299 * r + 0.587 * g + 0.114 * b, 1.0);
        converter.ycc_rgb_row(p, 1);
        EXPECT_NEAR(p[0], r, 3);
        EXPECT_NEAR(p[1], g, 3);
        EXPECT_NEAR(p[2], b, 3);
      }
}

// A width of 9 is enough for a refusal even with 40 rows. The call returns 0, and the pixels are
// compared to show that nothing was changed before the size was judged.
TEST(TextEnh, SmallImagesAreRefusedOnStandardOutput) {
  auto narrow = MakeImage<RGBImage>(9, 40, 3, Bytes(9 * 40 * 3, 200));
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(narrow->TextEnh(), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "TextEnh: the image is too small to process!\n");
  EXPECT_EQ(PixelsOf(*narrow), Bytes(9 * 40 * 3, 200));
}

TEST(TextEnh, APageOfStrokesGetsWhitePaper) {
  // Grey paper at 180 with dark strokes every 12 columns.
  const int w = 240, h = 160;
  Bytes page(static_cast<size_t>(w) * h * 3, 180);
  for (int r = 10; r < h - 10; ++r)
    for (int c = 0; c < w; ++c)
      if (c % 12 < 3)
        for (int k = 0; k < 3; ++k) page[(static_cast<size_t>(r) * w + c) * 3 + k] = 40;
  auto image = MakeImage<RGBImage>(w, h, 3, page);
  image->SetXResolution(300);
  ASSERT_EQ(image->TextEnh(), 1);
  const Bytes out = PixelsOf(*image);
  long paper = 0, paperCount = 0, ink = 0, inkCount = 0;
  // Only the middle column of each stroke and the four columns 6 to 9 between strokes are summed.
  // The columns beside a stroke are skipped, as sharpening alters them, and so are the borders of
  // the page.
  for (int r = 20; r < h - 20; ++r)
    for (int c = 12; c < w - 12; ++c) {
      const int v = out[(static_cast<size_t>(r) * w + c) * 3 + 1];
      if (c % 12 == 1) {
        ink += v;
        ++inkCount;
      } else if (c % 12 >= 6 && c % 12 <= 9) {
        paper += v;
        ++paperCount;
      }
    }
  // The level comes from the dark side of the edges (the strokes, 40,
  // darkened to 30): paper turns white, ink stays well below it.
  EXPECT_EQ(paper / paperCount, 255);
  EXPECT_LT(ink / inkCount, 140);
}

// Ten pixels each way is accepted, where nine columns were refused. The sample checked lies five
// columns from the stroke and must stay near 200, not go to 255 as on the large page.
TEST(TextEnh, ATenByTenImageKeepsOnlyTheSharpening) {
  Bytes page(300, 200);
  for (int r = 0; r < 10; ++r)
    for (int k = 0; k < 3; ++k) page[(static_cast<size_t>(r) * 10 + 5) * 3 + k] = 20;
  auto image = MakeImage<RGBImage>(10, 10, 3, page);
  ASSERT_EQ(image->TextEnh(), 1);
  const Bytes out = PixelsOf(*image);
  // No background stretch: the paper far from the stroke is unchanged.
  EXPECT_NEAR(out[(5 * 10 + 0) * 3], 200, 2);
}

TEST(TextEnh, BackgroundLevelsInterpolateAtPixelCentres) {
  // The first four fields are the top row, left column, bottom row and right column, the last two
  // exclusive, and the fifth is the level. The cells are 4 x 4 and meet at (4, 4).
  CELL tl = {0, 0, 4, 4, 100, 0, 0, 0}, tr = {0, 4, 4, 8, 200, 0, 0, 0};
  CELL bl = {4, 0, 8, 4, 100, 0, 0, 0}, br = {4, 4, 8, 8, 200, 0, 0, 0};
  // Weights are counted in half pixels. At offset 0 they are 7 and 1 of 8 along each axis, so the
  // divisor is 64 and the result 7200 / 64 = 112. At offset 2 they are 3 and 5, which gives 10400
  // / 64 = 162.
  EXPECT_EQ(bilinear_inpl(&tl, &tr, &bl, &br, 0, 0), (100 * 7 * 7 + 200 * 1 * 7 + 100 * 7 * 1 + 200 * 1 * 1) / 64);
  EXPECT_EQ(bilinear_inpl(&tl, &tl, &tl, &tl, 3, 3), 100);
  EXPECT_EQ(bilinear_inpl(&tl, &tr, &bl, &br, 2, 2), (100 * 3 * 3 + 200 * 5 * 3 + 100 * 3 * 5 + 200 * 5 * 5) / 64);
}

} // namespace
} // namespace dustremoval
} // namespace tessal
