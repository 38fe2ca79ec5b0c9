// The red-eye file tools on files the tests make: results and messages for
// unreadable input, grey, CMYK and RGB input, the output name, failed
// writes, and the manual tool's choice of rectangle, its size and shape
// test and clicks outside the image.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <cmath>
#include <string>
#include <vector>

#include "redeye/RedEyeRemoval.h"
#include "support/RedEyePortrait.h"
#include "support/TempFiles.h"

namespace tessal {
namespace redeye {
namespace {

using test::Bytes;

// A binary PNM of the magic ("P5", "P6", "P7") over the samples.
bool WritePnm(const std::string& path, const char* magic, int width, int height, const std::vector<uint8_t>& samples) {
  // The header has the same three lines for each magic and the number of samples is not checked
  // against it. The caller must pass width x height x channels bytes: one per pixel for "P5",
  // three for "P6" and four for "P7".
  const std::string header = std::string(magic) + "\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  Bytes bytes(header.begin(), header.end());
  bytes.insert(bytes.end(), samples.begin(), samples.end());
  return test::WriteBytes(path, bytes);
}

// Stays at zero sizes with no pixels when decoding fails, so a test asserts the width before it
// indexes into the pixels.
struct Decoded {
  int width = 0, height = 0, channels = 0;
  std::vector<uint8_t> pixels;
};

Decoded Decode(const std::string& path) {
  Decoded d;
  // The last argument 0 keeps the file's own channel count instead of converting, which is how the
  // grey test can tell one channel from three.
  stbi_uc* data = stbi_load(path.c_str(), &d.width, &d.height, &d.channels, 0);
  if (!data) return Decoded{};
  d.pixels.assign(data, data + size_t(d.width) * d.height * d.channels);
  stbi_image_free(data);
  return d;
}

// Automatic does not capture stdout and leaves out empty, so an empty out tells something only
// after Manual.
struct ToolRun {
  int result;
  std::string err, out;
};

// The names come by value because the tool takes pointers to writable characters. &in[0] is valid
// for an empty string too, where it points at the terminating null; the tests with an empty input
// or output name rely on that.
ToolRun Automatic(std::string in, std::string out) {
  ::testing::internal::CaptureStderr();
  const int result = doAutomaticRedEyeRemoval(&in[0], &out[0]);
  return {result, ::testing::internal::GetCapturedStderr(), ""};
}

ToolRun Manual(std::string in, std::string out, int x, int y) {
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  // Both captures must be ended by their Get calls before the next run, since GoogleTest allows
  // one capture per stream at a time.
  const int result = doManualRedEyeRemoval(&in[0], &out[0], x, y);
  const std::string out_ = ::testing::internal::GetCapturedStdout();
  return {result, ::testing::internal::GetCapturedStderr(), out_};
}

// How far the mean red exceeds the mean of the larger of green and blue
// over a box.
double MeanRedExcess(const Decoded& d, int left, int top, int right, int bottom) {
  // The larger of green and blue is picked pixel by pixel, before averaging. Pixels (200, 40, 60)
  // and (100, 80, 20) sum to red 300 and other 140, so the result is (300 - 140) / 2 = 80. The
  // bounds are inclusive, and the box must hold at least one pixel and lie inside a three-channel
  // image.
  double red = 0, other = 0;
  int n = 0;
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c, ++n) {
      const uint8_t* px = &d.pixels[3 * (size_t(r) * d.width + c)];
      red += px[0];
      other += std::max(px[1], px[2]);
    }
  return (red - other) / n;
}

TEST(AutomaticRedEyeRemoval, UnreadableInputFailsWithBothMessagesAndNoFile) {
  test::TempFolder dir;
  ASSERT_TRUE(test::WriteText(dir.File("junk.jpg"), "not an image"));
  const ToolRun r = Automatic(dir.File("junk.jpg"), dir.File("out.jpg"));
  EXPECT_EQ(r.result, -1);
  // This message has no newline and must be the last text on stderr, so the end is compared; the
  // reader's own message may stand anywhere before it.
  const std::string tail = "Cannot read input RR_Image <" + dir.File("junk.jpg") + ">";
  // Without this assert a shorter text would make the unsigned subtraction below wrap, and substr
  // would throw.
  ASSERT_GE(r.err.size(), tail.size());
  EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail);
  EXPECT_NE(r.err.find("RR_Image::CreateDiskReadImage>> cannot read file <" + dir.File("junk.jpg") + ">\n"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(test::FileExists(dir.File("out.jpg")));
  const ToolRun missing = Automatic(dir.File("none.ppm"), dir.File("out.jpg"));
  EXPECT_EQ(missing.result, -1);
  EXPECT_EQ(Automatic("", dir.File("out.jpg")).result, -1);
}

TEST(AutomaticRedEyeRemoval, WritesAJpegOfThePhotoWithoutRedEyes) {
  test::TempFolder dir;
  const test::Photo p = test::SkinWithRedPupils(120, 90, {}, 0);
  ASSERT_TRUE(WritePnm(dir.File("skin.ppm"), "P6", 120, 90, p.rgb));
  // A .jpg ending is kept in either case, while a name without an extension and even one ending in
  // .jpeg get .jpg appended.
  struct Case {
    std::string out, written;
  } cases[] = {{"a.jpg", "a.jpg"}, {"b.JPG", "b.JPG"}, {"photo", "photo.jpg"}, {"c.jpeg", "c.jpeg.jpg"}};
  for (const Case& k : cases) {
    const ToolRun r = Automatic(dir.File("skin.ppm"), dir.File(k.out));
    EXPECT_EQ(r.result, 0) << r.err;
    const Decoded d = Decode(dir.File(k.written));
    ASSERT_EQ(d.width, 120) << k.written;
    EXPECT_EQ(d.channels, 3);
    // The tolerance of 3 allows for JPEG loss in the skin's red.
    EXPECT_NEAR(d.pixels[0], 200, 3);
  }
}

TEST(AutomaticRedEyeRemoval, GreyIsWrittenUnchangedAndCmykAsRgb) {
  test::TempFolder dir;
  std::vector<uint8_t> grey(64 * 48);
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<uint8_t>(i % 251);
  ASSERT_TRUE(WritePnm(dir.File("grey.pgm"), "P5", 64, 48, grey));
  EXPECT_EQ(Automatic(dir.File("grey.pgm"), dir.File("grey.jpg")).result, 0);
  const Decoded g = Decode(dir.File("grey.jpg"));
  EXPECT_EQ(g.channels, 1);
  EXPECT_EQ(g.width, 64);
  EXPECT_EQ(Manual(dir.File("grey.pgm"), dir.File("grey-manual.jpg"), 5, 5).result, 0);
  EXPECT_EQ(Decode(dir.File("grey-manual.jpg")).channels, 1);

  std::vector<uint8_t> cmyk;
  // Four bytes per pixel, so 64 x 48 x 4 = 12288 samples follow the header.
  for (int i = 0; i < 64 * 48; ++i) cmyk.insert(cmyk.end(), {0, 50, 80, 55});
  ASSERT_TRUE(WritePnm(dir.File("skin.pnm"), "P7", 64, 48, cmyk));
  EXPECT_EQ(Automatic(dir.File("skin.pnm"), dir.File("cmyk.jpg")).result, 0);
  const Decoded c = Decode(dir.File("cmyk.jpg"));
  EXPECT_EQ(c.channels, 3);
  EXPECT_EQ(c.width, 64);
}

TEST(AutomaticRedEyeRemoval, AFailedWriteIsAFailureAndLeavesNoFile) {
  test::TempFolder dir;
  const test::Photo p = test::SkinWithRedPupils(60, 40, {}, 0);
  ASSERT_TRUE(WritePnm(dir.File("in.ppm"), "P6", 60, 40, p.rgb));
  EXPECT_EQ(Automatic(dir.File("in.ppm"), dir.File("missing/out.jpg")).result, -1);
  // The manual tool's 0 does not tell failure from an unchanged image: a failed write, an
  // unreadable input and a click beside the eyes all return it, and 1 means a pupil was
  // recoloured.
  EXPECT_EQ(Manual(dir.File("in.ppm"), dir.File("missing/out.jpg"), 3, 3).result, 0);
  EXPECT_EQ(Automatic(dir.File("in.ppm"), "").result, -1);
  EXPECT_FALSE(test::FileExists(dir.File("missing")));
}

TEST(ManualRectangleFits, SizeAndShapeOfAPupil) {
  struct Case {
    // The first pair is the candidate rectangle, the second the image. Each side may reach 3.5 %
    // of the matching image side: 35 for 1000, 7 for 200 and 10.5 for 300.
    int w, h, width, height;
    // Above 8 pixels a side, h / w must lie strictly between 0.5 and 1.9: 18 / 10 = 1.8 fits,
    // while 19 / 10 and 10 / 20 sit on the limits and fail.
    bool fits;
  } cases[] = {
      {10, 25, 1000, 1000, false}, // h / w = 2.5
      {8, 25, 1000, 1000, true},   // a side of 8 or less: any shape
      {40, 30, 1000, 1000, false}, // 40 > 35
      {35, 35, 1000, 1000, true},
      {36, 20, 1000, 1000, false},
      {10, 19, 1000, 1000, false}, // 1.9
      {10, 18, 1000, 1000, true},
      {20, 10, 1000, 1000, false}, // 0.5
      {20, 11, 1000, 1000, true},
      {9, 9, 200, 300, false},     // 9 > 7
      {7, 10, 200, 300, true},
  };
  for (const Case& k : cases) EXPECT_EQ(ManualRectangleFits(k.w, k.h, k.width, k.height), k.fits) << k.w << "x" << k.h;
}

TEST(ManualRedEyeRemoval, RecoloursThePupilAtTheClickOnly) {
  test::TempFolder dir;
  // Pupils 11 pixels high: at most 3.5 % of the height in 600 x 500.
  const test::Photo p = test::SkinWithRedPupils(600, 500, {{150, 150}, {150, 230}}, 10);
  ASSERT_TRUE(WritePnm(dir.File("eyes.ppm"), "P6", 600, 500, p.rgb));
  const ToolRun r = Manual(dir.File("eyes.ppm"), dir.File("fixed.jpg"), 150, 150);
  EXPECT_EQ(r.result, 1) << r.err << r.out;
  const Decoded d = Decode(dir.File("fixed.jpg"));
  ASSERT_EQ(d.width, 600);
  // In the 400 x 300 image the same pupil is too high for the manual tool.
  const test::Photo q = test::SkinWithRedPupils(400, 300, {{150, 150}}, 10);
  // 3.5 % of 300 is 10.5, just under the pupil's 11 pixels; in the 500 high image the limit was
  // 17.5.
  ASSERT_TRUE(WritePnm(dir.File("small.ppm"), "P6", 400, 300, q.rgb));
  EXPECT_EQ(Manual(dir.File("small.ppm"), dir.File("small.jpg"), 150, 150).result, 0);
  EXPECT_FALSE(test::FileExists(dir.File("small.jpg")));
  // Dark and neutral, within what the JPEG encoding of the red rim next to
  // it leaves.
  EXPECT_LE(MeanRedExcess(d, 147, 147, 153, 153), 16);
  EXPECT_GT(MeanRedExcess(d, 227, 147, 233, 153), 100); // the other eye stays red
}

TEST(ManualRedEyeRemoval, WritesUnchangedWhereNoCandidateLies) {
  test::TempFolder dir;
  const test::Photo p = test::SkinWithRedPupils(400, 300, {{150, 150}}, 10);
  ASSERT_TRUE(WritePnm(dir.File("eye.ppm"), "P6", 400, 300, p.rgb));
  // The first click is on plain skin inside the image. 400 and 300 are the first column and row
  // past its edges, and the last case takes the extreme int values, where careless coordinate
  // arithmetic would overflow.
  struct Case {
    int x, y;
  } cases[] = {{20, 20}, {-1, 150}, {150, -1}, {400, 150}, {150, 300}, {-2147483647 - 1, 2147483647}};
  int n = 0;
  for (const Case& k : cases) {
    // Each click gets its own file, so an output left by an earlier case cannot satisfy a later
    // one.
    const std::string out = dir.File("out" + std::to_string(n++) + ".jpg");
    const ToolRun r = Manual(dir.File("eye.ppm"), out, k.x, k.y);
    EXPECT_EQ(r.result, 0) << k.x << "," << k.y;
    const Decoded d = Decode(out);
    ASSERT_EQ(d.width, 400) << k.x << "," << k.y;
    EXPECT_GT(MeanRedExcess(d, 147, 147, 153, 153), 100);
  }
}

TEST(ManualRedEyeRemoval, RefusesACandidateTooLargeForAPupilWithoutWriting) {
  test::TempFolder dir;
  // 40 across in an image 1000 wide: more than 3.5 % of the width.
  const test::Photo p = test::SkinWithRedPupils(1000, 800, {{400, 500}}, 40);
  ASSERT_TRUE(WritePnm(dir.File("big.ppm"), "P6", 1000, 800, p.rgb));
  // The photo helper takes centres as row, column but the tool takes x, y, so the pupil at {400,
  // 500} is clicked at 500, 400.
  const ToolRun r = Manual(dir.File("big.ppm"), dir.File("big.jpg"), 500, 400);
  EXPECT_EQ(r.result, 0);
  EXPECT_FALSE(test::FileExists(dir.File("big.jpg")));
}

TEST(ManualRedEyeRemoval, UnreadableInputSaysSoAndReturns0) {
  test::TempFolder dir;
  // The automatic tool returns -1 for the same failure, and its message says "RR_Image" where this
  // one says "image".
  const ToolRun r = Manual(dir.File("none.jpg"), dir.File("out.jpg"), 1, 1);
  EXPECT_EQ(r.result, 0);
  const std::string tail = "Cannot read input image <" + dir.File("none.jpg") + ">";
  ASSERT_GE(r.err.size(), tail.size());
  EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail);
  EXPECT_TRUE(r.out.empty());
  EXPECT_FALSE(test::FileExists(dir.File("out.jpg")));
}

} // namespace
} // namespace redeye
} // namespace tessal
