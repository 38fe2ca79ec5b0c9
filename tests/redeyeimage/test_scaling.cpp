// Scaling of the red-eye library: the RGB averaging and repeating scalers
// and the grey integer-factor scalers of black-and-white images.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "FakeFiles.h"
#include "Images.h"
#include "StreamedImages.h"
#include "redeyeimage/ColorImages.h"

namespace tessal {
namespace redeyeimage {
namespace {

using test::Bytes;

// BinDownsample and Upsample are reached through the grey class. The cast is not checked at run
// time, so the image passed in must really be an RR_GRAYImage, and the reference is good only
// while the pointer holds it.
RR_GRAYImage& Gray(SmartPtr<RR_Image>& image) { return static_cast<RR_GRAYImage&>(*image); }

// A row of pixels whose red is `reds`, green twice and blue a third of it.
Bytes RedRow(const std::vector<int>& reds) {
  Bytes row;
  // Integer division: red 41 gives green 20 and blue 13. The channels differ, so a scaler that
  // mixes them up is noticed.
  for (int r : reds) {
    row.push_back(static_cast<unsigned char>(r));
    row.push_back(static_cast<unsigned char>(r / 2));
    row.push_back(static_cast<unsigned char>(r / 3));
  }
  return row;
}

std::vector<int> Reds(RR_Image& image) {
  const Bytes pixels = test::PixelsOf(image);
  std::vector<int> reds;
  // Takes the first of every three bytes, row after row without a break, so it suits only images
  // of three samples.
  for (size_t i = 0; i < pixels.size(); i += 3) reds.push_back(pixels[i]);
  return reds;
}

TEST(Scaling, ColumnsAverageWholePixelsAndRepeatThem) {
  struct Case {
    std::vector<int> source;
    int width;
    std::vector<int> expected;
  };
  // The mean is cut, not rounded: 30 and 41 give 35. At ratio 1.5 the span borders 0, 1.5 and 3
  // round to 0, 2 and 3, hence two columns and then one. The last shrinking case sums to 525, and
  // 525 / 5 is 105.
  const Case cases[] = {
      {{10, 20, 30, 41}, 2, {15, 35}},        // ratio 2
      {{0, 90, 180}, 2, {45, 180}},           // ratio 1.5: columns 0-1, then 2 alone
      {{10, 20, 30}, 4, {10, 20, 20, 30}},    // sources 0, 1, 1, 2
      {{10, 20}, 3, {10, 10, 20}},            // sources 0, 0, 1
      {{7, 8, 9, 250, 251}, 1, {105}},        // everything averaged, truncated
      {{200}, 3, {200, 200, 200}},
  };
  for (const Case& c : cases) {
    const int width = static_cast<int>(c.source.size());
    SmartPtr<RR_Image> image = test::MemoryImage<RR_RGBImage>(width, 1, RedRow(c.source));
    SmartPtr<RR_Image> scaled = image->Scale2Col(c.width);
    ASSERT_NE(scaled, nullptr);
    EXPECT_EQ(scaled->GetWidth(), c.width);
    EXPECT_EQ(Reds(*scaled), c.expected) << width << " to " << c.width;
  }
  // Green and blue follow the same rule.
  SmartPtr<RR_Image> image = test::MemoryImage<RR_RGBImage>(4, 1, RedRow({10, 20, 30, 41}));
  SmartPtr<RR_Image> scaled = image->Scale2Col(2);
  ASSERT_NE(scaled, nullptr);
  // Each channel is averaged by itself. The first blue is (3 + 6) / 2, cut to 4, whereas a third
  // of the averaged red 15 would be 5.
  EXPECT_EQ(test::PixelsOf(*scaled), (Bytes{15, 7, 4, 35, 17, 11}));
}

TEST(Scaling, RowsFollowTheColumnRule) {
  // Three rows of one pixel each, reds 0, 90, 180; four rows of 10..41.
  SmartPtr<RR_Image> three = test::MemoryImage<RR_RGBImage>(1, 3, RedRow({0, 90, 180}));
  SmartPtr<RR_Image> shrunk = three->Scale2Row(2);
  ASSERT_NE(shrunk, nullptr);
  EXPECT_EQ(shrunk->GetHeight(), 2);
  EXPECT_EQ(Reds(*shrunk), (std::vector<int>{45, 180}));
  SmartPtr<RR_Image> two = test::MemoryImage<RR_RGBImage>(2, 2, RedRow({1, 2, 3, 4}));
  SmartPtr<RR_Image> grown = two->Scale2Row(3);
  ASSERT_NE(grown, nullptr);
  // The result is two pixels wide, so the reds read in pairs: row 0 twice, then row 1.
  EXPECT_EQ(Reds(*grown), (std::vector<int>{1, 2, 1, 2, 3, 4})); // rows 0, 0, 1
  SmartPtr<RR_Image> taller = three->Scale2Row(4);
  ASSERT_NE(taller, nullptr);
  EXPECT_EQ(Reds(*taller), (std::vector<int>{0, 90, 90, 180})); // rows 0, 1, 1, 2
}

TEST(Scaling, SameSizeCopiesAndSizesBelowOneGiveNull) {
  const Bytes pixels = test::RowPattern(5, 4, 3);
  SmartPtr<RR_Image> image = test::MemoryImage<RR_RGBImage>(5, 4, pixels);
  // Scale2Size takes the height first, then the width: 4, 5 is the size this image of width 5 and
  // height 4 already has.
  for (SmartPtr<RR_Image> copy : {image->Scale2Row(4), image->Scale2Col(5), image->Scale2Size(4, 5)}) {
    ASSERT_NE(copy, nullptr);
    // The plain pointers are compared to show that a new image was made, not a second reference to
    // the source, so changing the copy leaves the source as it is.
    EXPECT_NE(copy.operator RR_Image*(), image.operator RR_Image*());
    EXPECT_EQ(test::PixelsOf(*copy), pixels);
  }
  // Sizes below one are refused without a message, and for Scale2Size one bad side is enough even
  // if the other equals the present size.
  EXPECT_EQ(test::Printed([&] {
              EXPECT_EQ(image->Scale2Row(0), nullptr);
              EXPECT_EQ(image->Scale2Col(0), nullptr);
              EXPECT_EQ(image->Scale2Col(-3), nullptr);
              EXPECT_EQ(image->Scale2Size(0, 5), nullptr);
              EXPECT_EQ(image->Scale2Size(4, 0), nullptr);
            }),
            "");
  EXPECT_EQ(test::PixelsOf(*image), pixels);
}

TEST(Scaling, SizeScalesRowsThenColumnsAndKeepsTheResolution) {
  const Bytes pixels = test::RowPattern(7, 5, 3);
  SmartPtr<RR_Image> image = test::MemoryImage<RR_RGBImage>(7, 5, pixels);
  // The height shrinks from 5 to 3 while the width grows from 7 to 11, so one call uses both the
  // averaging and the repeating scaler.
  SmartPtr<RR_Image> both = image->Scale2Size(3, 11);
  ASSERT_NE(both, nullptr);
  EXPECT_EQ(both->GetHeight(), 3);
  EXPECT_EQ(both->GetWidth(), 11);
  EXPECT_EQ(both->GetXResolution(), 72);
  EXPECT_EQ(both->GetYResolution(), 96);
  SmartPtr<RR_Image> rows = image->Scale2Row(3);
  SmartPtr<RR_Image> then = rows->Scale2Col(11);
  EXPECT_EQ(test::PixelsOf(*both), test::PixelsOf(*then));
}

TEST(Scaling, AFileBackedImageScalesLikeItsCopyInMemory) {
  const Bytes pixels = test::RowPattern(9, 13, 3);
  SmartPtr<RR_Image> memory = test::MemoryImage<RR_RGBImage>(9, 13, pixels);
  struct Size {
    int h, w;
  };
  // The source is 9 wide and 13 high. The sizes shrink both sides, keep one side while the other
  // grows or shrinks, and reduce everything to one pixel, so the row source is read in each of
  // these ways.
  for (Size size : {Size{5, 4}, Size{13, 20}, Size{29, 9}, Size{6, 9}, Size{1, 1}}) {
    test::TempFolder folder;
    // The streamed image is made afresh for each size, so a scaling starts at the first row of the
    // file. It is declared after the folder and so is destroyed before it.
    SmartPtr<RR_Image> streamed = test::StreamedFromFile(folder, 9, 13, 3, pixels);
    ASSERT_NE(streamed, nullptr);
    SmartPtr<RR_Image> fromFile = streamed->Scale2Size(size.h, size.w);
    SmartPtr<RR_Image> fromMemory = memory->Scale2Size(size.h, size.w);
    ASSERT_NE(fromFile, nullptr) << size.h << " x " << size.w;
    EXPECT_EQ(test::PixelsOf(*fromFile), test::PixelsOf(*fromMemory)) << size.h << " x " << size.w;
  }
  for (int width : {4, 20}) {
    test::TempFolder folder;
    SmartPtr<RR_Image> streamed = test::StreamedFromFile(folder, 9, 13, 3, pixels);
    SmartPtr<RR_Image> fromFile = streamed->Scale2Col(width);
    ASSERT_NE(fromFile, nullptr);
    EXPECT_EQ(test::PixelsOf(*fromFile), test::PixelsOf(*memory->Scale2Col(width))) << width;
  }
}

// The column rule written plainly: positions, spans and integer means.
Bytes ReferenceColumns(const Bytes& source, int width, int height, int t_w) {
  Bytes out(static_cast<size_t>(t_w) * height * 3);
  for (int y = 0; y < height; ++y) {
    const unsigned char* in = &source[static_cast<size_t>(y) * width * 3];
    unsigned char* o = &out[static_cast<size_t>(y) * t_w * 3];
    double position = 0.0;
    // Each span runs from one rounded position to the next, so the spans meet without gap or
    // overlap. From 3 to 2 columns the positions 0, 1.5, 3 give the spans 0-1 and 2. The ratio is
    // above 1, so a span holds at least one column and the division below never meets zero.
    if (width > t_w) {
      const double ratio = double(width) / t_w;
      for (int x = 0; x < t_w; ++x) {
        const int start = int(position + 0.5);
        // The position is summed step by step; computing x * ratio instead could round differently
        // near a half and move a border by one column.
        position += ratio;
        const int end = std::min(width, int(position + 0.5));
        for (int c = 0; c < 3; ++c) {
          int sum = 0;
          for (int s = start; s < end; ++s) sum += in[s * 3 + c];
          o[x * 3 + c] = static_cast<unsigned char>(sum / (end - start));
        }
      }
    } else {
      const double ratio = double(t_w) / width;
      for (int s = 0; s < width; ++s) {
        int target = int(position + 0.5);
        // The count starts at the truncated position but the target at the rounded one, so a
        // source may write one column too many, which the next source then overwrites. From 3 to 4
        // columns source 0 fills 0 and 1, source 1 fills 1 and 2, source 2 fills 3, giving 0, 1,
        // 1, 2.
        for (int k = int(position); k < position + ratio; ++k, ++target)
          if (target < t_w)
            for (int c = 0; c < 3; ++c) o[target * 3 + c] = in[s * 3 + c];
        position += ratio;
      }
    }
  }
  return out;
}

TEST(Scaling, ColumnsMatchAPlainReferenceAtManyRatios) {
  const int width = 301, height = 3;
  Bytes pixels = test::RowPattern(width, height, 3);
  // Seven shares no factor with three, so the bright bytes fall on all three channels in turn.
  // Averaging 301 columns into one can sum to as much as 301 * 255 = 76755, more than 16 bits
  // hold.
  for (size_t i = 0; i < pixels.size(); i += 7) pixels[i] = 255; // sums near their largest
  SmartPtr<RR_Image> image = test::MemoryImage<RR_RGBImage>(width, height, pixels);
  // The widths go from a single column through about half size to one column less and more than
  // the source, then up to twice and beyond. Just beside 301 the ratio is close to 1, where a
  // rounding slip would move a single column.
  for (int t_w : {1, 2, 3, 7, 100, 150, 151, 299, 300, 302, 450, 602, 1000}) {
    SmartPtr<RR_Image> scaled = image->Scale2Col(t_w);
    ASSERT_NE(scaled, nullptr);
    EXPECT_EQ(test::PixelsOf(*scaled), ReferenceColumns(pixels, width, height, t_w)) << t_w;
  }
}

TEST(Scaling, ASourceRowThatFailsGivesNull) {
  // Size 4 shrinks both sides of the 9 x 13 image and 20 enlarges both, so the averaging and the
  // repeating scaler each meet the bad row 7. Unlike Rotate, they print nothing.
  for (int size : {4, 20}) {
    auto* reader = new test::FakeReader(9, 13, Ovk_RGB, test::RowPattern(9, 13, 3));
    reader->failAtRow = 7;
    SmartPtr<RR_Image> streamed = test::StreamedFromReader<RR_RGBImage>(reader);
    EXPECT_EQ(test::Printed([&] { EXPECT_EQ(streamed->Scale2Size(size, size), nullptr) << size; }), "");
  }
  // All pixels are white, so row 2 alone would settle the second row of blocks. The failure of row
  // 3, the other half of those blocks, must still give null.
  auto* reader = new test::FakeReader(8, 6, Ovk_GRAY, Bytes(48, 255));
  reader->failAtRow = 3;
  SmartPtr<RR_Image> streamed = test::StreamedFromReader<RR_GRAYImage>(reader);
  EXPECT_EQ(Gray(streamed).BinDownsample(2), nullptr);
}

TEST(Scaling, OtherClassesDoNotScale) {
  // Grey images change size only through BinDownsample and Upsample; the general calls give null
  // without a message, as for CMYK and LHC.
  SmartPtr<RR_Image> gray = test::MemoryImage<RR_GRAYImage>(2, 2, {1, 2, 3, 4});
  SmartPtr<RR_Image> cmyk = test::MemoryImage<RR_CMYKImage>(1, 1, {1, 2, 3, 4});
  SmartPtr<RR_Image> lhc = test::MemoryImage<RR_LHCImage>(1, 1, {1, 2, 3});
  EXPECT_EQ(test::Printed([&] {
              for (RR_Image* image : {gray.operator RR_Image*(), cmyk.operator RR_Image*(), lhc.operator RR_Image*()}) {
                EXPECT_EQ(image->Scale2Size(4, 4), nullptr);
                EXPECT_EQ(image->Scale2Col(4), nullptr);
                EXPECT_EQ(image->Scale2Row(4), nullptr);
              }
            }),
            "");
}

TEST(Scaling, BinaryDownsamplingKeepsAnyWhiteOfTheBlock) {
  struct Case {
    Bytes source; // 3 x 3
    unsigned char expected;
  };
  // At rate 2 a 3 x 3 image has one full block, the bytes 0, 1, 3 and 4. In the second case these
  // are all 254, and the 255s lie in the third column and row, which belong to no block.
  const Case cases[] = {
      {{0, 0, 9, 0, 255, 9, 9, 9, 9}, 255},      // a white pixel in the block
      {{254, 254, 255, 254, 254, 255, 255, 255, 255}, 0}, // 254 is black; the remainders are dropped
      {{0, 255, 0, 0, 0, 0, 0, 0, 0}, 255},
  };
  for (const Case& c : cases) {
    SmartPtr<RR_Image> image = test::MemoryImage<RR_GRAYImage>(3, 3, c.source);
    SmartPtr<RR_Image> down = Gray(image).BinDownsample(2);
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(down->GetWidth(), 1);
    EXPECT_EQ(down->GetHeight(), 1);
    EXPECT_EQ(test::PixelsOf(*down), Bytes{c.expected});
  }
  // Every block of a larger image, also when streamed from a file.
  const Bytes pixels = {255, 0, 0, 0, 0, 0, 0, 0,   0, 0, 0, 0, 0, 0, 0, 0,  0, 0, 0, 0, 0, 0, 255, 0,
                        0,   0, 0, 0, 0, 0, 0, 0,   0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  SmartPtr<RR_Image> wide = test::MemoryImage<RR_GRAYImage>(8, 6, pixels);
  SmartPtr<RR_Image> down = Gray(wide).BinDownsample(2);
  ASSERT_NE(down, nullptr);
  EXPECT_EQ(down->GetWidth(), 4);
  EXPECT_EQ(down->GetHeight(), 3);
  // The whites at row 0 column 0, row 2 column 6 and row 4 column 4 fall into blocks (0, 0), (1,
  // 3) and (2, 2), one in each row of the result.
  EXPECT_EQ(test::PixelsOf(*down), (Bytes{255, 0, 0, 0, 0, 0, 0, 255, 0, 0, 255, 0}));
  test::TempFolder folder;
  SmartPtr<RR_Image> streamed = test::StreamedFromFile(folder, 8, 6, 1, pixels);
  SmartPtr<RR_Image> fromFile = Gray(streamed).BinDownsample(2);
  ASSERT_NE(fromFile, nullptr);
  EXPECT_EQ(test::PixelsOf(*fromFile), test::PixelsOf(*down));
}

TEST(Scaling, UpsamplingRepeatsEachPixelAsABlock) {
  SmartPtr<RR_Image> image = test::MemoryImage<RR_GRAYImage>(2, 1, {7, 200});
  SmartPtr<RR_Image> up = Gray(image).Upsample(3);
  ASSERT_NE(up, nullptr);
  EXPECT_EQ(up->GetWidth(), 6);
  EXPECT_EQ(up->GetHeight(), 3);
  EXPECT_EQ(test::PixelsOf(*up), (Bytes{7, 7, 7, 200, 200, 200, 7, 7, 7, 200, 200, 200, 7, 7, 7, 200, 200, 200}));
  // Rate 1 is valid and gives an image with the same pixels.
  SmartPtr<RR_Image> same = Gray(image).Upsample(1);
  ASSERT_NE(same, nullptr);
  EXPECT_EQ(test::PixelsOf(*same), (Bytes{7, 200}));
}

TEST(Scaling, RatesThatGiveNoImageAreRefused) {
  SmartPtr<RR_Image> image = test::MemoryImage<RR_GRAYImage>(3, 2, {1, 2, 3, 4, 5, 6});
  // The image is 3 wide and 2 high. Rate 3 would leave one column but no row, so one side falling
  // to zero is enough to refuse.
  for (int rate : {0, -1, 3, 1000}) {
    std::string printed = test::Printed([&] { EXPECT_EQ(Gray(image).BinDownsample(rate), nullptr) << rate; });
    EXPECT_NE(printed.find("RR_GRAYImage::BinDownsample>> "), std::string::npos) << printed;
  }
  // Three columns times 2^30 is 3221225472, more than a 32-bit int holds, so the rate is refused
  // instead of wrapping to a wrong width.
  for (int rate : {0, -2, 1 << 30}) {
    std::string printed = test::Printed([&] { EXPECT_EQ(Gray(image).Upsample(rate), nullptr) << rate; });
    EXPECT_NE(printed.find("RR_GRAYImage::Upsample>> "), std::string::npos) << printed;
  }
}

} // namespace
} // namespace redeyeimage
} // namespace tessal
