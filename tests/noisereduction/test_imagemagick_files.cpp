// Interchange with ImageMagick: files it wrote (tests/noisereduction/
// fixtures, made by make-fixtures.sh there from the plain sources beside
// it) read to the expected samples, and files our writers make read back by
// ImageMagick the same. The second half needs Debian's ImageMagick at
// /usr/bin/convert and is skipped without it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "noisereduction/ImageFiles.h"
#include "support/Process.h"
#include "support/TempFiles.h"

namespace tessal {
namespace noisereduction {
namespace {

using test::Bytes;
using Samples = std::vector<uint16_t>;

const std::string kFixtures = TESSAL_NOISE_FIXTURES;
const char kConvert[] = "/usr/bin/convert";

struct Read {
  int width = 0, height = 0, samples = 0, bits = 0;
  Ulx_COLOR color = Ulx_UNKNOWN;
  Bytes pixels;
  std::string message;
};

Read ReadAll(const std::string& path) {
  Read r;
  std::unique_ptr<NR_ImageReader> reader(NR_ImageReader::CreateReader(path.c_str()));
  if (!reader) {
    r.message = "no reader";
    return r;
  }
  float xres = 0, yres = 0;
  if (!reader->ReadNextImageInfo(r.width, r.height, r.samples, r.bits, r.color, xres, yres)) {
    r.message = reader->GetErrorMessage();
    return r;
  }
  const size_t row = static_cast<size_t>(r.width) * r.samples * (r.bits / 8);
  r.pixels.resize(row * r.height);
  for (int y = 0; y < r.height; ++y)
    if (!reader->ReadNextRow(r.pixels.data() + y * row)) r.message = reader->GetErrorMessage();
  return r;
}

Samples AsSamples(const Bytes& b) {
  Samples s(b.size() / 2);
  std::memcpy(s.data(), b.data(), b.size());
  return s;
}

Bytes AsBytes(const Samples& s) {
  Bytes b(2 * s.size());
  std::memcpy(b.data(), s.data(), b.size());
  return b;
}

// 10-bit values as delivered: shifted left by 6.
Samples Tenths(std::initializer_list<unsigned> values) {
  Samples s;
  for (unsigned v : values) s.push_back(static_cast<uint16_t>(v << 6));
  return s;
}

TEST(ImageMagickFixtures, SixteenBitTiffReadsToItsSamples) {
  const Read grey = ReadAll(kFixtures + "/im-grey16.tif");
  ASSERT_EQ(grey.message, "");
  EXPECT_EQ(grey.bits, 16);
  EXPECT_EQ(grey.color, Ulx_GRAY);
  EXPECT_EQ(AsSamples(grey.pixels), (Samples{0, 1, 256, 4096, 32768, 65535, 12345, 54321}));
  const Read rgb = ReadAll(kFixtures + "/im-rgb16.tif");
  ASSERT_EQ(rgb.message, "");
  EXPECT_EQ(rgb.color, Ulx_RGB);
  Samples expected;
  for (unsigned k : {1023, 0, 0, 1, 2, 3, 512, 256, 128, 1023, 1023, 1023, 100, 200, 300, 7, 900, 450})
    expected.push_back(static_cast<uint16_t>((k * 65535 + 511) / 1023));
  EXPECT_EQ(AsSamples(rgb.pixels), expected);
}

// The 10-bit values ImageMagick stored (it converts the source's colours
// when it writes DPX); its own reading of the file gives them too.
const Samples kDpxSamples = Tenths({1023, 0, 0, 0, 0, 1, 512, 256, 128, 1023, 1023, 1023, 98, 198, 298, 5, 898, 450});

TEST(ImageMagickFixtures, TenBitDpxReadsTheSameInBothByteOrders) {
  const std::string big = kFixtures + "/im-rgb10.dpx";
  const Read r = ReadAll(big);
  ASSERT_EQ(r.message, "");
  EXPECT_EQ(r.color, Ulx_RGB);
  EXPECT_EQ(r.bits, 16);
  EXPECT_EQ(AsSamples(r.pixels), kDpxSamples);
  // ImageMagick 6 writes DPX big-endian only: the little-endian twin is
  // made here by swapping the fields that change with the byte order.
  Bytes file = test::ReadBytes(big);
  ASSERT_GT(file.size(), 8192u);
  const auto reverse = [&file](size_t at, size_t bytes) { std::reverse(file.begin() + at, file.begin() + at + bytes); };
  for (size_t at : {0, 4, 16, 20, 24, 28, 32, 660, 772, 776, 780, 784, 792, 808, 812, 816}) reverse(at, 4);
  for (size_t at : {768, 770, 804, 806}) reverse(at, 2);
  const uint32_t offset = static_cast<uint32_t>(file[4] | file[5] << 8 | file[6] << 16 | file[7] << 24);
  for (size_t at = offset; at + 4 <= file.size(); at += 4) reverse(at, 4);
  test::TempFolder folder;
  ASSERT_TRUE(test::WriteBytes(folder.File("little.dpx"), file));
  EXPECT_EQ(AsSamples(ReadAll(folder.File("little.dpx")).pixels), kDpxSamples);
}

TEST(ImageMagickFixtures, PlainAndRawPnmVariants) {
  const Bytes bits = {0, 255, 0, 0, 255, 255, 255, 255, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255, 0};
  const Bytes grey = {0, 17, 128, 255, 1, 2, 254, 99};
  const Bytes rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30};
  const struct {
    const char* file;
    Bytes pixels;
  } cases[] = {{"im-p1.pbm", bits}, {"im-p2.pgm", grey}, {"im-p3.ppm", rgb},
               {"im-p4.pbm", bits}, {"im-p5.pgm", grey}, {"im-p6.ppm", rgb}};
  for (const auto& c : cases) {
    const Read r = ReadAll(kFixtures + "/" + c.file);
    EXPECT_EQ(r.message, "") << c.file;
    EXPECT_EQ(r.pixels, c.pixels) << c.file;
  }
}

// ImageMagick's reading of `path` as raw samples of `depth` bits, grey or
// RGB, most significant byte first; empty when it fails. The samples are
// taken as they are stored, whatever colour space ImageMagick reads into
// them (it takes DPX files of our transfer code for logarithmic data).
Bytes ReadByImageMagick(const std::string& path, bool grey, int depth, const std::string& raw) {
  const test::ProcessResult r = test::RunProcess({kConvert, path, "-set", "colorspace", grey ? "Gray" : "sRGB", "-depth",
                                                  std::to_string(depth), "-endian", "MSB", (grey ? "gray:" : "rgb:") + raw});
  return r.exitCode == 0 ? test::ReadBytes(raw) : Bytes();
}

Bytes BigEndian(const Samples& s) {
  Bytes b;
  for (uint16_t v : s) b.insert(b.end(), {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
  return b;
}

class ImageMagickReadsOurFiles : public ::testing::Test {
protected:
  void SetUp() override {
    if (access(kConvert, X_OK) != 0) GTEST_SKIP() << "ImageMagick is not installed at " << kConvert;
  }
  std::string Written(NR_ImageWriter& writer, int width, int height, int bits, Ulx_COLOR color, const Bytes& pixels) {
    EXPECT_EQ(writer.WriteNextImage(const_cast<uint8_t*>(pixels.data()), width, height, bits, color, 72, 72), 1)
        << writer.GetErrorMessage();
    writer.CloseOutputFile(); // TIFF and DPX files are complete once closed
    return writer.GetOutputFileName();
  }
  test::TempFolder folder_;
};

TEST_F(ImageMagickReadsOurFiles, EightBitFormats) {
  Bytes grey(6 * 4), rgb(6 * 4 * 3);
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<uint8_t>(i * 11);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 3 + 1);
  const std::string raw = folder_.File("out.raw");
  {
    NR_TIFWriter tiff(folder_.File("g8.tif").c_str());
    EXPECT_EQ(ReadByImageMagick(Written(tiff, 6, 4, 8, Ulx_GRAY, grey), true, 8, raw), grey);
  }
  {
    NR_PNMWriter pnm(folder_.File("c8").c_str());
    EXPECT_EQ(ReadByImageMagick(Written(pnm, 6, 4, 8, Ulx_RGB, rgb), false, 8, raw), rgb);
  }
  {
    NR_PNMWriter pnm(folder_.File("g8").c_str());
    EXPECT_EQ(ReadByImageMagick(Written(pnm, 6, 4, 8, Ulx_GRAY, grey), true, 8, raw), grey);
  }
  {
    NR_BMPWriter bmp(folder_.File("c8").c_str());
    EXPECT_EQ(ReadByImageMagick(Written(bmp, 6, 4, 8, Ulx_RGB, rgb), false, 8, raw), rgb);
  }
  {
    NR_BMPWriter bmp(folder_.File("g8").c_str());
    EXPECT_EQ(ReadByImageMagick(Written(bmp, 6, 4, 8, Ulx_GRAY, grey), true, 8, raw), grey);
  }
  {
    Bytes smooth(rgb.size());
    for (size_t i = 0; i < smooth.size(); ++i) smooth[i] = static_cast<uint8_t>(100 + i / 3 % 6 * 4 + 20 * (i % 3));
    NR_JPGWriter jpeg(folder_.File("c8").c_str());
    const Bytes back = ReadByImageMagick(Written(jpeg, 6, 4, 8, Ulx_RGB, smooth), false, 8, raw);
    const Read ours = ReadAll(folder_.File("c8.jpg"));
    EXPECT_EQ(back, ours.pixels); // one decoding of the same file
  }
}

TEST_F(ImageMagickReadsOurFiles, SixteenBitTiffAndTenBitDpx) {
  Samples grey(5 * 3), rgb(5 * 3 * 3);
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<uint16_t>(i * 4099 + 7);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint16_t>(i * 1409 + 3);
  const std::string raw = folder_.File("out.raw");
  {
    NR_TIFWriter tiff(folder_.File("g16.tif").c_str());
    EXPECT_EQ(ReadByImageMagick(Written(tiff, 5, 3, 16, Ulx_GRAY, AsBytes(grey)), true, 16, raw), BigEndian(grey));
  }
  {
    NR_TIFWriter tiff(folder_.File("c16.tif").c_str());
    EXPECT_EQ(ReadByImageMagick(Written(tiff, 5, 3, 16, Ulx_RGB, AsBytes(rgb)), false, 16, raw), BigEndian(rgb));
  }
  {
    // ImageMagick reads a 10-bit value k as k x 65535 / 1023.
    DPXWriter dpx(folder_.File("c10.dpx").c_str());
    const Bytes back = ReadByImageMagick(Written(dpx, 5, 3, 16, Ulx_RGB, AsBytes(rgb)), false, 16, raw);
    Samples expected;
    for (uint16_t v : rgb) expected.push_back(static_cast<uint16_t>(((v >> 6) * 65535u + 511) / 1023));
    EXPECT_EQ(back, BigEndian(expected));
  }
}

} // namespace
} // namespace noisereduction
} // namespace tessal
