// BMP headers from untrusted files: accepted header sizes and depths,
// bounded palettes, refused sizes; rows found by absolute offset.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <string>
#include <vector>

#include "codec/BmpCodec.h"
#include "support/HandMadeFiles.h"
#include "support/TempFiles.h"

namespace tessal {
namespace codec {
namespace {

using test::BmpFixture;
using test::Bytes;
using test::MakeBmp;
using test::Put16;
using test::Put32;

// Builds small BMP files in memory, reads them through the codec and compares status, header
// fields and decoded rows. A test fills a BmpFixture, MakeBmp turns it into bytes, and ReadAll
// takes those through the header, stored row and decoding calls into a Read. Its rows are filled
// in only when the header was accepted, and an empty row marks one that could not be read. Decoded
// colour samples come as red, green, blue, although 24-bit files store blue first. The last test
// goes the other way and checks written bytes.
struct Read {
  FileStatus status;
  BmpHeader header;
  std::vector<Bytes> rows; // top row first
  PaletteMaps maps;
};

// When the header is refused, rows stays empty, so a test has to assert the status before it
// indexes them.
Read ReadAll(const Bytes& file) {
  Read r{};
  FILE* fp = test::OpenBytes(file);
  r.status = ReadBmpHeader(fp, &r.header, &r.maps);
  if (r.status == FileStatus::Ok) {
    // This buffer holds a whole stored row with its padding, while the decoded row below has room
    // for exactly width * samples bytes. Three colour pixels, for example, get 9 bytes.
    Bytes stored(r.header.storedRowBytes);
    const size_t samples = r.header.grey ? 1 : 3;
    for (int y = 0; y < r.header.height; ++y) {
      Bytes row(static_cast<size_t>(r.header.width) * samples);
      // A failed row does not end the loop, because in a bottom-up file the upper rows can be
      // missing while the lower ones are present.
      if (ReadBmpStoredRow(fp, r.header, y, stored.data()))
        DecodeBmpRow(r.header, r.maps, r.header.grey, stored.data(), row.data());
      else
        row.clear();
      r.rows.push_back(row);
    }
  }
  std::fclose(fp);
  return r;
}

// A 2 x 2, 8-bit picture with a two-entry colour palette (the core header
// has no colour count: its palette has all 256 entries).
BmpFixture EightBitPicture(uint32_t headerSize) {
  BmpFixture s;
  s.headerSize = headerSize;
  s.width = 2;
  s.height = 2;
  s.bits = 8;
  s.palette = {{10, 20, 30}, {40, 50, 60}};
  // The added black entries keep the file in step with a reader that takes 256 entries after a
  // core header; without them it would run on into the pixels.
  if (headerSize == 12) s.palette.resize(256, {0, 0, 0});
  s.colorsUsed = 2;
  // Each stored row is two indices and two bytes of padding. The second one, 0 and 1, is the top
  // row and decodes to 10, 20, 30, 40, 50, 60.
  s.pixels = {1, 0, 0, 0, 0, 1, 0, 0}; // bottom row first
  return s;
}

TEST(BmpHeader, InformationHeadersOfAnySizeFrom40AndTheCoreHeaderAreRead) {
  for (uint32_t size : {12u, 40u, 52u, 56u, 64u, 108u, 124u}) {
    const Read r = ReadAll(MakeBmp(EightBitPicture(size)));
    ASSERT_EQ(r.status, FileStatus::Ok) << size;
    EXPECT_EQ(r.header.coreHeader, size == 12);
    EXPECT_EQ(r.rows[0], (Bytes{10, 20, 30, 40, 50, 60})) << size;
    EXPECT_EQ(r.rows[1], (Bytes{40, 50, 60, 10, 20, 30})) << size;
  }
  // The refused sizes include 16, between the core header and the information headers, and 39, one
  // short of the smallest information header.
  for (uint32_t size : {0u, 16u, 39u}) EXPECT_EQ(ReadAll(MakeBmp(EightBitPicture(size))).status, FileStatus::HeaderSize);
}

TEST(BmpHeader, OnlyUncompressedDepths1And4And8And24AreAccepted) {
  for (uint16_t bits : {1, 4, 8, 24}) {
    BmpFixture s;
    s.bits = bits;
    s.pixels = Bytes(4, 0);
    if (bits != 24) s.palette = {{1, 1, 1}};
    // The count has to match the single entry written, since 0 stands for the full palette of the
    // depth, such as 16 entries at 4 bits.
    s.colorsUsed = bits != 24 ? 1 : 0;
    EXPECT_EQ(ReadAll(MakeBmp(s)).status, FileStatus::Ok) << bits;
  }
  for (uint16_t bits : {0, 2, 16, 32}) {
    BmpFixture s;
    s.bits = bits;
    EXPECT_EQ(ReadAll(MakeBmp(s)).status, FileStatus::BitsPerSample) << bits;
  }
  // The depth of 8 is an accepted one, so the refusal can only come from the compression field.
  BmpFixture rle = EightBitPicture(40);
  rle.compression = 1;
  EXPECT_EQ(ReadAll(MakeBmp(rle)).status, FileStatus::Compressed);
}

TEST(BmpHeader, PaletteReadsAtMostWhatTheDepthAndTheMapsHold) {
  // A count above what the depth can index is cut, 300 to 256 and 1000 to 2; a count of 0 means
  // the full palette; a smaller count such as 3 is taken as it is.
  const struct {
    uint16_t bits;
    uint32_t colorsUsed;
    size_t entriesInFile;
    int entriesRead;
  } cases[] = {{8, 300, 300, 256}, {1, 1000, 1000, 2}, {4, 0, 16, 16}, {4, 3, 3, 3}, {8, 0, 256, 256}};
  for (const auto& c : cases) {
    BmpFixture s;
    s.width = 1;
    s.bits = c.bits;
    s.colorsUsed = c.colorsUsed;
    for (size_t i = 0; i < c.entriesInFile; ++i)
      s.palette.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i)});
    // The leftmost pixel sits in the highest bits, so 0x20 is index 2 at 4 bits and 0x80 is index
    // 1 at 1 bit. Entry i holds the grey value i, so the decoded sample shows which entry was
    // used.
    s.pixels = {static_cast<uint8_t>(c.bits == 8 ? 255 : c.bits == 4 ? 0x20 : 0x80), 0, 0, 0};
    const Read r = ReadAll(MakeBmp(s));
    ASSERT_EQ(r.status, FileStatus::Ok);
    EXPECT_EQ(r.header.paletteEntries, c.entriesRead) << c.bits << " " << c.colorsUsed;
    EXPECT_TRUE(r.header.grey);
    // Rows start at bfOffBits, after every entry the file holds.
    const int index = c.bits == 8 ? 255 : c.bits == 4 ? 2 : 1;
    EXPECT_EQ(r.rows[0], (Bytes{static_cast<uint8_t>(index < c.entriesRead ? index : 0)}));
  }
}

TEST(BmpHeader, OneColouredEntryMakesTheImageColour) {
  BmpFixture s = EightBitPicture(40);
  s.palette = {{0, 0, 0}, {255, 255, 255}};
  EXPECT_TRUE(ReadAll(MakeBmp(s)).header.grey);
  // A difference of one in a single channel is enough to make the palette coloured.
  s.palette[1] = {255, 255, 254};
  EXPECT_FALSE(ReadAll(MakeBmp(s)).header.grey);
  // Grey is judged from the palette and not from the pixels: a 24-bit image counts as colour even
  // when all its samples are zero.
  s.bits = 24;
  s.palette.clear();
  s.pixels = Bytes(16, 0);
  EXPECT_FALSE(ReadAll(MakeBmp(s)).header.grey);
}

TEST(BmpHeader, SizesThatCannotBeHeldAreRefused) {
  const struct {
    // A negative height is legal and means top-down rows, but INT_MIN has no positive counterpart
    // in 32 bits. 70000 x 70000 is 4.9 billion pixels, more than 32 bits can count.
    int32_t width, height;
  } cases[] = {{0, 1}, {1, 0}, {-5, 1}, {1, INT_MIN}, {70000, 70000}, {INT_MAX, 1}};
  for (const auto& c : cases) {
    BmpFixture s;
    s.width = c.width;
    s.height = c.height;
    EXPECT_EQ(ReadAll(MakeBmp(s)).status, FileStatus::ImageSize) << c.width << "x" << c.height;
  }
}

TEST(BmpHeader, TruncatedHeaderOrPaletteIsNotABitmap) {
  EXPECT_EQ(ReadAll(Bytes{'B', 'M'}).status, FileStatus::NotFormat);
  EXPECT_EQ(ReadAll(Bytes{'P', '6', ' ', '1'}).status, FileStatus::NotFormat);
  Bytes cut = MakeBmp(EightBitPicture(40));
  // The header announces two entries, 8 bytes of palette, and 5 are left.
  cut.resize(14 + 40 + 5); // one palette entry and a byte
  EXPECT_EQ(ReadAll(cut).status, FileStatus::NotFormat);
}

TEST(BmpRows, BottomUpAndTopDownFilesBothDeliverTheTopRowFirst) {
  BmpFixture s;
  s.width = 5;
  s.height = 2;
  // Stored rows of 16 bytes: 15 of pixels (blue, green, red) and 1 of padding.
  Bytes bottom, top;
  // Stored blue first, a bottom pixel of x, 100, 200 decodes to 200, 100, x, which is why the
  // second decoded row must start with 200.
  for (uint8_t x = 0; x < 5; ++x) bottom.insert(bottom.end(), {x, 100, 200});
  for (uint8_t x = 0; x < 5; ++x) top.insert(top.end(), {static_cast<uint8_t>(50 + x), 60, 70});
  // A padding byte of 0xFF would stand out if it leaked into the decoded samples.
  bottom.push_back(0xFF);
  top.push_back(0xFF);
  s.pixels = bottom;
  s.pixels.insert(s.pixels.end(), top.begin(), top.end());
  const Read up = ReadAll(MakeBmp(s));
  ASSERT_EQ(up.status, FileStatus::Ok);
  EXPECT_TRUE(up.header.bottomUp);
  EXPECT_EQ(up.header.storedRowBytes, 16u);
  EXPECT_EQ(up.rows[0], (Bytes{70, 60, 50, 70, 60, 51, 70, 60, 52, 70, 60, 53, 70, 60, 54}));
  EXPECT_EQ(up.rows[1][0], 200);

  // The sign of the height and the order of the stored rows change together, so this file
  // describes the same picture.
  s.height = -2;
  s.pixels = top;
  s.pixels.insert(s.pixels.end(), bottom.begin(), bottom.end());
  const Read down = ReadAll(MakeBmp(s));
  EXPECT_FALSE(down.header.bottomUp);
  EXPECT_EQ(down.rows, up.rows);
}

TEST(BmpRows, PackedIndicesGiveExactlyTheWidth) {
  BmpFixture s;
  s.width = 3;
  s.bits = 4;
  s.palette = {{0, 0, 0}, {1, 2, 3}, {4, 5, 6}};
  s.colorsUsed = 3;
  s.pixels = {0x12, 0x0F, 0, 0}; // 1, 2, 0 and a stray index 15 beyond the width
  // ReadAll gives the row room for three pixels, so decoding the fourth index would write past its
  // end.
  const Read r = ReadAll(MakeBmp(s));
  ASSERT_EQ(r.status, FileStatus::Ok);
  EXPECT_EQ(r.rows[0], (Bytes{1, 2, 3, 4, 5, 6, 0, 0, 0}));
}

TEST(BmpRows, IndicesBeyondThePaletteTakeItsFirstEntry) {
  BmpFixture s;
  s.width = 2;
  s.bits = 8;
  s.palette = {{7, 8, 9}, {1, 2, 3}};
  s.colorsUsed = 2;
  s.pixels = {1, 200, 0, 0};
  const Read r = ReadAll(MakeBmp(s));
  ASSERT_EQ(r.status, FileStatus::Ok);
  EXPECT_EQ(r.rows[0], (Bytes{1, 2, 3, 7, 8, 9}));
}

TEST(BmpRows, RowsPastTheEndOfTheFileFailToRead) {
  BmpFixture s;
  s.width = 1;
  s.height = 3;
  s.pixels = Bytes(4, 9); // one stored row of three
  // The header is accepted although the file is too short for its rows. With a positive height the
  // one stored row is the bottom one, so it arrives as the last.
  const Read r = ReadAll(MakeBmp(s));
  ASSERT_EQ(r.status, FileStatus::Ok);
  EXPECT_TRUE(r.rows[0].empty());
  EXPECT_TRUE(r.rows[1].empty());
  EXPECT_EQ(r.rows[2], (Bytes{9, 9, 9}));
}

TEST(BmpWriter, HeaderPaletteAndPaddedRows) {
  test::TempFolder folder;
  const std::string path = folder.File("w.bmp");
  FILE* fp = std::fopen(path.c_str(), "wb");
  BmpWriteLayout layout;
  layout.width = 5;
  layout.storedHeight = -2;
  layout.bitsPerPixel = 8;
  layout.xPelsPerMeter = layout.yPelsPerMeter = 2925;
  ASSERT_TRUE(WriteBmpHeader(fp, layout));
  const unsigned char grey[5] = {1, 2, 3, 4, 5};
  // The buffer starts unset, so the three zeros checked after the five pixels must come from
  // EncodeBmpRow.
  unsigned char stored[8];
  EXPECT_EQ(BmpStoredRowBytes(5, 8), 8u);
  EncodeBmpRow(grey, 1, 5, stored, 8);
  std::fwrite(stored, 1, 8, fp);
  std::fwrite(stored, 1, 8, fp);
  std::fclose(fp);

  const Bytes file = test::ReadBytes(path);
  // The pixels start at 14 + 40 + 256 * 4 = 1078, and two rows of 8 bytes follow.
  ASSERT_EQ(file.size(), 1078u + 16u);
  Bytes expected = {'B', 'M'};
  Put32(expected, 1078 + 16);
  Put32(expected, 0);
  Put32(expected, 1078);
  Put32(expected, 40);
  Put32(expected, 5);
  Put32(expected, static_cast<uint32_t>(-2));
  Put16(expected, 1);
  Put16(expected, 8);
  Put32(expected, 0);
  Put32(expected, 16);
  Put32(expected, 2925);
  Put32(expected, 2925);
  Put32(expected, 256);
  Put32(expected, 256);
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 54), expected);
  // Palette entry i lies at 54 + 4 * i and holds i in its three colour bytes; entry 200 stands for
  // the ramp.
  EXPECT_EQ(Bytes(file.begin() + 54 + 4 * 200, file.begin() + 54 + 4 * 201), (Bytes{200, 200, 200, 0}));
  EXPECT_EQ(Bytes(file.begin() + 1078, file.begin() + 1086), (Bytes{1, 2, 3, 4, 5, 0, 0, 0}));

  const unsigned char rgb[3] = {10, 20, 30};
  // The filler of 9 shows that the padding byte is really written as 0.
  unsigned char pixel[4] = {9, 9, 9, 9};
  EXPECT_EQ(BmpStoredRowBytes(1, 24), 4u);
  EncodeBmpRow(rgb, 3, 1, pixel, 4);
  EXPECT_EQ(Bytes(pixel, pixel + 4), (Bytes{30, 20, 10, 0}));
}

} // namespace
} // namespace codec
} // namespace tessal
