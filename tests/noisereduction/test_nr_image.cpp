// The noise-reduction image classes: copies, scaling, correction and
// imprinting through the buffer functions, the operator hook, and files read
// and written through the library's readers and writers.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "noisereduction/NR_Image.h"
#include "noisereduction/ColorCorrection.h"
#include "noisereduction/NumberImprint.h"
#include "noisereduction/RowScaler.h"
#include "support/TempFiles.h"

namespace tessal {
namespace noisereduction {
namespace {

// A buffer as the readers hand one over.
template <typename Sample>
void* Buffer(const std::vector<Sample>& samples) {
  // The block is an array of unsigned char whatever Sample is, with its length scaled by
  // sizeof(Sample). The tests pass it to an image constructor and never free it themselves, so
  // don't hand the same block to two images.
  unsigned char* data = new unsigned char[samples.size() * sizeof(Sample)];
  std::memcpy(data, samples.data(), samples.size() * sizeof(Sample));
  return data;
}

// Copies the pixels out, so the result stays valid after the image changes or goes away. Sample
// has to match the image's depth: the length counts samples, not bytes, and a wrong type would
// misread the buffer.
template <typename Sample>
std::vector<Sample> Samples(NR_Image& image) {
  const Sample* data = static_cast<const Sample*>(image.GetData());
  return std::vector<Sample>(data, data + size_t(image.GetWidth()) * image.GetHeight() * image.GetSamplesPerPixel());
}

TEST(NRImageTest, EachClassDescribesItsPixels) {
  struct Expect {
    std::unique_ptr<NR_Image> image;
    int samples, bits;
    Ulx_COLOR color;
  };
  Expect cases[4];
  cases[0] = {std::make_unique<RGBImage8>(3, 2, 72.f, 96.f), 3, 8, Ulx_RGB};
  cases[1] = {std::make_unique<RGBImage16>(3, 2, 72.f, 96.f), 3, 16, Ulx_RGB};
  cases[2] = {std::make_unique<GRAYImage8>(3, 2, 72.f, 96.f), 1, 8, Ulx_GRAY};
  cases[3] = {std::make_unique<GRAYImage16>(3, 2, 72.f, 96.f), 1, 16, Ulx_GRAY};
  for (const Expect& c : cases) {
    EXPECT_EQ(c.image->GetWidth(), 3);
    EXPECT_EQ(c.image->GetHeight(), 2);
    EXPECT_EQ(c.image->GetSamplesPerPixel(), c.samples);
    EXPECT_EQ(c.image->GetBitsPerSample(), c.bits);
    EXPECT_EQ(c.image->GetColor(), c.color);
    EXPECT_NE(c.image->GetData(), nullptr);
    float x = 0, y = 0;
    c.image->GetResolutions(x, y);
    EXPECT_EQ(x, 72.f);
    EXPECT_EQ(y, 96.f);
  }
  // An image made without a size still knows its depth, which comes from its class, but has no
  // pixels, and cloning it yields null.
  GRAYImage8 empty;
  EXPECT_EQ(empty.GetWidth(), 0);
  EXPECT_EQ(empty.GetData(), nullptr);
  EXPECT_EQ(empty.GetBitsPerSample(), 8);
  EXPECT_EQ(empty.Clone(), nullptr);
  // A negative width is not an exception: it leaves an image with width 0 and no pixels, so
  // callers have to look at GetData.
  GRAYImage16 refused(-4, 5, 0.f, 0.f);
  EXPECT_EQ(refused.GetData(), nullptr);
  EXPECT_EQ(refused.GetWidth(), 0);
  RGBImage16 rows(Buffer<uint16_t>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}), 2, 2, 0.f, 0.f);
  // Row 1 starts after 2 pixels x 3 samples = 6 samples, so its first value is 7. The row index
  // equal to the height, here 2, is already outside and gives null, as does -1.
  EXPECT_EQ(rows.GetRowPointer(1)[0], 7);
  EXPECT_EQ(rows.GetRowPointer(2), nullptr);
  EXPECT_EQ(rows.GetRowPointer(-1), nullptr);
}

TEST(NRImageTest, CloneIsIndependentAndEightBitCopiesKeepTheHighBytes) {
  const std::vector<uint16_t> pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0xFFFF};
  RGBImage16 image(Buffer(pixels), 2, 2, 300.f, 300.f);
  std::unique_ptr<NR_Image> clone(image.Clone());
  ASSERT_NE(clone, nullptr);
  // The clone must be of the same concrete class, since the depth and the colour kind depend on
  // it.
  EXPECT_NE(dynamic_cast<RGBImage16*>(clone.get()), nullptr);
  EXPECT_NE(clone->GetData(), image.GetData());
  EXPECT_EQ(Samples<uint16_t>(*clone), pixels);
  float x = 0, y = 0;
  clone->GetResolutions(x, y);
  EXPECT_EQ(x, 300.f);
  EXPECT_EQ(y, 300.f);
  // Writes to the source after cloning; the clone still showing 1 proves that the pixels were
  // copied and not shared.
  static_cast<uint16_t*>(image.GetData())[0] = 99;
  EXPECT_EQ(Samples<uint16_t>(*clone)[0], 1);

  // The samples tell dropping the low byte from rounding: 0x00FF becomes 0x00, while scaling to
  // the nearest 8-bit level would give 1.
  GRAYImage16 grey(Buffer<uint16_t>({0x1234, 0xFF00, 0x00FF}), 3, 1, 10.f, 20.f);
  std::unique_ptr<NR_Image> narrow(grey.Make8BitCopy());
  ASSERT_NE(dynamic_cast<GRAYImage8*>(narrow.get()), nullptr);
  EXPECT_EQ(Samples<uint8_t>(*narrow), (std::vector<uint8_t>{0x12, 0xFF, 0x00}));
  std::unique_ptr<NR_Image> rgb8(image.Make8BitCopy());
  ASSERT_NE(dynamic_cast<RGBImage8*>(rgb8.get()), nullptr);
  EXPECT_EQ(Samples<uint8_t>(*rgb8)[11], 0xFF);
  // An image that is already 8-bit must still return a new object, because both unique_ptrs delete
  // what they hold.
  std::unique_ptr<NR_Image> same(narrow->Make8BitCopy());
  ASSERT_NE(dynamic_cast<GRAYImage8*>(same.get()), nullptr);
  EXPECT_EQ(Samples<uint8_t>(*same), Samples<uint8_t>(*narrow));
}

TEST(NRImageTest, ScaleGoesThroughTheRowScaler) {
  std::vector<uint8_t> pixels(40 * 30 * 3);
  // The values wrap at 256, which gives neighbouring samples different values, so mixed-up
  // channels or rows would change the result.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7);
  RGBImage8 image(Buffer(pixels), 40, 30, 150.f, 150.f);
  std::unique_ptr<NR_Image> scaled(image.Scale(17, 11, -1));
  ASSERT_NE(dynamic_cast<RGBImage8*>(scaled.get()), nullptr);
  std::vector<uint8_t> want(17 * 11 * 3);
  // The expected pixels come from calling the scaler directly with the same arguments. The test
  // therefore shows that Scale passes on size, channel count and last argument correctly, not that
  // the scaling itself is good. A result of 0 means success.
  ASSERT_EQ(ScaleImage8(pixels.data(), 40, 30, 3, -1, want.data(), 17, 11), 0);
  EXPECT_EQ(Samples<uint8_t>(*scaled), want);
  // Sizes the scaler refuses leave no image.
  EXPECT_EQ(image.Scale(0, 11, 1), nullptr);
  EXPECT_EQ(image.Scale(20000, 2, 1), nullptr);
  std::vector<uint16_t> wide(5 * 4);
  // The largest value is 19 x 3000 = 57000, so nothing wraps in 16 bits.
  for (size_t i = 0; i < wide.size(); ++i) wide[i] = uint16_t(i * 3000);
  GRAYImage16 grey(Buffer(wide), 5, 4, 0.f, 0.f);
  std::unique_ptr<NR_Image> bigger(grey.Scale(9, 7, 1));
  ASSERT_NE(dynamic_cast<GRAYImage16*>(bigger.get()), nullptr);
  std::vector<uint16_t> want16(9 * 7);
  ASSERT_EQ(ScaleImage16(wide.data(), 5, 4, 1, 1, want16.data(), 9, 7), 0);
  EXPECT_EQ(Samples<uint16_t>(*bigger), want16);
}

TEST(NRImageTest, CorrectionAndImprintingGoToTheFunctionOfTheImagesKind) {
  std::vector<uint8_t> rgb(20 * 14 * 3);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 13);
  std::vector<uint16_t> rgb16(rgb.begin(), rgb.end()), grey16(rgb.begin(), rgb.begin() + 20 * 14);
  // Multiplying by 257 spreads 0 to 255 over the full 16-bit range, 255 becoming 65535. The grey
  // samples use 251 and stay at or below 64005, so the two 16-bit images differ in content.
  for (uint16_t& v : rgb16) v = uint16_t(v * 257);
  for (uint16_t& v : grey16) v = uint16_t(v * 251);
  const std::vector<uint8_t> grey(rgb.begin(), rgb.begin() + 20 * 14);

  RGBImage8 a(Buffer(rgb), 20, 14, 0.f, 0.f);
  GRAYImage8 b(Buffer(grey), 20, 14, 0.f, 0.f);
  RGBImage16 c(Buffer(rgb16), 20, 14, 0.f, 0.f);
  GRAYImage16 d(Buffer(grey16), 20, 14, 0.f, 0.f);
  a.ColorCorrect();
  b.ColorCorrect();
  c.ColorCorrect();
  d.ColorCorrect();
  // The images hold their own copies, so these vectors still start from the uncorrected pixels. As
  // in the scaling test, the free functions supply the expected result, and a method that called
  // the function of another kind would differ from it.
  std::vector<uint8_t> wa = rgb, wb = grey;
  std::vector<uint16_t> wc = rgb16, wd = grey16;
  ColorCorrect8(20, 14, wa.data());
  ColorCorrectGray8(20, 14, wb.data());
  ColorCorrect16(20, 14, wc.data());
  ColorCorrectGray16(20, 14, wd.data());
  EXPECT_EQ(Samples<uint8_t>(a), wa);
  EXPECT_EQ(Samples<uint8_t>(b), wb);
  EXPECT_EQ(Samples<uint16_t>(c), wc);
  EXPECT_EQ(Samples<uint16_t>(d), wd);

  // The stamps go onto the corrected pixels, and the expected vectors carry their corrections
  // along too, so both sides need the same order of steps. 65536 would become 0 if the number were
  // cut to 16 bits, and the size 3 checks that values other than 0 and 1 are passed on unchanged.
  a.ImprintNumber(42, 1);
  b.ImprintNumber(-7, 0);
  c.ImprintNumber(65536, 0);
  d.ImprintNumber(9, 3);
  ImprintNumberColor8(42, 1, 20, 14, wa.data());
  ImprintNumberGray8(-7, 0, 20, 14, wb.data());
  ImprintNumberColor16(65536, 0, 20, 14, wc.data());
  ImprintNumberGray16(9, 3, 20, 14, wd.data());
  EXPECT_EQ(Samples<uint8_t>(a), wa);
  EXPECT_EQ(Samples<uint8_t>(b), wb);
  EXPECT_EQ(Samples<uint16_t>(c), wc);
  EXPECT_EQ(Samples<uint16_t>(d), wd);
}

// Records which overload ran.
class Recorder : public ImageOperator {
public:
  std::string last;
  // The overloads hand back the image they were given, so the test can check that ApplyOperator
  // returns the operator's result.
  NR_Image* Process(RGBImage8* image, OperatorArg*) override { return Note("RGBImage8", image); }
  NR_Image* Process(RGBImage16* image, OperatorArg*) override { return Note("RGBImage16", image); }
  NR_Image* Process(GRAYImage8* image, OperatorArg*) override { return Note("GRAYImage8", image); }
  NR_Image* Process(GRAYImage16* image, OperatorArg*) override { return Note("GRAYImage16", image); }

private:
  NR_Image* Note(const char* name, NR_Image* image) {
    last = name;
    return image;
  }
};

TEST(NRImageTest, ApplyOperatorCallsTheOverloadOfTheImagesClass) {
  Recorder op;
  OperatorArg arg;
  RGBImage8 a(2, 2, 0.f, 0.f);
  RGBImage16 b(2, 2, 0.f, 0.f);
  GRAYImage8 c(2, 2, 0.f, 0.f);
  GRAYImage16 d(2, 2, 0.f, 0.f);
  // The calls go through base pointers, so the right overload can be reached only if each class
  // passes itself on with its own type.
  NR_Image* const images[] = {&a, &b, &c, &d};
  const char* const names[] = {"RGBImage8", "RGBImage16", "GRAYImage8", "GRAYImage16"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(images[i]->ApplyOperator(&op, &arg), images[i]);
    EXPECT_EQ(op.last, names[i]);
    // Without an operator the result is null and not the image, so a caller must not treat the
    // return value as the image it started from.
    EXPECT_EQ(images[i]->ApplyOperator(nullptr, &arg), nullptr);
  }
}

// Binary mode keeps the bytes as they are on disk. A file that can't be opened gives an empty
// string, which the size check in the caller catches.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(NRImageTest, FilesAreWrittenInEachFormatAndReadBackIntoTheMatchingClass) {
  test::TempFolder dir;
  std::vector<uint16_t> wide(7 * 5);
  // High and low bytes both grow, from 0x1234 to 0x3456 at the last of the 35 samples, so losing
  // either byte is visible.
  for (size_t i = 0; i < wide.size(); ++i) wide[i] = uint16_t(0x1234 + i * 0x0101);
  GRAYImage16 grey(Buffer(wide), 7, 5, 200.f, 200.f);

  // PNM: a "P5" file of the high bytes.
  const std::string pnm = dir.File("grey.pgm");
  ASSERT_EQ(grey.WriteImageFile(pnm.c_str(), FF_PNM), 0);
  const std::string bytes = FileBytes(pnm);
  // The 35 pixels take one byte each. This has to hold before the substr below, where size minus
  // 35 would otherwise wrap around.
  ASSERT_GE(bytes.size(), size_t(35));
  EXPECT_EQ(bytes.substr(0, 2), "P5");
  std::string high;
  for (uint16_t v : wide) high += char(v >> 8);
  // Taking the last 35 bytes finds the pixels without knowing how long the header is.
  EXPECT_EQ(bytes.substr(bytes.size() - 35), high);
  std::unique_ptr<NR_Image> back(NR_Image::ReadImageFile(pnm.c_str()));
  // The low bytes were dropped on writing, so the 16-bit image comes back as the 8-bit class.
  ASSERT_NE(dynamic_cast<GRAYImage8*>(back.get()), nullptr);
  EXPECT_EQ(back->GetWidth(), 7);

  // TIFF keeps 16 bits and the resolution.
  const std::string tif = dir.File("grey.tif");
  ASSERT_EQ(grey.WriteImageFile(tif.c_str(), FF_TIF), 0);
  // The reset deletes the image from the previous read before it takes the new one.
  back.reset(NR_Image::ReadImageFile(tif.c_str()));
  ASSERT_NE(dynamic_cast<GRAYImage16*>(back.get()), nullptr);
  EXPECT_EQ(Samples<uint16_t>(*back), wide);
  float x = 0, y = 0;
  back->GetResolutions(x, y);
  EXPECT_EQ(x, 200.f);

  // RGB through JPEG, BMP and DPX.
  std::vector<uint8_t> rgb(8 * 6 * 3, 128);
  RGBImage8 colour(Buffer(rgb), 8, 6, 72.f, 72.f);
  const std::string bmp = dir.File("colour.bmp");
  ASSERT_EQ(colour.WriteImageFile(bmp.c_str(), FF_BMP), 0);
  back.reset(NR_Image::ReadImageFile(bmp.c_str()));
  ASSERT_NE(dynamic_cast<RGBImage8*>(back.get()), nullptr);
  EXPECT_EQ(Samples<uint8_t>(*back), rgb);
  const std::string jpg = dir.File("colour.jpg");
  ASSERT_EQ(colour.WriteImageFile(jpg.c_str(), FF_JPG), 0);
  // JPEG is lossy, so the class is checked but not the pixels, unlike the BMP above, which must
  // come back exactly.
  back.reset(NR_Image::ReadImageFile(jpg.c_str()));
  ASSERT_NE(dynamic_cast<RGBImage8*>(back.get()), nullptr);
  std::vector<uint16_t> rgb16(8 * 6 * 3, 40000);
  RGBImage16 colour16(Buffer(rgb16), 8, 6, 72.f, 72.f);
  const std::string dpx = dir.File("colour.dpx");
  ASSERT_EQ(colour16.WriteImageFile(dpx.c_str(), FF_DPX), 0);
  back.reset(NR_Image::ReadImageFile(dpx.c_str()));
  ASSERT_NE(dynamic_cast<RGBImage16*>(back.get()), nullptr);
  // An 8-bit image as DPX fails at its first row.
  EXPECT_EQ(colour.WriteImageFile(dir.File("eight.dpx").c_str(), FF_DPX), -1);
  // An image without pixels writes nothing.
  GRAYImage8 empty;
  EXPECT_EQ(empty.WriteImageFile(dir.File("empty.tif").c_str(), FF_TIF), -1);
}

TEST(NRImageTest, FilesThatFitNoClassAreRefusedWithTheirMessage) {
  test::TempFolder dir;
  ::testing::internal::CaptureStderr();
  // The expected message has no newline at its end, unlike the colour space message further down.
  EXPECT_EQ(NR_Image::ReadImageFile(dir.File("missing.tif").c_str()), nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "ReadImage: Can't read image file '" + dir.File("missing.tif") + "' !!");

  // A CMYK JPEG, written by the library's own writer.
  const std::string cmyk = dir.File("cmyk.jpg");
  {
    // The inner block destroys the writer before the file is read, so nothing it still holds open
    // or buffered can affect the read.
    NR_JPGWriter writer(cmyk.c_str());
    std::vector<uint8_t> pixels(4 * 4 * 4, 60);
    ASSERT_TRUE(writer.WriteNextImage(pixels.data(), 4, 4, 8, Ulx_CMYK, 72.f, 72.f));
  }
  ::testing::internal::CaptureStderr();
  // Here the file can be read, but none of the four image classes takes CMYK, so the refusal comes
  // from a later step with its own message.
  EXPECT_EQ(NR_Image::ReadImageFile(cmyk.c_str()), nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "CreateImage: unknown color space\n");
}

TEST(NRImageTest, PostErrMessagePrintsOneLine) {
  ::testing::internal::CaptureStderr();
  PostErrMessage("%s %d", "code", 7);
  PostErrMessage(nullptr);
  // The text is cut to 1023 characters and the newline is added after the cut, so a long message
  // still ends its line. The null format before it prints nothing, not even an empty line.
  PostErrMessage("%s", std::string(2000, 'x').c_str());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "code 7\n" + std::string(1023, 'x') + "\n");
}

} // namespace
} // namespace noisereduction
} // namespace tessal
