// doNoiseReduction and main as the host calls them, from the loaded
// plug-in, on real files: depth and colour kept, the TIFF name rules, the
// messages, and no output file on failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bundle/Bundle.h"
#include "noisereduction/ImageFiles.h"
#include "support/Photos.h"
#include "support/TempFiles.h"

namespace tessal {
namespace noisereduction {
namespace {

using DoNoiseReduction = int (*)(char*, char*, char*);
using Main = int (*)(int, char**);

// Carries a picture between the test and the file classes. A default Image, with zero size and no
// pixels, is also what read returns on failure. samples must agree with color, since the writers
// are told only the colour while rowBytes uses samples.
struct Image {
  int width = 0, height = 0, samples = 0, bits = 8;
  Ulx_COLOR color = Ulx_UNKNOWN;
  float xres = 0, yres = 0;
  std::vector<uint8_t> pixels; // 16-bit samples in machine order
  size_t rowBytes() const { return static_cast<size_t>(width) * samples * (bits / 8); }
};

// Takes ownership of the writer, so callers pass a fresh new. It is destroyed on every return
// path, before the caller goes on to use the file.
bool write(NR_ImageWriter* writer, Image& image) {
  std::unique_ptr<NR_ImageWriter> owned(writer);
  if (!writer->WriteNextImageInfo(image.width, image.height, image.bits, image.color, image.xres, image.yres))
    return false;
  for (int r = 0; r < image.height; ++r)
    if (!writer->WriteNextRow(image.pixels.data() + r * image.rowBytes())) return false;
  return true;
}

// One unreadable row discards the whole picture, so a truncated file cannot pass for a complete
// one in the comparisons.
Image read(const std::string& path) {
  Image image;
  std::unique_ptr<NR_ImageReader> reader(NR_ImageReader::CreateReader(path.c_str()));
  if (!reader || !reader->ReadNextImageInfo(image.width, image.height, image.samples, image.bits, image.color,
                                            image.xres, image.yres))
    return Image();
  image.pixels.resize(image.rowBytes() * image.height);
  for (int r = 0; r < image.height; ++r)
    if (!reader->ReadNextRow(image.pixels.data() + r * image.rowBytes())) return Image();
  return image;
}

// A noisy photo as 8-bit RGB, or its luma as 8- or 16-bit grey.
Image noisyPhoto(Ulx_COLOR color, int bits) {
  const test::Photo photo = test::LoadPhoto("coffee.png");
  Image image;
  image.width = photo.width, image.height = photo.height, image.color = color, image.bits = bits;
  // Every colour other than RGB is made as a single grey sample.
  image.samples = color == Ulx_RGB ? 3 : 1;
  // The two resolutions differ so that swapping them would show.
  image.xres = 240, image.yres = 120;
  std::mt19937 random(5);
  std::normal_distribution<float> noise(0.0f, 12.0f);
  for (size_t p = 0; p < photo.rgb.size() / 3; ++p)
    for (int c = 0; c < image.samples; ++c) {
      const uint8_t* px = &photo.rgb[3 * p];
      const float base = image.samples == 3 ? px[c] : 0.299f * px[0] + 0.587f * px[1] + 0.114f * px[2];
      // Clamped before the casts below, because converting an out-of-range float to an integer is
      // undefined.
      const float v = std::min(255.0f, std::max(0.0f, base + noise(random)));
      if (bits == 8) {
        image.pixels.push_back(static_cast<uint8_t>(v));
      } else {
        // 257 maps 255 to exactly 65535. The fraction of v survives too: 100.5 becomes 25828,
        // which lies between the multiples of 257 that 8-bit values would give.
        const uint16_t w = static_cast<uint16_t>(v * 257.0f);
        image.pixels.insert(image.pixels.end(), reinterpret_cast<const uint8_t*>(&w),
                            reinterpret_cast<const uint8_t*>(&w) + 2);
      }
    }
  return image;
}

// Each test gets its own fixture, and with it a freshly opened plug-in and an empty folder. The
// function pointers are valid only while plugin_ is alive.
class NoiseReductionEntryPoints : public ::testing::Test {
protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so the bodies can call both entry
    // points without checking them.
    ASSERT_TRUE(plugin_.IsLoaded()) << plugin_.Error();
    doNoiseReduction_ = plugin_.ResolveAs<DoNoiseReduction>("doNoiseReduction");
    main_ = plugin_.ResolveAs<Main>("main");
    ASSERT_NE(doNoiseReduction_, nullptr);
    ASSERT_NE(main_, nullptr);
  }
  // The strings are taken by value because the entry point wants writable char pointers; it works
  // on these copies and not on the caller's text. Whatever it prints to stderr during the call is
  // handed back through err.
  int denoise(std::string in, std::string out, std::string mode, std::string* err = nullptr) {
    ::testing::internal::CaptureStderr();
    const int result = doNoiseReduction_(&in[0], &out[0], &mode[0]);
    const std::string text = ::testing::internal::GetCapturedStderr();
    if (err) *err = text;
    return result;
  }
  std::string file(const std::string& name) const { return folder_.File(name); }

  platform::Bundle plugin_{TESSAL_PLUGIN_PATH};
  DoNoiseReduction doNoiseReduction_ = nullptr;
  Main main_ = nullptr;
  test::TempFolder folder_;
};

TEST_F(NoiseReductionEntryPoints, SixteenBitGreyTiffGivesSixteenBitGreyTiff) {
  Image in = noisyPhoto(Ulx_GRAY, 16);
  ASSERT_TRUE(write(new NR_TIFWriter(file("grey16.tif").c_str()), in));
  std::string err;
  ASSERT_EQ(denoise(file("grey16.tif"), file("out.tif"), "-M", &err), 0) << err;
  EXPECT_EQ(err, "");
  const Image out = read(file("out.tif"));
  EXPECT_EQ(out.width, in.width);
  EXPECT_EQ(out.height, in.height);
  EXPECT_EQ(out.bits, 16);
  EXPECT_EQ(out.color, Ulx_GRAY);
  EXPECT_EQ(out.xres, 240.0f);
  // A plain copy of the input would satisfy all the checks above; this one shows that the pixels
  // were processed.
  EXPECT_NE(out.pixels, in.pixels);
}

TEST_F(NoiseReductionEntryPoints, RgbJpegGivesEightBitRgbTiffInEveryMode) {
  Image in = noisyPhoto(Ulx_RGB, 8);
  ASSERT_TRUE(write(new NR_JPGWriter(file("photo.jpg").c_str()), in));
  // JPEG is lossy, so the output is compared with the decoded file and not with the picture that
  // was written.
  const Image decoded = read(file("photo.jpg"));
  std::vector<uint8_t> previous;
  for (const char* mode : {"-L", "-M", "-H"}) {
    std::string err;
    // The output name has no extension and the result is read from photo.tif, so the tool appends
    // it.
    ASSERT_EQ(denoise(file("photo.jpg"), file("photo"), mode, &err), 0) << err;
    const Image out = read(file("photo.tif"));
    EXPECT_EQ(out.bits, 8);
    EXPECT_EQ(out.color, Ulx_RGB);
    EXPECT_EQ(out.width, in.width);
    EXPECT_EQ(out.xres, decoded.xres);
    EXPECT_EQ(out.yres, decoded.yres);
    EXPECT_NE(out.pixels, decoded.pixels) << mode;
    // previous is empty on the first pass. After that each mode is compared with the one before
    // it, so -L and -H are not compared directly.
    EXPECT_NE(out.pixels, previous) << mode;
    previous = out.pixels;
  }
}

TEST_F(NoiseReductionEntryPoints, ConstantImageComesBackIdentical) {
  Image in;
  in.width = 300, in.height = 240, in.samples = 3, in.bits = 16, in.color = Ulx_RGB;
  // Each pixel is the same three 16-bit values. Exact equality below means that no mode may lose
  // even one step to rounding or to conversion on the way through.
  for (int i = 0; i < in.width * in.height; ++i)
    for (uint16_t v : {uint16_t(51000), uint16_t(700), uint16_t(33333)})
      in.pixels.insert(in.pixels.end(), reinterpret_cast<uint8_t*>(&v), reinterpret_cast<uint8_t*>(&v) + 2);
  ASSERT_TRUE(write(new NR_TIFWriter(file("flat.tif").c_str()), in));
  for (const char* mode : {"-L", "-M", "-H"}) {
    // The mixed-case extension must be recognised as TIFF; otherwise the result would land in
    // flat-out.TiF.tif, which is checked below.
    ASSERT_EQ(denoise(file("flat.tif"), file("flat-out.TiF"), mode), 0);
    EXPECT_EQ(read(file("flat-out.TiF")).pixels, in.pixels) << mode;
    EXPECT_FALSE(test::FileExists(file("flat-out.TiF.tif")));
  }
}

TEST_F(NoiseReductionEntryPoints, CmykIsReadThenRefusedWithoutOutput) {
  Image in;
  in.width = 20, in.height = 10, in.samples = 4, in.color = Ulx_CMYK;
  in.pixels.assign(in.rowBytes() * in.height, 90);
  // The writer is given the bare name and the file is opened as cmyk.ppm, so it adds the extension
  // itself.
  ASSERT_TRUE(write(new NR_PNMWriter(file("cmyk").c_str()), in));
  std::string err;
  EXPECT_EQ(denoise(file("cmyk.ppm"), file("out.tif"), "-H", &err), -1);
  // The message proves that the file was read first: input that cannot be read fails with nothing
  // on stderr, as the next test shows.
  EXPECT_EQ(err, "denoise: Input image should be in RGB or grayscale!\n");
  EXPECT_FALSE(test::FileExists(file("out.tif")));
}

TEST_F(NoiseReductionEntryPoints, UnreadableInputAndFailedWritesLeaveNoFile) {
  std::string err;
  EXPECT_EQ(denoise(file("missing.tif"), file("out.tif"), "-M", &err), -1);
  EXPECT_EQ(err, "");
  // The name says TIFF but the content is text, so the refusal depends on the content.
  ASSERT_TRUE(test::WriteText(file("text.tif"), "not an image at all\n"));
  EXPECT_EQ(denoise(file("text.tif"), file("out.tif"), "-M", &err), -1);
  EXPECT_EQ(err, "");
  EXPECT_FALSE(test::FileExists(file("out.tif")));
  Image in = noisyPhoto(Ulx_GRAY, 8);
  ASSERT_TRUE(write(new NR_TIFWriter(file("grey.tif").c_str()), in));
  // The input is good here and the output folder does not exist, so the failure surfaces at the
  // first row written and, unlike a read failure, has a message.
  EXPECT_EQ(denoise(file("grey.tif"), file("no/such/folder/out.tif"), "-M", &err), -1);
  EXPECT_EQ(err, "denoise: failed writing image at row 0!\n");
  EXPECT_FALSE(test::FileExists(file("no/such/folder/out.tif")));
}

TEST_F(NoiseReductionEntryPoints, MainTakesTheSwitchThenTheFiles) {
  Image in = noisyPhoto(Ulx_GRAY, 8);
  ASSERT_TRUE(write(new NR_TIFWriter(file("grey.tif").c_str()), in));
  std::string program = "host", mode = "-L", input = file("grey.tif"), output = file("main-out.tif"),
              extra = "para.txt";
  // The strings above own the text and must outlive all three calls. A null ends the array, as
  // main expects.
  char* argv[] = {&program[0], &mode[0], &input[0], &output[0], &extra[0], nullptr};
  ::testing::internal::CaptureStderr();
  // The fourth argument, a file that was not created here, must not make the run fail.
  EXPECT_EQ(main_(5, argv), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(read(file("main-out.tif")).width, in.width);

  ::testing::internal::CaptureStderr();
  // Only the program name and the mode are counted. rfind from position 0 tests for a prefix, so
  // the rest of the usage text can change without breaking this.
  EXPECT_EQ(main_(2, argv), -1);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("denoise: no input file name specified!\n\nUsage: denoise -<mode>", 0), 0u) << err;

  ::testing::internal::CaptureStderr();
  // With no arguments at all only the usage appears, without an error line, but the result is
  // still -1.
  EXPECT_EQ(main_(1, argv), -1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr().rfind("\nUsage: denoise -<mode>", 0), 0u);
}

} // namespace
} // namespace noisereduction
} // namespace tessal
