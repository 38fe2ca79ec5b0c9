// Rotation of red-eye images: the in-place quarter turn of a memory store,
// the stores that cannot turn, exact quarter and half turns of copies and
// the forward mapping by any other angle.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "FakeFiles.h"
#include "Images.h"
#include "StreamedImages.h"
#include "redeyeimage/ColorImages.h"

namespace tessal {
namespace redeyeimage {
namespace {

using test::Bytes;
using test::FakeReader;
using test::FakeWriter;
using test::MemoryImage;
using test::PixelsOf;
using test::Printed;
using test::RowPattern;
using test::StreamedImage;

// The huge-angle test reduces 1e300 by 2 * kPi. At that size the smallest change of the constant
// gives an unrelated remainder, so this value has to agree with the one the library reduces by; a
// more exact pi would break that comparison.
constexpr double kPi = 3.1415926;

// Pixel (r, c) of the turned picture, from the definition of the turn.
Bytes TurnedByDefinition(const Bytes& old, int width, int height, int samples, bool clockwise) {
  Bytes turned(old.size());
  // The turned picture is `height` wide and `width` tall, which is why r runs up to the old width
  // and c up to the old height.
  for (int r = 0; r < width; ++r)
    for (int c = 0; c < height; ++c) {
      // Clockwise, the old bottom-left pixel comes to the top left; the other way, the old
      // top-right one does. For a 4 x 2 picture, result pixel (0, 0) is taken from row 1, column 0
      // when clockwise and from row 0, column 3 when not.
      const int y = clockwise ? height - 1 - c : c, x = clockwise ? r : width - 1 - r;
      for (int k = 0; k < samples; ++k)
        turned[(static_cast<size_t>(r) * height + c) * samples + k] =
            old[(static_cast<size_t>(y) * width + x) * samples + k];
    }
  return turned;
}

TEST(RedEyeQuarterTurn, EveryShapeAndPixelSizeTurnsAsDefinedInItsOwnBuffer) {
  struct Shape { int width, height; };
  const Shape shapes[] = {{1, 1}, {3, 1},   {1, 3},   {5, 5},   {7, 3},
                          {3, 7}, {40, 17}, {17, 40}, {33, 33}, {100, 1}};
  // Only the sign of the direction counts: 5 must turn like 1, and -3 like -1, by a single
  // quarter.
  for (const Shape& shape : shapes)
    for (int samples : {1, 2, 3, 4})
      for (int direction : {1, -1, 5, -3}) {
        SCOPED_TRACE(std::to_string(shape.width) + "x" + std::to_string(shape.height) + " samples " +
                     std::to_string(samples) + " direction " + std::to_string(direction));
        RAMImageData store;
        ASSERT_EQ(store.AllocRAMBuffer(samples, shape.width, shape.height), 1);
        const Bytes old = RowPattern(shape.width, shape.height, samples, direction + 7);
        // The whole picture is written through the pointer to row 0, which relies on the store
        // keeping its rows back to back without padding.
        std::copy(old.begin(), old.end(), store.GetOutputRowPointer(0));
        unsigned char* buffer = store.GetInputRowPointer(0);
        ASSERT_EQ(store.Rotate90(direction), 1);
        EXPECT_EQ(store.GetInputRowPointer(0), buffer); // the same block of memory
        EXPECT_EQ(store.GetBufWidth(), shape.height);
        EXPECT_EQ(store.GetBufHeight(), shape.width);
        // A source one pixel wide turns into a single row, so there is no row 1 to ask for.
        // Otherwise the rows must again lie back to back, now at the new row length of height *
        // samples bytes.
        if (shape.width > 1) {
          EXPECT_EQ(store.GetInputRowPointer(1) - buffer, shape.height * samples);
        }
        EXPECT_EQ(Bytes(buffer, buffer + old.size()),
                  TurnedByDefinition(old, shape.width, shape.height, samples, direction > 0));
      }
}

TEST(RedEyeQuarterTurn, ARowOfThreeBecomesAColumnAndZeroTurnsNothing) {
  RAMImageData store;
  ASSERT_EQ(store.AllocRAMBuffer(1, 3, 1), 1);
  unsigned char* p = store.GetOutputRowPointer(0);
  p[0] = 'a', p[1] = 'b', p[2] = 'c';
  // Direction 0 counts as success and leaves the shape alone, so callers need not treat it apart.
  EXPECT_EQ(store.Rotate90(0), 1);
  EXPECT_EQ(store.GetBufWidth(), 3);
  // Turning a single row clockwise leaves the bytes in the same order, since the left end becomes
  // the top. Only the new width of 1 tells the column from the row, so both are checked.
  ASSERT_EQ(store.Rotate90(1), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(p), 3), "abc"); // top to bottom
  EXPECT_EQ(store.GetBufWidth(), 1);
  // The first turn back restores the row "abc"; the second makes a column with the right end on
  // top, "cba". The pointer p still serves because the turns stay in the same buffer.
  ASSERT_EQ(store.Rotate90(-1), 1);
  ASSERT_EQ(store.Rotate90(-1), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(p), 3), "cba");
}

TEST(RedEyeQuarterTurn, ImagesTurnWithTheirStoreAndFileStoresRefuse) {
  const Bytes pixels = RowPattern(4, 2, 3);
  SmartPtr<RR_Image> memory = MemoryImage<RR_RGBImage>(4, 2, pixels);
  ASSERT_EQ(memory->Rotate90(1), 1);
  EXPECT_EQ(memory->GetWidth(), 2);
  EXPECT_EQ(memory->GetHeight(), 4);
  EXPECT_EQ(memory->GetXResolution(), 72); // resolutions are not exchanged
  EXPECT_EQ(memory->GetYResolution(), 96);
  EXPECT_EQ(PixelsOf(*memory), TurnedByDefinition(pixels, 4, 2, 3, true));

  SmartPtr<RR_Image> streamed =
      StreamedImage<RR_GRAYImage>(new FakeReader(4, 2, Ovk_GRAY, RowPattern(4, 2, 1)), 1);
  EXPECT_EQ(Printed([&] { EXPECT_EQ(streamed->Rotate90(0), 1); }), ""); // the store is not asked
  for (int direction : {1, -1})
    EXPECT_EQ(Printed([&] { EXPECT_EQ(streamed->Rotate90(direction), 0); }),
              "Cannot rotate a read-only RR_Image data!\n");
  // A refused turn must not swap the sizes held by the image, or they would no longer fit the rows
  // its store delivers.
  EXPECT_EQ(streamed->GetWidth(), 4);
  EXPECT_EQ(streamed->GetHeight(), 2);

  SmartPtr<FakeWriter> writer(new FakeWriter);
  RR_GRAYImage written(4, 2, 72, 72, writer);
  EXPECT_EQ(Printed([&] { EXPECT_EQ(written.Rotate90(-1), 0); }),
            "Cannot rotate a RR_Image directed to a file!\n");
  EXPECT_EQ(written.GetWidth(), 4);

  // An image without a store fails even for direction 0, where the streamed image above succeeds:
  // the check for a store comes before the shortcut for no turn.
  RR_RGBImage empty;
  for (int direction : {0, 1})
    EXPECT_EQ(Printed([&] { EXPECT_EQ(empty.Rotate90(direction), 0); }),
              "tried to rotate a non-exist RR_Image!\n");
}

// Rotates an in-memory image of the pattern and checks its class and
// resolutions; the pixels of the result.
template <class T>
Bytes Rotated(int width, int height, const Bytes& pixels, double angle, int* newWidth = nullptr,
              int* newHeight = nullptr) {
  SmartPtr<RR_Image> source = MemoryImage<T>(width, height, pixels);
  SmartPtr<RR_Image> result = source->Rotate(angle);
  // ASSERT_NE cannot be used in a function that returns a value, so the failure is recorded here
  // and the next line leaves before the null result is used.
  EXPECT_NE(result, nullptr);
  if (result == nullptr) return Bytes();
  // The inner cast takes the plain pointer out of the smart one, which dynamic_cast needs. A
  // rotation has to give the same class as its source.
  EXPECT_NE(dynamic_cast<T*>(static_cast<RR_Image*>(result)), nullptr);
  EXPECT_EQ(result->GetXResolution(), 72);
  EXPECT_EQ(result->GetYResolution(), 96);
  // The local pointer must be the only owner; one more reference would keep the image alive after
  // the caller lets go of it.
  EXPECT_EQ(result->getRefCount(), 1);
  EXPECT_EQ(PixelsOf(*source), pixels); // the source is not changed
  if (newWidth != nullptr) *newWidth = result->GetWidth();
  if (newHeight != nullptr) *newHeight = result->GetHeight();
  return PixelsOf(*result);
}

TEST(RedEyeRotate, QuarterAndHalfTurnsAreExactAndWholeTurnsDoNotCount) {
  const int W = 7, H = 4;
  const Bytes pixels = RowPattern(W, H, 3);
  const Bytes clockwise = TurnedByDefinition(pixels, W, H, 3, true);
  const Bytes counter = TurnedByDefinition(pixels, W, H, 3, false);
  // A half turn is built as two clockwise quarter turns. The first result is H wide and W tall, so
  // the sizes change places in the second call.
  const Bytes half = TurnedByDefinition(clockwise, H, W, 3, true);
  struct Case { double angle; const Bytes* expected; int width; };
  // Angles within 0.0009 of a quarter turn still give the exact turn without resampling. Whole
  // turns are taken off first: 3 * kPi / 2 is a quarter turn the other way, and so is -kPi / 2 -
  // 20 * kPi. The width tells whether the sides were exchanged; the expected height follows from
  // it.
  const Case cases[] = {
      {0, &pixels, W},
      {kPi / 2, &clockwise, H},
      {kPi / 2 + 0.0009, &clockwise, H},
      {kPi / 2 - 0.0009, &clockwise, H},
      {-kPi / 2, &counter, H},
      {3 * kPi / 2, &counter, H},
      {kPi / 2 + 2 * kPi, &clockwise, H},
      {-kPi / 2 - 20 * kPi, &counter, H},
      {kPi, &half, W},
      {-kPi, &half, W},
      {kPi + 0.0005, &half, W},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    int width = 0, height = 0;
    EXPECT_EQ(Rotated<RR_RGBImage>(W, H, pixels, c.angle, &width, &height), *c.expected);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.width == W ? H : W);
  }
}

TEST(RedEyeRotate, AnglesThatDifferByWholeTurnsGiveTheSameImage) {
  const Bytes pixels = RowPattern(30, 20, 1);
  // Each pair is one angle written in two ways; -4, for example, is the same turn as about 2.283.
  // The images must agree byte for byte, so the reduction may not shift a pixel by rounding.
  const std::pair<double, double> same[] = {{0.3 + 2 * kPi, 0.3}, {-4, 2 * kPi - 4}, {2.5, 2.5 - 4 * kPi},
                                            {-0.7 - 6 * kPi, -0.7}};
  for (const auto& pair : same) {
    SCOPED_TRACE(pair.first);
    EXPECT_EQ(Rotated<RR_GRAYImage>(30, 20, pixels, pair.first),
              Rotated<RR_GRAYImage>(30, 20, pixels, pair.second));
  }
  // Beyond a quarter turn: a quarter turn of the copy, then the rest.
  SmartPtr<RR_Image> turned = MemoryImage<RR_GRAYImage>(30, 20, pixels)->Rotate(kPi / 2);
  // The expected image takes the same path in two calls, a quarter turn and then 0.002 of the
  // turned copy. The temporary image from the second call lives until the end of this statement,
  // so reading its pixels here is in order.
  EXPECT_EQ(Rotated<RR_GRAYImage>(30, 20, pixels, kPi / 2 + 0.002), PixelsOf(*turned->Rotate(0.002)));
}

// Each pixel of the 100 x 50 source tells where it came from: red its
// column, green its row, blue 200.
Bytes PositionPattern(int width, int height) {
  Bytes pixels;
  // Column and row are each kept in one byte, so neither side may exceed 256. The constant blue
  // keeps source pixel (0, 0) apart from the black of positions that were not filled.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) pixels.insert(pixels.end(), {static_cast<unsigned char>(x),
                                                                  static_cast<unsigned char>(y), 200});
  return pixels;
}

TEST(RedEyeRotate, HalfARadianOfAHundredByFiftyGivesOneHundredElevenByNinetyOne) {
  const Bytes pixels = PositionPattern(100, 50);
  struct Golden { int row, col; int x, y; }; // result pixel, source pixel (-1: black)
  // The first source pixel lands in column 24 because the lower left corner swings left by 50 *
  // sin 0.5, about 23.97. Pixels (90, 87) and (90, 88) both come from source (99, 49): one source
  // pixel may fill two neighbours.
  const std::vector<Golden> positive = {
      {0, 24, 0, 0},   {0, 0, -1, -1},   {0, 110, -1, -1}, {90, 0, -1, -1}, {90, 110, -1, -1},
      {43, 0, 0, 49},  {90, 87, 99, 49}, {90, 88, 99, 49}, {47, 110, 97, 1}, {45, 55, 49, 25},
      {20, 30, 15, 15}, {60, 40, 43, 45}, {70, 100, -1, -1},
  };
  // Turned the other way the picture swings upwards, so the first source pixel moves down to row
  // 48, about 100 * sin 0.5 = 47.94, and the top right one comes to row 0.
  const std::vector<Golden> negative = {
      {0, 0, -1, -1},  {0, 110, -1, -1}, {90, 0, -1, -1},  {90, 110, -1, -1}, {48, 0, 0, 0},
      {90, 23, 0, 48}, {90, 24, 1, 49},  {0, 87, 99, 0},   {1, 88, 99, 1},    {45, 55, 50, 24},
      {60, 40, 29, 30}, {0, 24, -1, -1},
  };
  // Positions no source pixel reaches.
  const int black[] = {4938, 4960};
  for (const double angle : {0.5, -0.5}) {
    SCOPED_TRACE(angle);
    int width = 0, height = 0;
    const Bytes result = Rotated<RR_RGBImage>(100, 50, pixels, angle, &width, &height);
    // The bounding box is 100 cos 0.5 + 50 sin 0.5, about 111.73, by 100 sin 0.5 + 50 cos 0.5,
    // about 91.82. Both are cut to whole numbers, not rounded up.
    ASSERT_EQ(width, 111);
    ASSERT_EQ(height, 91);
    for (const Golden& g : angle > 0 ? positive : negative) {
      SCOPED_TRACE(std::to_string(g.row) + "," + std::to_string(g.col));
      const unsigned char* p = &result[(static_cast<size_t>(g.row) * width + g.col) * 3];
      if (g.x < 0) {
        EXPECT_EQ(p[0] + p[1] + p[2], 0);
      } else {
        EXPECT_EQ(p[0], g.x);
        EXPECT_EQ(p[1], g.y);
        EXPECT_EQ(p[2], 200);
      }
    }
    int blackPixels = 0;
    for (size_t i = 0; i < result.size(); i += 3)
      blackPixels += result[i] + result[i + 1] + result[i + 2] == 0;
    // Of the 111 * 91 = 10101 positions, 5163 are filled for 0.5 and 5141 for -0.5, more than the
    // 5000 source pixels. The exact count therefore pins down how often a pixel is written twice,
    // which the few golden positions could not show.
    EXPECT_EQ(blackPixels, black[angle > 0 ? 0 : 1]);
    // The last source column reaches column 111 on the first row: lost.
    bool lastColumnOfFirstRow = false;
    // Column 99 of row 0 has one colour that no other source pixel shares, so finding it anywhere
    // in the result proves the pixel was kept. For -0.5 it sits at row 0, column 87.
    for (size_t i = 0; i < result.size(); i += 3)
      lastColumnOfFirstRow |= result[i] == 99 && result[i + 1] == 0 && result[i + 2] == 200;
    EXPECT_EQ(lastColumnOfFirstRow, angle < 0);
  }
}

TEST(RedEyeRotate, GreyRotatesLikeGreyRgbAndAFileSourceLikeAMemoryOne) {
  const Bytes grey = RowPattern(37, 23, 1);
  Bytes rgb;
  // With three equal channels the red of the RGB result can be compared directly with the grey
  // result, which shows that both classes use the same geometry.
  for (unsigned char v : grey) rgb.insert(rgb.end(), {v, v, v});
  for (const double angle : {0.5, -1.2, 2.0, -0.01}) {
    SCOPED_TRACE(angle);
    const Bytes fromGrey = Rotated<RR_GRAYImage>(37, 23, grey, angle);
    const Bytes fromRgb = Rotated<RR_RGBImage>(37, 23, rgb, angle);
    ASSERT_EQ(fromRgb.size(), 3 * fromGrey.size());
    // The assertion ends the test at the first differing pixel instead of reporting hundreds of
    // them.
    for (size_t i = 0; i < fromGrey.size(); ++i) ASSERT_EQ(fromRgb[3 * i], fromGrey[i]) << i;

    // A new streamed image is built for each angle, so no rotation depends on rows that an earlier
    // one has already read.
    SmartPtr<RR_Image> streamed = StreamedImage<RR_GRAYImage>(new FakeReader(37, 23, Ovk_GRAY, grey), 1);
    SmartPtr<RR_Image> result = streamed->Rotate(angle);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(PixelsOf(*result), fromGrey);
  }
}

TEST(RedEyeRotate, AnglesWithoutAValueAndClassesWithoutRotationGiveNull) {
  SmartPtr<RR_Image> rgb = MemoryImage<RR_RGBImage>(3, 2, RowPattern(3, 2, 3));
  SmartPtr<RR_Image> grey = MemoryImage<RR_GRAYImage>(3, 2, RowPattern(3, 2, 1));
  // NaN and the infinities cannot be reduced to a turn, so they are refused with a message that
  // names the class.
  for (const double angle :
       {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity()}) {
    EXPECT_EQ(Printed([&] { EXPECT_EQ(rgb->Rotate(angle), nullptr); }),
              "RR_RGBImage::Rotate >> the angle is not a finite number\n");
    EXPECT_EQ(Printed([&] { EXPECT_EQ(grey->Rotate(angle), nullptr); }),
              "RR_GRAYImage::Rotate >> the angle is not a finite number\n");
  }
  // A huge angle is reduced at once.
  EXPECT_EQ(PixelsOf(*rgb->Rotate(1e300)), PixelsOf(*rgb->Rotate(std::remainder(1e300, 2 * kPi))));
  // These two classes give null for any of the angles, even 0, and print nothing. A caller
  // therefore cannot take a null result as a sign of a bad angle.
  SmartPtr<RR_Image> cmyk = MemoryImage<RR_CMYKImage>(3, 2, RowPattern(3, 2, 4));
  SmartPtr<RR_Image> lhc = MemoryImage<RR_LHCImage>(3, 2, RowPattern(3, 2, 3));
  for (RR_Image* image : {static_cast<RR_Image*>(cmyk), static_cast<RR_Image*>(lhc)})
    for (const double angle : {0.0, 0.5, kPi / 2})
      EXPECT_EQ(Printed([&] { EXPECT_EQ(image->Rotate(angle), nullptr); }), "");
}

TEST(RedEyeRotate, AFileSourceThatFailsARowGivesNullAfterItsMessage) {
  auto* reader = new FakeReader(6, 4, Ovk_RGB, RowPattern(6, 4, 3));
  // Set before the rotation asks for its first row. Rows 0 and 1 are still delivered, yet the
  // caller must get null and not a picture with the rest missing.
  reader->failAtRow = 2;
  SmartPtr<RR_Image> streamed = StreamedImage<RR_RGBImage>(reader, 1);
  EXPECT_EQ(Printed([&] { EXPECT_EQ(streamed->Rotate(0.5), nullptr); }),
            "RR_RGBImage::Rotate >> failed GetInputRowPointer at row 2\n");
}

} // namespace
} // namespace redeyeimage
} // namespace tessal
