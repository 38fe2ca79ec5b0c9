// The dust library's readers and writers: every format round-trips grey
// and colour, writers name and lay out their files as the format says, and
// readers and writers follow the open, row and close protocol.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "Fixtures.h"
#include "dustremoval/ImageFiles.h"

namespace tessal {
namespace dustremoval {
namespace {

using test::Bytes;
using test::ClassOf;
using test::MakeImage;
using test::PixelsOf;
using tessal::test::FileExists;
using tessal::test::ReadBytes;
using tessal::test::TempFolder;

// A smooth picture, which JPEG keeps close at quality 100.
Bytes Smooth(int width, int height, int samples) {
  // The largest value used here is 40 + 36 + 8 + 90 = 174, for 13 x 5 pixels of four samples, so
  // the ramp never wraps around in a byte. A much wider picture would wrap and lose its
  // smoothness.
  Bytes b;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < samples; ++c) b.push_back(static_cast<uint8_t>(40 + 3 * x + 2 * y + 30 * c));
  return b;
}

// A name other than RGB, GRAY or CMYK gives an LHC image, so a misspelt class name does not fail
// here. The pixels must hold width * height times the count that SamplesOfClass gives for the same
// name.
std::unique_ptr<Image> MakeOfClass(const std::string& cls, int width, int height,
                                   const Bytes& pixels) {
  if (cls == "RGB") return MakeImage<RGBImage>(width, height, 3, pixels);
  if (cls == "GRAY") return MakeImage<GRAYImage>(width, height, 1, pixels);
  if (cls == "CMYK") return MakeImage<CMYKImage>(width, height, 4, pixels);
  return MakeImage<LHCImage>(width, height, 3, pixels);
}

// RGB and LHC both have three samples.
int SamplesOfClass(const std::string& cls) { return cls == "GRAY" ? 1 : cls == "CMYK" ? 4 : 3; }

// The caller owns the new writer. An unknown format name falls through to JPG, as it does in
// ReaderFor, so the two stay paired.
std::unique_ptr<ImageWriter> WriterFor(const std::string& format) {
  if (format == "TIF") return std::unique_ptr<ImageWriter>(new TIFWriter);
  if (format == "BMP") return std::unique_ptr<ImageWriter>(new BMPWriter);
  if (format == "PNM") return std::unique_ptr<ImageWriter>(new PNMWriter);
  return std::unique_ptr<ImageWriter>(new JPGWriter);
}

// The reader returned is not open yet; OpenInputFile has to succeed before rows or an image can be
// read.
std::unique_ptr<ImageReader> ReaderFor(const std::string& format) {
  if (format == "TIF") return std::unique_ptr<ImageReader>(new TIFReader);
  if (format == "BMP") return std::unique_ptr<ImageReader>(new BMPReader);
  if (format == "PNM") return std::unique_ptr<ImageReader>(new PNMReader);
  return std::unique_ptr<ImageReader>(new JPGReader);
}

TEST(RoundTrip, EveryFormatKeepsItsColourTypes) {
  const struct {
    const char* format;
    const char* cls;
    int tolerance;
  } cases[] = {
      {"TIF", "RGB", 0}, {"TIF", "GRAY", 0}, {"TIF", "CMYK", 0}, {"BMP", "RGB", 0},
      {"BMP", "GRAY", 0}, {"PNM", "RGB", 0}, {"PNM", "GRAY", 0}, {"PNM", "CMYK", 0},
      {"PNM", "LHC", 0},  {"JPG", "RGB", 3}, {"JPG", "GRAY", 1}, {"JPG", "CMYK", 1},
  };
  TempFolder folder;
  for (const auto& c : cases) {
    // The assertions run inside a loop, so the trace is what tells which format and class failed.
    SCOPED_TRACE(std::string(c.format) + " " + c.cls);
    const int w = 13, h = 5, samples = SamplesOfClass(c.cls);
    const Bytes pixels = c.tolerance ? Smooth(w, h, samples) : test::Pattern(w, h, samples, 3);
    std::unique_ptr<Image> image(MakeOfClass(c.cls, w, h, pixels));
    image->SetXResolution(300);
    image->SetYResolution(150);
    std::unique_ptr<ImageWriter> writer = WriterFor(c.format);
    // SaveImage stamps only the size; resolutions are the writer's.
    writer->SetXResolution(image->GetXResolution());
    writer->SetYResolution(image->GetYResolution());
    ASSERT_EQ(image->SaveImage(writer.get(), folder.File(std::string("rt_") + c.cls).c_str()), 1);
    std::unique_ptr<ImageReader> reader = ReaderFor(c.format);
    // The writer may add or change the extension, so the file must be reopened under the name the
    // writer reports, not the one passed to SaveImage. The extension also keeps apart the formats
    // that share a stem such as rt_RGB.
    ASSERT_EQ(reader->OpenInputFile(writer->GetOutputFileName()), 1) << reader->GetErrorMessage();
    std::unique_ptr<Image> back(reader->ReadImage());
    ASSERT_NE(back, nullptr) << reader->GetErrorMessage();
    EXPECT_EQ(ClassOf(back.get()), c.cls);
    EXPECT_STREQ(back->GetImageDescription(), image->GetImageDescription());
    EXPECT_EQ(back->GetWidth(), w);
    EXPECT_EQ(back->GetHeight(), h);
    const Bytes got = PixelsOf(*back);
    ASSERT_EQ(got.size(), pixels.size());
    int worst = 0;
    // The bytes are promoted to int before the subtraction, so a negative difference is kept and
    // abs gives the true distance.
    for (size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::abs(got[i] - pixels[i]));
    EXPECT_LE(worst, c.tolerance);
    const bool tiff = std::string(c.format) == "TIF";
    // Only TIFF brings the resolution back. The other readers report 0 although their writers were
    // given 300 and 150 too. The two values differ so that exchanged axes would show.
    EXPECT_EQ(back->GetXResolution(), tiff ? 300 : 0);
    EXPECT_EQ(back->GetYResolution(), tiff ? 150 : 0);
  }
}

TEST(RoundTrip, TryAllReaderOpenFindsEachFormat) {
  TempFolder folder;
  std::unique_ptr<Image> image(MakeImage<RGBImage>(4, 4, 3, Smooth(4, 4, 3)));
  for (const char* format : {"TIF", "BMP", "PNM", "JPG"}) {
    std::unique_ptr<ImageWriter> writer = WriterFor(format);
    ASSERT_EQ(image->SaveImage(writer.get(), folder.File(std::string("probe_") + format).c_str()), 1);
    // The reader comes back already open, which is why its width can be asked for without another
    // call, and the caller owns it. JPG is recognised by elimination, as the other three types are
    // tested first.
    std::unique_ptr<ImageReader> reader(TryAllReaderOpen(writer->GetOutputFileName()));
    ASSERT_NE(reader, nullptr) << format;
    const std::string found = dynamic_cast<TIFReader*>(reader.get())   ? "TIF"
                              : dynamic_cast<BMPReader*>(reader.get()) ? "BMP"
                              : dynamic_cast<PNMReader*>(reader.get()) ? "PNM"
                                                                       : "JPG";
    EXPECT_EQ(found, format);
    EXPECT_EQ(reader->GetImageWidth(), 4);
  }
  tessal::test::WriteText(folder.File("notes.txt"), "no picture here\n");
  ::testing::internal::CaptureStderr(); // the JPEG library says why it refuses
  // A file that none of the readers accepts, an empty name and a null name all give a null
  // pointer.
  EXPECT_EQ(TryAllReaderOpen(folder.File("notes.txt").c_str()), nullptr);
  EXPECT_EQ(TryAllReaderOpen(""), nullptr);
  EXPECT_EQ(TryAllReaderOpen(nullptr), nullptr);
  ::testing::internal::GetCapturedStderr();
}

// Runs in a scratch working folder, so that short names stay short.
class OutputNames : public ::testing::Test {
protected:
  // The writers limit the whole name to 127 characters, folder included. Working inside the folder
  // lets the tests use bare names and measure that limit exactly.
  void SetUp() override {
    ASSERT_NE(getcwd(previous_, sizeof previous_), nullptr);
    ASSERT_EQ(chdir(folder_.path().c_str()), 0);
  }
  // The working folder belongs to the whole process, so it must be restored for later tests.
  // TearDown runs before the members are destroyed, so the process has left folder_ by then.
  void TearDown() override { EXPECT_EQ(chdir(previous_), 0); }

  // Everything is reported in one string: the name used, or a prefix "refused: " with the message,
  // or "missing: " if the call succeeded but no file has that name. One comparison thus covers the
  // name, the result and the file on disk.
  std::string Written(const std::string& format, const std::string& cls, const std::string& name) {
    std::unique_ptr<Image> image(MakeOfClass(cls, 2, 1, Bytes(2 * SamplesOfClass(cls), 7)));
    std::unique_ptr<ImageWriter> writer = WriterFor(format);
    if (image->SaveImage(writer.get(), name.c_str()) != 1) return "refused: " + std::string(writer->GetErrorMessage());
    const std::string used = writer->GetOutputFileName();
    return FileExists(used) ? used : "missing: " + used;
  }

  // Each test gets its own fixture object and so its own folder, which keeps files of one test
  // from satisfying another.
  TempFolder folder_;
  // getcwd fails if the path does not fit here, and SetUp then stops the test.
  char previous_[4096];
};

TEST_F(OutputNames, EachWriterFitsItsExtension) {
  // TIF leaves names of up to four characters alone: "abcd" stays and "abcde" gains .tif. The
  // other writers add an extension to short names too. Case is ignored when matching, only the
  // exact three-letter extension counts, and a name that is nothing but an extension gets another
  // one. PNM corrects a related extension in place by changing its middle letter, so "out.PPM"
  // becomes "out.PgM" for grey, while CMYK and LHC share .ppm with RGB.
  const struct {
    const char* format;
    const char* cls;
    const char* name;
    const char* used;
  } cases[] = {
      {"TIF", "RGB", "out", "out"},           {"TIF", "RGB", "abcd", "abcd"},
      {"TIF", "GRAY", "abcde", "abcde.tif"},  {"TIF", "CMYK", "a.TIF", "a.TIF"},
      {"TIF", "RGB", "x.tiff", "x.tiff.tif"}, {"TIF", "RGB", "p.jpg", "p.jpg.tif"},
      {"JPG", "RGB", "x.jp", "x.jp.jpg"},     {"JPG", "GRAY", "abc", "abc.jpg"},
      {"JPG", "RGB", "photo.JPG", "photo.JPG"}, {"JPG", "RGB", ".jpg", ".jpg.jpg"},
      {"JPG", "CMYK", "x.jpeg", "x.jpeg.jpg"}, {"BMP", "RGB", "pic", "pic.bmp"},
      {"BMP", "GRAY", "a.BMP", "a.BMP"},      {"BMP", "RGB", "abcd", "abcd.bmp"},
      {"PNM", "GRAY", "out.PPM", "out.PgM"},  {"PNM", "GRAY", "out", "out.pgm"},
      {"PNM", "GRAY", "a.pgm", "a.pgm"},      {"PNM", "GRAY", "b.pbm", "b.pgm"},
      {"PNM", "GRAY", ".ppm", ".ppm.pgm"},    {"PNM", "RGB", "out.PGM", "out.PpM"},
      {"PNM", "RGB", "c.pbm", "c.ppm"},       {"PNM", "RGB", "x.jpg", "x.jpg.ppm"},
      {"PNM", "CMYK", "cmyk", "cmyk.ppm"},    {"PNM", "LHC", "l.pgm", "l.ppm"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Written(c.format, c.cls, c.name), c.used) << c.format << " " << c.cls << " " << c.name;
}

TEST_F(OutputNames, ANameThatDoesNotFitIsRefusedNotCut) {
  // Four characters of extension bring 123 to exactly 127, the longest name allowed, and 124 to
  // 128. The extension must therefore be counted before the name is judged.
  const std::string fits(123, 'n'), tooLong(124, 'n');
  const struct {
    const char* format;
    const char* extension;
  } cases[] = {{"TIF", ".tif"}, {"BMP", ".bmp"}, {"PNM", ".ppm"}, {"JPG", ".jpg"}};
  for (const auto& c : cases) {
    EXPECT_EQ(Written(c.format, "RGB", fits), fits + c.extension);
    EXPECT_EQ(Written(c.format, "RGB", tooLong),
              "refused: file name with its extension is longer than 127 characters!")
        << c.format;
  }
  // A reader adds no extension, so 128 is the first length that is too long. No such file exists,
  // yet the message is about the length, so that check comes before the attempt to open.
  const std::string path(128, 'p');
  for (const char* format : {"TIF", "BMP", "PNM", "JPG"}) {
    std::unique_ptr<ImageReader> reader = ReaderFor(format);
    EXPECT_EQ(reader->OpenInputFile(path.c_str()), 0);
    EXPECT_STREQ(reader->GetErrorMessage(), "file name is longer than 127 characters!");
  }
}

TEST(Protocol, EmptyNamesAreRefusedAndStandardStreamsNeverUsed) {
  const struct {
    const char* format;
    const char* reading;
    const char* writing;
  } cases[] = {
      {"TIF", "empty string cannot be used for TIF input file name!",
       "empty string cannot be used for TIF output file name!"},
      {"BMP", "empty string cannot be used for BMP input file name!",
       "empty string cannot be used for BMP output file name!"},
      {"PNM", "empty string cannot be used for PNM input file name!",
       "empty string cannot be used for PNM output file name!"},
      {"JPG", "empty string cannot be used for JPG input file name!",
       "empty string cannot be used for JPG output file name!"},
  };
  for (const auto& c : cases)
    for (const char* name : {"", static_cast<const char*>(nullptr)}) {
      // An empty and a null name must give the same message. The null in the list is cast because
      // both elements need one common type for the list to be deduced.
      std::unique_ptr<ImageReader> reader = ReaderFor(c.format);
      EXPECT_EQ(reader->OpenInputFile(name), 0);
      EXPECT_STREQ(reader->GetErrorMessage(), c.reading);
      std::unique_ptr<ImageWriter> writer = WriterFor(c.format);
      // A size is set first so that the name is the only thing wrong; with 0 x 0 the writer would
      // have a second reason to refuse.
      writer->SetImageWidth(1);
      writer->SetImageHeight(1);
      EXPECT_EQ(writer->OpenOutputFile(name, GRAY), 0);
      EXPECT_STREQ(writer->GetErrorMessage(), c.writing);
    }
}

TEST(Protocol, WritersRefuseColourSpacesSizesAndRowsTheyCannotTake) {
  TempFolder folder;
  const struct {
    const char* format;
    Ovk_COLOR_SPACE colour;
    const char* message;
  } refusals[] = {
      {"TIF", LHC, "unexpected image color space!"},
      {"JPG", LHC, "unexpected image color space!"},
      {"JPG", UNKNOWN_COLOR, "unexpected image color space!"},
      {"PNM", UNKNOWN_COLOR, "unexpected image color space!"},
      {"BMP", CMYK, "color representation other than GRAY and RGB cannot be saved as a bitmap!"},
  };
  for (const auto& r : refusals) {
    std::unique_ptr<ImageWriter> writer = WriterFor(r.format);
    // The size is valid here, which leaves the colour space as the only cause of the refusal.
    writer->SetImageWidth(2);
    writer->SetImageHeight(2);
    EXPECT_EQ(writer->OpenOutputFile(folder.File("c").c_str(), r.colour), 0);
    EXPECT_STREQ(writer->GetErrorMessage(), r.message);
  }
  const struct {
    const char* format;
    const char* already;
    const char* invalid;
  } rows[] = {
      {"TIF", "A TIFF file is already opened by this ImageWriter!",
       "attempting writing data to an invalid TIF file!"},
      {"BMP", "a bitmap file is already opened by this ImageWriter!",
       "attempting writing data to an invalid Bitmap file!"},
      {"PNM", "a PNM file is already opened by this ImageWriter!",
       "attempting writing data to an invalid PNM file!"},
      {"JPG", "A JPG file is already opened by this ImageWriter!",
       "attempting writing data to an invalid JPG file!"},
  };
  // Three bytes are one full grey row at the width of 3 set below.
  unsigned char row[3] = {1, 2, 3};
  for (const auto& r : rows) {
    // One writer goes through all the states. A failed open leaves it closed but usable, so
    // setting a size and opening again works.
    std::unique_ptr<ImageWriter> writer = WriterFor(r.format);
    EXPECT_EQ(writer->OpenOutputFile(folder.File("z").c_str(), GRAY), 0);
    EXPECT_STREQ(writer->GetErrorMessage(), "image size (0x0) is zero!");
    EXPECT_EQ(writer->WriteNextRow(row), 0);
    EXPECT_STREQ(writer->GetErrorMessage(), r.invalid);
    writer->SetImageWidth(3);
    writer->SetImageHeight(1);
    ASSERT_EQ(writer->OpenOutputFile(folder.File(std::string("one_") + r.format).c_str(), GRAY), 1);
    // The refused second open must not disturb the first file: the next row is still accepted.
    // With a height of 1 that row completes the image, and one more is turned away.
    EXPECT_EQ(writer->OpenOutputFile(folder.File("two").c_str(), GRAY), 0);
    EXPECT_STREQ(writer->GetErrorMessage(), r.already);
    EXPECT_EQ(writer->WriteNextRow(row), 1);
    EXPECT_EQ(writer->WriteNextRow(row), 0);
    EXPECT_STREQ(writer->GetErrorMessage(), "number of rows written has already equal to image height!");
    writer->CloseOutputFile();
    // The reported name must still be that of the first file. Had the refused call replaced it
    // with "two", no such file would be found.
    EXPECT_TRUE(FileExists(writer->GetOutputFileName()));
  }
}

TEST(Protocol, ReadersAnswerOpenRowAndImageRequestsInOrder) {
  TempFolder folder;
  std::unique_ptr<Image> image(MakeImage<GRAYImage>(3, 2, 1, {1, 2, 3, 4, 5, 6}));
  const struct {
    const char* format;
    const char* already;
    const char* closedRow;
    const char* beyond;
  } cases[] = {
      {"TIF", "a TIF file <%s> is already opened by this ImageReader!", "try reading data from an invalid TIF file!",
       "attempting to read beyond image data!"},
      {"BMP", "a BMP file <%s> is already opened by this ImageReader!",
       "try reading data from an invalid file pointer!", "attempting to read beyond image data!"},
      {"PNM", "a PNM file <%s> is already opened by this ImageReader!",
       "try reading data from an invalid file pointer!", "Attempting to read beyond image data!"},
      {"JPG", "a JPG file <%s> is already opened by this ImageReader!", "try reading data from an invalid JPG file!",
       "attempting to read beyond image data!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    std::unique_ptr<ImageWriter> writer = WriterFor(c.format);
    ASSERT_EQ(image->SaveImage(writer.get(), folder.File(std::string("p_") + c.format).c_str()), 1);
    const std::string name = writer->GetOutputFileName();
    std::unique_ptr<ImageReader> reader = ReaderFor(c.format);
    unsigned char row[3];
    // Before any open, a row request and an image request fail with different messages, and
    // ReadImage returns null.
    EXPECT_EQ(reader->ReadNextRow(row), 0);
    EXPECT_STREQ(reader->GetErrorMessage(), c.closedRow);
    EXPECT_EQ(reader->ReadImage(), nullptr);
    EXPECT_STREQ(reader->GetErrorMessage(), "no input file is currently open!");
    ASSERT_EQ(reader->OpenInputFile(name.c_str()), 1);
    EXPECT_EQ(reader->GetImageColorSpace(), GRAY);
    EXPECT_EQ(reader->GetImageSamplesPerPixel(), 1);
    // Asking again for the file that is already open succeeds, while another name is refused until
    // the reader is closed. The file "other" does not exist, so the message shows that the open
    // file is noticed first.
    EXPECT_EQ(reader->OpenInputFile(name.c_str()), 1);
    EXPECT_EQ(reader->OpenInputFile(folder.File("other").c_str()), 0);
    char expected[256];
    // The message names the file that is open, not the one requested. Names have at most 127
    // characters, so 256 bytes hold the whole text.
    std::snprintf(expected, sizeof expected, c.already, name.c_str());
    EXPECT_STREQ(reader->GetErrorMessage(), expected);
    // The first row must still be next after the two extra open calls. JPG values may differ by
    // one level; the other formats are exact.
    EXPECT_EQ(reader->ReadNextRow(row), 1);
    for (int x = 0; x < 3; ++x) EXPECT_NEAR(row[x], x + 1, std::string(c.format) == "JPG" ? 1 : 0);
    EXPECT_EQ(reader->ReadNextRow(row), 1);
    EXPECT_EQ(reader->ReadNextRow(row), 0);
    EXPECT_STREQ(reader->GetErrorMessage(), c.beyond);
    // Closing brings back the message of a reader that was never opened, not the one about reading
    // beyond the data.
    reader->CloseInputFile();
    EXPECT_EQ(reader->ReadNextRow(row), 0);
    EXPECT_STREQ(reader->GetErrorMessage(), c.closedRow);
  }
}

TEST(Protocol, OnlyTheBitmapReaderStaysOpenAfterReadingTheImage) {
  TempFolder folder;
  std::unique_ptr<Image> image(MakeImage<RGBImage>(2, 1, 3, Smooth(2, 1, 3)));
  for (const char* format : {"TIF", "BMP", "PNM", "JPG"}) {
    std::unique_ptr<ImageWriter> writer = WriterFor(format);
    ASSERT_EQ(image->SaveImage(writer.get(), folder.File(std::string("k_") + format).c_str()), 1);
    std::unique_ptr<ImageReader> reader = ReaderFor(format);
    ASSERT_EQ(reader->OpenInputFile(writer->GetOutputFileName()), 1);
    const std::unique_ptr<Image> read(reader->ReadImage());
    unsigned char row[6];
    // The row request fails in each case, and the message tells the state: "beyond" means the
    // reader is open with its rows used up, anything else that it has closed itself. After
    // ReadImage a bitmap reader therefore needs CloseInputFile before it can take a different
    // file.
    EXPECT_EQ(reader->ReadNextRow(row), 0);
    const bool open = std::string(reader->GetErrorMessage()).find("beyond") != std::string::npos;
    EXPECT_EQ(open, std::string(format) == "BMP") << format << ": " << reader->GetErrorMessage();
  }
}

TEST(TiffWriter, WritesTheTagTable) {
  TempFolder folder;
  std::unique_ptr<Image> image(MakeImage<CMYKImage>(3, 2, 4, test::Pattern(3, 2, 4)));
  TIFWriter writer;
  // The resolution is set on the writer because SaveImage does not pass on the image's own. Two
  // different values reveal exchanged axes.
  writer.SetXResolution(72);
  writer.SetYResolution(96);
  ASSERT_EQ(image->SaveImage(&writer, folder.File("tags").c_str()), 1);
  // The file is read with libtiff directly, so a mistake shared by TIFWriter and TIFReader cannot
  // hide here.
  TIFF* tif = TIFFOpen(writer.GetOutputFileName(), "r");
  ASSERT_NE(tif, nullptr);
  // TIFFGetField takes untyped arguments and writes through the pointers, so each variable must
  // have exactly the width of its tag: 32 bits for the sizes and rows per strip, 16 for the short
  // tags, float for the resolutions.
  uint32_t width = 0, height = 0, rowsPerStrip = 0;
  uint16_t bits = 0, orientation = 0, compression = 0, photometric = 0, fill = 0, samples = 0, planar = 0,
           unit = 0;
  float xres = 0, yres = 0;
  // These strings belong to the library and are valid only while the file is open, so they are
  // compared before TIFFClose.
  char *document = nullptr, *description = nullptr;
  EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width));
  EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height));
  EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits));
  EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_ORIENTATION, &orientation));
  EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression));
  EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric));
  EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_FILLORDER, &fill));
  EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_DOCUMENTNAME, &document));
  EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_IMAGEDESCRIPTION, &description));
  EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &samples));
  EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip));
  EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_PLANARCONFIG, &planar));
  EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &unit));
  EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres));
  EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yres));
  EXPECT_EQ(width, 3u);
  EXPECT_EQ(height, 2u);
  EXPECT_EQ(bits, 8);
  EXPECT_EQ(orientation, 1);
  EXPECT_EQ(compression, 1);
  // Photometric 5 is the separated, ink-based colour space that fits four CMYK samples.
  // Compression 1 means none, planar configuration 1 means samples stored pixel by pixel, and unit
  // 2 is the inch.
  EXPECT_EQ(photometric, 5);
  EXPECT_EQ(fill, 1);
  EXPECT_STREQ(document, "Standard Input");
  EXPECT_STREQ(description, "converted VK file");
  EXPECT_EQ(samples, 4);
  EXPECT_EQ(rowsPerStrip, 1u);
  EXPECT_EQ(planar, 1);
  EXPECT_EQ(unit, 2);
  EXPECT_EQ(xres, 72);
  EXPECT_EQ(yres, 96);
  // One row per strip and two rows make two strips.
  EXPECT_EQ(TIFFNumberOfStrips(tif), 2u);
  TIFFClose(tif);
}

TEST(BmpWriter, WritesTopDownRowsWithTheHeaderItDescribes) {
  TempFolder folder;
  std::unique_ptr<Image> image(MakeImage<RGBImage>(1, 2, 3, {1, 2, 3, 4, 5, 6}));
  BMPWriter writer;
  ASSERT_EQ(image->SaveImage(&writer, folder.File("w").c_str()), 1);
  const Bytes file = ReadBytes(writer.GetOutputFileName());
  Bytes expected = {'B', 'M'};
  // The headers take 14 + 40 = 54 bytes. A row of one pixel has 3 bytes and is padded to 4, so two
  // rows add 8 and the file has 62.
  tessal::test::Put32(expected, 54 + 8);
  tessal::test::Put32(expected, 0);
  tessal::test::Put32(expected, 54);
  tessal::test::Put32(expected, 40);
  tessal::test::Put32(expected, 1);
  // A negative height marks the rows as stored from top to bottom. The cast yields the two's
  // complement pattern that the signed field holds.
  tessal::test::Put32(expected, static_cast<uint32_t>(-2));
  tessal::test::Put16(expected, 1);
  tessal::test::Put16(expected, 24);
  tessal::test::Put32(expected, 0);
  // This is the size of the pixel data with its padding. The two resolution fields after it are
  // filled although the test sets no resolution on the writer.
  tessal::test::Put32(expected, 8);
  tessal::test::Put32(expected, 2925);
  tessal::test::Put32(expected, 2925);
  tessal::test::Put32(expected, 0);
  tessal::test::Put32(expected, 0);
  // Samples are stored blue first, so 1, 2, 3 becomes 3, 2, 1, and a zero byte pads each row to a
  // multiple of four.
  expected.insert(expected.end(), {3, 2, 1, 0, 6, 5, 4, 0});
  EXPECT_EQ(file, expected);
}

TEST(PnmWriter, WritesTheRawHeaderOfEachColourSpace) {
  TempFolder folder;
  const struct {
    const char* cls;
    const char* header;
  } cases[] = {{"GRAY", "P5\n2 1\n255\n"}, {"RGB", "P6\n2 1\n255\n"}, {"CMYK", "P7\n2 1\n255\n"}, {"LHC", "P8\n2 1\n255\n"}};
  for (const auto& c : cases) {
    const int samples = SamplesOfClass(c.cls);
    std::unique_ptr<Image> image(MakeOfClass(c.cls, 2, 1, Bytes(2 * samples, 9)));
    PNMWriter writer;
    ASSERT_EQ(image->SaveImage(&writer, folder.File(std::string("h_") + c.cls).c_str()), 1);
    // strlen leaves out the terminating zero, since the samples follow directly after the last
    // line break. Rows are not padded: two pixels give 2 * samples bytes.
    Bytes expected(c.header, c.header + std::strlen(c.header));
    expected.insert(expected.end(), 2 * samples, 9);
    EXPECT_EQ(ReadBytes(writer.GetOutputFileName()), expected) << c.cls;
  }
}

TEST(JpegWriter, LeavesNoPartialFileBehind) {
  TempFolder folder;
  unsigned char row[8 * 3] = {};
  {
    JPGWriter writer;
    writer.SetImageWidth(8);
    writer.SetImageHeight(4);
    ASSERT_EQ(writer.OpenOutputFile(folder.File("short").c_str(), RGB), 1);
    EXPECT_EQ(writer.WriteNextRow(row), 1);
    // Closing before all four rows are written counts as a failure: the file is removed and the
    // reason is left in the error message, as the call's result is not used here.
    writer.CloseOutputFile(); // three rows short
    EXPECT_FALSE(FileExists(writer.GetOutputFileName()));
    EXPECT_STRNE(writer.GetErrorMessage(), "");
  }
  {
    JPGWriter writer;
    writer.SetImageWidth(8);
    writer.SetImageHeight(4);
    ASSERT_EQ(writer.OpenOutputFile(folder.File("dropped").c_str(), GRAY), 1);
  } // destroyed while open
  // The writer is gone and cannot be asked for its name, so the name is rebuilt with the extension
  // it had added.
  EXPECT_FALSE(FileExists(folder.File("dropped.jpg")));
  // A full disk: the library's write error fails the call and the file goes.
  const std::string full = folder.File("full.jpg");
  // On Linux each write to /dev/full fails as if no space were left. The link already ends in
  // .jpg, so the writer keeps the name and opens the device through it.
  ASSERT_EQ(symlink("/dev/full", full.c_str()), 0);
  std::unique_ptr<Image> image(MakeImage<RGBImage>(128, 128, 3, test::Pattern(128, 128, 3)));
  JPGWriter writer;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(image->SaveImage(&writer, full.c_str()), 0);
  const std::string printed = ::testing::internal::GetCapturedStderr();
  // Closing after a failed save must be harmless, and the check for the removed file comes after
  // it.
  writer.CloseOutputFile();
  EXPECT_NE(printed, "");
  struct stat st;
  // lstat looks at the link itself. stat would follow it to the device, which still exists, and
  // would not show whether the link was removed.
  EXPECT_NE(lstat(full.c_str(), &st), 0);
}

} // namespace
} // namespace dustremoval
} // namespace tessal
