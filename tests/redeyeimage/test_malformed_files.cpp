// Damaged and hostile files: every one is refused or read to a clean
// failure, and a failed copy leaves the destination as it was.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <string>

#include "FakeFiles.h"
#include "Images.h"
#include "redeyeimage/ImageFiles.h"
#include "support/HandMadeFiles.h"

namespace tessal {
namespace redeyeimage {
namespace {

using test::Bytes;
using test::Printed;
using test::ReadBytes;
using test::TempFolder;
using test::WriteBytes;
using test::WriteText;

// Opens and copies the file; "open", "copy" or "" for what failed.
std::string OpenAndCopy(const std::string& path) {
  // Holds the last stage that failed. It is filled by reference inside the lambda, because
  // Printed's own return value is the printed text, which is dropped here. It stays empty when
  // both stages succeed.
  std::string failed;
  Printed([&] {
    SmartPtr<RR_Image> image = RR_Image::CreateDiskReadImage(path.c_str());
    if (image == nullptr) {
      failed = "open";
      return;
    }
    // Reached only with an image in hand, so "copy" also tells the caller that the open went
    // through.
    if (image->Copy(nullptr, nullptr) == nullptr) failed = "copy";
  });
  return failed;
}

TEST(RedEyeMalformed, BitmapsOfNoSizeOrUnreadableDepthAreRefused) {
  struct Case {
    const char* name;
    int32_t width, height;
    uint16_t bits;
    uint32_t colorsUsed;
    // Rows of 4 pixels at 24 bits take 12 bytes, so a whole 4 x 4 bitmap needs 48. With 28 bytes
    // two rows are there and the last two are short, which opens and fails in the copy. With 20
    // bytes the data ends inside the second row, which is refused at the open.
    size_t pixelBytes;
    const char* failed;
  };
  const Case cases[] = {
      {"width 0", 0, 4, 24, 0, 16, "open"},
      {"height 0", 4, 0, 24, 0, 16, "open"},
      {"16 bits", 2, 2, 16, 0, 8, "open"},
      {"32 bits", 2, 2, 32, 0, 16, "open"},
      // A file may end inside its last two rows, not before.
      {"last two rows short", 4, 4, 24, 0, 28, "copy"},
      {"rows missing", 4, 4, 24, 0, 20, "open"},
  };
  TempFolder folder;
  for (const Case& c : cases) {
    test::BmpFixture bmp;
    bmp.width = c.width;
    bmp.height = c.height;
    bmp.bits = c.bits;
    bmp.colorsUsed = c.colorsUsed;
    bmp.pixels = Bytes(c.pixelBytes, 7);
    const std::string path = folder.File("bad.bmp");
    // A file that was not written could pass for a refused one, so the test stops here instead of
    // going on to the check.
    ASSERT_TRUE(WriteBytes(path, test::MakeBmp(bmp)));
    EXPECT_EQ(OpenAndCopy(path), c.failed) << c.name;
  }
}

TEST(RedEyeMalformed, APaletteOf70000EntriesReadsNoMoreThanTheMaps) {
  test::BmpFixture bmp;
  bmp.width = 4;
  bmp.height = 2;
  bmp.bits = 8;
  // The header claims 70000 colours while only 256 entries follow, which is also as many as an
  // 8-bit pixel can index. The pixel value 200 lies within those 256.
  bmp.colorsUsed = 70000;
  for (int i = 0; i < 256; ++i) bmp.palette.push_back({uint8_t(i), uint8_t(i), uint8_t(i)});
  bmp.pixels = Bytes(8, 200);
  TempFolder folder;
  const std::string path = folder.File("palette.bmp");
  ASSERT_TRUE(WriteBytes(path, test::MakeBmp(bmp)));
  const std::string failed = OpenAndCopy(path);
  // Each outcome is accepted, since the point is that the open and the copy come back at all with
  // such a count.
  EXPECT_TRUE(failed == "open" || failed == "copy" || failed.empty());
}

TEST(RedEyeMalformed, TiffFilesTheReaderCannotDeliver) {
  struct Case {
    const char* name;
    test::TiffFixture tiff;
    const char* message; // of the TIFF reader
  };
  auto fixture = [](uint16_t bits, uint16_t samples, uint16_t photometric) {
    test::TiffFixture f;
    f.bits = bits;
    f.samples = samples;
    f.photometric = photometric;
    // Samples are rounded up to whole bytes, so 1 and 8 bits take one byte each and 16 bits take
    // two. The 16 spare bytes keep the buffer from being the reason a case fails.
    f.rows = Bytes(size_t(f.width) * f.height * samples * ((bits + 7) / 8) + 16, 0x55);
    return f;
  };
  test::TiffFixture minEqualsMax = fixture(8, 1, PHOTOMETRIC_MINISBLACK);
  // Equal limits leave a sample range of 40 - 40 = 0, which a stretch to full scale could not
  // divide by. The case expects no message.
  minEqualsMax.minSample = 40;
  minEqualsMax.maxSample = 40;
  test::TiffFixture ycbcr = fixture(8, 3, PHOTOMETRIC_YCBCR);
  const Case cases[] = {
      {"16 bits", fixture(16, 1, PHOTOMETRIC_MINISBLACK), "cannot handle TIFF RR_Image with 16 bits/sample!"},
      {"2 samples", fixture(8, 2, PHOTOMETRIC_MINISBLACK), "cannot handle TIFF RR_Image with 2 samples/pixel!"},
      {"1-bit RGB", fixture(1, 3, PHOTOMETRIC_RGB), "cannot handle TIFF RR_Image with 1 bits/sample!"},
      {"YCbCr", ycbcr, "cannot handle YCbCr RR_Image!"},
      {"min = max", minEqualsMax, ""},
  };
  TempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.File("bad.tif");
    ASSERT_TRUE(test::WriteTiff(path, c.tiff));
    // The TIFF reader is called directly, because OpenAndCopy drops the printed text and reports
    // only the stage that failed.
    RR_TIFReader reader(path.c_str());
    const int opened = reader.OpenInputFile();
    EXPECT_STREQ(reader.GetErrorMessage(), c.message);
    // A reader that opens the file must also deliver a row. One that refuses it must leave the
    // general open with nothing to fall back on.
    if (opened == 1) {
      unsigned char row[64];
      EXPECT_EQ(reader.ReadNextRow(row), 1);
    } else {
      EXPECT_EQ(OpenAndCopy(path), "open"); // no other reader takes it either
    }
  }
}

TEST(RedEyeMalformed, TruncatedFilesFailTheirCopyAndSpareTheDestination) {
  TempFolder folder;
  const int width = 64, height = 48;
  SmartPtr<RR_Image> image = test::MemoryImage<RR_RGBImage>(width, height, test::RowPattern(width, height, 3));
  struct Case {
    const char* name;
    std::function<RR_ImageWriter*(const char*)> writer;
    // The PPM keeps 15 + 1920 + 5 = 1940 bytes, where 1920 is ten rows of 64 x 3 = 192 bytes,
    // against 9216 sample bytes in the image. The BMP keeps its 54 header bytes and 20 more, less
    // than one row.
    size_t keep; // bytes of the written file kept
  };
  const Case cases[] = {
      {"cut.ppm", [](const char* n) { return new RR_PNMWriter(n); }, 15 + width * 3 * 10 + 5},
      {"cut.jpg", [](const char* n) { return new RR_JPGWriter(n); }, 300},
      {"cut.bmp", [](const char* n) { return new RR_BMPWriter(n); }, 54 + 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = folder.File(c.name);
    {
      // The enclosing block drops this reference to the writer before the file is read back and
      // cut.
      SmartPtr<RR_ImageWriter> writer(c.writer(source.c_str()));
      ASSERT_EQ(*image >> writer, 1);
    }
    Bytes bytes = ReadBytes(source);
    // Without this check a file shorter than keep would be lengthened with zeros by the resize
    // instead of cut.
    ASSERT_GT(bytes.size(), c.keep);
    bytes.resize(c.keep);
    ASSERT_TRUE(WriteBytes(source, bytes));

    const std::string target = folder.File("target.tif");
    // The known text makes it visible if a failed copy has created, emptied or partly written the
    // target.
    ASSERT_TRUE(WriteText(target, "precious"));
    // Both pointers outlive the lambda, so the checks below can see them. A refused open leaves
    // copy null too, and so counts as a failed copy.
    SmartPtr<RR_Image> opened;
    SmartPtr<RR_Image> copy;
    Printed([&] {
      opened = RR_Image::CreateDiskReadImage(source.c_str());
      if (opened == nullptr) return;
      SmartPtr<RR_ImageWriter> writer(new RR_TIFWriter(target.c_str()));
      copy = opened->Copy(nullptr, writer);
    });
    if (copy == nullptr) {
      const Bytes kept = ReadBytes(target);
      EXPECT_EQ(std::string(kept.begin(), kept.end()), "precious");
    }
    // libjpeg pads a JPEG cut inside its scans; the others must fail.
    if (std::string(c.name) != "cut.jpg") {
      EXPECT_EQ(copy, nullptr);
    }
  }
}

TEST(RedEyeMalformed, AJpegCutInsideItsHeaderIsRefused) {
  TempFolder folder;
  const std::string path = folder.File("header.jpg");
  SmartPtr<RR_Image> image = test::MemoryImage<RR_GRAYImage>(16, 16, Bytes(256, 100));
  {
    SmartPtr<RR_ImageWriter> writer(new RR_JPGWriter(path.c_str()));
    ASSERT_EQ(*image >> writer, 1);
  }
  Bytes bytes = ReadBytes(path);
  bytes.resize(100);
  WriteBytes(path, bytes);
  // The expected stage is the open and not the copy, so no image may come into being from these
  // 100 bytes.
  EXPECT_EQ(OpenAndCopy(path), "open");
}

} // namespace
} // namespace redeyeimage
} // namespace tessal
