// What the BMP and TIFF readers deliver for the kinds of files they meet:
// palettes grey or coloured, packed depths, both row orders, extra samples.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <string>

#include "redeyeimage/ImageFiles.h"
#include "support/HandMadeFiles.h"

namespace tessal {
namespace redeyeimage {
namespace {

using test::Bytes;
using test::TempFolder;

// The top row of the file through `reader`, with its colour.
Bytes TopRow(RR_ImageReader& reader, int* color) {
  // The size and colour getters are asked only after the open succeeds. If it fails, the caller
  // gets an empty row and its color stays as it was, so a bad file shows up as a failed comparison
  // and not as a crash.
  if (reader.OpenInputFile() != 1) {
    ADD_FAILURE() << reader.GetErrorMessage();
    return {};
  }
  *color = reader.GetImageColor();
  // One byte per sample whatever the depth in the file: a 1-bit row of three pixels arrives as
  // three bytes. The size of this buffer comes from the reader itself, so comparing the row also
  // checks the width and sample count it reports.
  Bytes row(static_cast<size_t>(reader.GetImageWidth()) * reader.GetImageSamplesPerPixel());
  EXPECT_EQ(reader.ReadNextRow(row.data()), 1) << reader.GetErrorMessage();
  return row;
}

// Entry i has i * step in all three channels. The product is cut to a byte, so it must stay within
// 255: 16 entries end at 255 with step 17 and at 240 with step 16.
std::vector<std::array<uint8_t, 3>> GreyPalette(int entries, int step) {
  std::vector<std::array<uint8_t, 3>> palette;
  for (int i = 0; i < entries; ++i) palette.push_back({uint8_t(i * step), uint8_t(i * step), uint8_t(i * step)});
  return palette;
}

TEST(RedEyeBmpReader, DeliversTheTopRowOfEveryKind) {
  struct Case {
    const char* name;
    test::BmpFixture bmp;
    int color;
    Bytes top;
  };
  auto fixture = [](uint32_t header, int32_t width, int32_t height, uint16_t bits,
                    std::vector<std::array<uint8_t, 3>> palette, Bytes pixels) {
    test::BmpFixture f;
    f.headerSize = header;
    f.width = width;
    f.height = height;
    f.bits = bits;
    f.palette = std::move(palette);
    // The header declares exactly the entries given, so an 8-bit file can carry 16 of them instead
    // of 256; with no palette the count is 0.
    f.colorsUsed = static_cast<uint32_t>(f.palette.size());
    f.pixels = std::move(pixels);
    return f;
  };
  // Rows are padded to four bytes and colours stored blue first. 0xA0 starts with the bits 1, 0,
  // 1, giving white, black, white. One entry that is not grey makes the whole image RGB. The
  // 24-bit pair holds the same bytes twice: with height 2 the second stored row is the top one,
  // with height -2 the first. In 0x12, 0x3F the half bytes 1, 2, 3 give 17, 34, 51 and the F lies
  // past the width.
  const Case cases[] = {
      {"black and white", fixture(40, 3, 1, 1, {{0, 0, 0}, {255, 255, 255}}, {0xA0, 0, 0, 0}), Ovk_GRAY, {255, 0, 255}},
      {"coloured entry", fixture(40, 2, 1, 1, {{0, 0, 0}, {255, 0, 0}}, {0x40, 0, 0, 0}), Ovk_RGB, {0, 0, 0, 255, 0, 0}},
      {"bottom-up", fixture(40, 1, 2, 24, {}, {3, 2, 1, 0, 6, 5, 4, 0}), Ovk_RGB, {4, 5, 6}},
      {"top-down", fixture(40, 1, -2, 24, {}, {3, 2, 1, 0, 6, 5, 4, 0}), Ovk_RGB, {1, 2, 3}},
      {"4 bits, odd width", fixture(40, 3, 1, 4, GreyPalette(16, 17), {0x12, 0x3F, 0, 0}), Ovk_GRAY, {17, 34, 51}},
      {"16 of 256 entries", fixture(40, 2, 1, 8, GreyPalette(16, 16), {15, 1, 0, 0}), Ovk_GRAY, {240, 16}},
      {"core header", fixture(12, 1, 1, 24, {}, {9, 8, 7, 0}), Ovk_RGB, {7, 8, 9}},
      {"64-byte header", fixture(64, 1, 1, 24, {}, {9, 8, 7, 0}), Ovk_RGB, {7, 8, 9}},
  };
  TempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one path and overwrite it in turn; the reader lives inside the loop body, so
    // it is gone before the next file is written.
    const std::string path = folder.File("variant.bmp");
    ASSERT_TRUE(test::WriteBytes(path, test::MakeBmp(c.bmp)));
    RR_BMPReader reader(path.c_str());
    int color = 0;
    EXPECT_EQ(TopRow(reader, &color), c.top);
    EXPECT_EQ(color, c.color);
    // The 12-byte header has no resolution fields, so the reader has nothing to report but 0.
    if (c.bmp.headerSize == 12) {
      EXPECT_EQ(reader.GetXResolution(), 0.0f);
    }
  }
}

// Rows stored bottom-up in a file cut short: the rows the file lacks fail,
// each counted, and the next ones are read at their own place.
TEST(RedEyeBmpReader, RowsAfterAShortReadAreReadAtTheirPlace) {
  test::BmpFixture bmp;
  bmp.width = 1;
  bmp.height = 4;
  bmp.pixels = {3, 2, 1, 0, 6, 5, 4, 0}; // rows 3 and 2 only
  TempFolder folder;
  const std::string path = folder.File("cut.bmp");
  ASSERT_TRUE(test::WriteBytes(path, test::MakeBmp(bmp)));
  RR_BMPReader reader(path.c_str());
  ASSERT_EQ(reader.OpenInputFile(), 1);
  unsigned char row[3];
  // A row takes four bytes with its padding, so row 0 would start at byte 12 of the pixel data and
  // row 1 at byte 8, both past the eight bytes present. A failed read still moves on to the next
  // row, as the row number in the second message shows.
  EXPECT_EQ(reader.ReadNextRow(row), 0);
  EXPECT_STREQ(reader.GetErrorMessage(), "failed reading row 0");
  EXPECT_EQ(reader.ReadNextRow(row), 0);
  EXPECT_STREQ(reader.GetErrorMessage(), "failed reading row 1");
  ASSERT_EQ(reader.ReadNextRow(row), 1);
  EXPECT_EQ(Bytes(row, row + 3), (Bytes{4, 5, 6}));
  ASSERT_EQ(reader.ReadNextRow(row), 1);
  EXPECT_EQ(Bytes(row, row + 3), (Bytes{1, 2, 3}));
}

TEST(RedEyeTiffReader, DeliversEveryKindAsBytes) {
  struct Case {
    const char* name;
    test::TiffFixture tiff;
    int color;
    Bytes top;
  };
  auto fixture = [](uint32_t width, uint16_t bits, uint16_t samples, uint16_t photometric, Bytes row) {
    test::TiffFixture f;
    f.width = width;
    f.height = 1;
    f.bits = bits;
    f.samples = samples;
    f.photometric = photometric;
    f.rows = std::move(row);
    return f;
  };
  test::TiffFixture palette = fixture(2, 8, 1, PHOTOMETRIC_PALETTE, {0, 1});
  // The map holds 256 reds, then 256 greens, then 256 blues, 16 bits each. The reader delivers the
  // high byte: 0xFF00 becomes 255, 0x00FF becomes 0, 0x8000 becomes 128 and 0x1234 becomes 0x12.
  palette.colorMap.assign(3 * 256, 0);
  palette.colorMap[0] = 0xFF00;           // red of entry 0
  palette.colorMap[256 + 0] = 0x00FF;     // green
  palette.colorMap[512 + 0] = 0x8000;     // blue
  palette.colorMap[1] = palette.colorMap[256 + 1] = palette.colorMap[512 + 1] = 0x1234;
  // With min-is-white the four clear bits of 0x0F are the white pixels. 0x1B is 00 01 10 11,
  // spread over the byte range in steps of 85. The fourth sample of an RGB pixel is dropped, so
  // two pixels give six bytes, while a separated image keeps all four.
  const Case cases[] = {
      {"1-bit min-is-white", fixture(8, 1, 1, PHOTOMETRIC_MINISWHITE, {0x0F}), Ovk_GRAY,
       {255, 255, 255, 255, 0, 0, 0, 0}},
      {"1-bit min-is-black", fixture(3, 1, 1, PHOTOMETRIC_MINISBLACK, {0xA0}), Ovk_GRAY, {255, 0, 255}},
      {"2 bits", fixture(4, 2, 1, PHOTOMETRIC_MINISBLACK, {0x1B}), Ovk_GRAY, {0, 85, 170, 255}},
      {"4 bits, odd width", fixture(3, 4, 1, PHOTOMETRIC_MINISBLACK, {0x12, 0x3F}), Ovk_GRAY, {17, 34, 51}},
      {"palette", palette, Ovk_RGB, {255, 0, 128, 0x12, 0x12, 0x12}},
      {"RGB with a fourth sample", fixture(2, 8, 4, PHOTOMETRIC_RGB, {1, 2, 3, 4, 5, 6, 7, 8}), Ovk_RGB,
       {1, 2, 3, 5, 6, 7}},
      {"separated", fixture(1, 8, 4, PHOTOMETRIC_SEPARATED, {9, 8, 7, 6}), Ovk_CMYK, {9, 8, 7, 6}},
  };
  TempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.File("variant.tif");
    ASSERT_TRUE(test::WriteTiff(path, c.tiff));
    RR_TIFReader reader(path.c_str());
    int color = 0;
    EXPECT_EQ(TopRow(reader, &color), c.top);
    EXPECT_EQ(color, c.color);
  }
}

} // namespace
} // namespace redeyeimage
} // namespace tessal
