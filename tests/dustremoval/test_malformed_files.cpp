// Files that are damaged, unusual or hostile: each is read as the format
// allows or refused with the reader's message, never read past its
// buffers, and never left with unset bytes in a loaded image.
#include <gtest/gtest.h>

#include <tiffio.h>
#include <jpeglib.h>

#include <memory>
#include <string>

#include "Fixtures.h"
#include "dustremoval/ImageFiles.h"
#include "support/HandMadeFiles.h"

namespace tessal {
namespace dustremoval {
namespace {

using test::Bytes;
using test::ClassOf;
using test::PixelsOf;
using tessal::test::BmpFixture;
using tessal::test::TempFolder;

struct Outcome {
  bool opened = false;
  std::string message;
  std::string cls;
  Bytes pixels;
  std::string printed; // standard error while reading
};

template <class Reader>
Outcome ReadFile(const std::string& path) {
  Outcome o;
  Reader reader;
  ::testing::internal::CaptureStderr();
  o.opened = reader.OpenInputFile(path.c_str()) == 1;
  if (o.opened) {
    std::unique_ptr<Image> image(reader.ReadImage());
    if (image) {
      o.cls = ClassOf(image.get());
      o.pixels = PixelsOf(*image);
    }
  }
  o.printed = ::testing::internal::GetCapturedStderr();
  o.message = reader.GetErrorMessage();
  return o;
}

class Malformed : public ::testing::Test {
protected:
  std::string Write(const std::string& name, const Bytes& bytes) {
    const std::string path = folder_.File(name);
    tessal::test::WriteBytes(path, bytes);
    return path;
  }
  std::string Tiff(const std::string& name, const test::TiffFixture& fixture) {
    const std::string path = folder_.File(name);
    EXPECT_TRUE(test::WriteTiff(path, fixture)) << name;
    return path;
  }
  TempFolder folder_;
};

TEST_F(Malformed, BitmapsOutsideTheHandledFormsAreRefused) {
  const auto refused = [](BmpFixture s) { return s; };
  BmpFixture sixteen, small, rle, huge, negative;
  sixteen.bits = 16;
  small.headerSize = 20;
  rle.bits = 8;
  rle.compression = 1;
  huge.width = huge.height = 70000;
  negative.width = -3;
  const struct {
    Bytes file;
    const char* message;
  } cases[] = {
      {MakeBmp(refused(sixteen)), "cannot handle bitmap file with 16 bits/pixel!"},
      {MakeBmp(refused(small)), "cannot handle bitmap header of 20 bytes!"},
      {MakeBmp(refused(rle)), "cannot handle compressed bitmap file"},
      {MakeBmp(refused(huge)), "image size (70000x70000) is out of range!"},
      {MakeBmp(refused(negative)), "image size (-3x1) is out of range!"},
      {Bytes{'B', 'M', 1}, "this file doesn't seem to be a bitmap!"},
      {Bytes{'X', 'M', 1, 2, 3}, "this file doesn't seem to be a bitmap!"},
  };
  for (const auto& c : cases) {
    const Outcome o = ReadFile<BMPReader>(Write("bad.bmp", c.file));
    EXPECT_FALSE(o.opened);
    EXPECT_EQ(o.message, c.message);
  }
}

TEST_F(Malformed, BitmapPaletteCountsBeyondTheMapsAreBounded) {
  BmpFixture s;
  s.width = 4;
  s.bits = 8;
  s.colorsUsed = 1000;
  for (int i = 0; i < 1000; ++i)
    s.palette.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i)});
  s.pixels = {0, 7, 200, 255};
  const Outcome o = ReadFile<BMPReader>(Write("many.bmp", MakeBmp(s)));
  ASSERT_TRUE(o.opened) << o.message;
  EXPECT_EQ(o.cls, "GRAY");
  EXPECT_EQ(o.pixels, (Bytes{0, 7, 200, 255}));
}

TEST_F(Malformed, TruncatedBitmapRows) {
  // Top-down, 2 x 4, the last stored row missing: the image loads with that
  // row repeating the one above it.
  BmpFixture s;
  s.width = 2;
  s.height = -4;
  for (uint8_t y = 0; y < 3; ++y) s.pixels.insert(s.pixels.end(), {y, y, y, 9, 9, 9, 0, 0});
  const Outcome tail = ReadFile<BMPReader>(Write("tail.bmp", MakeBmp(s)));
  ASSERT_TRUE(tail.opened);
  EXPECT_EQ(tail.cls, "RGB");
  EXPECT_EQ(Bytes(tail.pixels.end() - 12, tail.pixels.end()), (Bytes{2, 2, 2, 9, 9, 9, 2, 2, 2, 9, 9, 9}));
  EXPECT_EQ(tail.printed, "error reading image data at row 3\n");
  // Bottom-up, so the missing rows are the top ones: nothing loads.
  s.height = 4;
  const Outcome top = ReadFile<BMPReader>(Write("top.bmp", MakeBmp(s)));
  ASSERT_TRUE(top.opened);
  EXPECT_EQ(top.cls, "");
  EXPECT_EQ(top.message, "failed reading row 0");
}

TEST_F(Malformed, TiffGreyRangesThatWrapOrVanishUseTheDefaults) {
  for (const auto& range : {std::pair<int, int>{200, 100}, {50, 50}, {0, 300}}) {
    test::TiffFixture s;
    s.minSample = range.first;
    s.maxSample = range.second;
    s.rows = {0, 1, 128, 255, 3, 4, 5, 6};
    const Outcome o = ReadFile<TIFReader>(Tiff("range.tif", s));
    ASSERT_TRUE(o.opened) << o.message;
    EXPECT_EQ(o.pixels, s.rows) << range.first << ".." << range.second;
  }
  test::TiffFixture above; // a usable range above 0: samples past it read as white
  above.minSample = 100;
  above.maxSample = 200;
  above.rows = {0, 50, 100, 255, 0, 0, 0, 0};
  EXPECT_EQ(Bytes(ReadFile<TIFReader>(Tiff("above.tif", above)).pixels).at(3), 255);
}

TEST_F(Malformed, TiffLayoutsThatCannotBeDeliveredAreRefused) {
  auto fixture = [](uint16_t photometric, uint16_t bits, uint16_t samples) {
    test::TiffFixture s;
    s.photometric = photometric;
    s.bits = bits;
    s.samples = samples;
    s.rows = Bytes(4 * 2 * samples * ((bits + 7) / 8) * 2, 0);
    return s;
  };
  test::TiffFixture ycbcr = fixture(6, 8, 3);
  ycbcr.compression = COMPRESSION_LZW;
  test::TiffFixture planes = fixture(2, 8, 3);
  planes.planar = PLANARCONFIG_SEPARATE;
  const struct {
    test::TiffFixture fixture;
    const char* message;
  } cases[] = {
      {fixture(1, 16, 1), "cannot handle TIFF image with 16 bits/sample!"},
      {fixture(1, 8, 2), "cannot handle TIFF image with 2 samples/pixel!"},
      {fixture(2, 4, 3), "cannot handle TIFF image with 4 bits/sample!"},
      {fixture(5, 8, 3), "cannot handle TIFF image with 3 samples/pixel!"},
      {ycbcr, "cannot handle YCbCr image!"},
      {planes, "cannot handle TIFF image with separate sample planes!"},
      {fixture(4, 1, 1), "cannot handle TIF with PHOTOMETRIC tag of 4!"},
      {fixture(8, 8, 3), "cannot handle TIF with PHOTOMETRIC tag of 8!"},
  };
  for (const auto& c : cases) {
    const Outcome o = ReadFile<TIFReader>(Tiff("bad.tif", c.fixture));
    EXPECT_FALSE(o.opened);
    EXPECT_EQ(o.message, c.message);
  }
  // A directory without entries: libtiff refuses it, and its error
  // handler, switched off, prints nothing.
  const Outcome empty = ReadFile<TIFReader>(Write("bad.tif", {'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0}));
  EXPECT_FALSE(empty.opened);
  EXPECT_NE(empty.message.find("cannot open TIF file <"), std::string::npos);
  EXPECT_EQ(empty.printed, "");
}

TEST_F(Malformed, DamagedTiffStripsFailTheirRow) {
  // Deflate-compressed strips, one row each; the strip of row `damaged` is
  // overwritten with bytes that do not inflate.
  const auto damagedAt = [this](uint32_t damaged) {
    test::TiffFixture s;
    s.width = 8;
    s.height = 4;
    s.compression = COMPRESSION_ADOBE_DEFLATE;
    s.rows = test::Pattern(8, 4, 1);
    const std::string path = Tiff("damaged.tif", s);
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    uint64_t* offsets = nullptr;
    EXPECT_EQ(TIFFGetField(tif, TIFFTAG_STRIPOFFSETS, &offsets), 1);
    const uint64_t at = offsets[damaged];
    TIFFClose(tif);
    Bytes file = tessal::test::ReadBytes(path);
    for (size_t i = 0; i < 4; ++i) file[at + i] = 0xFF;
    return Write("damaged.tif", file);
  };
  const Outcome early = ReadFile<TIFReader>(damagedAt(1));
  ASSERT_TRUE(early.opened) << early.message;
  EXPECT_EQ(early.cls, "");
  EXPECT_EQ(early.message, "failed reading TIF scanline!");
  EXPECT_EQ(early.printed, "error reading image data at row 1\n"); // libtiff itself is silent
  const Outcome last = ReadFile<TIFReader>(damagedAt(3));
  EXPECT_EQ(last.cls, "GRAY");
  const Bytes pattern = test::Pattern(8, 4, 1);
  Bytes expected(pattern.begin(), pattern.begin() + 24);
  expected.insert(expected.end(), pattern.begin() + 16, pattern.begin() + 24);
  EXPECT_EQ(last.pixels, expected);
}

TEST_F(Malformed, TiffBitsAndPalettesAreDecoded) {
  test::TiffFixture black; // 1 bit, black is zero: 0 and 255
  black.width = 10;
  black.height = 1;
  black.bits = 1;
  black.rows = {0xA0, 0x40};
  EXPECT_EQ(ReadFile<TIFReader>(Tiff("b.tif", black)).pixels, (Bytes{255, 0, 255, 0, 0, 0, 0, 0, 0, 255}));
  test::TiffFixture white = black;
  white.photometric = PHOTOMETRIC_MINISWHITE;
  EXPECT_EQ(ReadFile<TIFReader>(Tiff("w.tif", white)).pixels, (Bytes{0, 255, 0, 255, 255, 255, 255, 255, 255, 0}));

  test::TiffFixture palette; // 2-bit palette rows are decoded too
  palette.width = 5;
  palette.height = 1;
  palette.bits = 2;
  palette.photometric = PHOTOMETRIC_PALETTE;
  palette.colorMap = {0x0000, 0xFF00, 0x1234, 0x00FF, 0, 0, 0, 0, 0x8000, 0x4000, 0x2000, 0x1000};
  palette.rows = {0x1B, 0x40}; // 0 1 2 3 | 1
  const Outcome p = ReadFile<TIFReader>(Tiff("p.tif", palette));
  ASSERT_TRUE(p.opened) << p.message;
  EXPECT_EQ(p.cls, "RGB");
  EXPECT_EQ(p.pixels, (Bytes{0, 0, 0x80, 0xFF, 0, 0x40, 0x12, 0, 0x20, 0, 0, 0x10, 0xFF, 0, 0x40}));

  test::TiffFixture alpha; // RGB with a fourth sample: three delivered
  alpha.width = 2;
  alpha.height = 1;
  alpha.photometric = PHOTOMETRIC_RGB;
  alpha.samples = 4;
  alpha.rows = {1, 2, 3, 99, 4, 5, 6, 99};
  EXPECT_EQ(ReadFile<TIFReader>(Tiff("a.tif", alpha)).pixels, (Bytes{1, 2, 3, 4, 5, 6}));

  test::TiffFixture tiled; // tiles cannot be read row by row: refused at open
  tiled.width = tiled.height = 40;
  tiled.tileSide = 16;
  const Outcome t = ReadFile<TIFReader>(Tiff("t.tif", tiled));
  EXPECT_FALSE(t.opened);
  EXPECT_EQ(t.message, "cannot handle tiled TIFF image!");
}

TEST_F(Malformed, PnmHeadersAndRasters) {
  const struct {
    std::string file;
    bool opens;
    std::string message; // %s: the path
    Bytes pixels;        // empty: nothing loads
  } cases[] = {
      {"P5 2 1 x255\n\1\2", false, "max value in the PNM file <%s> corrupted!", {}},
      {"P9 2 1 255\n", false, "File <%s>'s header doesn't appear to be a PNM format!", {}},
      {"P6 70000 70000 255\n", false, "image size (70000x70000) is out of range!", {}},
      {"P5 3 1 15\n\x01\x07\x0f", true, "", {17, 119, 255}},
      // Failures in the last two rows are tolerated: the row repeats the one above.
      {"P2 2 2 255\n1 2 x 3 4", true, "garbage characters in image data.", {1, 2, 1, 2}},
      {"P6 1 3 255\n\1\2\3\4\5\6", true, "error reading image data.", {1, 2, 3, 4, 5, 6, 4, 5, 6}},
      // A file that cannot hold the rows before the last two is refused
      // before the image's memory is taken.
      {"P6 1 4 255\n\1\2\3", false, "image size (1x4) is out of range!", {}},
      {"P5 2147483647 1 255\n0123456789abcdef", false, "image size (2147483647x1) is out of range!", {}},
  };
  for (const auto& c : cases) {
    const std::string path = Write("f.pnm", Bytes(c.file.begin(), c.file.end()));
    const Outcome o = ReadFile<PNMReader>(path);
    char expected[256];
    std::snprintf(expected, sizeof expected, c.message.c_str(), path.c_str());
    EXPECT_EQ(o.opened, c.opens) << c.file;
    EXPECT_EQ(o.message, expected) << c.file;
    EXPECT_EQ(o.pixels, c.pixels) << c.file;
  }
}

class MalformedJpeg : public Malformed {
protected:
  std::string Jpeg(const std::string& name, int components, J_COLOR_SPACE input, J_COLOR_SPACE file,
                   int size = 8) {
    const std::string path = folder_.File(name);
    EXPECT_TRUE(test::WriteJpeg(path, size, size, components, input, file,
                                   test::Pattern(size, size, components)));
    return path;
  }
};

TEST_F(MalformedJpeg, ColourSpacesOfTheFile) {
  EXPECT_EQ(ReadFile<JPGReader>(Jpeg("cmyk.jpg", 4, JCS_CMYK, JCS_CMYK)).cls, "CMYK");
  EXPECT_EQ(ReadFile<JPGReader>(Jpeg("rgb.jpg", 3, JCS_RGB, JCS_RGB)).cls, "RGB");
  EXPECT_EQ(ReadFile<JPGReader>(Jpeg("ycc.jpg", 3, JCS_RGB, JCS_YCbCr)).cls, "RGB");
  const Outcome ycck = ReadFile<JPGReader>(Jpeg("ycck.jpg", 4, JCS_CMYK, JCS_YCCK));
  EXPECT_FALSE(ycck.opened); // libjpeg cannot turn YCCK into RGB
  EXPECT_NE(ycck.printed, "");
  const Outcome unknown = ReadFile<JPGReader>(Jpeg("two.jpg", 2, JCS_UNKNOWN, JCS_UNKNOWN));
  EXPECT_FALSE(unknown.opened);
  EXPECT_EQ(unknown.message, "color space unspecified!");
}

TEST_F(MalformedJpeg, DamageIsReportedWithoutEndingTheProcess) {
  const Outcome notJpeg = ReadFile<JPGReader>(Write("n.jpg", {'P', '6', '\n'}));
  EXPECT_FALSE(notJpeg.opened);
  EXPECT_NE(notJpeg.message.find("Not a JPEG file"), std::string::npos);
  EXPECT_NE(notJpeg.printed.find("Not a JPEG file"), std::string::npos);

  const Bytes whole = tessal::test::ReadBytes(Jpeg("whole.jpg", 3, JCS_RGB, JCS_YCbCr, 64));

  // A second scan where the end belongs: the rows load, the finish raises
  // libjpeg's error, which the reader survives.
  Bytes twoScans = whole;
  twoScans.resize(twoScans.size() - 2);
  size_t sos = 0;
  while (!(twoScans[sos] == 0xFF && twoScans[sos + 1] == 0xDA)) ++sos;
  const size_t length = static_cast<size_t>(twoScans[sos + 2]) << 8 | twoScans[sos + 3];
  twoScans.insert(twoScans.end(), twoScans.begin() + static_cast<long>(sos),
                  twoScans.begin() + static_cast<long>(sos + 2 + length));
  const Outcome finish = ReadFile<JPGReader>(Write("two.jpg", twoScans));
  EXPECT_EQ(finish.cls, "RGB");
  EXPECT_NE(finish.printed, "");
}

// Where the entropy-coded data of a file's only scan begins.
size_t ScanStart(const Bytes& file) {
  size_t sos = 0;
  while (!(file[sos] == 0xFF && file[sos + 1] == 0xDA)) ++sos;
  return sos + 2 + (static_cast<size_t>(file[sos + 2]) << 8 | file[sos + 3]);
}

Bytes Cut(const Bytes& file, size_t size) { return Bytes(file.begin(), file.begin() + static_cast<long>(size)); }

TEST_F(MalformedJpeg, AFileThatEndsEarlyFailsInsteadOfLoadingPadding) {
  // 64 x 64 with halved chroma: rows are decoded sixteen at a time.
  const Bytes whole = tessal::test::ReadBytes(Jpeg("whole.jpg", 3, JCS_RGB, JCS_YCbCr, 64));
  const size_t scan = ScanStart(whole), end = whole.size() - 2;
  const struct {
    const char* where;
    size_t size;
  } cuts[] = {
      {"before the scan", scan - 4},
      {"where the scan begins", scan},
      {"inside the first rows", scan + 8},
      {"half way", scan + (end - scan) / 2},
      {"inside the last sixteen rows", end - 8},
      {"only the end marker missing", end},
  };
  for (const auto& c : cuts) {
    const Outcome o = ReadFile<JPGReader>(Write("cut.jpg", Cut(whole, c.size)));
    EXPECT_EQ(o.cls, "") << c.where;
    EXPECT_TRUE(o.pixels.empty()) << c.where;
    EXPECT_NE(o.printed, "") << c.where;
    if (o.opened) {
      EXPECT_EQ(o.message, "failed loading image data!") << c.where;
      EXPECT_NE(o.printed.find("Premature end of JPEG file"), std::string::npos) << c.where << ": " << o.printed;
      EXPECT_NE(o.printed.find("error reading image data at row"), std::string::npos) << c.where;
    }
  }
}

TEST_F(MalformedJpeg, TheRowThatWouldBePaddedFailsAndSoDoTheRest) {
  const Bytes whole = tessal::test::ReadBytes(Jpeg("whole.jpg", 3, JCS_RGB, JCS_YCbCr, 64));
  const std::string path = Write("cut.jpg", Cut(whole, ScanStart(whole) + (whole.size() - ScanStart(whole)) / 2));
  JPGReader reader;
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(reader.OpenInputFile(path.c_str()), 1);
  Bytes row(64 * 3);
  int good = 0;
  while (good < 64 && reader.ReadNextRow(row.data()) == 1) ++good;
  // Rows are decoded in bands of sixteen, and the last two rows of a band
  // take their colour from the next one: the first failed row is one of
  // those when the next band holds the cut, else the band's first.
  EXPECT_TRUE(good % 16 == 0 || good % 16 == 14) << good;
  EXPECT_GT(good, 0);
  EXPECT_LT(good, 64);
  EXPECT_EQ(std::string(reader.GetErrorMessage()), "failed reading JPG scanline!");
  EXPECT_EQ(reader.ReadNextRow(row.data()), 0);
  reader.CloseInputFile();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Premature end of JPEG file\n");
}

TEST_F(MalformedJpeg, AFileCutInItsLastRowFailsUnlessNoOtherRowDependsOnIt) {
  // 65 rows of grey, decoded in bands of eight: the last band holds row 64
  // alone, so the cut fails only that row, which repeats row 63 as the
  // last two rows of every format may.
  const std::string grey = Jpeg("grey.jpg", 1, JCS_GRAYSCALE, JCS_GRAYSCALE, 65);
  const Outcome intact = ReadFile<JPGReader>(grey);
  const Bytes whole = tessal::test::ReadBytes(grey);
  const Outcome cut = ReadFile<JPGReader>(Write("cut.jpg", Cut(whole, whole.size() - 2 - 8)));
  ASSERT_EQ(cut.cls, "GRAY") << cut.printed;
  EXPECT_NE(cut.printed.find("Premature end of JPEG file"), std::string::npos);
  EXPECT_NE(cut.printed.find("error reading image data at row 64\n"), std::string::npos) << cut.printed;
  const long stride = 65;
  EXPECT_EQ(Bytes(cut.pixels.begin(), cut.pixels.end() - stride),
            Bytes(intact.pixels.begin(), intact.pixels.end() - stride));
  EXPECT_EQ(Bytes(cut.pixels.end() - stride, cut.pixels.end()),
            Bytes(intact.pixels.end() - 2 * stride, intact.pixels.end() - stride));

  // In colour with halved chroma rows 62 and 63 take their colour from the
  // last band too: the file fails.
  const Bytes colour = tessal::test::ReadBytes(Jpeg("colour.jpg", 3, JCS_RGB, JCS_YCbCr, 65));
  const Outcome cutColour = ReadFile<JPGReader>(Write("cut.jpg", Cut(colour, colour.size() - 2 - 8)));
  EXPECT_EQ(cutColour.cls, "");
  EXPECT_NE(cutColour.printed.find("error reading image data at row 62\n"), std::string::npos) << cutColour.printed;
}

TEST_F(MalformedJpeg, ClosingBeforeTheLastRowIsQuiet) {
  // libjpeg refuses to finish a decode with rows left; that refusal is the
  // caller's doing, not a fault of the file, so nothing is printed.
  const std::string path = Jpeg("early.jpg", 3, JCS_RGB, JCS_YCbCr, 16);
  unsigned char row[16 * 3];
  ::testing::internal::CaptureStderr();
  {
    JPGReader reader;
    ASSERT_EQ(reader.OpenInputFile(path.c_str()), 1);
    EXPECT_EQ(reader.ReadNextRow(row), 1);
    reader.CloseInputFile();
    ASSERT_EQ(reader.OpenInputFile(path.c_str()), 1); // the reader is usable again
  } // destroyed while open, no row read
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

} // namespace
} // namespace dustremoval
} // namespace tessal
