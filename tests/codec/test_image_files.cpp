// The reader-writer protocol of the codec core: texts from a library's
// tables, recorded names and row guards, output files written beside their
// destination, and 16-bit rows through the TIFF and PNM readers and writers.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "codec/BmpCodec.h"
#include "codec/FileNames.h"
#include "codec/ImageFileProtocol.h"
#include "codec/OutputFile.h"
#include "codec/PnmCodec.h"
#include "codec/TiffCodec.h"
#include "support/HandMadeFiles.h"
#include "support/TempFiles.h"

namespace tessal {
namespace codec {
namespace {

using test::Bytes;
using Samples = std::vector<uint16_t>;

// BeyondImage has a text here and in kOwn, so a lookup through both tables shows which one wins.
// NameTooLong is listed here alone and is reached only through the fallback.
constexpr StatusText kShared[] = {
    {FileStatus::NameTooLong, "name longer than %d!"},
    {FileStatus::BeyondImage, "shared beyond"},
};
constexpr MessageTable kSharedTable(kShared);
// The entries cover the forms a text may take: a string, a signed and an unsigned number, a null
// text, and numbered placeholders that take the details out of order.
constexpr StatusText kOwn[] = {
    {FileStatus::CannotOpen, "cannot open <%s>!"},
    {FileStatus::ImageSize, "size (%dx%u) refused"},
    {FileStatus::BeyondImage, "own beyond"},
    {FileStatus::LoadFailed, nullptr},
    {FileStatus::ReadFailed, "image %2$d, line %1$d"},
};

// The field starts full of 'x' with no zero in it, so the returned string ends where
// WriteStatusText put its terminator. Lookups go to kOwn first and then to kSharedTable, which is
// linked by pointer and must outlive the combined table.
std::string Message(FileStatus status, const StatusDetail& detail, size_t size = 64) {
  std::vector<char> field(size, 'x');
  WriteStatusText(field.data(), size, MessageTable(MessageTable(kOwn), &kSharedTable), status, detail);
  return field.data();
}

TEST(StatusTexts, TablesFillTheirPlaceholdersWithinTheField) {
  EXPECT_EQ(Message(FileStatus::CannotOpen, Text("a.tif")), "cannot open <a.tif>!");
  // 4294967295 does not fit a signed 32-bit int, so the detail has to carry its numbers in a wider
  // type and still print them correctly through %u.
  EXPECT_EQ(Message(FileStatus::ImageSize, Numbers(-3, 4294967295LL)), "size (-3x4294967295) refused");
  EXPECT_EQ(Message(FileStatus::BeyondImage, StatusDetail()), "own beyond");
  EXPECT_EQ(Message(FileStatus::ReadFailed, Numbers(7, 2)), "image 2, line 7");
  EXPECT_EQ(Message(FileStatus::NameTooLong, Numbers(127)), "name longer than 127!");
  // A field of 16 keeps 15 characters of the text, "cannot open <a-", and the terminator. A text
  // that is too long is cut, while a name that is too long is refused.
  EXPECT_EQ(Message(FileStatus::CannotOpen, Text("a-long-name.tif"), 16), "cannot open <a-");
  EXPECT_EQ(Message(FileStatus::NoMoreImages, StatusDetail()), "no more image to read"); // not in the tables
  std::vector<char> field(16, '\0');
  std::strcpy(field.data(), "kept");
  // LoadFailed is listed with a null text, which leaves the field as it was. That differs from a
  // status missing from the tables, which gets a default text.
  WriteStatusText(field.data(), field.size(), MessageTable(kOwn), FileStatus::LoadFailed, StatusDetail());
  EXPECT_STREQ(field.data(), "kept");
}

// The protocol works on the caller's two arrays, so their contents can be checked after each call.
// The steps build on one another: the name and message left by one call are what the next one
// starts from.
TEST(FileProtocol, NamesAreRecordedWholeOrRefusedAndRowsGuarded) {
  char name[8], message[64];
  FileProtocol protocol(name, message, MessageTable(kOwn, &kSharedTable));
  EXPECT_EQ(protocol.RecordName("abc"), FileStatus::Ok);
  EXPECT_STREQ(name, "abc");
  // Eight characters need nine bytes. The refusal empties the name and writes the limit into the
  // message as 7, the array size less the terminator.
  EXPECT_EQ(protocol.RecordName("abcdefgh"), FileStatus::NameTooLong);
  EXPECT_STREQ(name, "");
  EXPECT_STREQ(message, "name longer than 7!");
  EXPECT_EQ(protocol.RecordName(nullptr), FileStatus::EmptyName);
  // "pic" with ".bmp" takes seven characters and fits; "pics.bmp" would take eight, so the next
  // output name is refused once its extension is counted.
  EXPECT_EQ(protocol.RecordOutputName("pic", ExtensionRule::EveryName, ".bmp"), FileStatus::Ok);
  EXPECT_STREQ(name, "pic.bmp");
  EXPECT_EQ(protocol.RecordOutputName("pics", ExtensionRule::EveryName, ".bmp"), FileStatus::NameTooLong);
  EXPECT_EQ(protocol.Fail(FileStatus::CannotOpen), 0);
  EXPECT_STREQ(message, "cannot open <>!"); // the field was emptied by the refusal
  // The first argument tells whether rows may be read yet. When it is false the given status comes
  // back, although row 0 of 2 is in range. Rows count from 0, so row 1 is the last valid one and
  // row 2 is beyond the image.
  EXPECT_EQ(protocol.CheckRow(false, FileStatus::NotStarted, 0, 2), FileStatus::NotStarted);
  EXPECT_EQ(protocol.CheckRow(true, FileStatus::NotStarted, 1, 2), FileStatus::Ok);
  EXPECT_EQ(protocol.CheckRow(true, FileStatus::NotStarted, 2, 2), FileStatus::BeyondImage);
  EXPECT_STREQ(message, "own beyond");
}

TEST(FileNames, EachRuleFitsItsExtension) {
  // LongNames leaves the short "out" alone but extends "abcde". EveryName adds the extension
  // unless the name already ends with it in either case; a bare ".jpg" has nothing before the
  // suffix, so it is extended too. PnmMap changes just the middle letter of an existing PNM
  // suffix, so "out.PPM" becomes "out.PgM" with its other capitals kept, and appends the extension
  // to other names.
  const struct {
    const char* name;
    ExtensionRule rule;
    const char* extension;
    const char* fitted;
  } cases[] = {
      {"out", ExtensionRule::LongNames, ".tif", "out"},       {"abcde", ExtensionRule::LongNames, ".tif", "abcde.tif"},
      {"a.TIF", ExtensionRule::LongNames, ".tif", "a.TIF"},   {"abc", ExtensionRule::EveryName, ".jpg", "abc.jpg"},
      {".jpg", ExtensionRule::EveryName, ".jpg", ".jpg.jpg"}, {"x.JPG", ExtensionRule::EveryName, ".jpg", "x.JPG"},
      {"out.PPM", ExtensionRule::PnmMap, ".pgm", "out.PgM"},   {"b.pbm", ExtensionRule::PnmMap, ".ppm", "b.ppm"},
      {".ppm", ExtensionRule::PnmMap, ".pgm", ".ppm.pgm"},     {"x", ExtensionRule::PnmMap, ".ppm", "x.ppm"},
  };
  for (const auto& c : cases) {
    char field[32];
    ASSERT_TRUE(FitOutputName(field, sizeof field, c.name, c.rule, c.extension)) << c.name;
    EXPECT_STREQ(field, c.fitted);
  }
  // "abcde.tif" is nine characters long. When the fitted name does not fit, the field is emptied,
  // so no half-extended name is left to be opened.
  char small[8];
  EXPECT_FALSE(FitOutputName(small, sizeof small, "abcde", ExtensionRule::LongNames, ".tif"));
  EXPECT_STREQ(small, "");
}

// Each block ends the life of its OutputFile, so the checks after it see the disk as the
// destructor left it. The three blocks go through the three ways out: Discard, Commit, and
// destruction with neither.
TEST(OutputFile, WrittenBesideTheDestinationUntilCommitted) {
  test::TempFolder folder;
  const std::string path = folder.File("photo.pnm");
  ASSERT_TRUE(test::WriteText(path, "old"));
  {
    OutputFile file;
    ASSERT_TRUE(file.Create(path.c_str(), WriteTarget::Beside, true));
    EXPECT_NE(std::string(file.WritingPath()), path);
    std::fputs("new", file.Stream());
    file.Discard();
    // The path being written must stay readable after Discard, since it is used here to check that
    // the file is gone.
    EXPECT_FALSE(test::FileExists(file.WritingPath()));
  }
  EXPECT_EQ(test::ReadBytes(path), (Bytes{'o', 'l', 'd'}));
  {
    OutputFile file;
    ASSERT_TRUE(file.Create(path.c_str(), WriteTarget::Beside, true));
    std::fputs("new", file.Stream());
    // The new data is already going into the stream, yet the destination still reads "old". Its
    // content changes at Commit, so a failure before that point costs nothing.
    EXPECT_EQ(test::ReadBytes(path), (Bytes{'o', 'l', 'd'}));
    ASSERT_TRUE(file.Commit());
  }
  EXPECT_EQ(test::ReadBytes(path), (Bytes{'n', 'e', 'w'}));
  {
    OutputFile file; // dropped while active: nothing is left of it
    // The string behind this pointer dies at the end of the statement, while the file is removed
    // later, when the object is destroyed.
    ASSERT_TRUE(file.Create(folder.File("dropped").c_str(), WriteTarget::Destination, true));
  }
  EXPECT_FALSE(test::FileExists(folder.File("dropped")));
}

// Rows of 16-bit samples as one buffer.
Samples Ramp(size_t count, unsigned start, unsigned step) {
  // The cast keeps the low 16 bits, so a ramp passing 65535 would wrap. The ramps used here stay
  // below that: the first ends at 1000 + 14 * 4099 = 58386.
  Samples s(count);
  for (size_t i = 0; i < count; ++i) s[i] = static_cast<uint16_t>(start + i * step);
  return s;
}

// The sample count is derived from the colour so that the two cannot disagree. The density unit
// stays at the layout's default, which the TIFF test expects to come back as inches.
ImageLayout LayoutOf(int width, int height, SampleColor color, int bits) {
  ImageLayout layout;
  layout.width = width;
  layout.height = height;
  layout.color = color;
  layout.samplesPerPixel = SamplesOfColor(color);
  layout.bitsPerSample = bits;
  layout.xDensity = layout.yDensity = 300;
  return layout;
}

// Writes every image, row after row, into one file.
bool WriteImages(ImageFileWriter& writer, const std::string& path, const std::vector<ImageLayout>& layouts,
                 const std::vector<Bytes>& pixels) {
  // The calls follow the order the writers need: Open, then StartImage, the rows and EndImage for
  // each image, then Finish. The first status other than Ok stops the run with false. There must
  // be one pixel buffer for each layout, holding height times RowBytes bytes.
  if (writer.Open(path.c_str()) != FileStatus::Ok) return false;
  for (size_t i = 0; i < layouts.size(); ++i) {
    if (writer.StartImage(layouts[i]) != FileStatus::Ok) return false;
    const size_t rowBytes = layouts[i].RowBytes();
    for (int y = 0; y < layouts[i].height; ++y)
      if (writer.WriteRow(pixels[i].data() + y * rowBytes) != FileStatus::Ok) return false;
    if (writer.EndImage() != FileStatus::Ok) return false;
  }
  return writer.Finish() == FileStatus::Ok;
}

// The reader must already have an image started, because its layout sizes the buffer. A failing
// row is reported through EXPECT and reading goes on, so one bad row does not hide the state of
// those after it.
Bytes ReadImage(ImageFileReader& reader) {
  const size_t rowBytes = reader.Layout().RowBytes();
  Bytes pixels(rowBytes * static_cast<size_t>(reader.Layout().height));
  for (int y = 0; y < reader.Layout().height; ++y)
    EXPECT_EQ(reader.ReadRow(pixels.data() + y * rowBytes), FileStatus::Ok) << "row " << y;
  return pixels;
}

// The bytes come out in the machine's own memory order, the form in which 16-bit samples pass
// through WriteRow and ReadRow. They are therefore not the byte order of a file.
Bytes AsBytes(const Samples& s) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
  return Bytes(p, p + 2 * s.size());
}

TEST(TiffFiles, SixteenBitImagesInEveryDirectoryRoundTrip) {
  test::TempFolder folder;
  const std::string path = folder.File("pages.tif");
  // The three images differ in size, colour or depth, so a reader that kept the layout of one
  // directory for the next would be caught. Their buffers hold 5 * 3 and 4 * 2 * 3 samples of 16
  // bits, and 3 * 2 bytes.
  const std::vector<ImageLayout> layouts = {LayoutOf(5, 3, SampleColor::Gray, 16),
                                            LayoutOf(4, 2, SampleColor::Rgb, 16),
                                            LayoutOf(3, 2, SampleColor::Gray, 8)};
  const std::vector<Bytes> pixels = {AsBytes(Ramp(15, 1000, 4099)), AsBytes(Ramp(24, 7, 2731)),
                                     Bytes{0, 50, 100, 150, 200, 255}};
  TiffWriteFile writer(WriteTarget::Beside);
  ASSERT_TRUE(WriteImages(writer, path, layouts, pixels));

  TiffReadOptions wide;
  // Without this the reader refuses 16-bit images, as the narrow reader below shows.
  wide.maxBitsPerSample = 16;
  TiffReadFile reader(wide);
  ASSERT_EQ(reader.Open(path.c_str()), FileStatus::Ok);
  ASSERT_EQ(reader.Images(), 3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(reader.StartImage(i), FileStatus::Ok);
    EXPECT_EQ(reader.Layout().bitsPerSample, layouts[i].bitsPerSample);
    EXPECT_EQ(reader.Layout().color, layouts[i].color);
    EXPECT_EQ(reader.Layout().densityUnit, DensityUnit::Inch);
    EXPECT_EQ(reader.Layout().xDensity, 300);
    EXPECT_EQ(ReadImage(reader), pixels[i]);
    // The widest row here takes 4 * 3 * 2 = 24 bytes, so 64 is room enough for whatever the reader
    // might write.
    unsigned char extra[64];
    EXPECT_EQ(reader.ReadRow(extra), FileStatus::BeyondImage);
  }
  EXPECT_EQ(reader.StartImage(3), FileStatus::NoMoreImages);
  // The first directory again, after the others.
  ASSERT_EQ(reader.StartImage(0), FileStatus::Ok);
  EXPECT_EQ(ReadImage(reader), pixels[0]);

  TiffReadFile narrow; // an 8-bit library
  ASSERT_EQ(narrow.Open(path.c_str()), FileStatus::Ok);
  // The refusal concerns this image alone: its detail gives the depth found, and the same open
  // reader goes on to start the 8-bit image at index 2.
  EXPECT_EQ(narrow.StartImage(0), FileStatus::BitsPerSample);
  EXPECT_EQ(narrow.Detail().numbers[0], 16);
  EXPECT_EQ(narrow.StartImage(2), FileStatus::Ok);
}

TEST(TiffFiles, SixteenBitWhiteIsZeroIsTurnedIntoBlackIsZero) {
  test::TempFolder folder;
  test::TiffFixture f;
  f.width = 2;
  f.height = 1;
  f.bits = 16;
  // Photometric 0 stores white as zero. The reader hands out 65535 minus each sample, so 0 becomes
  // 65535 and 1000 becomes 64535.
  f.photometric = 0;
  f.rows = AsBytes({0, 1000});
  ASSERT_TRUE(test::WriteTiff(folder.File("w.tif"), f));
  TiffReadOptions wide;
  wide.maxBitsPerSample = 16;
  TiffReadFile reader(wide);
  ASSERT_EQ(reader.Open(folder.File("w.tif").c_str()), FileStatus::Ok);
  ASSERT_EQ(reader.StartImage(0), FileStatus::Ok);
  EXPECT_EQ(ReadImage(reader), AsBytes({65535, 64535}));
}

// A little-endian TIFF of one directory: 8-bit samples (grey, or RGB with
// more than two), uncompressed or of another compression, one strip of
// width x height x samples bytes at offset 200, past the file's end.
Bytes TiffClaiming(uint32_t width, uint32_t height, uint16_t samples = 1, uint16_t compression = 1) {
  // The header points to a directory at offset 8, and the 9 after it is the entry count. It must
  // match the number of entry calls below, which go in ascending tag order as TIFF requires.
  Bytes b = {'I', 'I', 42, 0, 8, 0, 0, 0, 9, 0};
  // Each entry is a tag, a type, a count of one and a four-byte value. Written low byte first, a
  // 16-bit value lands in the first two value bytes, where a little-endian reader looks for it.
  auto entry = [&](uint16_t tag, uint16_t type, uint32_t value) {
    const uint8_t fields[12] = {uint8_t(tag),   uint8_t(tag >> 8),    uint8_t(type),         uint8_t(type >> 8),
                                1,              0,                    0,                     0,
                                uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    b.insert(b.end(), fields, fields + 12);
  };
  const uint16_t kShort = 3, kLong = 4;
  entry(256, kLong, width);
  entry(257, kLong, height);
  entry(258, kShort, 8);
  entry(259, kShort, compression);
  entry(262, kShort, samples > 2 ? 2 : 1);
  entry(273, kLong, 200);
  entry(277, kShort, samples);
  entry(278, kLong, height);
  entry(279, kLong, width * height * samples);
  // A next-directory offset of zero ends the chain. The file is then 8 + 2 + 9 * 12 + 4 = 122
  // bytes long.
  b.insert(b.end(), 4, 0);
  return b;
}

// Files whose headers claim more rows than they hold are refused at open,
// before a whole image of memory is spent on zeros; tiled TIFF files,
// whose rows cannot be read one by one, are refused too.
TEST(ShortFiles, ClaimsBeyondTheFileAndTilesAreRefusedAtOpen) {
  test::TempFolder folder;
  // Headers of 54 bytes, two palette entries of 4 and 8 bytes of pixels make up the 70. The
  // claimed row alone would need 715,000,000 / 8 = 89,375,000 bytes.
  test::BmpFixture bmp; // 70 bytes: a 1-bit row of 715,000,000 pixels
  bmp.width = 715000000;
  bmp.bits = 1;
  bmp.palette = {{0, 0, 0}, {255, 255, 255}};
  bmp.pixels = Bytes(8, 0);
  const Bytes bmpFile = test::MakeBmp(bmp);
  ASSERT_EQ(bmpFile.size(), 70u);
  ASSERT_TRUE(test::WriteBytes(folder.File("wide.bmp"), bmpFile));
  BmpReadFile bmpReader;
  EXPECT_EQ(bmpReader.Open(folder.File("wide.bmp").c_str()), FileStatus::ImageSize);
  EXPECT_EQ(bmpReader.Detail().numbers[0], 715000000);

  // The header takes 20 bytes and leaves 16 for a row that claims 2147483647.
  const std::string pgm = "P5 2147483647 1 255\n0123456789abcdef"; // 36 bytes
  ASSERT_EQ(pgm.size(), 36u);
  ASSERT_TRUE(test::WriteText(folder.File("wide.pgm"), pgm));
  PnmReadFile pnmReader(6);
  EXPECT_EQ(pnmReader.Open(folder.File("wide.pgm").c_str()), FileStatus::ImageSize);
  EXPECT_EQ(pnmReader.Detail().numbers[0], 2147483647);

  ASSERT_TRUE(test::WriteBytes(folder.File("tall.tif"), TiffClaiming(10000, 10000)));
  TiffReadFile tiffReader;
  // A TIFF opens even so, because the size belongs to a directory: the check comes with
  // StartImage. This one claims 100,000,000 bytes from a 122-byte file.
  ASSERT_EQ(tiffReader.Open(folder.File("tall.tif").c_str()), FileStatus::Ok);
  EXPECT_EQ(tiffReader.StartImage(0), FileStatus::ImageSize);

  // Compressed rows of 32,771 RGB pixels with 65,529 extra samples each: a
  // 2 GiB row that a 122-byte file cannot hold, nor any image here.
  ASSERT_TRUE(test::WriteBytes(folder.File("deep.tif"), TiffClaiming(32771, 2, 65532, 8)));
  TiffReadOptions extraSamples;
  // Extra samples are allowed so that the refusal comes from the size. One row would take 32,771 *
  // 65,532 = 2,147,549,172 bytes, more than a signed 32-bit int can hold.
  extraSamples.extraSamples = true;
  TiffReadFile deepReader(extraSamples);
  ASSERT_EQ(deepReader.Open(folder.File("deep.tif").c_str()), FileStatus::Ok);
  EXPECT_EQ(deepReader.StartImage(0), FileStatus::ImageSize);

  test::TiffFixture tiled;
  tiled.width = tiled.height = 40;
  tiled.tileSide = 16;
  ASSERT_TRUE(test::WriteTiff(folder.File("tiled.tif"), tiled));
  // The reader that has just refused an image is opened on another file, so a refusal must not
  // leave it unusable.
  ASSERT_EQ(tiffReader.Open(folder.File("tiled.tif").c_str()), FileStatus::Ok);
  EXPECT_EQ(tiffReader.StartImage(0), FileStatus::Tiled);

  // Files cut inside their last two rows still open: their loaders take
  // what the rows hold.
  ASSERT_TRUE(test::WriteText(folder.File("cut.pgm"), std::string("P5 2 4 255\n\1\2\3\4\5", 16)));
  // Of the eight pixel bytes claimed, five are there: two whole rows, half of the third and none
  // of the fourth.
  EXPECT_EQ(pnmReader.Open(folder.File("cut.pgm").c_str()), FileStatus::Ok);
}

TEST(TiffFiles, AnImageFinishedBeforeItsLastRowLeavesNothing) {
  test::TempFolder folder;
  const std::string path = folder.File("short.tif");
  TiffWriteFile writer(WriteTarget::Beside);
  ASSERT_EQ(writer.Open(path.c_str()), FileStatus::Ok);
  ASSERT_EQ(writer.StartImage(LayoutOf(2, 2, SampleColor::Gray, 8)), FileStatus::Ok);
  const unsigned char row[2] = {1, 2};
  ASSERT_EQ(writer.WriteRow(row), FileStatus::Ok);
  // One of two rows was written. EndImage reports the gap, and Finish repeats the failure instead
  // of putting a partial file at the destination.
  EXPECT_EQ(writer.EndImage(), FileStatus::Incomplete);
  EXPECT_EQ(writer.Finish(), FileStatus::Incomplete);
  EXPECT_FALSE(test::FileExists(path));
}

// Images of a few megabytes are written a block of rows at a time; every
// row, the last block's few included, lands where a row-by-row write puts it.
TEST(StreamWriters, RowsSpanningSeveralBlocksLandInPlace) {
  test::TempFolder folder;
  const int width = 1001, height = 700; // rows of 3003 bytes, 3004 stored in a bitmap
  Bytes pixels(static_cast<size_t>(width) * 3 * height);
  // The second term makes the pattern drift against the row length: each row starts 30 higher than
  // the one before, modulo 256, so a row stored in the wrong place does not match.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7 + i / 3001);
  const ImageLayout layout = LayoutOf(width, height, SampleColor::Rgb, 8);

  PnmWriteFile pnm(WriteTarget::Beside);
  ASSERT_TRUE(WriteImages(pnm, folder.File("big.ppm"), {layout}, {pixels}));
  const std::string header = "P6\n1001 700\n255\n";
  Bytes expected(header.begin(), header.end());
  expected.insert(expected.end(), pixels.begin(), pixels.end());
  EXPECT_EQ(test::ReadBytes(folder.File("big.ppm")), expected);

  for (const bool bottomUp : {true, false}) {
    SCOPED_TRACE(bottomUp ? "bottom-up" : "top-down");
    BmpWriteFile bmp(WriteTarget::Beside, bottomUp);
    ASSERT_TRUE(WriteImages(bmp, folder.File("big.bmp"), {layout}, {pixels}));
    const Bytes file = test::ReadBytes(folder.File("big.bmp"));
    // Bitmap rows are padded to a multiple of four, so 3003 bytes become 3004. The row is built
    // from zeros below, which makes the padding byte part of the comparison.
    const size_t stored = 3004;
    ASSERT_EQ(file.size(), 54 + stored * height);
    for (int k = 0; k < height; ++k) {
      // Stored row 0 is image row 699 in a bottom-up file and image row 0 in a top-down one.
      const int y = bottomUp ? height - 1 - k : k;
      Bytes row(stored, 0);
      // Bitmaps store blue first: byte 0 of a pixel is sample 2 of the RGB source and byte 2 is
      // sample 0.
      for (int x = 0; x < width; ++x)
        for (int c = 0; c < 3; ++c) row[3 * x + c] = pixels[(static_cast<size_t>(y) * width + x) * 3 + 2 - c];
      const auto begin = file.begin() + 54 + static_cast<std::ptrdiff_t>(k * stored);
      ASSERT_EQ(Bytes(begin, begin + static_cast<std::ptrdiff_t>(stored)), row) << "stored row " << k;
    }
  }
}

TEST(PnmFiles, SixteenBitRowsAreWrittenMostSignificantFirstAndReadBack) {
  test::TempFolder folder;
  const std::string path = folder.File("wide.ppm");
  const Samples samples = {0x1234, 0xFFFF, 0x0001, 0x8000, 0x00FF, 0x7F00};
  PnmWriteFile writer(WriteTarget::Beside);
  ASSERT_TRUE(WriteImages(writer, path, {LayoutOf(2, 1, SampleColor::Rgb, 16)}, {AsBytes(samples)}));
  Bytes expected = {'P', '6', '\n', '2', ' ', '1', '\n', '6', '5', '5', '3', '5', '\n'};
  // Shifting gives the high byte first on every machine, so 0x1234 must appear as 0x12, 0x34
  // whatever the order in memory.
  for (uint16_t s : samples) expected.insert(expected.end(), {static_cast<uint8_t>(s >> 8), static_cast<uint8_t>(s)});
  EXPECT_EQ(test::ReadBytes(path), expected);

  PnmReadFile reader(7, 16);
  ASSERT_EQ(reader.Open(path.c_str()), FileStatus::Ok);
  EXPECT_EQ(reader.Layout().bitsPerSample, 16);
  EXPECT_EQ(ReadImage(reader), AsBytes(samples));
}

TEST(PnmFiles, SixteenBitRowsOfNarrowerFilesSpanTheFullScale) {
  // Samples are stretched to 65535: from a maximum of 255, 128 becomes 128 * 257 = 32896, and 1023
  // of 1023 becomes 65535. A value of 2000 above that maximum is clamped. In bitmaps a 1 is black,
  // so the top bits 101 of 0xa0 give 0, 65535, 0. Texts holding a zero byte are built with an
  // explicit length, or they would end there.
  const struct {
    std::string file;
    Samples row;
  } cases[] = {
      {std::string("P5 3 1 255\n\x00\x80\xff", 14), {0, 128 * 257, 65535}},
      {"P2 3 1 1023\n0 1023 2000", {0, 65535, 65535}},
      {"P1 2 1\n1 0", {0, 65535}},
      {std::string("P4 3 1\n\xa0", 8), {0, 65535, 0}},
  };
  test::TempFolder folder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = folder.File("n.pnm");
    ASSERT_TRUE(test::WriteText(path, c.file));
    PnmReadFile reader(7, 16);
    ASSERT_EQ(reader.Open(path.c_str()), FileStatus::Ok);
    EXPECT_EQ(ReadImage(reader), AsBytes(c.row));
  }
}

} // namespace
} // namespace codec
} // namespace tessal
