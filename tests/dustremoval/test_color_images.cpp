// The colour classes: the lightness-hue-chroma codes to the constant, the
// integer colour rules, conversions that consume their source, pixel
// descriptions, assignments and saving through a writer.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "common/LHCModel.h"

namespace tessal {
namespace dustremoval {
namespace {

using test::Bytes;
using test::ClassOf;
using test::MakeImage;
using test::PixelsOf;

// A conversion consumes its source, or hands it back when it is of the
// target's class already.
template <class T>
Bytes Converted(std::unique_ptr<T> image, const std::string& to) {
  // The image must not be null. It is released first because the conversion takes it over. An
  // unknown name leaves the result null, which fails the class check and gives no bytes.
  std::unique_ptr<Image> result;
  if (to == "RGB") result.reset(image.release()->convert_to_RGB());
  if (to == "GRAY") result.reset(image.release()->convert_to_GRAY());
  if (to == "CMYK") result.reset(image.release()->convert_to_CMYK());
  if (to == "LHC") result.reset(image.release()->convert_to_LHC());
  EXPECT_EQ(ClassOf(result.get()), to);
  return result ? PixelsOf(*result) : Bytes();
}

// Lightness is coded as 2.54 * L, so white at L = 100 gives 254. White and grey have no chroma, so
// their hue code carries no colour and is not checked.
TEST(LHCModel, CodesOfBlackWhiteRedAndGrey) {
  EXPECT_EQ(Converted(MakeImage<RGBImage>(1, 1, 3, {0, 0, 0}), "LHC"), (Bytes{0, 127, 0}));
  const Bytes white = Converted(MakeImage<RGBImage>(1, 1, 3, {255, 255, 255}), "LHC");
  EXPECT_EQ(white[0], 254);
  EXPECT_EQ(white[2], 0);
  EXPECT_EQ(Converted(MakeImage<RGBImage>(1, 1, 3, {255, 0, 0}), "LHC"), (Bytes{135, 155, 199}));
  const Bytes grey = Converted(MakeImage<GRAYImage>(1, 1, 1, {128}), "LHC");
  EXPECT_EQ(grey[0], 137);
  EXPECT_EQ(grey[2], 0);
}

// DecodePixel does not clamp, and the byte codes have lost their fractions, so red returns as 257,
// -1, 0. The conversion must clamp, since 257 stored in a byte would wrap to 1.
TEST(LHCModel, RedComesBackOutOfGamutAndIsClampedOnConversion) {
  LHCImage decoder;
  const unsigned char red[3] = {135, 155, 199};
  int r, g, b;
  decoder.DecodePixel(red, r, g, b);
  EXPECT_EQ(r, 257);
  EXPECT_EQ(g, -1);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(Converted(MakeImage<LHCImage>(1, 1, 3, {135, 155, 199}), "RGB"), (Bytes{255, 0, 0}));
}

TEST(LHCModel, TheTemplatesAgreeWithTheImageConversions) {
  // The red-eye library calls the byte instance directly with linear values.
  double L, H, C;
  common::RGB2LHC<unsigned char, double>(56, 56, 56, L, H, C);
  EXPECT_EQ(static_cast<int>(2.54 * L), 137);
  common::RGB2LHC<int, double>(255, 0, 0, L, H, C);
  int r, g, b;
  // L, H and C stay doubles here, so red returns exactly, unlike the decoding of its byte codes.
  common::LHC2RGB<double, int>(L, H, C, r, g, b);
  EXPECT_EQ(r, 255);
  EXPECT_EQ(g, 0);
  EXPECT_EQ(b, 0);
}

// Black is 255 minus the largest channel, and each ink is that largest channel minus its own: {10,
// 20, 30} gives K = 225 and C = 30 - 10 = 20. The way back stops at 0, as 255 - 100 - 200 is
// negative. The grey weights 77 + 150 + 29 make 256, so white stays 255 after the shift.
TEST(ColorRules, CmykAndGreyConversions) {
  const struct {
    const char* from;
    Bytes pixel;
    const char* to;
    Bytes expected;
  } cases[] = {
      {"RGB", {10, 20, 30}, "CMYK", {20, 10, 0, 225}},
      {"CMYK", {20, 10, 0, 225}, "RGB", {10, 20, 30}},
      {"CMYK", {200, 0, 0, 100}, "RGB", {0, 155, 155}},
      {"CMYK", {200, 0, 0, 100}, "GRAY", {(150 * 155 + 29 * 155) >> 8}},
      {"GRAY", {128}, "RGB", {128, 128, 128}},
      {"GRAY", {128}, "CMYK", {0, 0, 0, 127}},
      {"RGB", {255, 255, 255}, "GRAY", {255}},
      {"RGB", {10, 200, 30}, "GRAY", {(77 * 10 + 150 * 200 + 29 * 30) >> 8}},
      {"LHC", {135, 155, 199}, "GRAY", {(77 * 255) >> 8}},
      {"LHC", {135, 155, 199}, "CMYK", {0, 255, 255, 0}},
  };
  for (const auto& c : cases) {
    const std::string from = c.from;
    Bytes got;
    if (from == "RGB") got = Converted(MakeImage<RGBImage>(1, 1, 3, c.pixel), c.to);
    if (from == "GRAY") got = Converted(MakeImage<GRAYImage>(1, 1, 1, c.pixel), c.to);
    if (from == "CMYK") got = Converted(MakeImage<CMYKImage>(1, 1, 4, c.pixel), c.to);
    if (from == "LHC") got = Converted(MakeImage<LHCImage>(1, 1, 3, c.pixel), c.to);
    EXPECT_EQ(got, c.expected) << c.from << " to " << c.to;
  }
}

TEST(Conversions, GrowingAndShrinkingInPlaceMatchAPerPixelReference) {
  // Several pixels, so that a wrong direction overwrites unread samples.
  const int w = 7, h = 3;
  const Bytes grey = test::Pattern(w, h, 1);
  // Growing from the front would write pixel 0 over grey samples 1 and 2 before they were read, so
  // growth within one buffer has to start at the last pixel; shrinking has to start at the first.
  const Bytes rgb = Converted(MakeImage<GRAYImage>(w, h, 1, grey), "RGB");
  const Bytes cmyk = Converted(MakeImage<GRAYImage>(w, h, 1, grey), "CMYK");
  ASSERT_EQ(rgb.size(), grey.size() * 3);
  ASSERT_EQ(cmyk.size(), grey.size() * 4);
  for (size_t i = 0; i < grey.size(); ++i) {
    EXPECT_EQ(Bytes(rgb.begin() + 3 * i, rgb.begin() + 3 * i + 3), Bytes(3, grey[i]));
    EXPECT_EQ(Bytes(cmyk.begin() + 4 * i, cmyk.begin() + 4 * i + 4),
              (Bytes{0, 0, 0, static_cast<unsigned char>(255 - grey[i])}));
  }
  const Bytes colour = test::Pattern(w, h, 3, 5);
  const Bytes back = Converted(MakeImage<RGBImage>(w, h, 3, colour), "GRAY");
  for (size_t i = 0; i < back.size(); ++i)
    EXPECT_EQ(back[i], (77 * colour[3 * i] + 150 * colour[3 * i + 1] + 29 * colour[3 * i + 2]) >> 8);
  const Bytes lhc = Converted(MakeImage<GRAYImage>(w, h, 1, grey), "LHC");
  for (size_t i = 0; i < grey.size(); ++i) {
    // A single pixel has no neighbour to overwrite, so its conversion serves as the reference for
    // the larger image.
    const Bytes one = Converted(MakeImage<GRAYImage>(1, 1, 1, {grey[i]}), "LHC");
    EXPECT_EQ(Bytes(lhc.begin() + 3 * i, lhc.begin() + 3 * i + 3), one);
  }
}

TEST(Conversions, ToTheOwnClassReturnsTheImageItself) {
  auto grey = MakeImage<GRAYImage>(1, 1, 1, {9});
  // No release here: the call returns the same object, and the smart pointer goes on owning it.
  EXPECT_EQ(grey->convert_to_GRAY(), grey.get());
  EXPECT_EQ(PixelsOf(*grey), (Bytes{9}));
  auto lhc = std::make_unique<LHCImage>();
  EXPECT_EQ(lhc->convert_to_LHC(), lhc.get());
}

TEST(Conversions, ResultTakesTheStoreAndItsDescription) {
  auto rgb = MakeImage<RGBImage>(2, 1, 3, {1, 2, 3, 4, 5, 6});
  rgb->SetImageName("input");
  std::unique_ptr<CMYKImage> cmyk(rgb.release()->convert_to_CMYK()); // rgb is gone
  ASSERT_NE(cmyk, nullptr);
  // The name set on the source comes along with the store, while the description is that of the
  // new class. The count of 1 below shows that the source no longer holds the store.
  EXPECT_STREQ(cmyk->GetImageName(), "input");
  EXPECT_STREQ(cmyk->GetImageDescription(), "32-bit CMYK color");
  EXPECT_EQ(cmyk->GetSamplesPerPixel(), 4);
  EXPECT_EQ(test::StoreOfImage(*cmyk)->getRefCount(), 1);
}

// The result is an image whose store has null data, not a null pointer, so callers must test the
// data or the size before reading pixels.
TEST(Conversions, AnImageWithoutPixelsBecomesAnEmptyImageOfTheTarget) {
  auto empty = std::make_unique<GRAYImage>();
  std::unique_ptr<RGBImage> rgb(empty.release()->convert_to_RGB());
  ASSERT_NE(rgb, nullptr);
  EXPECT_EQ(test::StoreOfImage(*rgb)->data, nullptr);
  EXPECT_EQ(rgb->GetWidth(), 0);
}

TEST(PixelInfo, EachClassDescribesItsSamples) {
  char info[kPixelInfoSize];
  auto rgb = MakeImage<RGBImage>(2, 1, 3, {1, 2, 3, 255, 255, 255});
  // Row comes before column: (0, 1) is the second pixel, and (1, 0) lies below the only row and
  // gives an empty text.
  rgb->GetPixelInfo(0, 1, info);
  EXPECT_STREQ(info, "R: 255, G: 255, B: 255");
  rgb->GetPixelInfo(1, 0, info);
  EXPECT_STREQ(info, "");
  auto grey = MakeImage<GRAYImage>(1, 1, 1, {77});
  grey->GetPixelInfo(0, 0, info);
  EXPECT_STREQ(info, "I: 77");
  auto cmyk = MakeImage<CMYKImage>(1, 1, 4, {255, 255, 255, 255});
  cmyk->GetPixelInfo(0, 0, info);
  EXPECT_STREQ(info, "C: 255, M: 255, Y: 255, K: 255");
  // Codes are shown decoded: 254 / 2.54 = 100 for lightness, while hue code 0 stands for -180 and
  // 127 for 0.
  auto lhc = MakeImage<LHCImage>(2, 1, 3, {254, 0, 190, 0, 127, 0});
  lhc->GetPixelInfo(0, 0, info);
  EXPECT_STREQ(info, "L: 100, H: -180, C: 99");
  lhc->GetPixelInfo(0, 1, info);
  EXPECT_STREQ(info, "L: 0, H: 0, C: 0");
}

TEST(Duplicate, CopiesTheRectangleIntoTheSameClass) {
  auto lhc = MakeImage<LHCImage>(2, 2, 3, test::Pattern(2, 2, 3));
  // Left, top, right, bottom, the last two not included: column 1 of both rows. A row is 6 bytes,
  // so the copy holds bytes 3 to 5 and 9 to 11.
  common::tagRECT second = {1, 0, 2, 2};
  std::unique_ptr<Image> copy(lhc->Duplicate(&second));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(ClassOf(copy.get()), "LHC");
  EXPECT_EQ(copy->GetWidth(), 1);
  const Bytes all = PixelsOf(*lhc);
  Bytes expected(all.begin() + 3, all.begin() + 6);
  expected.insert(expected.end(), all.begin() + 9, all.end());
  EXPECT_EQ(PixelsOf(*copy), expected);
  EXPECT_STREQ(copy->GetImageDescription(), "24-bit LHC color");
  // The right edge, 3, lies beyond the width of 2; the rectangle is refused, not clipped.
  common::tagRECT outside = {0, 0, 3, 1};
  EXPECT_EQ(lhc->Duplicate(&outside), nullptr);
}

TEST(Assignments, ConvertACopyAndKeepTheSource) {
  auto grey = MakeImage<GRAYImage>(2, 1, 1, {10, 20});
  RGBImage rgb;
  rgb = *grey;
  EXPECT_EQ(PixelsOf(rgb), (Bytes{10, 10, 10, 20, 20, 20}));
  EXPECT_EQ(PixelsOf(*grey), (Bytes{10, 20}));
  CMYKImage cmyk;
  cmyk = rgb;
  EXPECT_EQ(PixelsOf(cmyk), (Bytes{0, 0, 0, 245, 0, 0, 0, 235}));
  // Same size: written into the store it has.
  unsigned char* before = test::StoreOfImage(rgb)->data;
  auto ink = MakeImage<CMYKImage>(2, 1, 4, {200, 0, 0, 100, 0, 0, 0, 0});
  rgb = *ink;
  EXPECT_EQ(test::StoreOfImage(rgb)->data, before);
  EXPECT_EQ(PixelsOf(rgb), (Bytes{0, 155, 155, 255, 255, 255}));
  GRAYImage fromInk;
  fromInk = *ink;
  EXPECT_EQ(PixelsOf(fromInk), (Bytes{(150 * 155 + 29 * 155) >> 8, 255}));
  // Grey from the RGB result equals grey taken straight from the ink, (179 * 155) >> 8 = 108,
  // because both ways clamp the negative red to 0.
  grey->operator=(rgb);
  EXPECT_EQ(PixelsOf(*grey), (Bytes{(150 * 155 + 29 * 155) >> 8, 255}));
}

TEST(Assignments, AStoreOfTheRightSizeButFewerSamplesIsReplaced) {
  // Three samples a pixel written into a one-sample store would run past it.
  RGBImage rgb;
  // One sample for each of 2 x 1 pixels makes 2 bytes where the assignment needs 6. Comparing
  // width and height alone would keep this store.
  ASSERT_EQ(rgb.AllocMemory(1, 2, 1), 1);
  auto grey = MakeImage<GRAYImage>(2, 1, 1, {10, 20});
  rgb = *grey;
  EXPECT_EQ(rgb.GetSamplesPerPixel(), 3);
  EXPECT_EQ(PixelsOf(rgb), (Bytes{10, 10, 10, 20, 20, 20}));
}

// Records what SaveImage hands a writer.
class RecordingWriter : public ImageWriter {
public:
  explicit RecordingWriter(bool refuse = false) : refuse_(refuse) {}
  // The inherited size members are not set here: SaveImage has to fill them in before opening. A
  // refusal records nothing but leaves a message for SaveImage to print.
  int OpenOutputFile(const char* name, Ovk_COLOR_SPACE colorSpace) override {
    if (refuse_) {
      SetErrorMessage("refused %s", name);
      return 0;
    }
    openedWith = colorSpace;
    width = m_width;
    height = m_height;
    return 1;
  }
  int WriteNextRow(unsigned char* data) override {
    // Copies the row, as the caller may reuse its buffer. The length comes from the width and
    // colour space noted on opening, so opening must come first.
    rows.push_back(Bytes(data, data + width * SamplesOfColorSpace(openedWith)));
    return 1;
  }
  void CloseOutputFile() override { closed = true; }

  Ovk_COLOR_SPACE openedWith = UNKNOWN_COLOR;
  int width = 0, height = 0;
  std::vector<Bytes> rows;
  bool closed = false;

private:
  bool refuse_;
};

TEST(SaveImage, OpensTheWriterWithTheClassColourAndWritesEveryRow) {
  auto grey = MakeImage<GRAYImage>(3, 2, 1, {1, 2, 3, 4, 5, 6});
  RecordingWriter greyWriter;
  EXPECT_EQ(grey->SaveImage(&greyWriter, "out"), 1);
  EXPECT_EQ(greyWriter.openedWith, GRAY);
  EXPECT_EQ(greyWriter.width, 3);
  EXPECT_EQ(greyWriter.height, 2);
  EXPECT_EQ(greyWriter.rows, (std::vector<Bytes>{{1, 2, 3}, {4, 5, 6}}));
  EXPECT_TRUE(greyWriter.closed);

  auto lhc = MakeImage<LHCImage>(2, 1, 3, {1, 2, 3, 4, 5, 6});
  RecordingWriter lhcWriter;
  EXPECT_EQ(lhc->SaveImage(&lhcWriter, "out"), 1);
  EXPECT_EQ(lhcWriter.openedWith, LHC);
  EXPECT_EQ(lhcWriter.rows, (std::vector<Bytes>{{1, 2, 3, 4, 5, 6}}));

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(lhc->SaveImage(nullptr, "out"), 0);
  RecordingWriter refusing(true);
  EXPECT_EQ(lhc->SaveImage(&refusing, "x.ppm"), 0);
  // Both failures return 0 and put one line on standard error. A writer that did not open must not
  // be closed either.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "invalid(NULL) writer !!\nrefused x.ppm\n");
  EXPECT_FALSE(refusing.closed);
}

TEST(FSErrorDiffusion, IsNotAvailableForLightnessHueChroma) {
  auto lhc = MakeImage<LHCImage>(1, 1, 3, {100, 100, 100});
  EXPECT_EQ(lhc->FSErrorDiffusion(), 0);
  EXPECT_EQ(PixelsOf(*lhc), (Bytes{100, 100, 100}));
  // With one pixel there is no neighbour to take the error, so each ink goes to the nearer end:
  // 100 to 0 and 200 to 255.
  auto cmyk = MakeImage<CMYKImage>(1, 1, 4, {100, 200, 0, 255});
  EXPECT_EQ(cmyk->FSErrorDiffusion(), 1);
  EXPECT_EQ(PixelsOf(*cmyk), (Bytes{0, 255, 0, 255}));
}

} // namespace
} // namespace dustremoval
} // namespace tessal
