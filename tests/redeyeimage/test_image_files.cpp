// The red-eye readers and writers through the library's own protocol:
// round trips through every writer, names, headers and tags as written,
// the PNM reader's scaling, opening files of any format, and the texts of
// refusals.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "FakeFiles.h"
#include "Images.h"
#include "redeyeimage/ImageFiles.h"
#include "support/HandMadeFiles.h"

namespace tessal {
namespace redeyeimage {
namespace {

using test::Bytes;
using test::FileExists;
using test::MemoryImage;
using test::PixelsOf;
using test::Printed;
using test::ReadBytes;
using test::RowPattern;
using test::TempFolder;
using test::WriteBytes;
using test::WriteText;

using WriterMaker = std::function<RR_ImageWriter*(const char*)>;
using ImageMaker = std::function<SmartPtr<RR_Image>(int, int, const Bytes&)>;

// Each maker returns a bare pointer from new, so the tests put the result into a SmartPtr at once
// and let that release it.
WriterMaker Jpg = [](const char* name) { return new RR_JPGWriter(name); };
WriterMaker Bmp = [](const char* name) { return new RR_BMPWriter(name); };
WriterMaker Pnm = [](const char* name) { return new RR_PNMWriter(name); };
WriterMaker Tif = [](const char* name) { return new RR_TIFWriter(name); };

// These makers take width, height and the packed samples. The samples column in the test tables
// has to agree with the class chosen here (Rgb and Lhc 3, Gray 1, Cmyk 4), because the byte vector
// is sized from that column.
ImageMaker Rgb = MemoryImage<RR_RGBImage>;
ImageMaker Gray = MemoryImage<RR_GRAYImage>;
ImageMaker Cmyk = MemoryImage<RR_CMYKImage>;
ImageMaker Lhc = MemoryImage<RR_LHCImage>;

// Writes `image` through a new writer for `name`; the name the file got,
// or "" when operator>> failed.
std::string WriteImage(RR_Image& image, const WriterMaker& make, const std::string& name) {
  // The writer is held here, not in the caller, because its file name can change while it opens
  // the file. The name is therefore asked for after the copy and leaves as a std::string that
  // outlives the writer.
  SmartPtr<RR_ImageWriter> writer(make(name.c_str()));
  if ((image >> writer) != 1) return "";
  return writer->GetOutputFileName();
}

// A picture JPEG keeps well: smooth ramps.
Bytes Smooth(int width, int height, int samples) {
  // Neighbouring samples of a pixel are 30 apart, so swapped channels would show up as differences
  // far above the tolerances of 2 or 3 used for JPEG.
  Bytes bytes(static_cast<size_t>(width) * height * samples);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int s = 0; s < samples; ++s)
        bytes[(static_cast<size_t>(y) * width + x) * samples + s] = static_cast<uint8_t>(40 + 3 * x + 2 * y + 30 * s);
  return bytes;
}

// Different sizes give 256, one more than two bytes can differ by, so a picture of the wrong size
// fails whatever tolerance the caller compares with. Two empty vectors give 0.
int LargestDifference(const Bytes& a, const Bytes& b) {
  if (a.size() != b.size()) return 256;
  int largest = 0;
  // Bytes are promoted to int before the subtraction, so 3 - 5 is -2 and abs sees the true
  // distance instead of a wrapped byte.
  for (size_t i = 0; i < a.size(); ++i) largest = std::max(largest, std::abs(a[i] - b[i]));
  return largest;
}

TEST(RedEyeFiles, EveryWriterReadsBackThroughCreateDiskReadImage) {
  struct Case {
    const char* name;
    WriterMaker writer;
    ImageMaker image;
    int samples;
    int type;
    int tolerance; // JPEG is lossy
  };
  // The names already carry the extension the writer wants for that colour space, so the name that
  // comes back has to equal the one given. The loop relies on this when it reopens the file under
  // the original path.
  const Case cases[] = {
      {"rgb.jpg", Jpg, Rgb, 3, Ovk_RGB, 3},    {"gray.jpg", Jpg, Gray, 1, Ovk_GRAY, 2},
      {"cmyk.jpg", Jpg, Cmyk, 4, Ovk_CMYK, 3}, {"rgb.bmp", Bmp, Rgb, 3, Ovk_RGB, 0},
      {"gray.bmp", Bmp, Gray, 1, Ovk_GRAY, 0}, {"rgb.ppm", Pnm, Rgb, 3, Ovk_RGB, 0},
      {"gray.pgm", Pnm, Gray, 1, Ovk_GRAY, 0}, {"cmyk.ppm", Pnm, Cmyk, 4, Ovk_CMYK, 0},
      {"lhc.ppm", Pnm, Lhc, 3, Ovk_LHC, 0},    {"rgb.tif", Tif, Rgb, 3, Ovk_RGB, 0},
      {"gray.tif", Tif, Gray, 1, Ovk_GRAY, 0}, {"cmyk.tif", Tif, Cmyk, 4, Ovk_CMYK, 0},
  };
  TempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // At 37 pixels an RGB row takes 111 bytes and is stored as 112 in a bitmap, and a grey row of
    // 37 is stored as 40. A reader that forgot the padding would shift from the second row on.
    const int width = 37, height = 23; // odd sizes: padded BMP rows
    // Lossy cases get the ramps, since sharp patterns would not survive JPEG within the tolerance.
    // A tolerance of 0 marks the formats that must return exact bytes, and these can take the
    // harsher pattern.
    const Bytes pixels = c.tolerance > 0 ? Smooth(width, height, c.samples) : RowPattern(width, height, c.samples);
    SmartPtr<RR_Image> image = c.image(width, height, pixels);
    const std::string path = folder.File(c.name);
    ASSERT_EQ(WriteImage(*image, c.writer, path), path);
    SmartPtr<RR_Image> opened = RR_Image::CreateDiskReadImage(path.c_str());
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->GetImageType(), c.type);
    EXPECT_EQ(opened->GetWidth(), width);
    EXPECT_EQ(opened->GetHeight(), height);
    EXPECT_STREQ(opened->GetImageName(), path.c_str());
    // Type, size and name are checked before any row is requested. Copy without a rectangle and
    // without a writer then reads the whole picture into memory, where its pixels can be compared.
    SmartPtr<RR_Image> copy = opened->Copy(nullptr, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_LE(LargestDifference(PixelsOf(*copy), pixels), c.tolerance);
  }
}

TEST(RedEyeFiles, AStreamedCopyGoesFromFileToFileUnchanged) {
  TempFolder folder;
  const Bytes pixels = RowPattern(40, 30, 3);
  const std::string source = folder.File("source.ppm");
  ASSERT_EQ(WriteImage(*Rgb(40, 30, pixels), Pnm, source), source);
  struct Case {
    WriterMaker writer;
    const char* name;
  };
  const Case cases[] = {{Bmp, "copy.bmp"}, {Tif, "copy.tif"}, {Pnm, "copy.ppm"}};
  for (const Case& c : cases) {
    // The source is opened afresh for every target, so a copy does not depend on how far an
    // earlier one has read.
    SmartPtr<RR_Image> opened = RR_Image::CreateDiskReadImage(source.c_str());
    ASSERT_NE(opened, nullptr);
    const std::string target = folder.File(c.name);
    {
      // The inner block ends the writer's life before the target is opened for reading.
      SmartPtr<RR_ImageWriter> writer(c.writer(target.c_str()));
      // Left, top, right, bottom, with right and bottom exclusive: 25 - 5 gives 20 columns and 13
      // - 3 gives 10 rows. All four edges lie inside the 40x30 source, so nothing is clipped.
      tagRECT rect{5, 3, 25, 13};
      ASSERT_NE(opened->Copy(&rect, writer), nullptr);
    }
    SmartPtr<RR_Image> back = RR_Image::CreateDiskReadImage(target.c_str());
    ASSERT_NE(back, nullptr) << c.name;
    SmartPtr<RR_Image> copy = back->Copy(nullptr, nullptr);
    ASSERT_EQ(copy->GetWidth(), 20);
    ASSERT_EQ(copy->GetHeight(), 10);
    // Row y of the copy is row 3 + y of the source from column 5 on. For y = 0 that starts at byte
    // (3 * 40 + 5) * 3 = 375, and 60 bytes are 20 pixels of 3 samples.
    for (int y = 0; y < 10; ++y)
      EXPECT_EQ(std::memcmp(copy->GetInputRowPointer(y), pixels.data() + ((3 + y) * 40 + 5) * 3, 60), 0);
  }
}

TEST(RedEyeFiles, WriterNamesFollowEachFormatsRule) {
  struct Case {
    WriterMaker writer;
    ImageMaker image;
    int samples;
    const char* given;
    const char* written;
  };
  // In the JPG, BMP and TIF rows, names of up to four characters stay as they are, while longer
  // ones without the right extension get it appended. Letter case is ignored in the match, and
  // x.jpeg does not count as .jpg. The PNM writer has no such exception for short names (cmyk
  // becomes cmyk.ppm). It also corrects a PNM extension that does not suit the colour space by
  // replacing the middle letter alone, which is why out.PGM turns into out.PpM.
  const Case cases[] = {
      {Jpg, Rgb, 3, "out", "out"},           {Jpg, Rgb, 3, "abcd", "abcd"},
      {Jpg, Rgb, 3, "abcde", "abcde.jpg"},   {Jpg, Gray, 1, "a.Jpg", "a.Jpg"},
      {Jpg, Rgb, 3, "x.jpeg", "x.jpeg.jpg"}, {Bmp, Rgb, 3, "picture", "picture.bmp"},
      {Bmp, Gray, 1, "a.BMP", "a.BMP"},      {Bmp, Rgb, 3, "abcd", "abcd"},
      {Tif, Rgb, 3, "out", "out"},           {Tif, Gray, 1, "x.TIF", "x.TIF"},
      {Tif, Rgb, 3, "y.jpg", "y.jpg.tif"},   {Tif, Cmyk, 4, "z.tiff", "z.tiff.tif"},
      {Pnm, Gray, 1, "out.ppm", "out.pgm"},  {Pnm, Rgb, 3, "out.PGM", "out.PpM"},
      {Pnm, Rgb, 3, "out.jpg", "out.jpg.ppm"}, {Pnm, Cmyk, 4, "cmyk", "cmyk.ppm"},
      {Pnm, Gray, 1, "g.pgm", "g.pgm"},      {Pnm, Lhc, 3, "l.pbm", "l.ppm"},
  };
  // The rule looks at the whole name, so short names are given relative to
  // the working folder.
  char* const home = getcwd(nullptr, 0);
  for (const Case& c : cases) {
    TempFolder folder;
    // The working folder belongs to the whole process. It is set back before the loop body ends,
    // so the process is no longer inside the folder when TempFolder is destroyed and later tests
    // start where they expect to.
    ASSERT_EQ(chdir(folder.path().c_str()), 0);
    SCOPED_TRACE(c.given);
    SmartPtr<RR_Image> image = c.image(3, 2, RowPattern(3, 2, c.samples));
    EXPECT_EQ(WriteImage(*image, c.writer, c.given), c.written);
    EXPECT_TRUE(FileExists(folder.File(c.written)));
    ASSERT_EQ(chdir(home), 0);
  }
  // Given a null buffer, getcwd allocates the string it returns, so the caller has to free it.
  std::free(home);
}

TEST(RedEyeFiles, WritersRefuseWhatTheyCannotWrite) {
  // With a limit of 127 characters, 130 is refused as it stands. The 125 characters of the next
  // name fit, but .tif brings them to 129, so that refusal comes from the step that adds the
  // extension and has its own text.
  const std::string kLongName(130, 'n');
  const std::string kFullName(125, 'f'); // fits, but not with ".tif"
  struct Case {
    WriterMaker writer;
    Ovk_COLOR color;
    int width, height;
    const char* name;
    const char* message;
  };
  // Each row breaks one condition and is otherwise valid, so the message shows which check
  // refused. The two /nonexistent rows need a folder that is absent on the machine running the
  // tests; there the refusal comes from opening the file, not from checking the arguments.
  const Case cases[] = {
      {Jpg, Ovk_UNKNOWN, 2, 2, "a.jpg", "color space has not been set!"},
      {Jpg, Ovk_LHC, 2, 2, "a.jpg", "unexpected RR_Image color space!"},
      {Jpg, Ovk_RGB, 0, 2, "a.jpg", "RR_Image size (0x2) is zero!"},
      {Jpg, Ovk_RGB, 2, 2, "", "empty string or stdout cannot be used for JPG output file name!"},
      {Bmp, Ovk_CMYK, 2, 2, "a.bmp", "color representation other than GRAY and RGB cannot be saved as a bitmap!"},
      {Bmp, Ovk_GRAY, 2, 0, "a.bmp", "RR_Image size (2x0) is zero!"},
      {Bmp, Ovk_GRAY, 2, 2, "", "empty string cannot be used for BMP output file name!"},
      {Tif, Ovk_LHC, 2, 2, "a.tif", "unexpected RR_Image color space!"},
      {Tif, Ovk_RGB, 2, 2, "", "empty string cannot be used for TIF output file name!"},
      {Tif, Ovk_RGB, 2, 2, "/nonexistent/a.tif", "cannot open TIFF file </nonexistent/a.tif>!"},
      {Pnm, Ovk_UNKNOWN, 2, 2, "a.ppm", "color space has not been set!"},
      {Pnm, Ovk_RGB, 2, 2, "", "empty string or stdout cannot be used for PNM output file name!"},
      {Pnm, Ovk_RGB, 2, 2, "/nonexistent/a.ppm", "cannot open file </nonexistent/a.ppm> to write!"},
      {Jpg, Ovk_RGB, 2, 2, kLongName.c_str(), "file name is longer than 127 characters!"},
      {Tif, Ovk_RGB, 2, 2, kFullName.c_str(), "file name with its extension is longer than 127 characters!"},
  };
  for (const Case& c : cases) {
    SmartPtr<RR_ImageWriter> writer(c.writer(c.name));
    // The properties are set by hand instead of through an image, which lets the test try
    // combinations such as a zero width or an unset colour space.
    writer->SetImageColorSpace(c.color);
    writer->SetImageWidth(c.width);
    writer->SetImageHeight(c.height);
    EXPECT_EQ(writer->OpenOutputFile(), 0);
    EXPECT_STREQ(writer->GetErrorMessage(), c.message);
    EXPECT_FALSE(writer->IsFileOpen());
    // Names too long for the field are left out of this check. For the others a refused open must
    // not leave a changed name behind: the 125-character name has to come back without .tif.
    if (std::strlen(c.name) < kFileFieldBytes) {
      EXPECT_STREQ(writer->GetOutputFileName(), c.name); // kept as given
    }
  }
}

TEST(RedEyeFiles, WritersCloseThemselvesAfterTheLastRowAndOpenAgain) {
  struct Case {
    WriterMaker writer;
    const char* name;
    const char* alreadyOpen;
    const char* afterLastRow;
  };
  const Case cases[] = {
      {Jpg, "w.jpg", "A JPG file is already opened by this RR_ImageWriter!",
       "attempting writing data to an invalid JPG file!"},
      {Bmp, "w.bmp", "a bitmap file is already opened by this RR_ImageWriter!",
       "attempting writing data to an invalid Bitmap file!"},
      {Tif, "w.tif", "A TIFF file is already opened by this RR_ImageWriter!",
       "attempting writing data to an invalid TIF file!"},
      {Pnm, "w.pgm", "a PNM file is already opened by this RR_ImageWriter!",
       "attempting writing data to an invalid PNM file!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    SmartPtr<RR_ImageWriter> writer(c.writer(folder.File(c.name).c_str()));
    // Both rounds use the same writer object. The first creates the file and the second has to
    // replace it, which shows that closing resets the writer far enough to start again.
    for (int round = 0; round < 2; ++round) {
      // Colour space and size are set again before each open, so the test does not rely on them
      // surviving the close.
      writer->SetImageColorSpace(Ovk_GRAY);
      writer->SetImageWidth(4);
      writer->SetImageHeight(2);
      ASSERT_EQ(writer->OpenOutputFile(), 1);
      EXPECT_TRUE(writer->IsFileOpen());
      // Opening twice is refused, but the file in progress must not suffer: the two rows written
      // afterwards still have to succeed.
      EXPECT_EQ(writer->OpenOutputFile(), 0);
      EXPECT_STREQ(writer->GetErrorMessage(), c.alreadyOpen);
      // The last sample is 4 in the first round and 5 in the second, so the final read can tell
      // the two files apart.
      unsigned char row[4] = {1, 2, 3, static_cast<unsigned char>(4 + round)};
      EXPECT_EQ(writer->WriteNextRow(row), 1);
      // This can be checked in the first round only, because in the second the finished file of
      // the first is already there.
      if (round == 0) {
        EXPECT_FALSE(FileExists(folder.File(c.name))); // not in place before it is complete
      }
      // A row can be handed over in two ways: by pointer, as above, or by filling the writer's own
      // buffer and passing null. The second row takes the buffer path. As the height is 2 it is
      // also the last row, so this call closes the file and puts it in place without a separate
      // close.
      std::memcpy(writer->GetOutputBuffer(), row, 4);
      EXPECT_EQ(writer->WriteNextRow(nullptr), 1);
      EXPECT_FALSE(writer->IsFileOpen());
      EXPECT_EQ(writer->GetNextRowNumber(), 0);
      EXPECT_TRUE(FileExists(folder.File(c.name)));
      EXPECT_EQ(writer->WriteNextRow(row), 0);
      EXPECT_STREQ(writer->GetErrorMessage(), c.afterLastRow);
    }
    SmartPtr<RR_Image> back = RR_Image::CreateDiskReadImage(folder.File(c.name).c_str());
    ASSERT_NE(back, nullptr);
    // Row 1, column 3 holds 4 + 1 = 5 from the second round, and a grey 5 is reported as equal
    // red, green and blue, hence 0x050505.
    EXPECT_EQ(back->Copy(nullptr, nullptr)->GetPixelColor(1, 3), 0x050505u); // the second file
  }
}

TEST(RedEyeFiles, AnUnfinishedFileLeavesTheDestinationAsItWas) {
  for (const WriterMaker& make : {Jpg, Bmp, Pnm, Tif}) {
    TempFolder folder;
    const std::string path = folder.File("keep.me");
    ASSERT_TRUE(WriteText(path, "precious"));
    {
      SmartPtr<RR_ImageWriter> writer(make(path.c_str()));
      writer->SetImageColorSpace(Ovk_RGB);
      writer->SetImageWidth(3);
      writer->SetImageHeight(3);
      ASSERT_EQ(writer->OpenOutputFile(), 1);
      unsigned char row[9] = {};
      // One of the three rows is written, so the writer is released while its file is still
      // incomplete.
      ASSERT_EQ(writer->WriteNextRow(row), 1);
    } // released with a row missing
    const Bytes kept = ReadBytes(path);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "precious");
    // The name has no extension the PNM writer knows, so its RGB output would end up at
    // keep.me.ppm. Nothing may appear there either.
    EXPECT_EQ(ReadBytes(path + ".ppm").size(), 0u);
  }
}

TEST(RedEyeFiles, BitmapSizesAndResolution) {
  struct Case {
    ImageMaker image;
    int samples;
    uint32_t offBits, rowBytes;
  };
  // The pixel data starts after 14 + 40 = 54 header bytes, plus 256 * 4 = 1024 bytes of palette
  // for grey, which makes 1078. A row of 5 grey pixels is padded from 5 to 8 bytes, a row of 5 RGB
  // pixels from 15 to 16.
  const Case cases[] = {{Gray, 1, 1078, 8}, {Rgb, 3, 54, 16}};
  for (const Case& c : cases) {
    TempFolder folder;
    SmartPtr<RR_Image> image = c.image(5, 3, RowPattern(5, 3, c.samples));
    // The two resolutions differ so that swapped axes would be noticed. They are stored per metre
    // with a factor of 39: 72 * 39 = 2808 and 300 * 39 = 11700. The reader has to undo the same
    // factor, or the exact comparisons at the end fail.
    image->SetXResolution(72.0f);
    image->SetYResolution(300.0f);
    const std::string path = WriteImage(*image, Bmp, folder.File("size.bmp"));
    const Bytes file = ReadBytes(path);
    ASSERT_EQ(file.size(), c.offBits + 3 * c.rowBytes);
    // Assembles a little-endian value byte by byte, so alignment and the machine's byte order do
    // not matter. The top byte is widened to unsigned first because shifting it by 24 as an int
    // could reach the sign bit.
    auto u32 = [&](size_t at) { return file[at] | file[at + 1] << 8 | file[at + 2] << 16 | uint32_t(file[at + 3]) << 24; };
    EXPECT_EQ(u32(2), file.size());
    EXPECT_EQ(u32(10), c.offBits);
    EXPECT_EQ(u32(22), 3u); // positive: bottom row first
    EXPECT_EQ(u32(34), 3 * c.rowBytes);
    EXPECT_EQ(u32(38), 2808u);
    EXPECT_EQ(u32(42), 11700u);
    // Grey files declare their full palette, colour files none. In the pixel check that follows,
    // offset 2 picks the red sample, since bitmaps store blue first.
    EXPECT_EQ(u32(46), c.samples == 1 ? 256u : 0u);
    // The top image row is the last stored row.
    EXPECT_EQ(file[c.offBits + 2 * c.rowBytes + (c.samples == 3 ? 2 : 0)], image->GetInputRowPointer(0)[0]);
    SmartPtr<RR_Image> back = RR_Image::CreateDiskReadImage(path.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetXResolution(), 72.0f);
    EXPECT_EQ(back->GetYResolution(), 300.0f);
  }
}

TEST(RedEyeFiles, TiffWriterTags) {
  struct Case {
    ImageMaker image;
    int samples;
    uint16_t photometric;
  };
  const Case cases[] = {{Gray, 1, PHOTOMETRIC_MINISBLACK}, {Rgb, 3, PHOTOMETRIC_RGB}, {Cmyk, 4, PHOTOMETRIC_SEPARATED}};
  for (const Case& c : cases) {
    TempFolder folder;
    SmartPtr<RR_Image> image = c.image(6, 4, RowPattern(6, 4, c.samples));
    image->SetXResolution(150.0f);
    image->SetYResolution(75.0f);
    const std::string path = WriteImage(*image, Tif, folder.File("tags.tif"));
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    // Everything starts at zero or null, and none of the expected values is zero, so a tag missing
    // from the file fails its check. TIFFGetField takes untyped arguments, so each variable must
    // have exactly the width libtiff writes for that tag, 32 bits for the sizes and 16 for the
    // short tags.
    uint32_t width = 0, height = 0, rowsPerStrip = 0;
    uint16_t bits = 0, spp = 0, photometric = 0, compression = 0, planar = 0, unit = 0, orientation = 0, fill = 0;
    float xres = 0, yres = 0;
    char* document = nullptr;
    char* description = nullptr;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    TIFFGetField(tif, TIFFTAG_ORIENTATION, &orientation);
    TIFFGetField(tif, TIFFTAG_FILLORDER, &fill);
    TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres);
    TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yres);
    TIFFGetField(tif, TIFFTAG_DOCUMENTNAME, &document);
    TIFFGetField(tif, TIFFTAG_IMAGEDESCRIPTION, &description);
    EXPECT_EQ(width, 6u);
    EXPECT_EQ(height, 4u);
    EXPECT_EQ(bits, 8);
    EXPECT_EQ(spp, c.samples);
    EXPECT_EQ(photometric, c.photometric);
    EXPECT_EQ(compression, COMPRESSION_NONE);
    EXPECT_EQ(planar, PLANARCONFIG_CONTIG);
    EXPECT_EQ(rowsPerStrip, 1u);
    EXPECT_EQ(unit, RESUNIT_INCH);
    EXPECT_EQ(orientation, ORIENTATION_TOPLEFT);
    EXPECT_EQ(fill, FILLORDER_MSB2LSB);
    EXPECT_EQ(xres, 150.0f);
    EXPECT_EQ(yres, 75.0f);
    // Both strings belong to the open TIFF handle, so they have to be compared before TIFFClose.
    EXPECT_STREQ(document, "Standard Input");
    EXPECT_STREQ(description, "converted VK file");
    TIFFClose(tif);
    SmartPtr<RR_Image> back = RR_Image::CreateDiskReadImage(path.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetXResolution(), 150.0f);
  }
}

TEST(RedEyeFiles, PnmHeaderOfAWrittenFile) {
  TempFolder folder;
  SmartPtr<RR_Image> image = Rgb(640, 480, Bytes(640 * 480 * 3, 7));
  const Bytes file = ReadBytes(WriteImage(*image, Pnm, folder.File("vga.ppm")));
  const std::string header = "P6\n640 480\n255\n";
  ASSERT_EQ(file.size(), header.size() + 640 * 480 * 3);
  EXPECT_EQ(std::string(file.begin(), file.begin() + header.size()), header);
  // The PNM writer marks CMYK with P7 and LHC with P8, with one header layout for both. The path
  // has no extension, so .ppm is appended and the file is read back under that name. The expected
  // lengths are 11 header bytes plus 4 or 3 samples.
  WriteImage(*Cmyk(1, 1, {1, 2, 3, 4}), Pnm, folder.File("c"));
  const Bytes p7 = ReadBytes(folder.File("c.ppm"));
  EXPECT_EQ(std::string(p7.begin(), p7.end()), std::string("P7\n1 1\n255\n\x01\x02\x03\x04", 15));
  WriteImage(*Lhc(1, 1, {9, 8, 7}), Pnm, folder.File("l"));
  const Bytes p8 = ReadBytes(folder.File("l.ppm"));
  EXPECT_EQ(std::string(p8.begin(), p8.end()), std::string("P8\n1 1\n255\n\x09\x08\x07", 14));
}

// The first row of a PNM file given as text (raw samples written as
// escapes).
Bytes FirstPnmRow(const std::string& text, int* type, std::string* message) {
  TempFolder folder;
  const std::string path = folder.File("in.pnm");
  WriteBytes(path, Bytes(text.begin(), text.end()));
  RR_PNMReader reader(path.c_str());
  // If the open fails, the message is set, the row is empty and *type keeps what the caller put
  // there.
  if (reader.OpenInputFile() != 1) {
    *message = reader.GetErrorMessage();
    return {};
  }
  *type = reader.GetImageColor();
  // The buffer starts zeroed and is returned even when reading the row fails, so samples the
  // reader did not reach show up as 0 in the result.
  Bytes row(static_cast<size_t>(reader.GetImageWidth()) * reader.GetImageSamplesPerPixel());
  *message = reader.ReadNextRow(row.data()) == 1 ? "" : reader.GetErrorMessage();
  return row;
}

TEST(RedEyeFiles, PnmReaderScalesEverySampleByTheMaximum) {
  struct Case {
    std::string text;
    int type;
    Bytes row;
    const char* message;
  };
  // Samples are scaled to 0..255 by the file's maximum: 7 of 15 gives 7 * 255 / 15 = 119. Two-byte
  // samples come high byte first, so 0x1234 of 65535 gives 18, or 0x12, and 1001 of 1000 ends at
  // 255. In P1 and P4 a set bit is black: 0x60 starts with bits 0110 and gives 255, 0, 0, 255.
  // Strings with raw samples carry an explicit length, since a zero byte would otherwise end them.
  const Case cases[] = {
      {"P2 3 1 15 15 7 0", Ovk_GRAY, {255, 119, 0}, ""},
      {std::string("P5 3 1 15\n\x0f\x07\x00", 13), Ovk_GRAY, {255, 119, 0}, ""},
      {std::string("P6 1 1 127\n\x7f\x7f\x00", 14), Ovk_RGB, {255, 255, 0}, ""},
      {std::string("P5 1 1 65535\n\x12\x34", 15), Ovk_GRAY, {0x12}, ""},
      {std::string("P5 2 1 1000\n\x03\xe8\x03\xe9", 16), Ovk_GRAY, {255, 255}, ""}, // 1001 is above the maximum
      {"P3 2 1 255 1 2 3 4 5 6", Ovk_RGB, {1, 2, 3, 4, 5, 6}, ""},
      {"P1 4 1 0110", Ovk_GRAY, {255, 0, 0, 255}, ""},
      {std::string("P4 4 1\n\x60", 8), Ovk_GRAY, {255, 0, 0, 255}, ""},
      {"P2 # width\n2 # height\n1,# maximum\n255 9 10", Ovk_GRAY, {9, 10}, ""},
      {std::string("P7 1 1 255\n\x01\x02\x03\x04", 15), Ovk_CMYK, {1, 2, 3, 4}, ""},
      {std::string("P8 1 1 255\n\x05\x06\x07", 14), Ovk_LHC, {5, 6, 7}, ""},
      {std::string("P4 16 1\n\x00", 9), Ovk_GRAY, Bytes(16, 255), "RR_Image data appears to be truncated"},
      {"P2 3 1 255 1 2", Ovk_GRAY, {1, 2, 0}, "RR_Image data appears to be truncated"},
      {"P2 2 1 255 1 x2", Ovk_GRAY, {1, 2}, "garbage characters in RR_Image data."},
      {std::string("P5 2 1 65535\n\x01\x02\x03", 16), Ovk_GRAY, {1, 0}, "error reading RR_Image data."},
      {std::string("P6 2 1 255\n\x01\x02", 13), Ovk_RGB, {}, "error reading RR_Image data."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 2));
    int type = 0;
    std::string message;
    // Damaged data still opens, so the type is checked in those rows too. What was read before the
    // damage stays: in the 65535 file of three bytes, 0x0102 scales to 1 and the half sample
    // leaves 0. After a stray x the 2 is still read, although the row is reported as bad.
    const Bytes row = FirstPnmRow(c.text, &type, &message);
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(type, c.type);
    // An empty expected row means that the buffer's content after the failure is left open.
    if (!c.row.empty()) {
      EXPECT_EQ(row, c.row);
    }
  }
}

TEST(RedEyeFiles, PnmReaderRefusals) {
  struct Case {
    std::string text;
    const char* message; // %s: the path
  };
  const Case cases[] = {
      {"P9 1 1 255\n\x01", "File <%s>'s header doesn't appear to be a PNM format!"},
      {"X5 1 1 255\n\x01", "File <%s>'s header doesn't appear to be a PNM format!"},
      {"P5 1 1 0\n\x01", "max value in the PNM file <%s> corrupted!"},
      {"P5 1 1 x255\n\x01", "max value in the PNM file <%s> corrupted!"},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    const std::string path = folder.File("bad.pnm");
    WriteText(path, c.text);
    RR_PNMReader reader(path.c_str());
    EXPECT_EQ(reader.OpenInputFile(), 0);
    char expected[256];
    std::snprintf(expected, sizeof expected, c.message, path.c_str());
    EXPECT_STREQ(reader.GetErrorMessage(), expected);
  }
  // Constructing a reader with an empty name is allowed; the refusal comes when it is opened.
  RR_PNMReader stdinNever("");
  EXPECT_EQ(stdinNever.OpenInputFile(), 0);
  EXPECT_STREQ(stdinNever.GetErrorMessage(), "empty string or stdin cannot be used for PNM input file name!");
}

TEST(RedEyeFiles, ReadersStopAtTheLastRow) {
  TempFolder folder;
  SmartPtr<RR_Image> image = Gray(3, 2, RowPattern(3, 2, 1));
  struct Case {
    WriterMaker writer;
    std::function<RR_ImageReader*(const char*)> reader;
    const char* name;
    const char* beyond;
  };
  // The PNM reader's text starts with a capital letter, unlike the other three, so each row
  // carries its own.
  const Case cases[] = {
      {Jpg, [](const char* n) { return new RR_JPGReader(n); }, "r.jpg", "attempting to read beyond RR_Image data!"},
      {Bmp, [](const char* n) { return new RR_BMPReader(n); }, "r.bmp", "attempting to read beyond RR_Image data!"},
      {Tif, [](const char* n) { return new RR_TIFReader(n); }, "r.tif", "attempting to read beyond RR_Image data!"},
      {Pnm, [](const char* n) { return new RR_PNMReader(n); }, "r.pgm", "Attempting to read beyond RR_Image data!"},
  };
  for (const Case& c : cases) {
    const std::string path = WriteImage(*image, c.writer, folder.File(c.name));
    SmartPtr<RR_ImageReader> reader(c.reader(path.c_str()));
    ASSERT_EQ(reader->OpenInputFile(), 1);
    EXPECT_EQ(reader->GetImageColor(), Ovk_GRAY);
    EXPECT_EQ(reader->GetImageSamplesPerPixel(), 1);
    unsigned char row[3];
    EXPECT_EQ(reader->ReadNextRow(row), 1);
    EXPECT_EQ(reader->ReadNextRow(row), 1);
    EXPECT_EQ(reader->ReadNextRow(row), 0);
    EXPECT_STREQ(reader->GetErrorMessage(), c.beyond);
    reader->CloseInputFile();
    // Closing resets the row number to 0, yet the next read must still be refused. The counter
    // alone therefore does not tell whether a row can be read.
    EXPECT_EQ(reader->GetNextRowNumber(), 0);
    EXPECT_EQ(reader->ReadNextRow(row), 0);
  }
}

TEST(RedEyeFiles, JpegColourSpacesOpenAsTheirClass) {
  struct Case {
    int components, inputColor, fileColor;
    int type;
  };
  const Case cases[] = {
      {1, 1 /* JCS_GRAYSCALE */, 1, Ovk_GRAY},
      {3, 2 /* JCS_RGB */, 2, Ovk_RGB}, // RGB-coded, no YCbCr
      {3, 2, 3 /* JCS_YCbCr */, Ovk_RGB},
      {4, 4 /* JCS_CMYK */, 4, Ovk_CMYK},
  };
  TempFolder folder;
  for (const Case& c : cases) {
    // The stored colour space goes into the name because the component count and input colour
    // repeat; the four values differ, so no file overwrites another.
    const std::string path = folder.File("c" + std::to_string(c.fileColor) + ".jpg");
    ASSERT_TRUE(test::WriteJpeg(path, 8, 8, c.components, c.inputColor, c.fileColor, Bytes(64 * c.components, 128)));
    SmartPtr<RR_Image> image = RR_Image::CreateDiskReadImage(path.c_str());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetImageType(), c.type);
    EXPECT_EQ(image->GetSamplesPerPixel(), c.components);
  }
}

TEST(RedEyeFiles, CreateDiskReadImageProbesEveryReader) {
  TempFolder folder;
  const std::string text = folder.File("notes.txt");
  WriteText(text, "just some words, no picture");
  struct Case {
    std::string path;
    const char* message;
  };
  const Case cases[] = {
      {text, "RR_Image::CreateDiskReadImage>> cannot read file <%s>\n"},
      {folder.File("missing.jpg"), "RR_Image::CreateDiskReadImage>> cannot read file <%s>\n"},
      {"", "RR_Image::CreateDiskReadImage>> cannot read file <%s>\n"},
  };
  for (const Case& c : cases) {
    SmartPtr<RR_Image> image;
    char expected[512];
    std::snprintf(expected, sizeof expected, c.message, c.path.c_str());
    // libjpeg's own text may come first.
    const std::string printed = Printed([&] { image = RR_Image::CreateDiskReadImage(c.path.c_str()); });
    // This has to stop the test when it fails: the sizes are unsigned, so with shorter output the
    // subtraction below would wrap and substr would throw.
    ASSERT_GE(printed.size(), std::strlen(expected));
    EXPECT_EQ(printed.substr(printed.size() - std::strlen(expected)), expected);
    EXPECT_EQ(image, nullptr);
  }
  EXPECT_EQ(RR_Image::CreateDiskReadImage(nullptr), nullptr);

  // A bitmap is only taken by the last probe; its size and resolution are
  // there before any row is read.
  test::BmpFixture bmp;
  bmp.width = 2;
  bmp.height = 2;
  // Two pixels of three bytes take 6 bytes, padded to 8, and two such rows make 16.
  bmp.pixels = Bytes(16, 9);
  const std::string path = folder.File("probe.bmp");
  WriteBytes(path, test::MakeBmp(bmp));
  SmartPtr<RR_Image> image = RR_Image::CreateDiskReadImage(path.c_str());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetImageType(), Ovk_RGB);
  EXPECT_EQ(image->GetWidth(), 2);
  EXPECT_EQ(image->GetImageData()->GetBufHeight(), 1); // a one-row ring
  RR_ImageReader* reader = RR_ImageReader::TryAllReaderOpen(path.c_str());
  ASSERT_NE(reader, nullptr);
  EXPECT_NE(dynamic_cast<RR_BMPReader*>(reader), nullptr);
  // The reader comes back with a reference count of 0, which means that nobody owns it yet. As no
  // SmartPtr takes it over here, the test deletes it itself.
  EXPECT_EQ(reader->getRefCount(), 0);
  delete reader;
}

} // namespace
} // namespace redeyeimage
} // namespace tessal
