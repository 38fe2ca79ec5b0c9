// Edge detection of red-eye images: the edge maps of every class in memory
// and streamed, the two-image form with its direction codes, and the
// failures of each step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeFiles.h"
#include "Images.h"
#include "Operations.h"
#include "StreamedImages.h"
#include "redeyeimage/ColorImages.h"
#include "redeyeimage/EdgeDetection.h"

namespace tessal {
namespace redeyeimage {
namespace {

using test::Bytes;
using test::FakeReader;
using test::FakeWriter;
using test::InMemoryAndStreamed;
using test::MemoryImage;
using test::PixelsOf;
using test::Printed;
using test::RowPattern;
using test::StreamedImage;

TEST(RedEyeEdges, ProjectionTestBeatsTheFirstSideAndMatchesTheSecond) {
  // A point must be strictly above its left side but may equal its right side. Of two equal
  // neighbours in a row only the first is kept, (4, 3, 4) and not (4, 4, 3), so a plateau of two
  // gives one edge point instead of two or none. A centre of 0 is refused even above both sides.
  struct Case { double center, left, right; bool maximal; };
  const Case cases[] = {
      {0, -1, -1, false}, {4, -1, -1, true}, {4, 4, 3, false}, {4, 3, 4, true},
      {4, 0, 0, true},    {4, 5, 0, false},  {4, 0, 5, false}, {4, 3.9, 3.9, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsMaximalPoint(c.center, c.left, c.right), c.maximal)
        << c.center << " " << c.left << " " << c.right;
}

TEST(RedEyeEdges, DirectionCodesNameWhereTheLevelGrows) {
  // gi is the change down the rows and gj the change along the columns, both positive where the
  // level grows with the index. Compare the disc below, whose upper rim has code 7 and whose left
  // rim has code 1.
  struct Case { float gi, gj; int code; };
  // The quotient gj / gi picks the sector, and the sign of gi picks one of two opposite codes,
  // which lie four apart: 1 and 5, 2 and 6, 3 and 7, 4 and 8. With gi = 0 there is no quotient, so
  // the axes are separate cases. The bounds are uneven: a quotient of 2 is still diagonal (8),
  // while -2 already belongs to the horizontal (5).
  const Case cases[] = {
      {0, 5, 1},    {0, -5, 5},   {0, 0, 0},    {5, 0, 7},     {-5, 0, 3},     // axes
      {1, 3, 1},    {-1, -3, 5},  {1, 2, 8},    {-1, -2, 4},   {1, 0.5f, 8},   // dir 3, 2, 0.5
      {-1, -0.5f, 4}, {4, 1, 7},  {-4, -1, 3},  {2, -1, 6},    {-2, 1, 2},     // dir 0.25, -0.5
      {1, -1.5f, 6}, {-1, 1.5f, 2}, {1, -2, 5}, {-1, 2, 1},    {1, -3, 5},     // dir -1.5, -2, -3
  };
  for (const Case& c : cases) EXPECT_EQ(EdgeDirectionCode(c.gi, c.gj), c.code) << c.gi << " " << c.gj;
}

// The picture as pixels of each class: grey values, RGB with three equal
// samples, lightness codes with hue and chroma that play no part.
Bytes AsRgb(const Bytes& grey) {
  // Equal samples make the picture colourless, so the colour edge map can be held against the grey
  // one.
  Bytes rgb;
  for (unsigned char v : grey) rgb.insert(rgb.end(), {v, v, v});
  return rgb;
}
Bytes AsLhc(const Bytes& grey) {
  Bytes lhc;
  // The second and third samples change from pixel to pixel. If either leaked into the gradient,
  // even the flat picture would show edges. The cast wraps i * 7 at 256, which does no harm here.
  for (size_t i = 0; i < grey.size(); ++i)
    lhc.insert(lhc.end(), {grey[i], static_cast<unsigned char>(i * 7), static_cast<unsigned char>(255 - i)});
  return lhc;
}

// The edge map of the grey picture in each class's form, in memory and
// streamed (which must agree).
struct EdgeMaps {
  // Each map has one byte per pixel, also when the source has three samples per pixel, so the
  // three can be compared with the same expected array.
  Bytes grey, rgb, lhc;
};
EdgeMaps EdgesOf(int width, int height, const Bytes& grey) {
  SmartPtr<RR_Image> g = MemoryImage<RR_GRAYImage>(width, height, grey);
  SmartPtr<RR_Image> rgb = MemoryImage<RR_RGBImage>(width, height, AsRgb(grey));
  SmartPtr<RR_Image> lhc = MemoryImage<RR_LHCImage>(width, height, AsLhc(grey));
  // The operation is handed over as a function of its writer, so one lambda serves both the run in
  // memory and the run into a writer.
  return {InMemoryAndStreamed([&](RR_ImageWriter* w) { return g->EdgeDetect(w); }),
          InMemoryAndStreamed([&](RR_ImageWriter* w) { return rgb->EdgeDetect(w); }),
          InMemoryAndStreamed([&](RR_ImageWriter* w) { return lhc->EdgeDetect(w); })};
}

// The edge and direction maps of the two-image form.
struct TwoMaps {
  Bytes edges, codes;
};
TwoMaps TwoImageEdges(RR_GRAYImage& source) {
  // Both targets have the size of the source and no writer, so their pixels stay in memory and
  // PixelsOf can read them afterwards.
  RR_GRAYImage edges(source.GetWidth(), source.GetHeight(), 72, 72, nullptr);
  RR_GRAYImage codes(source.GetWidth(), source.GetHeight(), 72, 72, nullptr);
  EXPECT_EQ(source.EdgeDetect(&edges, &codes), 1);
  return {PixelsOf(edges), PixelsOf(codes)};
}

TEST(RedEyeEdges, AFlatPictureHasNoEdgesInAnyForm) {
  // With one or two rows every row lacks a neighbour above or below, so these heights test the
  // borders. A border that read as black would show up as an edge.
  for (int height : {1, 2, 5}) {
    const Bytes flat(static_cast<size_t>(8) * height, 90);
    const Bytes zeros(flat.size(), 0);
    const EdgeMaps maps = EdgesOf(8, height, flat);
    EXPECT_EQ(maps.grey, zeros);
    EXPECT_EQ(maps.rgb, zeros); // gradients of 0.75 tie with their neighbours
    EXPECT_EQ(maps.lhc, zeros);
    RR_GRAYImage grey(8, height, 72, 72, nullptr);
    // The whole picture is copied through the pointer to row 0. This needs the rows to lie one
    // after another without padding.
    std::copy(flat.begin(), flat.end(), grey.GetOutputRowPointer(0));
    const TwoMaps two = TwoImageEdges(grey);
    EXPECT_EQ(two.edges, zeros);
    EXPECT_EQ(two.codes, zeros);
  }
}

TEST(RedEyeEdges, AStepBetweenColumnsLeavesOneLineOnItsBrightSide) {
  const int width = 10;
  for (int height : {1, 2, 4})
    for (int c : {2, 5, width - 2}) {
      SCOPED_TRACE("height " + std::to_string(height) + " step at " + std::to_string(c));
      Bytes grey(static_cast<size_t>(width) * height, 0);
      Bytes line(grey.size(), 0), rgbLine(grey.size(), 0), code(grey.size(), 0);
      for (int y = 0; y < height; ++y) {
        for (int x = c; x < width; ++x) grey[static_cast<size_t>(y) * width + x] = 200;
        // Only column c, the first bright one, is expected. Its dark neighbour c - 1 sees the same
        // step but must stay 0, or the line would be two pixels wide.
        line[static_cast<size_t>(y) * width + c] = 200;
        rgbLine[static_cast<size_t>(y) * width + c] = 201; // the offset lengthens the gradient
        // Code 1 means that the level grows to the right, as EdgeDirectionCode gives for gi = 0
        // and a positive gj.
        code[static_cast<size_t>(y) * width + c] = 1;
      }
      const EdgeMaps maps = EdgesOf(width, height, grey);
      EXPECT_EQ(maps.grey, line);
      EXPECT_EQ(maps.rgb, rgbLine);
      EXPECT_EQ(maps.lhc, line);
      RR_GRAYImage source(width, height, 72, 72, nullptr);
      std::copy(grey.begin(), grey.end(), source.GetOutputRowPointer(0));
      const TwoMaps two = TwoImageEdges(source);
      EXPECT_EQ(two.edges, line);
      EXPECT_EQ(two.codes, code);
    }
}

TEST(RedEyeEdges, OnlyCrestsLongerThanThirtyGetADirection) {
  // The two levels lie on either side of the bound: a step of 30 is still written to the edge map
  // but has direction 0, while 31 gets code 1.
  for (int level : {30, 31}) {
    RR_GRAYImage source(6, 3, 72, 72, nullptr);
    Bytes grey(18, 0);
    for (int y = 0; y < 3; ++y)
      for (int x = 3; x < 6; ++x) grey[static_cast<size_t>(y) * 6 + x] = static_cast<unsigned char>(level);
    std::copy(grey.begin(), grey.end(), source.GetOutputRowPointer(0));
    const TwoMaps two = TwoImageEdges(source);
    // Index 3 is row 0, column 3, the first bright pixel.
    EXPECT_EQ(two.edges[3], level);
    EXPECT_EQ(two.codes[3], level > 30 ? 1 : 0);
  }
}

// A disc of 200 on a ramp that rises to the right: edges in every
// direction, and crests that only the projection test accepts.
constexpr int kWidth = 9, kHeight = 7;
// The ramp climbs by 10 per column from 20 to 100. The picture is the same upside down, which
// gives a check on the maps below: where the method treats up and down alike, row 0 must equal row
// 6, row 1 row 5 and row 2 row 4.
const Bytes kDiscOnRamp = {
    20, 30, 40,  50,  60,  70,  80,  90, 100,
    20, 30, 40,  200, 200, 200, 80,  90, 100,
    20, 30, 200, 200, 200, 200, 200, 90, 100,
    20, 30, 200, 200, 200, 200, 200, 90, 100,
    20, 30, 200, 200, 200, 200, 200, 90, 100,
    20, 30, 40,  200, 200, 200, 80,  90, 100,
    20, 30, 40,  50,  60,  70,  80,  90, 100,
};

TEST(RedEyeEdges, DiscOnARampGivesTheGoldenMapsOfEveryForm) {
  const Bytes greyEdges = {
      0, 0, 0,   0,   141, 0,   0,   0, 0,
      0, 0, 177, 172, 0,   141, 121, 0, 0,
      0, 0, 188, 0,   0,   0,   125, 0, 0,
      0, 180, 0, 0,   0,   0,   110, 0, 0,
      0, 0, 188, 0,   0,   0,   125, 0, 0,
      0, 0, 177, 172, 0,   141, 121, 0, 0,
      0, 0, 0,   0,   141, 0,   0,   0, 0,
  };
  // These values differ from the grey ones by at most 1 and are not symmetric: row 0 has 142 and
  // row 6 has 140. The constant offset in the colour gradient adds to a level growing downwards
  // and takes away from one growing upwards.
  const Bytes rgbEdges = {
      0, 0, 0,   0,   142, 0,   0,   0, 0,
      0, 0, 178, 173, 0,   142, 121, 0, 0,
      0, 0, 189, 0,   0,   0,   125, 0, 0,
      0, 181, 0, 0,   0,   0,   109, 0, 0,
      0, 0, 188, 0,   0,   0,   124, 0, 0,
      0, 0, 177, 172, 0,   140, 120, 0, 0,
      0, 0, 0,   0,   140, 0,   0,   0, 0,
  };
  // This form keeps four points more than the grey map: 140 in column 4 of rows 1 and 5, and 20 in
  // column 7 of the first and last rows. The other values are the same.
  const Bytes twoEdges = {
      0, 0, 0,   0,   141, 0,   0,   20, 0,
      0, 0, 177, 172, 140, 141, 121, 0,  0,
      0, 0, 188, 0,   0,   0,   125, 0,  0,
      0, 180, 0, 0,   0,   0,   110, 0,  0,
      0, 0, 188, 0,   0,   0,   125, 0,  0,
      0, 0, 177, 172, 140, 141, 121, 0,  0,
      0, 0, 0,   0,   141, 0,   0,   20, 0,
  };
  // Turning the picture upside down swaps codes 7 and 3, 8 and 2, and 6 and 4, which the rows show
  // in pairs; 1 and 5 on the middle row stay. The two points of 20 have code 0 because they do not
  // exceed 30.
  const Bytes twoCodes = {
      0, 0, 0, 0, 7, 0, 0, 0, 0,
      0, 0, 8, 8, 7, 7, 6, 0, 0,
      0, 0, 1, 0, 0, 0, 6, 0, 0,
      0, 1, 0, 0, 0, 0, 5, 0, 0,
      0, 0, 1, 0, 0, 0, 4, 0, 0,
      0, 0, 2, 2, 3, 3, 4, 0, 0,
      0, 0, 0, 0, 3, 0, 0, 0, 0,
  };
  const EdgeMaps maps = EdgesOf(kWidth, kHeight, kDiscOnRamp);
  EXPECT_EQ(maps.grey, greyEdges);
  EXPECT_EQ(maps.rgb, rgbEdges);
  // Lightness is the only sample that counts, so the LHC map is the grey map, not the RGB one.
  EXPECT_EQ(maps.lhc, greyEdges);
  RR_GRAYImage source(kWidth, kHeight, 72, 72, nullptr);
  std::copy(kDiscOnRamp.begin(), kDiscOnRamp.end(), source.GetOutputRowPointer(0));
  const TwoMaps two = TwoImageEdges(source);
  EXPECT_EQ(two.edges, twoEdges);
  EXPECT_EQ(two.codes, twoCodes);
}

TEST(RedEyeEdges, FileSourcesAreReadWithinThreeRowsAndGiveTheSameMaps) {
  const int width = 23, height = 17;
  const Bytes grey = RowPattern(width, height, 1, 3);
  // The maps from memory serve as the reference, so this test checks the reading of the source and
  // not the edge values themselves.
  const EdgeMaps memory = EdgesOf(width, height, grey);
  struct Case { Ovk_COLOR color; Bytes pixels; const Bytes* expected; };
  const Case cases[] = {{Ovk_GRAY, grey, &memory.grey}, {Ovk_RGB, AsRgb(grey), &memory.rgb},
                        {Ovk_LHC, AsLhc(grey), &memory.lhc}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.color);
    // The raw pointer is kept to read the row counter later. It is used only while the image built
    // on the reader is in scope.
    auto* reader = new FakeReader(width, height, c.color, c.pixels);
    SmartPtr<RR_Image> streamed = c.color == Ovk_GRAY  ? StreamedImage<RR_GRAYImage>(reader, 1)
                                  : c.color == Ovk_RGB ? StreamedImage<RR_RGBImage>(reader, 1)
                                                       : StreamedImage<RR_LHCImage>(reader, 1);
    SmartPtr<RR_Image> edges = streamed->EdgeDetect(nullptr);
    ASSERT_NE(edges, nullptr);
    EXPECT_EQ(PixelsOf(*edges), *c.expected);
    EXPECT_EQ(reader->rowsRead, height); // every row once
    // The colour form keeps its luminance; the others hold three rows.
    EXPECT_EQ(streamed->GetImageData()->GetBufHeight(), c.color == Ovk_RGB ? 1 : 3);
  }
  // A source of two rows is not enlarged beyond its height.
  SmartPtr<RR_Image> two =
      StreamedImage<RR_GRAYImage>(new FakeReader(5, 2, Ovk_GRAY, RowPattern(5, 2, 1)), 1);
  ASSERT_NE(two->EdgeDetect(nullptr), nullptr);
  // The window of three rows is limited by the image, so two rows are all it can hold.
  EXPECT_EQ(two->GetImageData()->GetBufHeight(), 2);
}

TEST(RedEyeEdges, TheTwoImageFormReadsAFileSourceAndWritesIntoWriters) {
  const int width = 9, height = 7;
  RR_GRAYImage memory(width, height, 72, 72, nullptr);
  std::copy(kDiscOnRamp.begin(), kDiscOnRamp.end(), memory.GetOutputRowPointer(0));
  const TwoMaps expected = TwoImageEdges(memory);
  SmartPtr<RR_Image> streamed =
      StreamedImage<RR_GRAYImage>(new FakeReader(width, height, Ovk_GRAY, kDiscOnRamp), 1);
  // The test holds its own pointers to the writers, so they can still be examined after the images
  // that used them are gone.
  SmartPtr<FakeWriter> edgeFile(new FakeWriter), codeFile(new FakeWriter);
  {
    // The inner block ends the life of both images before the writers are checked for completeness
    // and content.
    RR_GRAYImage edges(width, height, 72, 72, edgeFile), codes(width, height, 72, 72, codeFile);
    // The two-image form is called through RR_GRAYImage. The cast holds because the image was
    // created as that class just above.
    EXPECT_EQ(static_cast<RR_GRAYImage&>(*streamed).EdgeDetect(&edges, &codes), 1);
  }
  EXPECT_TRUE(edgeFile->complete);
  EXPECT_TRUE(codeFile->complete);
  EXPECT_EQ(edgeFile->written, expected.edges);
  EXPECT_EQ(codeFile->written, expected.codes);
}

TEST(RedEyeEdges, FailuresNameTheClassAndTheRow) {
  const Bytes grey = RowPattern(6, 5, 1);
  struct Case { Ovk_COLOR color; const char* cls; };
  for (const Case& c :
       {Case{Ovk_GRAY, "RR_GRAYImage"}, Case{Ovk_RGB, "RR_RGBImage"}, Case{Ovk_LHC, "RR_LHCImage"}}) {
    SCOPED_TRACE(c.cls);
    auto* reader = new FakeReader(6, 5, c.color,
                                  c.color == Ovk_GRAY  ? grey
                                  : c.color == Ovk_RGB ? AsRgb(grey)
                                                       : AsLhc(grey));
    // The source has five rows, so row 3 fails after some rows have already been processed. The
    // result must still be null and the message must name that row.
    reader->failAtRow = 3;
    SmartPtr<RR_Image> streamed = c.color == Ovk_GRAY  ? StreamedImage<RR_GRAYImage>(reader, 1)
                                  : c.color == Ovk_RGB ? StreamedImage<RR_RGBImage>(reader, 1)
                                                       : StreamedImage<RR_LHCImage>(reader, 1);
    // The inner check looks at the returned image, the outer one at the text printed meanwhile.
    EXPECT_EQ(Printed([&] { EXPECT_EQ(streamed->EdgeDetect(nullptr), nullptr); }),
              std::string(c.cls) + "::EdgeDetect>> failed GetInputRowPointer at row 3\n");

    SmartPtr<RR_Image> memory = c.color == Ovk_GRAY  ? MemoryImage<RR_GRAYImage>(6, 5, grey)
                                : c.color == Ovk_RGB ? MemoryImage<RR_RGBImage>(6, 5, AsRgb(grey))
                                                     : MemoryImage<RR_LHCImage>(6, 5, AsLhc(grey));
    // The flag is declared before the writer that gets its address, so it is destroyed after it.
    bool destroyed = false;
    SmartPtr<FakeWriter> writer(new FakeWriter);
    writer->failAtRow = 2;
    writer->destroyed = &destroyed;
    EXPECT_EQ(Printed([&] { EXPECT_EQ(memory->EdgeDetect(writer), nullptr); }),
              std::string(c.cls) + "::EdgeDetect>> failed GetOutputRowPointer at row 2\n");
    // A writer that failed at row 2 must not count as finished.
    EXPECT_FALSE(writer->complete);
  }
  // CMYK has no edge detection: the call prints a hint, returns null and leaves the source pixels
  // as they were.
  SmartPtr<RR_Image> cmyk = MemoryImage<RR_CMYKImage>(3, 2, RowPattern(3, 2, 4));
  EXPECT_EQ(Printed([&] { EXPECT_EQ(cmyk->EdgeDetect(nullptr), nullptr); }),
            "No implementation of EdgeDetect on CMYK color space!\n Hint: convert the RR_Image to GRAY!\n\n");
  EXPECT_EQ(PixelsOf(*cmyk), RowPattern(3, 2, 4));
}

TEST(RedEyeEdges, TheTwoImageFormRefusesMissingOrSmallerImages) {
  RR_GRAYImage source(6, 5, 72, 72, nullptr);
  // One target is a column short and the other a row short, so each dimension is tested alone.
  RR_GRAYImage fits(6, 5, 72, 72, nullptr), narrow(5, 5, 72, 72, nullptr), short_(6, 4, 72, 72, nullptr);
  const std::string refusal =
      "RR_GRAYImage::EdgeDetect>> the edge and direction images must be two images of at least 6 x 5\n";
  EXPECT_EQ(Printed([&] { EXPECT_EQ(source.EdgeDetect(&fits, nullptr), 0); }), refusal);
  EXPECT_EQ(Printed([&] { EXPECT_EQ(source.EdgeDetect(nullptr, &fits), 0); }), refusal);
  EXPECT_EQ(Printed([&] { EXPECT_EQ(source.EdgeDetect(&narrow, &fits), 0); }), refusal);
  EXPECT_EQ(Printed([&] { EXPECT_EQ(source.EdgeDetect(&fits, &short_), 0); }), refusal);
  // The same image for both maps is refused although its size fits, since the codes and the edges
  // would share one set of pixels.
  EXPECT_EQ(Printed([&] { EXPECT_EQ(source.EdgeDetect(&fits, &fits), 0); }), refusal);
  // Targets may be larger than the source; only smaller ones are refused.
  RR_GRAYImage wider(8, 6, 72, 72, nullptr);
  EXPECT_EQ(source.EdgeDetect(&fits, &wider), 1);
  // A target whose rows cannot be written: an image read from a file.
  SmartPtr<RR_Image> readOnly =
      StreamedImage<RR_GRAYImage>(new FakeReader(6, 5, Ovk_GRAY, RowPattern(6, 5, 1)), 1);
  // This target passes the size check, so the refusal comes later, when its first row is requested
  // for writing, and the message is a different one.
  EXPECT_EQ(Printed([&] { EXPECT_EQ(source.EdgeDetect(&fits, &static_cast<RR_GRAYImage&>(*readOnly)), 0); }),
            "RR_GRAYImage::EdgeDetect>> failed GetOutputRowPointer at row 0\n");
}

} // namespace
} // namespace redeyeimage
} // namespace tessal
