// Text enhancement with background removal: whole pages against an
// independent model of the pass (tables below), streamed and in-memory
// runs against each other, the window chosen by resolution, the edge
// threshold's strictness, the refusals, and the paper-white update.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "Images.h"
#include "redeyeimage/ColorImages.h"
#include "redeyeimage/ImageFiles.h"

namespace tessal {
namespace redeyeimage {
namespace {

using test::Bytes;
using test::TempFolder;

// Runs TextEnhBackgndRmv on small synthetic grey and RGB pages and compares the resulting bytes
// with stored tables or with another run of the same call. Pages are computed from x and y, then
// wrapped by PageAt together with a resolution, because the pass picks its smoothing from the X
// resolution; Enhanced runs the pass and reads the bytes back. Later tests take one rule at a
// time: where resolution bands meet, when an edge counts, how row 0 is toned, which sources are
// refused. The last one feeds histograms straight to UpdateWhite. The tests share constants but no
// mutable state, so their order does not matter.
constexpr int kW = 12, kH = 9;

// Paper of slightly varying brightness with a dark cross.
Bytes GreyPage() {
  Bytes page(kW * kH);
  // Paper runs from 200 to 219 and wraps: x = 6, y = 0 gives 218, and its neighbour x = 7 gives
  // 200 + 21 % 20 = 201. The kGrey tables depend on this exact formula.
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) page[y * kW + x] = static_cast<uint8_t>(200 + (x * 3 + y * 2) % 20);
  for (int y = 1; y < 8; ++y) page[y * kW + 4] = page[y * kW + 5] = 50;
  // Runs after the vertical bar, so the crossing at columns 4 and 5 of row 4 holds 60, not 50. The
  // cross stays clear of the outermost rows and columns, which leaves bare paper along the border,
  // where the window reaches past the page.
  for (int x = 2; x < 10; ++x) page[4 * kW + x] = 60;
  return page;
}

// Tinted paper with a red stroke and a grey one.
Bytes RgbPage() {
  Bytes page(kW * kH * 3);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      uint8_t* p = &page[(y * kW + x) * 3];
      p[0] = static_cast<uint8_t>(210 + (x * 5 + y) % 15);
      p[1] = static_cast<uint8_t>(205 + (x + y * 3) % 15);
      p[2] = static_cast<uint8_t>(200 + (x * 2 + y * 2) % 15);
      // The strokes overwrite paper already set above. The red one differs strongly between its
      // samples and the grey one hardly at all, which is what separates red from green edges in
      // kRgbK5Mode1.
      if (y >= 1 && y < 8 && (x == 3 || x == 4)) p[0] = 200, p[1] = 30, p[2] = 40;
      if (y >= 1 && y < 8 && (x == 8 || x == 9)) p[0] = 60, p[1] = 60, p[2] = 64;
    }
  return page;
}

// T picks the class and with it the bytes that pixels must hold: width * height for grey, three
// times that for RGB. X is the one resolution set here.
template <class T>
SmartPtr<RR_Image> PageAt(int width, int height, const Bytes& pixels, float xres) {
  SmartPtr<RR_Image> image = test::MemoryImage<T>(width, height, pixels);
  image->SetXResolution(xres);
  return image;
}

// A refused call gives an empty vector instead of a null dereference, so tests that index into the
// bytes check the size first.
Bytes Enhanced(RR_Image& image, int edgeTH, int minWhite, int mode) {
  SmartPtr<RR_Image> result = image.TextEnhBackgndRmv(edgeTH, minWhite, mode, nullptr);
  return result != nullptr ? test::PixelsOf(*result) : Bytes();
}

// Worked out by a separate model of the pass, edge threshold 20 and
// minimum white 180.
const Bytes kGreyK5Mode0 = {
    200, 203, 219, 254, 255, 255, 255, 199, 199, 205, 210, 213, 204, 207, 235, 255, 0, 0, 255, 223, 206, 211, 214, 217,
    206, 209, 255, 191, 0, 0, 191, 255, 243, 238, 216, 219, 208, 211, 255, 191, 0, 0, 191, 191, 191, 191, 218, 221,
    210, 213, 0, 0, 0, 0, 0, 0, 0, 0, 220, 203, 212, 215, 255, 191, 0, 0, 191, 255, 255, 191, 202, 205,
    214, 217, 255, 191, 0, 0, 191, 255, 255, 221, 204, 207, 216, 219, 205, 255, 0, 0, 255, 250, 240, 186, 206, 209,
    219, 222, 203, 248, 255, 255, 255, 248, 181, 206, 209, 212,
};
// Row-major, two page rows to a printed line. The halo around the strokes is narrower than in the
// 5 x 5 table: in row 1 column 2 stays near its source level of 208 at 210, where the wider window
// lifts it to 235.
const Bytes kGreyK3Mode0 = {
    200, 203, 206, 222, 255, 255, 248, 194, 153, 207, 210, 213, 204, 207, 210, 255, 0, 0, 250, 203, 208, 211, 214, 217,
    206, 209, 212, 255, 0, 0, 255, 207, 210, 213, 216, 219, 208, 211, 255, 255, 0, 0, 255, 255, 191, 191, 218, 221,
    210, 213, 0, 0, 30, 32, 0, 0, 0, 0, 220, 203, 212, 215, 255, 255, 0, 0, 255, 255, 191, 191, 202, 205,
    215, 218, 234, 255, 0, 0, 255, 216, 222, 222, 205, 208, 217, 220, 203, 255, 0, 0, 255, 221, 234, 204, 207, 210,
    219, 222, 205, 223, 255, 255, 232, 228, 203, 206, 209, 212,
};
// Mode 1 paints edges 255 and keeps 0.3 of the level elsewhere, dropping the fraction: 213 at the
// end of row 0 gives 63.9, stored as 63. The level is taken before toning. The page's last pixel
// is 209 and gives 62, while its toned value in kGreyK3Mode0, 212, would give 63.
const Bytes kGreyK3Mode1 = {
    60, 60, 255, 255, 255, 255, 255, 255, 255, 62, 63, 63, 60, 61, 255, 255, 255, 255, 255, 255, 255, 62, 63, 64,
    61, 62, 255, 255, 255, 255, 255, 255, 255, 255, 64, 65, 61, 62, 255, 255, 255, 255, 255, 255, 255, 255, 64, 65,
    62, 63, 255, 255, 255, 255, 255, 255, 255, 255, 65, 60, 63, 63, 255, 255, 255, 255, 255, 255, 255, 255, 60, 60,
    63, 64, 255, 255, 255, 255, 255, 255, 255, 65, 60, 61, 64, 65, 60, 255, 255, 255, 255, 255, 255, 60, 61, 62,
    64, 65, 60, 255, 255, 255, 255, 255, 60, 60, 61, 62,
};
// Three printed lines hold two page rows. The first pixel goes in as 210, 205, 200 and is expected
// back as 210, 205, 201, so even quiet paper in row 0 need not return byte for byte.
const Bytes kRgbK5Mode0 = {
    210, 205, 201, 215, 206, 201, 251, 237, 234, 255, 255, 253, 255, 254, 251, 248, 238, 237, 216, 216, 216, 246, 246, 246,
    255, 255, 255, 255, 255, 255, 244, 244, 244, 220, 216, 207, 213, 210, 203, 219, 212, 206, 255, 252, 248, 118, 0, 0,
    118, 0, 0, 255, 253, 251, 235, 239, 240, 255, 255, 255, 0, 0, 0, 0, 0, 0, 218, 220, 209, 223, 220, 211,
    214, 214, 206, 219, 214, 208, 198, 189, 184, 118, 0, 0, 118, 0, 0, 255, 254, 251, 248, 252, 237, 255, 255, 255,
    0, 0, 0, 0, 0, 0, 219, 208, 212, 224, 209, 212, 215, 216, 208, 220, 217, 210, 255, 254, 248, 118, 0, 0,
    118, 0, 0, 255, 255, 237, 235, 227, 225, 255, 255, 255, 0, 0, 0, 0, 0, 0, 220, 211, 212, 224, 212, 214,
    216, 219, 210, 220, 220, 212, 255, 254, 248, 118, 0, 0, 118, 0, 0, 255, 250, 246, 240, 235, 231, 255, 255, 255,
    0, 0, 0, 0, 0, 0, 220, 214, 214, 227, 215, 203, 219, 208, 214, 224, 209, 216, 255, 253, 255, 118, 0, 0,
    118, 0, 0, 255, 255, 250, 251, 248, 243, 255, 255, 255, 0, 0, 0, 0, 0, 0, 224, 218, 204, 213, 219, 205,
    220, 211, 216, 224, 212, 216, 192, 192, 182, 118, 0, 0, 118, 0, 0, 254, 255, 250, 248, 247, 242, 255, 255, 255,
    0, 0, 0, 0, 0, 0, 224, 221, 204, 214, 222, 207, 220, 214, 216, 225, 215, 205, 255, 255, 246, 118, 0, 0,
    118, 0, 0, 254, 255, 250, 247, 248, 242, 255, 255, 255, 0, 0, 0, 0, 0, 0, 225, 210, 207, 215, 209, 209,
    221, 217, 205, 226, 218, 207, 241, 244, 233, 255, 255, 246, 255, 255, 246, 246, 251, 244, 216, 216, 216, 241, 241, 241,
    255, 255, 255, 255, 255, 255, 226, 212, 209, 217, 213, 210,
};
// Off the edges the brightness falls to about 0.3 while the tint stays. Paper at 210, 205, 200 has
// a luminance near 206; taking 0.7 of that, about 144, from each sample gives the stored 65, 60,
// 56 to within one level.
const Bytes kRgbK5Mode1 = {
    65, 60, 56, 69, 60, 55, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 0, 0, 255, 0,
    0, 255, 0, 0, 255, 0, 0, 255, 0, 68, 64, 55, 65, 62, 55, 69, 62, 56, 255, 0, 0, 255, 0, 0,
    255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 64, 66, 55, 68, 65, 56,
    64, 64, 56, 67, 62, 56, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 0,
    0, 255, 0, 0, 255, 0, 70, 59, 63, 73, 58, 61, 63, 64, 56, 67, 64, 57, 255, 0, 0, 255, 0, 0,
    255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 69, 60, 61, 72, 60, 62,
    63, 66, 57, 66, 66, 58, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 0,
    0, 255, 0, 0, 255, 0, 68, 62, 62, 74, 62, 50, 69, 58, 64, 73, 58, 65, 255, 0, 0, 255, 0, 0,
    255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 70, 64, 50, 60, 66, 52,
    69, 60, 65, 71, 59, 63, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 0,
    0, 255, 0, 0, 255, 0, 69, 66, 49, 60, 68, 53, 67, 61, 63, 72, 62, 52, 255, 0, 0, 255, 0, 0,
    255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 74, 59, 56, 66, 60, 60,
    68, 64, 52, 71, 63, 52, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 0, 0, 255, 0,
    0, 255, 0, 0, 255, 0, 73, 59, 56, 66, 62, 59,
};

TEST(TextEnhancement, PagesMatchTheModel) {
  struct Case {
    const char* name;
    bool rgb;
    float xres;
    int mode;
    // Refers to one of the tables above, which outlive the test, so no table is copied into a
    // case.
    const Bytes& expected;
  };
  const Case cases[] = {
      {"grey, 300 dpi (K = 5)", false, 300, 0, kGreyK5Mode0},
      {"grey, 200 dpi (K = 3)", false, 200, 0, kGreyK3Mode0},
      {"grey edge map, 200 dpi", false, 200, 1, kGreyK3Mode1},
      {"RGB, 300 dpi (K = 5, sigma 1.5)", true, 300, 0, kRgbK5Mode0},
      {"RGB edge map, 300 dpi", true, 300, 1, kRgbK5Mode1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SmartPtr<RR_Image> page = k.rgb ? PageAt<RR_RGBImage>(kW, kH, RgbPage(), k.xres)
                                    : PageAt<RR_GRAYImage>(kW, kH, GreyPage(), k.xres);
    // The tables hold for edge threshold 20 and minimum white 180 alone; changing either argument
    // calls for new tables.
    SmartPtr<RR_Image> result = page->TextEnhBackgndRmv(20, 180, k.mode, nullptr);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->GetImageType(), page->GetImageType());
    EXPECT_EQ(result->GetXResolution(), k.xres);
    EXPECT_EQ(test::PixelsOf(*result), k.expected);
  }
}

// A larger page: paper brightening to the right, lines of strokes, a
// coloured block.
Bytes TextPage(int width, int height, int samples) {
  Bytes page(static_cast<size_t>(width) * height * samples);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Text lines repeat every nine rows, with ink on rows 2 to 5. Strokes are three pixels wide
      // with a period of twelve and move by one stroke from line to line; the (x + y) % 11 term
      // adds thin diagonal marks. At x = 3, y = 2 the sum 1 + 0 is 1, so the pixel is ink.
      const bool ink = (y % 9 >= 2 && y % 9 <= 5) && ((x / 3 + y / 9) % 4 == 1 || (x + y) % 11 == 0);
      const bool block = samples == 3 && x > width / 2 && y > height / 2 && y < height / 2 + 6;
      for (int s = 0; s < samples; ++s) {
        // Integer division lets the ramp add 0 to 49 and the last term adds up to 8, so paper lies
        // between 190 and 247, far above ink at 40 to 59.
        int v = 190 + x * 50 / width + (x * 7 + y * 13 + s * 5) % 9;
        if (ink) v = 40 + (x + s * 3) % 20;
        // Set after the ink, so the block covers any strokes beneath it. The strict comparisons
        // make it five rows high.
        if (block) v = s == 0 ? 220 : s == 1 ? 40 : 60;
        page[(static_cast<size_t>(y) * width + x) * samples + s] = static_cast<uint8_t>(v);
      }
    }
  return page;
}

// Through a TIFF file, which keeps the resolution: the source read forward
// from the file (keeping only the rows the pass holds), and the result
// streamed into a writer, give the bytes of the in-memory run.
TEST(TextEnhancement, StreamedAndInMemoryRunsGiveTheSameBytes) {
  TempFolder folder;
  const int width = 37, height = 41;
  // The four resolutions take in both sides of the switches at 150, 300 and 600 dpi.
  for (bool rgb : {false, true})
    for (float xres : {100.0f, 200.0f, 300.0f, 600.0f})
      for (int mode : {0, 1}) {
        SCOPED_TRACE(testing::Message() << (rgb ? "RGB" : "grey") << " at " << xres << " dpi, mode " << mode);
        const Bytes pixels = TextPage(width, height, rgb ? 3 : 1);
        SmartPtr<RR_Image> memory = rgb ? PageAt<RR_RGBImage>(width, height, pixels, xres)
                                        : PageAt<RR_GRAYImage>(width, height, pixels, xres);
        memory->SetYResolution(xres);
        const Bytes expected = Enhanced(*memory, 12, 150, mode);
        ASSERT_FALSE(expected.empty());
        const std::string source = folder.File("page.tif"), target = folder.File("enhanced.tif");
        {
          // The braces release this writer before the file is opened for reading below.
          SmartPtr<RR_ImageWriter> writer(new RR_TIFWriter(source.c_str()));
          ASSERT_EQ(*memory >> writer, 1);
        }
        SmartPtr<RR_Image> streamed = RR_Image::CreateDiskReadImage(source.c_str());
        ASSERT_NE(streamed, nullptr);
        // Checked before the pass runs, because a resolution changed by the file could select
        // another window and make the bytes differ for a reason unrelated to streaming.
        ASSERT_EQ(streamed->GetXResolution(), xres);
        EXPECT_EQ(Enhanced(*streamed, 12, 150, mode), expected) << "source read forward";
        {
          SmartPtr<RR_ImageWriter> writer(new RR_TIFWriter(target.c_str()));
          // Asks just for a non-null result; the bytes are judged from the file after the writer
          // has been released.
          ASSERT_NE(memory->TextEnhBackgndRmv(12, 150, mode, writer), nullptr);
        }
        SmartPtr<RR_Image> written = RR_Image::CreateDiskReadImage(target.c_str());
        ASSERT_NE(written, nullptr);
        SmartPtr<RR_Image> copy = written->Copy(nullptr, nullptr);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(test::PixelsOf(*copy), expected) << "result streamed into a writer";
      }
}

TEST(TextEnhancement, WindowFollowsTheResolution) {
  const int width = 30, height = 27;
  const Bytes grey = TextPage(width, height, 1), rgb = TextPage(width, height, 3);
  // The temporary SmartPtr lives until the end of the return expression, so the page stays valid
  // while Enhanced uses it.
  auto grayAt = [&](float xres) { return Enhanced(*PageAt<RR_GRAYImage>(width, height, grey, xres), 12, 150, 0); };
  auto rgbAt = [&](float xres) { return Enhanced(*PageAt<RR_RGBImage>(width, height, rgb, xres), 12, 150, 0); };
  // Unequal outputs show a switch and equal ones a shared band. The resolution is a float and is
  // not rounded first, so 299.9 still counts as below 300.
  EXPECT_NE(grayAt(299.9f), grayAt(300)) << "300 dpi takes the 5 x 5 window";
  EXPECT_EQ(grayAt(300), grayAt(650)) << "grey keeps sigma 1.1 from 300 dpi up";
  EXPECT_EQ(grayAt(72), grayAt(299)) << "grey keeps sigma 1.1 below 300 dpi";
  EXPECT_NE(rgbAt(149.9f), rgbAt(150)) << "colour pages below 150 dpi are smoothed more";
  EXPECT_EQ(rgbAt(150), rgbAt(299));
  EXPECT_NE(rgbAt(599), rgbAt(600));
}

TEST(TextEnhancement, AnEdgeMeasureEqualToTheThresholdIsNoEdge) {
  // A flat page has edge measure 0 everywhere.
  SmartPtr<RR_Image> flat = PageAt<RR_GRAYImage>(6, 5, Bytes(30, 100), 300);
  // Thirty pixels of level 30, which is 0.3 * 100. Row 0 is then set to 255, since 0 > -1 makes
  // its six pixels edges. Once the threshold has moved to 0, 0 > 0 is false and rows 1 to 4 stay
  // at 30.
  Bytes edgesOnRowZero(30, 30);
  std::fill(edgesOnRowZero.begin(), edgesOnRowZero.begin() + 6, 255);
  EXPECT_EQ(Enhanced(*flat, -1, 180, 1), edgesOnRowZero)
      << "above the threshold -1: edges; then the threshold follows the largest measure, 0";
  const Bytes map = Enhanced(*flat, 0, 180, 1);
  ASSERT_EQ(map.size(), 30u);
  EXPECT_EQ(Bytes(map.begin(), map.begin() + 6), Bytes(6, 30)) << "no edge, below white: 0.3 Y";
  SmartPtr<RR_Image> colour = PageAt<RR_RGBImage>(5, 4, Bytes(60, 0), 300);
  // The index reaches 57 while a row is 15 bytes long, so this relies on the four rows lying back
  // to back from row 0. It turns all 20 pixels into 200, 0, 0.
  for (int k = 0; k < 20; ++k) colour->GetOutputRowPointer(0)[k * 3] = 200;
  const Bytes red = Enhanced(*colour, -1, 180, 1);
  ASSERT_EQ(red.size(), 60u);
  EXPECT_EQ(Bytes(red.begin(), red.begin() + 3), (Bytes{255, 0, 0})) << "a coloured edge is red";
  SmartPtr<RR_Image> grey = PageAt<RR_RGBImage>(5, 4, Bytes(60, 90), 300);
  const Bytes green = Enhanced(*grey, -1, 180, 1);
  ASSERT_EQ(green.size(), 60u);
  EXPECT_EQ(Bytes(green.begin(), green.begin() + 3), (Bytes{0, 255, 0})) << "a neutral edge is green";
}

TEST(TextEnhancement, FirstRowUsesTheIdentityTable) {
  Bytes page(8 * 6, 170);
  // A flat page has no edge above 10, so the output shows the tone table alone. The level 170 lies
  // below the minimum white of 180, yet the last row must still be raised.
  SmartPtr<RR_Image> image = PageAt<RR_GRAYImage>(8, 6, page, 200);
  const Bytes out = Enhanced(*image, 10, 180, 0);
  ASSERT_EQ(out.size(), page.size());
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 8), Bytes(8, 170));
  EXPECT_GT(out.back(), 170) << "later rows are lifted toward white";
}

TEST(TextEnhancement, RefusesPagesTooSmallAndOtherColourSpaces) {
  struct Case {
    int width, height;
  };
  // 4 x 2 lacks a row, 3 x 3 lacks a column and 1 x 1 lacks both, so each limit is also tried by
  // itself. The 4 x 3 page further down meets both exactly.
  for (const Case& k : {Case{4, 2}, Case{3, 3}, Case{1, 1}}) {
    SmartPtr<RR_Image> grey = PageAt<RR_GRAYImage>(k.width, k.height, Bytes(k.width * k.height, 9), 300);
    SmartPtr<RR_Image> rgb = PageAt<RR_RGBImage>(k.width, k.height, Bytes(k.width * k.height * 3, 9), 300);
    SmartPtr<RR_Image> result;
    EXPECT_EQ(test::Printed([&] { result = grey->TextEnhBackgndRmv(10, 180, 0, nullptr); }),
              "RR_GRAYImage::TextEnhBackgndRmv>> the image needs at least 3 rows and 4 columns, not " +
                  std::to_string(k.width) + " x " + std::to_string(k.height) + "!\n");
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(test::Printed([&] { result = rgb->TextEnhBackgndRmv(10, 180, 0, nullptr); }),
              "RR_RGBImage::TextEnhBackgndRmv>> the image needs at least 3 rows and 4 columns, not " +
                  std::to_string(k.width) + " x " + std::to_string(k.height) + "!\n");
    EXPECT_EQ(result, nullptr);
  }
  SmartPtr<RR_Image> smallest = PageAt<RR_GRAYImage>(4, 3, Bytes(12, 200), 300);
  EXPECT_NE(smallest->TextEnhBackgndRmv(10, 180, 0, nullptr), nullptr);
  SmartPtr<RR_Image> cmyk(new RR_CMYKImage(8, 8, 300, 300, nullptr));
  SmartPtr<RR_Image> lhc(new RR_LHCImage(8, 8, 300, 300, nullptr));
  // At 8 x 8 these pages are large enough, so the refusal can come from the colour space alone.
  EXPECT_EQ(test::Printed([&] { EXPECT_EQ(cmyk->TextEnhBackgndRmv(10, 180, 0, nullptr), nullptr); }),
            "No implementation of TextEnhBackgndRmv on CMYK color space!\n Hint: convert the RR_Image to RGB!\n\n");
  EXPECT_EQ(test::Printed([&] { EXPECT_EQ(lhc->TextEnhBackgndRmv(10, 180, 0, nullptr), nullptr); }),
            "No implementation of TextEnhBackgndRmv on LHC color space!\n Hint: convert the RR_Image to RGB!\n\n");
}

TEST(TextEnhancement, AResultRowTheWriterRefusesFailsTheCall) {
  // A source that is itself streamed into a file has no input rows.
  TempFolder folder;
  SmartPtr<RR_ImageWriter> writer(new RR_TIFWriter(folder.File("out.tif").c_str()));
  // Giving the writer to the constructor makes this image an output. The enhancement itself gets a
  // null writer, so the call fails when it asks its source for row 0.
  SmartPtr<RR_Image> unreadable(new RR_GRAYImage(6, 5, 300, 300, writer));
  SmartPtr<RR_Image> result;
  EXPECT_EQ(test::Printed([&] { result = unreadable->TextEnhBackgndRmv(10, 180, 0, nullptr); }),
            "RR_GRAYImage::TextEnhBackgndRmv>> failed GetInputRowPointer at row 0!\n");
  EXPECT_EQ(result, nullptr);
}

// UpdateWhite is the classes' own step; the probe reaches it.
class WhiteProbe : public RR_GRAYImage {
public:
  // UpdateWhite is given a row but no page height, so the cases vary the height through the image.
  explicit WhiteProbe(int height) : RR_GRAYImage(4, height, 300, 300, nullptr) {}
  using RR_Image::UpdateWhite;
};

TEST(TextEnhancement, PaperWhiteFollowsTheHistograms) {
  struct Level {
    int level;
    long count;
  };
  struct Case {
    const char* name;
    std::vector<Level> yhist, ehist;
    int minWhite, row, height;
    double white, expectedWhite;
    Bytes tone; // at levels 0, 64, 128, 192, 200, 220, 240, 255
  };
  const Case cases[] = {
      {"fewer than 101 light-side edge pixels", {{220, 500}, {60, 300}}, {{225, 40}}, 180, 0, 100, 255.0,
       251.73915944211984, {0, 64, 131, 195, 203, 223, 243, 255}},
      {"a wide edge peak", {{220, 500}, {60, 300}}, {{225, 150}, {230, 80}, {180, 30}}, 180, 49, 100, 240.0,
       239.97332709195345, {0, 65, 138, 207, 215, 236, 255, 255}},
      {"minimum white 0", {{10, 200}}, {}, 0, 0, 10, 255.0, 246.2062848011464, {0, 64, 134, 201, 209, 229, 249, 255}},
      {"white above 252: straight lower half", {{250, 900}, {30, 100}}, {{252, 300}, {250, 100}}, 100, 99, 100,
       253.0, 252.9979910108139, {0, 64, 130, 194, 202, 222, 242, 255}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    long yhist[256] = {}, ehist[256] = {};
    // Both arrays start at zero for each case, so unlisted levels count 0. Counts are assigned,
    // not added: a level listed twice would keep its last count.
    for (const Level& l : k.yhist) yhist[l.level] = l.count;
    for (const Level& l : k.ehist) ehist[l.level] = l.count;
    WhiteProbe probe(k.height);
    unsigned char tone[256];
    double white = k.white;
    probe.UpdateWhite(tone, white, yhist, ehist, k.minWhite, k.row);
    // UpdateWhite changes white in place. The doubles are compared exactly, so merely regrouping
    // its arithmetic can alter the last digits and fail here.
    EXPECT_EQ(white, k.expectedWhite);
    const int levels[] = {0, 64, 128, 192, 200, 220, 240, 255};
    Bytes sampled;
    for (int v : levels) sampled.push_back(tone[v]);
    EXPECT_EQ(sampled, k.tone);
    for (int v = 0; v < 256; ++v) {
      // Uses the updated white. In the wide-peak case it ends near 239.97, so level 240 must
      // already give 255; in the first case it ends near 251.74, so saturation is required from
      // level 252.
      if (v > white) {
        EXPECT_EQ(tone[v], 255) << v;
      }
    }
    // Holds for the last case alone, which ends near 252.998.
    if (white > 252) {
      for (int v = 0; v <= 127; ++v) EXPECT_EQ(tone[v], v) << "g = 1 and mid 127.5";
    }
  }
}

} // namespace
} // namespace redeyeimage
} // namespace tessal
