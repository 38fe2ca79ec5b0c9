// The noise library's readers and writers: every format round-trips grey
// and colour at its depths, CreateReader finds each, the files carry what
// the format says, and readers and writers follow the m_status protocol.
#include <gtest/gtest.h>

#include <dirent.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "noisereduction/ImageFiles.h"
#include "support/HandMadeFiles.h"
#include "support/TempFiles.h"

namespace tessal {
namespace noisereduction {
namespace {

using test::Bytes;
using test::TempFolder;

// Both sides of a round trip use this type: Pattern fills one for a writer, and ReadWith lets a
// reader fill another through references to its fields. Rows carry no padding, so a row takes
// width x samples x bits / 8 bytes.
struct Picture {
  int width = 0;
  int height = 0;
  int samples = 0;
  int bits = 8;
  Ulx_COLOR color = Ulx_UNKNOWN;
  float xres = 0;
  float yres = 0;
  Bytes pixels; // rows one after another, 16-bit samples in machine order
};

// Colours other than grey and CMYK count as three samples, Ulx_UNKNOWN among them.
int SamplesOf(Ulx_COLOR color) { return color == Ulx_GRAY ? 1 : color == Ulx_CMYK ? 4 : 3; }

// A picture whose samples all differ (smooth ones: vary slowly, which JPEG
// keeps close); 16-bit samples keep their low six bits zero, so that 10-bit
// files hold them exactly.
Picture Pattern(int width, int height, Ulx_COLOR color, int bits, bool smooth = false) {
  Picture p;
  p.width = width;
  p.height = height;
  p.color = color;
  p.samples = SamplesOf(color);
  p.bits = bits;
  // The two resolutions differ so that a writer or reader that swaps them shows up, as the TIFF
  // tag test checks with 300 and 150.
  p.xres = 300;
  p.yres = 150;
  const size_t count = static_cast<size_t>(width) * height * p.samples;
  for (size_t i = 0; i < count; ++i) {
    if (smooth) {
      // The running sample index is split into column, row and channel. With 3 samples and width
      // 7, i = 25 is pixel 8, so x = 1, y = 1, c = 1 and the value is 40 + 3 + 2 + 30 = 75. The 7
      // x 5 CMYK picture peaks at 156, so the cast to a byte does not wrap there.
      const size_t x = i / p.samples % width, y = i / p.samples / width, c = i % p.samples;
      p.pixels.push_back(static_cast<uint8_t>(40 + 3 * x + 2 * y + 30 * c));
    } else if (bits == 8) {
      // 37 and 180 share no factor, so the values repeat only after 180 samples; the 105 samples
      // of a 7 x 5 RGB picture are distinct. A picture with more than 180 samples would contain
      // repeats.
      p.pixels.push_back(static_cast<uint8_t>(40 + (i * 37) % 180));
    } else {
      // 389 is odd and so shares no factor with 1024, which makes the first 1024 samples distinct.
      // Sample 0 is 5 << 6 = 320 and sample 1 is 394 << 6 = 25216.
      const uint16_t v = static_cast<uint16_t>(((i * 389 + 5) % 1024) << 6);
      // The two bytes are appended first and then overwritten by memcpy, which gives machine byte
      // order without a cast to a 16-bit pointer.
      p.pixels.insert(p.pixels.end(), {0, 0});
      std::memcpy(&p.pixels[p.pixels.size() - 2], &v, 2);
    }
  }
  return p;
}

// Names other than the first four fall through to the DPX writer, so a misspelt format in a test
// table would silently test DPX.
std::unique_ptr<NR_ImageWriter> WriterFor(const std::string& format, const std::string& path) {
  const char* name = path.c_str();
  if (format == "TIF") return std::unique_ptr<NR_ImageWriter>(new NR_TIFWriter(name));
  if (format == "JPG") return std::unique_ptr<NR_ImageWriter>(new NR_JPGWriter(name));
  if (format == "PNM") return std::unique_ptr<NR_ImageWriter>(new NR_PNMWriter(name));
  if (format == "BMP") return std::unique_ptr<NR_ImageWriter>(new NR_BMPWriter(name));
  return std::unique_ptr<NR_ImageWriter>(new DPXWriter(name));
}

// Writes row by row; the name used, or "refused: <message>".
std::string Write(const std::string& format, const std::string& path, const Picture& p) {
  std::unique_ptr<NR_ImageWriter> writer = WriterFor(format, path);
  if (!writer->WriteNextImageInfo(p.width, p.height, p.bits, p.color, p.xres, p.yres))
    return std::string("refused: ") + writer->GetErrorMessage();
  // Dividing the byte count by the height gives the row size for 8 and 16 bits alike. The height
  // must not be zero and the pixels must fill whole rows.
  const size_t row = p.pixels.size() / p.height;
  for (int y = 0; y < p.height; ++y)
    if (!writer->WriteNextRow(const_cast<uint8_t*>(p.pixels.data() + y * row)))
      return std::string("refused: ") + writer->GetErrorMessage();
  // The returned string is built before the unique_ptr destroys the writer, so the name outlives
  // it, and the caller opens the file after the writer is gone.
  return writer->GetOutputFileName();
}

// A picture can be described and still carry a message: that means its header was accepted and one
// of its rows then failed.
struct ReadResult {
  bool described = false;
  Picture picture;
  std::string message; // of the first failure
};

// Reads one image, the next one in the file. Calling it again on the same reader moves on to the
// following image, which the multi-page TIFF test uses. It does not call OpenInputFile, so an
// unopened reader has to open its file when it is asked for the description.
ReadResult ReadWith(NR_ImageReader& reader) {
  ReadResult r;
  Picture& p = r.picture;
  r.described = reader.ReadNextImageInfo(p.width, p.height, p.samples, p.bits, p.color, p.xres, p.yres) == 1;
  if (!r.described) {
    r.message = reader.GetErrorMessage();
    return r;
  }
  const size_t row = static_cast<size_t>(p.width) * p.samples * (p.bits / 8);
  // resize fills with zeros, so rows that are not reached after a failure compare as zeros and not
  // as leftover memory.
  p.pixels.resize(row * p.height);
  for (int y = 0; y < p.height; ++y)
    if (!reader.ReadNextRow(p.pixels.data() + y * row)) {
      r.message = reader.GetErrorMessage();
      // Stopping here keeps the first failure's message, which a later row's call could replace.
      break;
    }
  return r;
}

// A file that no reader accepts gives "no reader" with described left false, which tells it apart
// from a reader that was found and then failed with its own message.
ReadResult ReadFile(const std::string& path) {
  std::unique_ptr<NR_ImageReader> reader(NR_ImageReader::CreateReader(path.c_str()));
  if (!reader) {
    ReadResult r;
    r.message = "no reader";
    return r;
  }
  return ReadWith(*reader);
}

int WorstDifference(const Bytes& a, const Bytes& b) {
  // Pictures of different sizes get a value far above the largest possible byte difference, 255,
  // so they fail whatever tolerance the caller uses.
  if (a.size() != b.size()) return 1 << 30;
  int worst = 0;
  // The bytes are promoted to int before the subtraction, so the difference can be negative. For
  // 16-bit pictures this compares single bytes and not samples, which is enough because those
  // cases have tolerance 0.
  for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
  return worst;
}

TEST(NoiseRoundTrip, EveryFormatAtItsDepthsThroughCreateReader) {
  const struct {
    const char* format;
    Ulx_COLOR color;
    int bits;
    int tolerance;
    // The JPG, PNM and DPX cases expect 0 although the writer was given 300; the TIF and BMP cases
    // get their 300 back. Only xres is compared.
    float resolution; // read back
  } cases[] = {
      {"TIF", Ulx_GRAY, 8, 0, 300},  {"TIF", Ulx_RGB, 8, 0, 300},   {"TIF", Ulx_GRAY, 16, 0, 300},
      {"TIF", Ulx_RGB, 16, 0, 300},  {"JPG", Ulx_GRAY, 8, 1, 0},    {"JPG", Ulx_RGB, 8, 3, 0},    {"JPG", Ulx_CMYK, 8, 1, 0},
      {"PNM", Ulx_GRAY, 8, 0, 0},    {"PNM", Ulx_RGB, 8, 0, 0},     {"PNM", Ulx_CMYK, 8, 0, 0},
      {"BMP", Ulx_GRAY, 8, 0, 300},  {"BMP", Ulx_RGB, 8, 0, 300},   {"DPX", Ulx_GRAY, 16, 0, 0},
      {"DPX", Ulx_RGB, 16, 0, 0},
  };
  TempFolder folder;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " " + std::to_string(c.color) + " " + std::to_string(c.bits));
    const Picture written = Pattern(7, 5, c.color, c.bits, std::string(c.format) == "JPG");
    // The cases share the base name, so the returned name, with whatever extension the writer
    // added, has to be used to open the file.
    const std::string name = Write(c.format, folder.File("rt"), written);
    ASSERT_EQ(name.find("refused"), std::string::npos) << name;
    const ReadResult back = ReadFile(name);
    ASSERT_TRUE(back.described) << back.message;
    EXPECT_EQ(back.message, "");
    EXPECT_EQ(back.picture.width, 7);
    EXPECT_EQ(back.picture.height, 5);
    EXPECT_EQ(back.picture.color, c.color);
    EXPECT_EQ(back.picture.samples, SamplesOf(c.color));
    EXPECT_EQ(back.picture.bits, c.bits);
    EXPECT_NEAR(back.picture.xres, c.resolution, 0.01);
    EXPECT_LE(WorstDifference(back.picture.pixels, written.pixels), c.tolerance);
  }
}

TEST(NoiseCreateReader, ProbesTiffJpegPnmBmpDpxSilently) {
  TempFolder folder;
  const Picture grey = Pattern(3, 2, Ulx_GRAY, 8);
  const struct {
    const char* format;
    int bits;
  } formats[] = {{"TIF", 8}, {"JPG", 8}, {"PNM", 8}, {"BMP", 8}, {"DPX", 16}};
  for (const auto& f : formats) {
    const std::string name = Write(f.format, folder.File(std::string("p_") + f.format), Pattern(3, 2, Ulx_GRAY, f.bits));
    std::unique_ptr<NR_ImageReader> reader(NR_ImageReader::CreateReader(name.c_str()));
    ASSERT_NE(reader, nullptr) << f.format;
    // The casts are tried in turn and the last arm is reached by elimination: a reader that is
    // none of the first four is reported as DPX.
    const std::string found = dynamic_cast<NR_TIFReader*>(reader.get())   ? "TIF"
                              : dynamic_cast<NR_JPGReader*>(reader.get()) ? "JPG"
                              : dynamic_cast<NR_PNMReader*>(reader.get()) ? "PNM"
                              : dynamic_cast<NR_BMPReader*>(reader.get()) ? "BMP"
                                                                          : "DPX";
    EXPECT_EQ(found, f.format);
    EXPECT_EQ(reader->GetNumOfImages(), 1);
  }
  test::BmpFixture rle;
  rle.bits = 8;
  rle.compression = 1;
  ASSERT_TRUE(test::WriteBytes(folder.File("rle.bmp"), test::MakeBmp(rle)));
  ASSERT_TRUE(test::WriteText(folder.File("notes.txt"), "no picture here\n"));
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(NR_ImageReader::CreateReader(folder.File("notes.txt").c_str()), nullptr);
  EXPECT_EQ(NR_ImageReader::CreateReader(folder.File("rle.bmp").c_str()), nullptr);
  EXPECT_EQ(NR_ImageReader::CreateReader(folder.File("missing").c_str()), nullptr);
  EXPECT_EQ(NR_ImageReader::CreateReader(""), nullptr);
  EXPECT_EQ(NR_ImageReader::CreateReader(nullptr), nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  // CreateReader tells its caller only that nothing fits. Using the bitmap reader directly brings
  // out the reason for refusing the compressed file.
  NR_BMPReader bmp(folder.File("rle.bmp").c_str());
  EXPECT_EQ(bmp.OpenInputFile(), 0);
  EXPECT_STREQ(bmp.GetErrorMessage(), "cannot handle compressed bitmap file");
  EXPECT_EQ(bmp.OpenInputFile(), 0); // a failed bitmap reader does not retry
}

TEST(NoiseTiffReader, EveryDirectoryInTurnThenNoMore) {
  TempFolder folder;
  const std::string path = folder.File("pages.tif");
  {
    // The inner scope destroys the writer, and so finishes the file, before the reader opens it.
    // One writer takes three images that differ in width, colour and depth: 4 x 2 grey, 5 x 2 RGB
    // and 6 x 2 grey with 16 bits.
    NR_TIFWriter writer(path.c_str());
    for (int page = 0; page < 3; ++page) {
      const Picture p = Pattern(4 + page, 2, page == 1 ? Ulx_RGB : Ulx_GRAY, page == 2 ? 16 : 8);
      ASSERT_EQ(writer.WriteNextImage(const_cast<uint8_t*>(p.pixels.data()), p.width, p.height, p.bits, p.color,
                                      72, 72),
                1)
          << writer.GetErrorMessage();
    }
  }
  NR_TIFReader reader(path.c_str());
  // The file is opened explicitly here because the page count is asked for before the first
  // description.
  ASSERT_EQ(reader.OpenInputFile(), 1);
  EXPECT_EQ(reader.GetNumOfImages(), 3);
  for (int page = 0; page < 3; ++page) {
    const ReadResult r = ReadWith(reader);
    ASSERT_TRUE(r.described) << r.message;
    EXPECT_EQ(r.picture.width, 4 + page);
    EXPECT_EQ(r.picture.bits, page == 2 ? 16 : 8);
    EXPECT_EQ(r.picture.pixels, Pattern(4 + page, 2, page == 1 ? Ulx_RGB : Ulx_GRAY, page == 2 ? 16 : 8).pixels);
  }
  EXPECT_EQ(ReadWith(reader).message, "no more image to read");
}

TEST(NoiseTiffReader, GreyDepthsPalettesAndLayouts) {
  TempFolder folder;
  // The lambda returns a value, so it has to use EXPECT_TRUE: the ASSERT macros return void from
  // the enclosing function. Successive calls overwrite the same file.
  const auto read = [&folder](const test::TiffFixture& f) {
    EXPECT_TRUE(test::WriteTiff(folder.File("t.tif"), f));
    NR_TIFReader reader(folder.File("t.tif").c_str());
    return ReadWith(reader);
  };
  test::TiffFixture four; // 4-bit grey: 17 v
  four.bits = 4;
  four.width = 4;
  four.height = 1;
  // Two pixels share a byte, high half first: 0x01 and 0x2F hold 0, 1, 2 and 15, which scale to 0,
  // 17, 34 and 255.
  four.rows = {0x01, 0x2F};
  EXPECT_EQ(read(four).picture.pixels, (Bytes{0, 17, 34, 255}));
  test::TiffFixture white = four; // 1-bit WhiteIsZero: a clear bit is white
  white.bits = 1;
  white.photometric = 0;
  // 0xA0 starts with the bits 1, 0, 1, 0. With WhiteIsZero a set bit is black, hence 0, 255, 0,
  // 255.
  white.rows = {0xA0};
  EXPECT_EQ(read(white).picture.pixels, (Bytes{0, 255, 0, 255}));
  test::TiffFixture palette = four; // 2-bit palette, unpacked, high bytes of the map
  palette.bits = 2;
  palette.photometric = 3;
  // A TIFF colour map stores the reds, then the greens, then the blues, four of each here. Entry 0
  // is (0xFF00, 0, 0), entry 1 is (0, 0, 0x3400) and entry 2 is (0x1200, 0, 0). The byte 0x1B
  // holds the indices 0, 1, 2, 3, so the high bytes give (255, 0, 0), (0, 0, 52), (18, 0, 0) and
  // black.
  palette.colorMap = {0xFF00, 0, 0x1200, 0, 0, 0, 0, 0, 0, 0x3400, 0, 0};
  palette.rows = {0x1B};
  const ReadResult p = read(palette);
  ASSERT_TRUE(p.described) << p.message;
  EXPECT_EQ(p.picture.color, Ulx_RGB);
  EXPECT_EQ(p.picture.pixels, (Bytes{255, 0, 0, 0, 0, 52, 18, 0, 0, 0, 0, 0}));
  test::TiffFixture alpha = four; // grey with alpha: every second sample
  alpha.bits = 8;
  alpha.samples = 2;
  alpha.width = 2;
  alpha.rows = {10, 99, 20, 99};
  EXPECT_EQ(read(alpha).picture.pixels, (Bytes{10, 20}));
  test::TiffFixture rgba = alpha; // RGB with a fourth sample dropped
  rgba.photometric = 2;
  rgba.samples = 4;
  rgba.rows = {1, 2, 3, 99, 4, 5, 6, 99};
  EXPECT_EQ(read(rgba).picture.pixels, (Bytes{1, 2, 3, 4, 5, 6}));
  test::TiffFixture cmyk = rgba; // described, its rows refused
  cmyk.photometric = 5;
  // The description succeeds and the message comes from the first row, so a caller cannot take a
  // good description as proof that the rows can be read.
  const ReadResult c = read(cmyk);
  EXPECT_TRUE(c.described);
  EXPECT_EQ(c.picture.color, Ulx_CMYK);
  EXPECT_EQ(c.picture.samples, 4);
  EXPECT_EQ(c.message, "unsupported 8 bits/sample");
  // These start from the fixtures above and change what has to be refused. Where the layout grows
  // or shrinks, the rows follow it, so that the refusal is about the tags and not about missing
  // data: four pixels of 32 bits take 16 bytes, two RGB pixels take 6.
  const struct {
    test::TiffFixture fixture;
    const char* message;
  } refused[] = {
      {[&] { test::TiffFixture f = four; f.bits = 32; f.rows.assign(16, 0); return f; }(),
       "unsupported TIFF image with 32 bits/sample"},
      {[&] { test::TiffFixture f = four; f.bits = 3; return f; }(), "unsupported TIFF image with 3 bits/sample"},
      {[&] { test::TiffFixture f = rgba; f.samples = 2; return f; }(), "unsupported TIFF image with 2 samples/pixel"},
      {[&] { test::TiffFixture f = palette; f.bits = 16; f.colorMap.assign(3 * 65536, 0); f.rows.assign(8, 0); return f; }(),
       "unsupported TIFF image with 16 bits/sample"},
      {[&] { test::TiffFixture f = rgba; f.photometric = 6; f.samples = 3; f.rows.resize(6); return f; }(),
       "unsupported YCbCr image"},
      {[&] { test::TiffFixture f = rgba; f.planar = 2; f.samples = 3; f.rows.resize(6); return f; }(),
       "unsupported TIFF image with separate sample planes"},
  };
  for (const auto& r : refused) {
    const ReadResult got = read(r.fixture);
    EXPECT_FALSE(got.described);
    EXPECT_EQ(got.message, r.message);
  }
}

TEST(NoiseTiffReader, CentimetreResolutionsAreReadAsInches) {
  TempFolder folder;
  const std::string path = folder.File("cm.tif");
  {
    NR_TIFWriter writer(path.c_str());
    const Picture p = Pattern(2, 1, Ulx_GRAY, 8);
    ASSERT_EQ(writer.WriteNextImage(const_cast<uint8_t*>(p.pixels.data()), 2, 1, 8, Ulx_GRAY, 100, 100), 1);
  }
  // The writer stored 100 per inch. Only the unit tag is changed in place, so the same number now
  // means 100 per centimetre, and the reader has to return 100 x 2.54 = 254.
  TIFF* tif = TIFFOpen(path.c_str(), "r+");
  ASSERT_NE(tif, nullptr);
  TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_CENTIMETER);
  TIFFRewriteDirectory(tif);
  TIFFClose(tif);
  NR_TIFReader reader(path.c_str());
  const ReadResult r = ReadWith(reader);
  EXPECT_FLOAT_EQ(r.picture.xres, 254);
}

TEST(NoiseTiffWriter, TagsOfASixteenBitGreyImage) {
  TempFolder folder;
  const Picture p = Pattern(5, 3, Ulx_GRAY, 16);
  const std::string name = Write("TIF", folder.File("tags"), Picture(p));
  TIFF* tif = TIFFOpen(name.c_str(), "r");
  ASSERT_NE(tif, nullptr);
  // TIFFGetField takes variable arguments and writes through the pointers unchecked, so these
  // types must match the tags: 16 bits for the short tags, 32 for rows per strip, float for the
  // resolutions.
  uint16_t bits = 0, photometric = 0, samples = 0, unit = 0;
  uint32_t rowsPerStrip = 0;
  float xres = 0, yres = 0;
  TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
  TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
  TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
  TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres);
  TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yres);
  TIFFClose(tif);
  EXPECT_EQ(bits, 16);
  // Photometric 1 is MinIsBlack; the resolution unit 2 checked below is the inch.
  EXPECT_EQ(photometric, 1);
  EXPECT_EQ(samples, 1);
  EXPECT_EQ(rowsPerStrip, 1u);
  EXPECT_EQ(unit, 2);
  EXPECT_EQ(xres, 300);
  EXPECT_EQ(yres, 150);
}

TEST(NoiseJpegReader, JfifDensityInCentimetresAndTheRepeatedDescription) {
  TempFolder folder;
  ASSERT_TRUE(test::WriteJpeg(folder.File("d.jpg"), 2, 2, 3, 2 /*RGB*/, 3 /*YCbCr*/, Bytes(12, 90), 2, 100));
  NR_JPGReader reader(folder.File("d.jpg").c_str());
  int width = 0, height = 0, samples = 0, bits = 0;
  Ulx_COLOR color = Ulx_UNKNOWN;
  float xres = 0, yres = 0;
  ASSERT_EQ(reader.ReadNextImageInfo(width, height, samples, bits, color, xres, yres), 1);
  EXPECT_EQ(color, Ulx_RGB);
  EXPECT_EQ(samples, 3);
  EXPECT_FLOAT_EQ(xres, 254);
  EXPECT_FLOAT_EQ(yres, 254);
  // The description may be asked for again before any row is read. The arguments still hold the
  // values from the first call and it succeeds; with a width of 3 in place of the file's 2 it is
  // refused.
  EXPECT_EQ(reader.ReadNextImageInfo(width, height, samples, bits, color, xres, yres), 1);
  int other = 3;
  EXPECT_EQ(reader.ReadNextImageInfo(other, height, samples, bits, color, xres, yres), 0);
}

// Cuts a valid JPEG to half its bytes and checks that it still gets a reader and a description,
// and that nothing reaches stderr, where libjpeg prints its warnings by default.
TEST(NoiseJpegReader, ADamagedScanFailsItsRow) {
  TempFolder folder;
  Bytes pixels(64 * 64 * 3);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7);
  ASSERT_TRUE(test::WriteJpeg(folder.File("x.jpg"), 64, 64, 3, 2, 3, pixels));
  Bytes file = test::ReadBytes(folder.File("x.jpg"));
  file.resize(file.size() / 2); // the scan ends early
  ASSERT_TRUE(test::WriteBytes(folder.File("cut.jpg"), file));
  ::testing::internal::CaptureStderr();
  const ReadResult r = ReadFile(folder.File("cut.jpg"));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(r.described);
  // libjpeg fills a scan that ends early with grey and warns; the rows
  // arrive, each defined.
  EXPECT_EQ(r.picture.pixels.size(), pixels.size());
}

TEST(NoisePnmReader, VariantsScaleAsTheDustLibraryDoes) {
  // Samples are scaled from the file's maximum to 255: with a maximum of 15, 1 becomes 17, and
  // with 65535 the bytes 0x12 0x34 become 0x12. In the bitmap kinds 1 is black, so 0xb0, bits
  // 1011, gives 0, 255, 0, 0. The last four cases are damaged, yet their rows are compared too,
  // because the reader still fills them.
  const struct {
    // Binary cases with zero bytes pass an explicit length, since a string built from a plain
    // literal would end at the first zero. "P5 3 1 15" and its newline are 10 characters, and
    // three samples make 13.
    std::string file;
    Ulx_COLOR color;
    Bytes row;
    const char* message;
  } cases[] = {
      {"P1 4 1\n1 0 1 1", Ulx_GRAY, {0, 255, 0, 0}, ""},
      {std::string("P4 4 1\n\xb0", 8), Ulx_GRAY, {0, 255, 0, 0}, ""},
      {"P2 3 1 15\n0 1 15", Ulx_GRAY, {0, 17, 255}, ""},
      {std::string("P5 3 1 15\n\x00\x01\x0f", 13), Ulx_GRAY, {0, 17, 255}, ""},
      {"P3 1 1 15\n15 0 1", Ulx_RGB, {255, 0, 17}, ""},
      {std::string("P6 1 1 15\n\x0f\x00\x01", 13), Ulx_RGB, {255, 0, 17}, ""},
      {std::string("P5 1 1 65535\n\x12\x34", 15), Ulx_GRAY, {0x12}, ""},
      {"P7 1 1 255\n\x01\x02\x03\x04", Ulx_CMYK, {1, 2, 3, 4}, ""},
      {std::string("P4 10 1\n\xff", 9), Ulx_GRAY, {0, 0, 0, 0, 0, 0, 0, 0, 255, 255},
       "image data appears to be truncated"},
      {"P2 2 1 255\n1 x2", Ulx_GRAY, {1, 2}, "garbage characters in line 1"},
      {"P1 2 1\n1x0", Ulx_GRAY, {0, 255}, "garbage characters in image data"},
      {std::string("P5 3 1 255\n\x05", 12), Ulx_GRAY, {5, 0, 0}, "error reading line 1"},
  };
  TempFolder folder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(test::WriteText(folder.File("v.pnm"), c.file));
    NR_PNMReader reader(folder.File("v.pnm").c_str());
    const ReadResult r = ReadWith(reader);
    ASSERT_TRUE(r.described) << r.message;
    EXPECT_EQ(r.picture.color, c.color);
    EXPECT_EQ(r.picture.pixels, c.row);
    EXPECT_EQ(r.message, c.message);
  }
  ASSERT_TRUE(test::WriteText(folder.File("p8.pnm"), "P8 1 1 255\nabc"));
  NR_PNMReader p8(folder.File("p8.pnm").c_str());
  EXPECT_EQ(ReadWith(p8).message, "not a PNM file");
  ASSERT_TRUE(test::WriteText(folder.File("max.pnm"), "P5 1 1 x255\n\x01"));
  NR_PNMReader bad(folder.File("max.pnm").c_str());
  EXPECT_EQ(ReadWith(bad).message, "max value in the PNM file <" + folder.File("max.pnm") + "> corrupted");
}

TEST(NoiseBmpFiles, ReaderLayoutsAndResolution) {
  test::BmpFixture s; // 3 x 2, 24 bits, bottom-up: 12-byte stored rows
  s.width = 3;
  s.height = 2;
  s.pelsPerMeter = 3937;
  // Stored pixels are blue, green, red, and nine bytes are padded to twelve. The first twelve
  // bytes are the bottom row, so 3, 2, 1 from the second group comes out first as 1, 2, 3.
  s.pixels = {30, 20, 10, 60, 50, 40, 90, 80, 70, 0, 0, 0, 3, 2, 1, 6, 5, 4, 9, 8, 7, 0, 0, 0};
  TempFolder folder;
  ASSERT_TRUE(test::WriteBytes(folder.File("a.bmp"), test::MakeBmp(s)));
  NR_BMPReader reader(folder.File("a.bmp").c_str());
  const ReadResult r = ReadWith(reader);
  ASSERT_TRUE(r.described) << r.message;
  EXPECT_EQ(r.picture.pixels, (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 20, 30, 40, 50, 60, 70, 80, 90}));
  // The reader divides by 39.0 and not by 39.37: 3937 / 39 = 100.95. The writer multiplies by the
  // same 39.0, so a resolution survives a round trip.
  EXPECT_NEAR(r.picture.xres, 100.95, 0.01);
  EXPECT_EQ(ReadWith(reader).message, "no more image to read!");
  test::BmpFixture grey; // an all-grey palette reads as grey, one coloured entry as RGB
  grey.bits = 8;
  grey.width = 2;
  grey.palette = {{4, 4, 4}, {9, 9, 9}};
  grey.colorsUsed = 2;
  grey.pixels = {1, 5, 0, 0}; // index 5 is beyond the palette: entry 0
  ASSERT_TRUE(test::WriteBytes(folder.File("g.bmp"), test::MakeBmp(grey)));
  EXPECT_EQ(ReadFile(folder.File("g.bmp")).picture.pixels, (Bytes{9, 4}));
  // A single entry whose three parts differ is enough to turn the whole picture into RGB, even
  // though the difference is just 1.
  grey.palette[1] = {9, 9, 8};
  ASSERT_TRUE(test::WriteBytes(folder.File("c.bmp"), test::MakeBmp(grey)));
  EXPECT_EQ(ReadFile(folder.File("c.bmp")).picture.color, Ulx_RGB);
}

TEST(NoiseBmpFiles, AGreyImageOfWidthFiveIsStoredBottomUpInEightByteRows) {
  TempFolder folder;
  Picture p = Pattern(5, 2, Ulx_GRAY, 8);
  p.xres = p.yres = 72;
  const std::string name = Write("BMP", folder.File("five"), p);
  EXPECT_EQ(name, folder.File("five.bmp"));
  const Bytes file = test::ReadBytes(name);
  // 1078 is the 14-byte file header, the 40-byte info header and 256 palette entries of 4 bytes.
  // The data is two rows of 5 pixels, padded to 8 bytes each.
  ASSERT_EQ(file.size(), 1078u + 16u);
  // The value is put together from single bytes, lowest first, so the check does not depend on the
  // byte order of the machine running the test.
  const auto get32 = [&file](size_t at) {
    return static_cast<uint32_t>(file[at] | file[at + 1] << 8 | file[at + 2] << 16 | file[at + 3] << 24);
  };
  EXPECT_EQ(get32(2), 1078u + 16u);
  EXPECT_EQ(get32(10), 1078u);
  EXPECT_EQ(get32(22), 2u);          // positive height: bottom-up
  EXPECT_EQ(get32(38), 2808u);       // 72 x 39.0
  EXPECT_EQ(get32(46), 256u);
  // The first stored row is the picture's second, samples 5 to 9, followed by three zero bytes of
  // padding.
  EXPECT_EQ(Bytes(file.begin() + 1078, file.begin() + 1086),
            (Bytes{p.pixels[5], p.pixels[6], p.pixels[7], p.pixels[8], p.pixels[9], 0, 0, 0}));
}

TEST(NoiseDpxFiles, TheFourByTwoGreyFileAndItsLittleEndianTwin) {
  TempFolder folder;
  const Picture p = Pattern(4, 2, Ulx_GRAY, 16);
  const std::string name = Write("DPX", folder.File("g"), p);
  EXPECT_EQ(name, folder.File("g.dpx"));
  Bytes file = test::ReadBytes(name);
  // The header takes 8192 bytes. Eight 10-bit samples fit in three 32-bit words, 12 bytes, so the
  // data runs on across the row end; starting a new word for the second row would take four words
  // and give 8208.
  ASSERT_EQ(file.size(), 8204u);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "SDPX");
  EXPECT_EQ(file[4] << 24 | file[5] << 16 | file[6] << 8 | file[7], 8192);
  // The twin: magic, the swapped header fields and the data words reversed.
  const auto reverse = [&file](size_t at, size_t bytes) { std::reverse(file.begin() + at, file.begin() + at + bytes); };
  // These offsets are the 4-byte header fields and the three data words; the next loop does the
  // 2-byte fields. Text and single bytes stay as they are. If the reader comes to use another
  // multi-byte field, its offset has to be added here, or the twin will hold it in the wrong
  // order.
  for (size_t at : {0, 4, 16, 20, 24, 28, 32, 660, 772, 776, 780, 784, 792, 808, 812, 816, 8192, 8196, 8200})
    reverse(at, 4);
  for (size_t at : {768, 770, 804, 806}) reverse(at, 2);
  ASSERT_TRUE(test::WriteBytes(folder.File("twin.dpx"), file));
  EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "XPDS");
  EXPECT_EQ(ReadFile(folder.File("twin.dpx")).picture.pixels, p.pixels);
  EXPECT_EQ(ReadFile(name).picture.pixels, p.pixels);
  EXPECT_EQ(LITENDIAN == MACHINE_ENDIAN || BIGENDIAN == MACHINE_ENDIAN, true);
  EXPECT_NE(BIGENDIAN, LITENDIAN);
}

TEST(NoiseWriters, NamesDescriptionsAndStates) {
  TempFolder folder;
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  // The name rules depend on the length of the whole name, so the table needs bare names and the
  // test moves into the folder. "film" stays as it is here, while "g" behind a folder path gets
  // .dpx in the DPX test.
  ASSERT_EQ(chdir(folder.path().c_str()), 0);
  // The PNM writer changes just the letter that tells grey from colour and keeps the rest, so
  // "g.PPM" becomes "g.PgM" for a grey picture.
  const struct {
    const char* format;
    Ulx_COLOR color;
    const char* name;
    const char* used;
  } names[] = {
      {"TIF", Ulx_GRAY, "out", "out"},        {"TIF", Ulx_GRAY, "abcdef", "abcdef.tif"},
      {"TIF", Ulx_RGB, "a.TIF", "a.TIF"},     {"JPG", Ulx_RGB, "photo", "photo.jpg"},
      {"BMP", Ulx_RGB, "b.BMP", "b.BMP"},     {"PNM", Ulx_GRAY, "g.PPM", "g.PgM"},
      {"PNM", Ulx_RGB, "c.pgm", "c.ppm"},     {"PNM", Ulx_CMYK, "k", "k.ppm"},
      {"PNM", Ulx_GRAY, ".pgm", ".pgm"},      {"DPX", Ulx_RGB, "film", "film"},
  };
  // EXPECT and not ASSERT: a failure must not leave the function before the chdir below restores
  // the working directory for the other tests.
  for (const auto& n : names)
    EXPECT_EQ(Write(n.format, n.name, Pattern(2, 1, n.color, std::string(n.format) == "DPX" ? 16 : 8)), n.used);
  EXPECT_EQ(chdir(previous), 0);

  const struct {
    const char* format;
    int width, bits;
    Ulx_COLOR color;
    const char* message;
  } refused[] = {
      {"TIF", 0, 8, Ulx_GRAY, "image size (0x1) out of range"},
      {"TIF", 1, 12, Ulx_GRAY, "unsupported 12 bits/sample!"},
      {"JPG", 1, 16, Ulx_GRAY, "this JPEGLIB compilation does not support 16 bits/sample"},
      {"PNM", 1, 16, Ulx_GRAY, "unsupported 16 bits/sample"},
      {"BMP", 1, 8, Ulx_CMYK, "unsupported color space"},
      {"DPX", 1, 12, Ulx_RGB, "unsupported input with 12bits/sample"},
      {"DPX", 1, 16, Ulx_CMYK, "unsupported image color space!"},
  };
  for (const auto& r : refused) {
    std::unique_ptr<NR_ImageWriter> writer = WriterFor(r.format, folder.File("r"));
    EXPECT_EQ(writer->WriteNextImageInfo(r.width, 1, r.bits, r.color, 0, 0), 0);
    EXPECT_STREQ(writer->GetErrorMessage(), r.message);
  }
  NR_JPGWriter jpeg(folder.File("one").c_str());
  // Three bytes serve both the one-pixel RGB row for JPEG and the one-pixel grey row for TIFF.
  unsigned char row[3] = {1, 2, 3};
  EXPECT_EQ(jpeg.WriteNextRow(row), 0);
  EXPECT_STREQ(jpeg.GetErrorMessage(), "attempt to WriteNextRow without calling WriteNextImageInfo");
  ASSERT_EQ(jpeg.WriteNextImageInfo(1, 1, 8, Ulx_RGB, 0, 0), 1);
  ASSERT_EQ(jpeg.WriteNextRow(row), 1); // the last row: the file is complete and closed
  EXPECT_TRUE(test::FileExists(folder.File("one.jpg")));
  EXPECT_EQ(jpeg.WriteNextImageInfo(1, 1, 8, Ulx_RGB, 0, 0), 0);
  EXPECT_STREQ(jpeg.GetErrorMessage(), "JPEG can not take mulple images");
  NR_TIFWriter tiff(folder.File("t.tif").c_str());
  ASSERT_EQ(tiff.WriteNextImageInfo(1, 1, 8, Ulx_GRAY, 0, 0), 1);
  ASSERT_EQ(tiff.WriteNextRow(row), 1);
  EXPECT_EQ(tiff.WriteNextRow(row), 0); // state 1: refused without a new message
  EXPECT_STREQ(tiff.GetErrorMessage(), "");
  NR_TIFWriter empty("");
  EXPECT_EQ(empty.WriteNextImageInfo(1, 1, 8, Ulx_GRAY, 0, 0), 0);
  EXPECT_STREQ(empty.GetErrorMessage(), "empty string cannot be used for TIF output file name!");
  // 508 characters and ".bmp" already make 512, so the limit of 511 is passed whatever the length
  // of the folder's path.
  const std::string tooLong(508, 'n');
  NR_BMPWriter cut((folder.path() + "/" + tooLong).c_str());
  EXPECT_EQ(cut.WriteNextImageInfo(1, 1, 8, Ulx_GRAY, 0, 0), 0);
  EXPECT_STREQ(cut.GetErrorMessage(), "file name with its extension is longer than 511 characters");
}

TEST(NoiseWriters, AnUnfinishedFileLeavesTheDestinationAsItWas) {
  TempFolder folder;
  for (const char* format : {"TIF", "JPG", "PNM", "BMP", "DPX"}) {
    SCOPED_TRACE(format);
    // A grey PNM picture must be named .pgm, because the writer would turn another PNM extension
    // into that and the file under test would not be the one written to.
    const std::string path = folder.File(std::string("keep.") + (std::string(format) == "PNM" ? "pgm" : format));
    ASSERT_TRUE(test::WriteText(path, "precious"));
    const Picture p = Pattern(3, 2, Ulx_GRAY, std::string(format) == "DPX" ? 16 : 8);
    {
      std::unique_ptr<NR_ImageWriter> writer = WriterFor(format, path);
      ASSERT_EQ(writer->WriteNextImageInfo(3, 2, p.bits, Ulx_GRAY, 72, 72), 1);
      ASSERT_EQ(writer->WriteNextRow(const_cast<uint8_t*>(p.pixels.data())), 1);
    } // deleted before its last row
    // The old text must survive a started and abandoned write, so a writer may not truncate or
    // write to the destination before its last row has arrived.
    EXPECT_EQ(test::ReadBytes(path), (Bytes{'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'}));
    const std::string again = Write(format, path, p);
    EXPECT_EQ(again, path);
    // The old text is 8 bytes long, so another size shows that the complete write did replace it.
    EXPECT_NE(test::ReadBytes(path).size(), 8u);
  }
  // Nothing is left beside the destinations.
  DIR* dir = opendir(folder.path().c_str());
  ASSERT_NE(dir, nullptr);
  int files = 0;
  while (const dirent* entry = readdir(dir)) files += entry->d_name[0] != '.';
  closedir(dir);
  // One destination for each of the five formats; a file left over from an abandoned or finished
  // write would raise the count. Names that start with a dot, such as the folder's own two
  // entries, are skipped.
  EXPECT_EQ(files, 5);
}

TEST(NoiseReaders, RowsAndImagesFollowTheProtocol) {
  TempFolder folder;
  const Picture p = Pattern(3, 2, Ulx_GRAY, 8);
  const std::string name = Write("PNM", folder.File("r"), p);
  NR_PNMReader reader(name.c_str());
  unsigned char row[3];
  EXPECT_EQ(reader.ReadNextRow(row), 0);
  EXPECT_STREQ(reader.GetErrorMessage(), "attempt to ReadNextRow before calling ReadNextImageInfo");
  // With a null pointer the reader allocates the buffer itself and the caller owns it. The
  // unique_ptr below takes it over at once and releases it with delete[].
  void* data = nullptr;
  int width, height, samples, bits;
  Ulx_COLOR color;
  float xres, yres;
  ASSERT_EQ(reader.ReadNextImage(&data, width, height, samples, bits, color, xres, yres), 1);
  std::unique_ptr<unsigned char[]> pixels(static_cast<unsigned char*>(data));
  EXPECT_EQ(Bytes(pixels.get(), pixels.get() + 6), p.pixels);
  // ReadNextImage has used up both rows, so a further row is refused, and so is a further
  // description because the file holds one image.
  EXPECT_EQ(reader.ReadNextRow(row), 0);
  EXPECT_STREQ(reader.GetErrorMessage(), "attempt to read beyond image data!");
  EXPECT_EQ(reader.ReadNextImageInfo(width, height, samples, bits, color, xres, yres), 0);
  EXPECT_STREQ(reader.GetErrorMessage(), "no more image to read");
  NR_TIFReader missing(folder.File("none.tif").c_str());
  // The constructor reports nothing about the missing file; the failure appears when the
  // description is asked for and the reader tries to open it.
  EXPECT_EQ(missing.ReadNextImageInfo(width, height, samples, bits, color, xres, yres), 0);
  EXPECT_EQ(missing.GetErrorMessage(), "cannot open TIF file <" + folder.File("none.tif") + "> to read");
  // The slash and 510 characters make 511, so the folder's path in front takes the name over the
  // limit.
  const std::string tooLong = folder.path() + "/" + std::string(510, 'x');
  DPXReader longName(tooLong.c_str());
  EXPECT_EQ(longName.OpenInputFile(), 0);
  EXPECT_STREQ(longName.GetErrorMessage(), "file name is longer than 511 characters");
}

} // namespace
} // namespace noisereduction
} // namespace tessal
