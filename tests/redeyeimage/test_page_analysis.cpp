// Document page analysis of the red-eye library: the refused calls, the
// maps, the enhancement and the text/picture separation on small pages,
// and the same bytes in memory, streamed into writers and from a file.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "FakeFiles.h"
#include "Images.h"
#include "StreamedImages.h"
#include "redeyeimage/ColorImages.h"
#include "redeyeimage/PageAnalysis.h"

namespace tessal {
namespace redeyeimage {
namespace {

using test::Bytes;

constexpr unsigned char kPaper = 240, kInk = 10;

// A grey page of paper with ink where `ink` has '#'.
Bytes GreyPage(const std::vector<std::string>& ink) {
  Bytes page;
  for (const std::string& row : ink)
    for (char c : row) page.push_back(c == '#' ? kInk : kPaper);
  return page;
}

Bytes AsRGB(const Bytes& grey) {
  Bytes rgb;
  for (unsigned char v : grey) rgb.insert(rgb.end(), {v, v, v});
  return rgb;
}

struct Analysis {
  int result = 0;
  SmartPtr<RR_Image> out0, out1;
};

Analysis Analyse(RR_Image& page, int mode, int maxCharHeight = 100, int minCharSize = 1,
                 RR_ImageWriter* w0 = nullptr, RR_ImageWriter* w1 = nullptr) {
  Analysis a;
  a.result = page.PageAnalProc(mode, 15, 40, minCharSize, maxCharHeight, 200, a.out0, a.out1, w0, w1);
  return a;
}

// Nine rows: a 3 x 3 block of ink inside, and one at the top edge.
const std::vector<std::string> kBlocks = {
    "............###.....", "............###.....", "....................",
    ".....###............", ".....###............", ".....###............",
    "....................", "....................", "...................."};

TEST(PageAnalysis, RefusedCallsLeaveTheResultsAlone) {
  const char kGrey[] = "RR_GRAYImage::PageAnalProc>> ";
  const char kRGB[] = "RR_RGBImage::PageAnalProc>> ";
  SmartPtr<RR_Image> grey = test::MemoryImage<RR_GRAYImage>(20, 9, GreyPage(kBlocks));
  SmartPtr<RR_Image> rgb = test::MemoryImage<RR_RGBImage>(20, 9, AsRGB(GreyPage(kBlocks)));
  SmartPtr<RR_Image> low = test::MemoryImage<RR_GRAYImage>(4, 2, Bytes(8, kPaper));
  SmartPtr<test::FakeWriter> writer(new test::FakeWriter);
  const std::string kOneResult =
      "segmentation\\enhancement\\pixel labeling modes output only one RR_Image, extra writer not allowed!\n";
  struct Case {
    RR_Image* page;
    int mode, maxCharHeight;
    RR_ImageWriter* writer1;
    std::string message;
  };
  const Case cases[] = {
      {grey, 4, 5, nullptr, std::string(kGrey) + "unrecognized program mode!\n"},
      {rgb, -1, 5, nullptr, std::string(kRGB) + "unrecognized program mode!\n"},
      {grey, 0, 5, writer, kGrey + kOneResult},
      {rgb, 1, 5, writer, kRGB + kOneResult},
      {rgb, 3, 5, writer, kRGB + kOneResult},
      {low, 0, 5, nullptr,
       std::string(kGrey) + "a page needs 3 rows or more and a character height of 0 or more, not 2 rows and 5\n"},
      {rgb, 0, -1, nullptr,
       std::string(kRGB) + "a page needs 3 rows or more and a character height of 0 or more, not 9 rows and -1\n"},
  };
  for (const Case& c : cases) {
    SmartPtr<RR_Image> before0 = test::MemoryImage<RR_GRAYImage>(1, 1, {1});
    SmartPtr<RR_Image> before1 = test::MemoryImage<RR_GRAYImage>(1, 1, {2});
    SmartPtr<RR_Image> out0 = before0, out1 = before1;
    const std::string printed = test::Printed([&] {
      EXPECT_EQ(c.page->PageAnalProc(c.mode, 15, 40, 1, c.maxCharHeight, 200, out0, out1, nullptr, c.writer1), 0);
    });
    EXPECT_EQ(printed, c.message);
    EXPECT_EQ(out0.operator RR_Image*(), before0.operator RR_Image*());
    EXPECT_EQ(out1.operator RR_Image*(), before1.operator RR_Image*());
  }
  EXPECT_EQ(writer->opens, 0);
}

TEST(PageAnalysis, AThreeRowPageMakesEveryRegionBig) {
  const std::vector<std::string> ink = {"..#.....##..", "..#.........", "......#....."};
  SmartPtr<RR_Image> grey = test::MemoryImage<RR_GRAYImage>(12, 3, GreyPage(ink));
  SmartPtr<RR_Image> rgb = test::MemoryImage<RR_RGBImage>(12, 3, AsRGB(GreyPage(ink)));
  Analysis g = Analyse(*grey, 0);
  Analysis c = Analyse(*rgb, 0);
  ASSERT_EQ(g.result, 1);
  ASSERT_EQ(c.result, 1);
  Bytes greyMap, rgbMap;
  for (const std::string& row : ink)
    for (char ch : row) {
      greyMap.push_back(ch == '#' ? 200 : 255);
      const Bytes pixel = ch == '#' ? Bytes{0, 0, 255} : Bytes{255, 255, 255};
      rgbMap.insert(rgbMap.end(), pixel.begin(), pixel.end());
    }
  EXPECT_EQ(test::PixelsOf(*g.out0), greyMap);
  EXPECT_EQ(test::PixelsOf(*c.out0), rgbMap);
  EXPECT_EQ(g.out1, nullptr);
}

TEST(PageAnalysis, TheWindowIsCutToThePage) {
  // Eight rows give a window of at most 6 rows: a stroke 6 rows tall
  // reaches the height of big blobs, one of 5 rows does not.
  const std::vector<std::string> ink = {"..........", ".#...#....", ".#...#....", ".#...#....",
                                        ".#...#....", ".#...#....", ".#........", ".........."};
  SmartPtr<RR_Image> rgb = test::MemoryImage<RR_RGBImage>(10, 8, AsRGB(GreyPage(ink)));
  for (int maxCharHeight : {5, 100}) {
    Analysis a = Analyse(*rgb, 0, maxCharHeight);
    ASSERT_EQ(a.result, 1);
    const Bytes map = test::PixelsOf(*a.out0);
    auto at = [&](int row, int col) { return Bytes(map.begin() + (row * 10 + col) * 3, map.begin() + (row * 10 + col) * 3 + 3); };
    EXPECT_EQ(at(1, 1), (Bytes{0, 0, 255})) << maxCharHeight;
    EXPECT_EQ(at(1, 5), (Bytes{0, 0, 0})) << maxCharHeight;
    EXPECT_EQ(at(0, 0), (Bytes{255, 255, 255})) << maxCharHeight;
  }
}

TEST(PageAnalysis, PixelClassesOfTheLabellingMap) {
  // Rows alike but one level lighter or darker: paper, ink, grey with a
  // one-pixel white gap, and a light grey that the threshold puts with
  // the paper.
  const Bytes row = {240, 240, 10,  10,  240, 240, 100, 240, 100, 240,
                     240, 100, 100, 240, 20,  240, 130, 130, 240, 240};
  Bytes page;
  for (int i = 0; i < 6; ++i)
    for (unsigned char v : row) page.push_back(static_cast<unsigned char>(v + i % 3 - 1));
  class Open : public RR_GRAYImage {
  public:
    using RR_GRAYImage::RR_GRAYImage;
    int GrayTH() const { return m_grayTH; }
    int WhiteTH() const { return m_whiteTH; }
  };
  SmartPtr<RR_Image> grey(new Open(20, 6, 72, 72, nullptr));
  std::memcpy(grey->GetOutputRowPointer(0), page.data(), page.size());
  Analysis a = Analyse(*grey, 3);
  ASSERT_EQ(a.result, 1);
  const Open& open = static_cast<Open&>(*grey);
  EXPECT_EQ(open.WhiteTH(), 124); // 0.95 x 131, the Kittler-Illingworth level
  EXPECT_EQ(open.GrayTH(), 62);
  // White 220, black 0, grey 128; grey on an edge 180. The grey pixels at
  // columns 6 and 8 have the same level on both sides (no edge) and the
  // one-pixel gap between them is closed with grey; the pair at 11 and 12
  // lies on edges; luminance 20 is black whatever the thresholds.
  const Bytes expected = {220, 220, 0,   0,   220, 220, 128, 128, 128, 220,
                          220, 180, 180, 220, 0,   220, 220, 220, 220, 220};
  const Bytes map = test::PixelsOf(*a.out0);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Bytes(map.begin() + i * 20, map.begin() + i * 20 + 20), expected) << i;
}

TEST(PageAnalysis, ColourComesBeforeBlack) {
  // A 3 x 3 block of dark red (luminance 36) and one of dark grey.
  Bytes page;
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 12; ++x) {
      const bool inside = y >= 2 && y <= 4;
      if (inside && x >= 2 && x <= 4)
        page.insert(page.end(), {120, 0, 0});
      else if (inside && x >= 7 && x <= 9)
        page.insert(page.end(), {20, 20, 20});
      else
        page.insert(page.end(), {kPaper, kPaper, kPaper});
    }
  SmartPtr<RR_Image> rgb = test::MemoryImage<RR_RGBImage>(12, 7, page);
  Analysis labels = Analyse(*rgb, 3);
  Analysis regions = Analyse(*rgb, 0);
  ASSERT_EQ(labels.result, 1);
  ASSERT_EQ(regions.result, 1);
  const Bytes l = test::PixelsOf(*labels.out0), r = test::PixelsOf(*regions.out0);
  auto at = [](const Bytes& map, int row, int col) {
    return Bytes(map.begin() + (row * 12 + col) * 3, map.begin() + (row * 12 + col) * 3 + 3);
  };
  EXPECT_EQ(at(l, 3, 3), (Bytes{160, 0, 0})); // colour, off the edges
  EXPECT_EQ(at(l, 3, 8), (Bytes{0, 0, 0}));
  EXPECT_EQ(at(r, 3, 3), (Bytes{0, 255, 0})); // a colour blob
  EXPECT_EQ(at(r, 3, 8), (Bytes{0, 0, 0}));   // black text
}

TEST(PageAnalysis, EnhancementDarkensTextAndLiftsThePaper) {
  Bytes expected = GreyPage(kBlocks);
  for (size_t i = 0; i < expected.size(); ++i) {
    const bool topRow = i < 20;
    expected[i] = expected[i] == kPaper ? 255 : topRow ? kInk : kInk >> 1;
  }
  SmartPtr<RR_Image> grey = test::MemoryImage<RR_GRAYImage>(20, 9, GreyPage(kBlocks));
  Analysis g = Analyse(*grey, 1);
  ASSERT_EQ(g.result, 1);
  EXPECT_EQ(test::PixelsOf(*g.out0), expected);
  SmartPtr<RR_Image> rgb = test::MemoryImage<RR_RGBImage>(20, 9, AsRGB(GreyPage(kBlocks)));
  Analysis c = Analyse(*rgb, 1);
  ASSERT_EQ(c.result, 1);
  EXPECT_EQ(test::PixelsOf(*c.out0), AsRGB(expected));
}

TEST(PageAnalysis, SeparationMovesTextToItsOwnLayer) {
  const Bytes page = GreyPage(kBlocks);
  Bytes text = page;
  for (unsigned char& v : text) v = v == kPaper ? 255 : kInk;
  SmartPtr<RR_Image> grey = test::MemoryImage<RR_GRAYImage>(20, 9, page);
  Analysis g = Analyse(*grey, 2);
  ASSERT_EQ(g.result, 1);
  ASSERT_NE(g.out1, nullptr);
  EXPECT_EQ(test::PixelsOf(*g.out0), text);
  EXPECT_EQ(test::PixelsOf(*g.out1), Bytes(page.size(), kPaper)); // the ink painted over with paper
  SmartPtr<RR_Image> rgb = test::MemoryImage<RR_RGBImage>(20, 9, AsRGB(page));
  Analysis c = Analyse(*rgb, 2);
  ASSERT_EQ(c.result, 1);
  EXPECT_EQ(test::PixelsOf(*c.out0), AsRGB(text));
  EXPECT_EQ(test::PixelsOf(*c.out1), AsRGB(Bytes(page.size(), kPaper)));
}

// The analysis of `pixels` (a page of `samples` a pixel) in memory, into
// writers, and from a file, in mode `mode`: the same bytes each way.
void ExpectSameEveryWay(int width, int height, int samples, const Bytes& pixels, int mode) {
  auto page = [&]() {
    return samples == 1 ? test::MemoryImage<RR_GRAYImage>(width, height, pixels)
                        : test::MemoryImage<RR_RGBImage>(width, height, pixels);
  };
  SmartPtr<RR_Image> memory = page();
  Analysis inMemory = Analyse(*memory, mode, 6, 4);
  ASSERT_EQ(inMemory.result, 1);
  const Bytes first = test::PixelsOf(*inMemory.out0);
  const Bytes second = mode == 2 ? test::PixelsOf(*inMemory.out1) : Bytes();

  SmartPtr<test::FakeWriter> w0(new test::FakeWriter), w1(new test::FakeWriter);
  {
    SmartPtr<RR_Image> source = page();
    Analysis streamed = Analyse(*source, mode, 6, 4, w0, mode == 2 ? w1.operator test::FakeWriter*() : nullptr);
    ASSERT_EQ(streamed.result, 1);
  }
  EXPECT_TRUE(w0->complete);
  EXPECT_EQ(w0->written, first) << mode;
  if (mode == 2) {
    EXPECT_EQ(w1->written, second);
  }

  test::TempFolder folder;
  SmartPtr<RR_Image> file = test::StreamedFromFile(folder, width, height, samples, pixels);
  ASSERT_NE(file, nullptr);
  Analysis fromFile = Analyse(*file, mode, 6, 4);
  ASSERT_EQ(fromFile.result, 1);
  EXPECT_EQ(test::PixelsOf(*fromFile.out0), first) << mode;
  if (mode == 2) {
    EXPECT_EQ(test::PixelsOf(*fromFile.out1), second);
  }
}

// A page of wavy strokes, grey ramps and a coloured patch.
Bytes BusyPage(int width, int height) {
  Bytes rgb;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      unsigned char r = kPaper, g = kPaper, b = kPaper;
      if ((x + (y / 3) % 4) % 9 < 2 && y % 11 < 7) r = g = b = static_cast<unsigned char>(15 + x % 40);
      if (x > width / 2 && y > height / 2) {
        r = static_cast<unsigned char>(200 - y);
        g = static_cast<unsigned char>(60 + x);
        b = 90;
      }
      if (y % 13 == 6 && x % 17 > 3) r = g = b = 150;
      rgb.insert(rgb.end(), {r, g, b});
    }
  return rgb;
}

TEST(PageAnalysis, StreamedAndInMemoryPagesGiveTheSameBytes) {
  const int width = 47, height = 38;
  const Bytes rgb = BusyPage(width, height);
  Bytes grey;
  for (size_t i = 0; i < rgb.size(); i += 3) grey.push_back(static_cast<unsigned char>((77 * rgb[i] + 150 * rgb[i + 1] + 29 * rgb[i + 2]) >> 8));
  for (int mode = 0; mode < 4; ++mode) {
    ExpectSameEveryWay(width, height, 3, rgb, mode);
    ExpectSameEveryWay(width, height, 1, grey, mode);
  }
}

TEST(PageAnalysis, RowsThatFailLeaveTheResultsAlone) {
  const Bytes grey = GreyPage(kBlocks);
  struct Case {
    bool colour;
    int readerFails, writerFails;
    std::string message;
  };
  const Case cases[] = {
      {true, 2, -1, "RR_RGBImage::PageAnalProc>> failed GetInputRowPointer at row 2\n"},
      {false, 8, -1, "RR_GRAYImage::PageAnalProc>> failed GetInputRowPointer at row 8\n"},
      {true, -1, 4, "RR_RGBImage::PageAnalProc>> failed GetOutputRowPointer at row 4\n"},
      {false, -1, 0, "RR_GRAYImage::PageAnalProc>> failed GetOutputRowPointer at row 0\n"},
  };
  for (const Case& c : cases) {
    auto* reader = new test::FakeReader(20, 9, c.colour ? redeyeimage::Ovk_RGB : redeyeimage::Ovk_GRAY,
                                        c.colour ? AsRGB(grey) : grey);
    reader->failAtRow = c.readerFails;
    SmartPtr<RR_Image> page = c.colour ? test::StreamedFromReader<RR_RGBImage>(reader)
                                       : test::StreamedFromReader<RR_GRAYImage>(reader);
    SmartPtr<test::FakeWriter> writer(new test::FakeWriter);
    writer->failAtRow = c.writerFails;
    SmartPtr<RR_Image> out0, out1;
    const std::string printed = test::Printed([&] {
      EXPECT_EQ(page->PageAnalProc(1, 15, 40, 1, 4, 200, out0, out1, writer, nullptr), 0);
    });
    EXPECT_EQ(printed, c.message);
    EXPECT_EQ(out0, nullptr);
    EXPECT_FALSE(writer->complete);
    EXPECT_EQ(writer->getRefCount(), 1); // the result let go of it
  }
}

TEST(PageAnalysis, DefringeFactor) {
  struct Case {
    double e, th, f;
  };
  for (Case c : {Case{0, 0, 1.0}, Case{0, 10, 1.0}, Case{10, 10, 1.5}, Case{100, 10, 2.0},
                 Case{10.5, 10, 1.0 / (1.0 + std::exp(-1.75)) + 1.0}})
    EXPECT_NEAR(defringe_factor(c.e, c.th), c.f, 1e-12) << c.e << ", " << c.th;
}

// '.' background, 'T' black text, 'G' grey blob, 'C' colour blob, 'P'
// picture, 'B' big blob.
std::vector<BLOBTYPE> Types(const std::string& row) {
  std::vector<BLOBTYPE> types;
  for (char c : row)
    types.push_back(c == 'T' ? BLACKTEXT : c == 'G' ? GRAYBLOB : c == 'C' ? COLORBLOB
                    : c == 'P' ? PICTURE : c == 'B' ? BIG_BLOB : BACKGROUND);
  return types;
}

TEST(PageAnalysis, TextSegmentsArePaintedWithANearbyBackgroundSample) {
  struct Case {
    std::string row;
    bool colourIsText;
    std::vector<int> expected; // the column each pixel shows afterwards
  };
  const Case cases[] = {
      {"...TT......", true, {0, 1, 2, 8, 8, 5, 6, 7, 8, 9, 10}},       // the longer gap after
      {"......TT...", true, {0, 1, 2, 3, 4, 5, 2, 2, 8, 9, 10}},       // the longer run before
      {"TT......", true, {5, 5, 2, 3, 4, 5, 6, 7}},                    // from column 0: after
      {"..TTTTT", true, {0, 1, 0, 0, 0, 0, 0}},                        // to the end: before
      {"TTTT", true, {0, 1, 2, 3}},                                    // no background at all
      {"..T..G.......", true, {0, 1, 9, 3, 4, 9, 6, 7, 8, 9, 10, 11, 12}}, // short gaps join
      {"...TP...", true, {0, 1, 2, 6, 4, 5, 6, 7}},                    // pictures keep their pixels
      {"..TT...P", true, {0, 1, 5, 5, 4, 5, 6, 7}},                    // a picture ends the gap
      {".....C.....", false, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {".....C.....", true, {0, 1, 2, 3, 4, 8, 6, 7, 8, 9, 10}},
      {"..TT......TT..", true, {0, 1, 7, 7, 4, 5, 6, 7, 8, 9, 6, 6, 12, 13}}, // gaps over 4 split
      {"PPTT..B...", true, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},            // text inside a picture run
  };
  for (const Case& c : cases) {
    const std::vector<BLOBTYPE> types = Types(c.row);
    Bytes pict;
    for (size_t i = 0; i < types.size(); ++i) pict.push_back(static_cast<unsigned char>(i));
    PaintOutText(types.data(), static_cast<int>(types.size()), pict.data(), 1, c.colourIsText);
    EXPECT_EQ(std::vector<int>(pict.begin(), pict.end()), c.expected) << c.row;
    // RGB pixels move whole.
    Bytes rgb;
    for (size_t i = 0; i < types.size(); ++i) rgb.insert(rgb.end(), {uint8_t(i), uint8_t(i + 100), uint8_t(i + 200)});
    PaintOutText(types.data(), static_cast<int>(types.size()), rgb.data(), 3, c.colourIsText);
    for (size_t i = 0; i < types.size(); ++i)
      EXPECT_EQ(rgb[3 * i + 2], c.expected[i] + 200) << c.row << " " << i;
  }
}

} // namespace
} // namespace redeyeimage
} // namespace tessal
