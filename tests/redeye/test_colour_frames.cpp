// Colour frames of the detector: plane sizes, the fixed-point conversions
// on pixels worked out by hand, the colour Sobel operator on a small frame
// with one edge per plane, the gradient merge and the plane-wise copies.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "redeye/ColourFrame.h"

namespace tessal {
namespace redeye {
namespace {

using Pixels = std::vector<unsigned char>;

// Copies the plane as h * w contiguous bytes, row by row, so whole planes compare with one
// EXPECT_EQ. The image must not be null.
Pixels Of(const cImage* image) { return Pixels(image->p, image->p + image->size()); }

std::vector<int> Size(const cImage* image) { return {image->h, image->w}; }

TEST(ColourFrames, YuvPlanesAreRaisedToTheRatio) {
  // With ratio 2 the sides 5 x 7 go up to the next multiples, 6 x 8. Only U is then divided by the
  // ratio; V keeps the full size.
  YuvFrame raised(5, 7, 2);
  EXPECT_EQ((std::vector<int>{raised.h, raised.w, raised.format}), (std::vector<int>{6, 8, 2}));
  EXPECT_EQ(Size(raised.Y), (std::vector<int>{6, 8}));
  EXPECT_EQ(Size(raised.U), (std::vector<int>{3, 4}));
  EXPECT_EQ(Size(raised.V), (std::vector<int>{6, 8}));
  // With a fill value the frame's own h and w stay 5 x 7 while its planes are still raised, which
  // is why V holds 6 * 8 = 48 bytes. Code that walks a plane must use the plane's sides, not the
  // frame's.
  YuvFrame filled(5, 7, 0x1FF, 2);
  EXPECT_EQ((std::vector<int>{filled.h, filled.w}), (std::vector<int>{5, 7}));
  EXPECT_EQ(Size(filled.U), (std::vector<int>{3, 4}));
  EXPECT_EQ(Of(filled.V), Pixels(48, 0xFF)) << "the low byte of init";
  // Ratio 0 still builds a frame, but without planes, so users of a frame have to expect null
  // here.
  YuvFrame none(4, 4, 0);
  EXPECT_EQ(none.Y, nullptr);
  EXPECT_EQ(none.U, nullptr);
  EXPECT_EQ(none.V, nullptr);
  RgbFrame rgb(2, 3, static_cast<unsigned char>(9));
  EXPECT_EQ(rgb.format, 1);
  EXPECT_EQ(Of(rgb.U), Pixels(6, 9));
}

TEST(ColourFrames, RgbToYuvPixels) {
  // The luma weights add up to 1024, so greys keep their value and both chroma planes land on 128.
  // Shifts round negative values down: for pure red y is 76 and U is -38 + 128 = 90. V is 156 +
  // 128 = 284, which wraps to 28 instead of saturating.
  struct Case {
    unsigned char r, g, b;
    unsigned char y, u, v;
  };
  // y = (601 G + 306 R + 117 B) >> 10, U = ((B - y) 504 >> 10) + 128,
  // V = ((R - y) 449 >> 9) + 128, low bytes.
  const Case cases[] = {
      {100, 100, 100, 100, 128, 128}, {255, 0, 0, 76, 90, 28},  {0, 255, 0, 149, 54, 253},
      {0, 0, 255, 29, 239, 102},      {0, 0, 0, 0, 128, 128},   {255, 255, 255, 255, 128, 128},
  };
  for (const Case& k : cases) {
    // At ratio 2 the four pixels share a single U. The colour is flat, so the same expected values
    // serve both ratios.
    for (int ratio : {1, 2}) {
      SCOPED_TRACE(testing::Message() << int(k.r) << "," << int(k.g) << "," << int(k.b) << " ratio " << ratio);
      RgbFrame frame(2, 2, static_cast<unsigned char>(0));
      // An RgbFrame keeps red, green and blue in the members named Y, U and V.
      frame.Y->setToValue(k.r);
      frame.U->setToValue(k.g);
      frame.V->setToValue(k.b);
      std::unique_ptr<YuvFrame> yuv(frame.convertToYuv(ratio));
      ASSERT_NE(yuv, nullptr);
      EXPECT_EQ(yuv->chroma_ratio, ratio);
      EXPECT_EQ(Of(yuv->Y), Pixels(4, k.y));
      EXPECT_EQ(yuv->U->p[0], k.u);
      EXPECT_EQ(yuv->V->p[0], k.v);
    }
  }
  RgbFrame frame(2, 2, static_cast<unsigned char>(0));
  // Ratios other than 1 and 2, here 3 and 0, give null instead of a frame, so callers must test
  // the result.
  EXPECT_EQ(frame.convertToYuv(3), nullptr);
  EXPECT_EQ(frame.convertToYuv(0), nullptr);
}

TEST(ColourFrames, YuvToRgbPixels) {
  // Luma 16 maps to black and 235 to white, and results saturate at 0 and 255. This is not the
  // inverse of convertToYuv, which spreads greys over 0 to 255: grey 126 gives luma 126 there and
  // comes back as 128.
  struct Case {
    unsigned char y, u, v;
    unsigned char r, g, b;
  };
  const Case cases[] = {
      {16, 128, 128, 0, 0, 0},     {235, 128, 128, 255, 255, 255}, {126, 128, 128, 128, 128, 128},
      {100, 200, 50, 0, 69, 212},  {255, 255, 255, 255, 125, 255}, {0, 0, 0, 0, 154, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << int(k.y) << "," << int(k.u) << "," << int(k.v));
    YuvFrame frame(2, 2, k.y, 2);
    frame.U->setToValue(k.u);
    frame.V->setToValue(k.v);
    std::unique_ptr<RgbFrame> rgb(frame.convertToRgb());
    ASSERT_NE(rgb, nullptr);
    EXPECT_EQ(Of(rgb->Y), Pixels(4, k.r));
    EXPECT_EQ(Of(rgb->U), Pixels(4, k.g));
    EXPECT_EQ(Of(rgb->V), Pixels(4, k.b));
  }
  // The third of three arguments is the ratio, not a fill value. A frame with full-size chroma is
  // refused by this conversion.
  YuvFrame full(2, 2, 1);
  EXPECT_EQ(full.convertToRgb(), nullptr);
}

TEST(ColourFrames, OddSidesLeaveTheUnpairedPixelsAtZero) {
  RgbFrame frame(3, 3, static_cast<unsigned char>(100));
  std::unique_ptr<YuvFrame> yuv(frame.convertToYuv(2));
  ASSERT_NE(yuv, nullptr);
  EXPECT_EQ((std::vector<int>{yuv->h, yuv->w}), (std::vector<int>{4, 4}));
  // Only the complete 2 x 2 block at the top left is converted. Column 2 and row 2 have no partner
  // in the source, and column 3 and row 3 exist only through the raising to 4 x 4.
  EXPECT_EQ(Of(yuv->Y), (Pixels{100, 100, 0, 0, 100, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  YuvFrame odd(3, 3, 16, 2);
  std::unique_ptr<RgbFrame> rgb(odd.convertToRgb());
  ASSERT_NE(rgb, nullptr);
  EXPECT_EQ(Of(rgb->Y), Pixels(9, 0));
}

TEST(ColourFrames, SobelTakesTheStrongestPlane) {
  // Red steps up to 200 right of column 2, blue to 255 below row 2, green
  // is flat: red wins on row 1, blue (strictly stronger) below.
  RgbFrame frame(5, 5, static_cast<unsigned char>(0));
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 5; ++c) {
      frame.Y->p[r * 5 + c] = c >= 3 ? 200 : 0;
      frame.V->p[r * 5 + c] = r >= 3 ? 255 : 0;
    }
  cImage mag(5, 5, static_cast<unsigned char>(1)), ori(5, 5, static_cast<unsigned char>(1));
  EXPECT_EQ(frame.sobel(&mag, &ori), 1);
  // The magnitude equals the height of the step. Border pixels repeat their nearest interior
  // neighbour, so row 0 matches row 1, and columns 0 and 4 match columns 1 and 3.
  const Pixels top{0, 0, 200, 200, 200}, lower(5, 255);
  Pixels expectedMag, expectedOri;
  for (const Pixels* row : {&top, &top, &lower, &lower, &lower}) expectedMag.insert(expectedMag.end(), row->begin(), row->end());
  // Rising to the right: angle pi + pi, step 6; rising downward: -pi/2 +
  // 2 pi, step 4; no gradient: 0.
  const Pixels topOri{0, 0, 240, 240, 240}, lowerOri(5, 160);
  for (const Pixels* row : {&topOri, &topOri, &lowerOri, &lowerOri, &lowerOri})
    expectedOri.insert(expectedOri.end(), row->begin(), row->end());
  EXPECT_EQ(Of(&mag), expectedMag);
  EXPECT_EQ(Of(&ori), expectedOri);

  RgbFrame flat(4, 6, static_cast<unsigned char>(77));
  // Both outputs start at 1, so zeros prove that flat areas are written and not skipped.
  cImage flatMag(4, 6, static_cast<unsigned char>(1)), flatOri(4, 6, static_cast<unsigned char>(1));
  flat.sobel(&flatMag, &flatOri);
  EXPECT_EQ(Of(&flatMag), Pixels(24, 0));
  EXPECT_EQ(Of(&flatOri), Pixels(24, 0));

  RgbFrame thin(2, 6, static_cast<unsigned char>(5));
  cImage thinMag(2, 6, static_cast<unsigned char>(9)), thinOri(2, 6, static_cast<unsigned char>(9));
  // Two rows leave no pixel with neighbours on both sides, yet the call succeeds and clears the
  // old 9s.
  EXPECT_EQ(thin.sobel(&thinMag, &thinOri), 1);
  EXPECT_EQ(Of(&thinMag), Pixels(12, 0)) << "no interior pixel";
}

TEST(ColourFrames, SumGrads) {
  cImage gradient(1, 2, static_cast<unsigned char>(0)), t(1, 2, static_cast<unsigned char>(0));
  gradient.p[0] = 10, t.p[0] = 20;
  gradient.p[1] = 255, t.p[1] = 255;
  // Mode 1 stores a third of the sum: (10 + 20) / 3 = 10 and (255 + 255) / 3 = 170. The sum must
  // be formed wider than a byte. Success is 0 here, unlike the copies, which return 1.
  EXPECT_EQ(SumGrads(&gradient, &t, 1), 0);
  EXPECT_EQ(Of(&gradient), (Pixels{10, 170}));
  gradient.p[0] = 250, t.p[0] = 30;
  // Mode 2 adds a third of t to the gradient and keeps the low byte: 250 + 30 / 3 = 260 becomes 4.
  EXPECT_EQ(SumGrads(&gradient, &t, 2), 0);
  EXPECT_EQ(gradient.p[0], 4) << "250 + 10 wraps";
  // An unknown mode returns -1 and leaves the gradient as it was.
  EXPECT_EQ(SumGrads(&gradient, &t, 3), -1);
  EXPECT_EQ(gradient.p[0], 4);
}

TEST(ColourFrames, PlaneWiseCopiesTurnsAndPadding) {
  RgbFrame source(5, 6, static_cast<unsigned char>(0));
  // Each value names its position, and V is offset by 100, so a shifted copy or a mixed-up plane
  // shows in the numbers.
  for (int k = 0; k < 30; ++k) source.Y->p[k] = static_cast<unsigned char>(k), source.V->p[k] = static_cast<unsigned char>(100 + k);
  std::unique_ptr<Frame> twin(source.dup());
  EXPECT_EQ(Of(twin->Y), Of(source.Y));
  EXPECT_EQ(Of(twin->V), Of(source.V));
  EXPECT_EQ((std::vector<int>{twin->h, twin->w, twin->format}), (std::vector<int>{5, 6, 1}));

  RgbFrame target(5, 6, static_cast<unsigned char>(1));
  EXPECT_EQ(target.copy(&source), 1);
  EXPECT_EQ(Of(target.V), Of(source.V));
  RgbFrame other(4, 6, static_cast<unsigned char>(1));
  EXPECT_EQ(other.copy(&source), 0);
  YuvFrame empty(4, 4, 0);
  EXPECT_EQ(other.copy(&empty), 0);

  RgbFrame block(2, 2, static_cast<unsigned char>(0));
  // Arguments run row before column. Row 1, column 2 of a six-wide plane is 1 * 6 + 2 = 8, and the
  // next row starts at 14.
  EXPECT_EQ(copy(&source, 1, 2, &block, 0, 0, 2, 2), 1);
  EXPECT_EQ(Of(block.Y), (Pixels{8, 9, 14, 15}));
  EXPECT_EQ(Of(block.V), (Pixels{108, 109, 114, 115}));
  // Rows 4 and 5 are asked for, but the source ends at row 4; the block is refused as a whole, not
  // cut.
  EXPECT_EQ(copy(&source, 4, 0, &block, 0, 0, 2, 2), 0);

  // Both sides go up to a multiple of 4, so 5 x 6 becomes 8 x 8. The far corner repeats the last
  // source pixel, 100 + 29 = 129.
  std::unique_ptr<RgbFrame> padded(pad(&source, 4, 1));
  ASSERT_NE(padded, nullptr);
  EXPECT_EQ((std::vector<int>{padded->h, padded->w}), (std::vector<int>{8, 8}));
  EXPECT_EQ(padded->V->p[7 * 8 + 7], 129) << "last row and column repeated";
  EXPECT_EQ(pad(&source, 0, 0), nullptr);

  std::unique_ptr<Frame> turned(source.rotate(0.0f));
  ASSERT_NE(turned, nullptr);
  EXPECT_EQ(Of(turned->U), Of(source.U));
  std::unique_ptr<Frame> tilted(source.rotate(0.3f));
  ASSERT_NE(tilted, nullptr);
  EXPECT_EQ((std::vector<int>{tilted->h, tilted->w}), (std::vector<int>{5, 6})) << "the frame keeps its own sides";
}

} // namespace
} // namespace redeye
} // namespace tessal
