// The PNM header scanner, the sample scaling rule shared by every variant,
// and rows of truncated or corrupted files.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "codec/PnmCodec.h"
#include "support/TempFiles.h"

namespace tessal {
namespace codec {
namespace {

using test::Bytes;

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

struct Decoded {
  FileStatus status;
  PnmHeader header;
  std::vector<Bytes> rows;
  std::vector<FileStatus> rowStatus;
};

// Decodes a whole file held in memory.
Decoded Decode(const Bytes& file, int highestType = 8) {
  // Rows are read only after a good header, and a failed row does not stop the loop, so tests can
  // look at the rows that follow it.
  FILE* fp = test::OpenBytes(file);
  PnmDecoder decoder;
  // Values in braces are evaluated from left to right, so ReadHeader has filled the header before
  // Header is copied. The first two members of Decoded must keep this order.
  Decoded d{decoder.ReadHeader(fp, highestType), decoder.Header(), {}, {}};
  if (d.status == FileStatus::Ok)
    for (int y = 0; y < d.header.height; ++y) {
      // The 0xAA filling makes bytes that ReadRow left unwritten visible in the comparisons.
      Bytes row(static_cast<size_t>(d.header.width) * d.header.samplesPerPixel, 0xAA);
      d.rowStatus.push_back(decoder.ReadRow(row.data()));
      d.rows.push_back(row);
    }
  std::fclose(fp);
  return d;
}

TEST(PnmScanner, SkipsCommentsAndSeparatorsAndFlagsStrayCharacters) {
  // The comma separates numbers and the 99 in the comment is skipped. The stray x raises the
  // garbage flag, but the 5 behind it is still read. A number too large for an int comes back as
  // INT_MAX. The final blank ends it before the file does, so truncated is set by the read after
  // it, which returns 0.
  FILE* fp = test::OpenBytes(Text(" 12,#comment 99\n\t7 x5 99999999999 "));
  PnmScanner scanner(fp);
  EXPECT_EQ(scanner.ReadNumber(), 12);
  EXPECT_EQ(scanner.ReadNumber(), 7);
  EXPECT_FALSE(scanner.garbage);
  EXPECT_EQ(scanner.ReadNumber(), 5);
  EXPECT_TRUE(scanner.garbage);
  EXPECT_EQ(scanner.ReadNumber(), INT_MAX);
  EXPECT_FALSE(scanner.truncated);
  EXPECT_EQ(scanner.ReadNumber(), 0);
  EXPECT_TRUE(scanner.truncated);
  std::fclose(fp);
}

TEST(PnmHeader, HalvesTheMaximumToAtMost255) {
  // The maximum is halved, rounding down, until it is at most 255, and bitshift counts the
  // halvings: 1023 goes to 511 and then 255, so 2. holdmaxv keeps the number from the file. Maxima
  // above 255 use two bytes per sample, hence the two data bytes.
  const struct {
    int maximum, maxv, bitshift;
  } cases[] = {{255, 255, 0}, {15, 15, 0}, {65535, 255, 8}, {1023, 255, 2}, {300, 150, 1}, {256, 128, 1}};
  for (const auto& c : cases) {
    const Decoded d = Decode(Text("P5 1 1 " + std::to_string(c.maximum) + "\n\1\1"));
    ASSERT_EQ(d.status, FileStatus::Ok) << c.maximum;
    EXPECT_EQ(d.header.holdmaxv, c.maximum);
    EXPECT_EQ(d.header.maxv, c.maxv) << c.maximum;
    EXPECT_EQ(d.header.bitshift, c.bitshift) << c.maximum;
  }
}

TEST(PnmHeader, RefusesWhatIsNotAUsablePnmHeader) {
  // The highest type is a limit set by the caller, so P8 is no PNM file to a reader that stops at
  // 7. The bare "P5" lacks its sizes too, yet it is the maximum that gets reported. An oversized
  // width saturates when scanned and then fails as an image size.
  const struct {
    const char* file;
    int highestType;
    FileStatus status;
  } cases[] = {
      {"P9 1 1 255\n", 8, FileStatus::NotFormat},
      {"Q5 1 1 255\n", 8, FileStatus::NotFormat},
      {"P8 1 1 255\n", 7, FileStatus::NotFormat}, // a reader without the LHC variant
      {"P5 1 1 0\n", 8, FileStatus::BadMaximum},
      {"P5 1 1 65536\n", 8, FileStatus::BadMaximum},
      {"P5 1 1 x255\n", 8, FileStatus::BadMaximum},
      {"P5 1 1#c\n255\n", 8, FileStatus::BadMaximum}, // '#' ends the height: "c" is stray
      {"P5 0 1 255\n", 8, FileStatus::ImageSize},
      {"P6 70000 70000 255\n", 8, FileStatus::ImageSize},
      {"P6 99999999999 1 255\n", 8, FileStatus::ImageSize},
      {"P5", 8, FileStatus::BadMaximum},
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(Text(c.file), c.highestType).status, c.status) << c.file;
}

TEST(PnmHeader, CommentsBetweenNumbersAndTheLastSeparatorAreSkipped) {
  // Only the newline after 255 is skipped; the bytes after it are already pixels.
  const Decoded d = Decode(Text("P5\n# made by hand\n2 # width\n1\n255\n\x10\x20"));
  ASSERT_EQ(d.status, FileStatus::Ok);
  EXPECT_EQ(d.rows[0], (Bytes{0x10, 0x20}));
}

TEST(PnmRows, EveryVariantScalesSamplesTo255) {
  // Samples are scaled by the maximum and rounded down: 7 of 15 gives 7 * 255 / 15 = 119, and 64
  // of 127 gives 128. With a maximum of 65535 the high byte remains, so 0x1234 becomes 0x12.
  const struct {
    std::string file;
    Bytes row;
  } cases[] = {
      {"P2 3 1 15\n0 7 15", {0, 119, 255}},
      {std::string("P5 3 1 15\n\x00\x07\x0f", 13), {0, 119, 255}}, // like P2, not left at 0..15
      {"P3 1 1 15\n15 0 7", {255, 0, 119}},
      {std::string("P6 1 1 127\n\x7f\x00\x40", 14), {255, 0, 128}},
      {"P2 2 1 255\n200 16", {200, 16}},
      {"P2 2 1 1000\n1000 500", {255, 127}},
      {std::string("P5 1 1 65535\n\x12\x34", 15), {0x12}},
      {std::string("P6 1 1 65535\n\x12\x34\xff\xff\x00\x01", 19), {0x12, 0xff, 0x00}},
      {"P2 2 1 15\n16 99", {255, 255}}, // above the maximum: clamped
      {"P7 1 1 255\n\x01\x02\x03\x04", {1, 2, 3, 4}},
      {"P8 1 1 255\n\x87\x9b\xc7", {0x87, 0x9b, 0xc7}},
  };
  for (const auto& c : cases) {
    const Decoded d = Decode(Text(c.file));
    ASSERT_EQ(d.status, FileStatus::Ok) << c.file;
    EXPECT_EQ(d.rowStatus[0], FileStatus::Ok) << c.file;
    EXPECT_EQ(d.rows[0], c.row) << c.file;
  }
}

TEST(PnmRows, PlainAndRawBitmapsAgree) {
  const Decoded plain = Decode(Text("P1 10 2\n1 0 1 1 0 0 0 0 0 1\n0110000001"));
  // Ten pixels take two bytes per row, high bit first: 0xB0, 0x40 is 10110000 01 and then six
  // unused bits. A set bit is black, hence 0. The plain file's second row has no blanks, so each
  // digit must count as a pixel.
  const Bytes raw = {'P', '4', ' ', '1', '0', ' ', '2', '\n', 0xB0, 0x40, 0x60, 0x40};
  const Decoded packed = Decode(raw);
  ASSERT_EQ(plain.rows.size(), 2u);
  EXPECT_EQ(plain.rows[0], (Bytes{0, 255, 0, 0, 255, 255, 255, 255, 255, 0}));
  EXPECT_EQ(plain.rows, packed.rows);
  EXPECT_EQ(plain.rowStatus[1], FileStatus::Ok);
}

TEST(PnmRows, DamagedRastersFailTheirRowAndFillIt) {
  // Missing data is filled, not left as it was: absent bitmap bits become white, absent samples 0,
  // and half of a two-byte sample counts as absent. Stray characters fail the row, but the numbers
  // around them are kept, as in "9 a8".
  const struct {
    Bytes file;
    FileStatus status;
    Bytes row;
  } cases[] = {
      {Text("P4 10 1\n\xff"), FileStatus::Truncated, {0, 0, 0, 0, 0, 0, 0, 0, 255, 255}},
      {Text("P5 3 1 255\n\x05"), FileStatus::ShortRead, {5, 0, 0}},
      {Text("P5 2 1 65535\n\x12\x34\x56"), FileStatus::ShortRead, {0x12, 0}},
      {Text("P2 3 1 255\n9 8"), FileStatus::Truncated, {9, 8, 0}},
      {Text("P2 2 1 255\n9 a8"), FileStatus::Garbage, {9, 8}},
      {Text("P1 2 1\n12"), FileStatus::Garbage, {0, 255}},
  };
  for (const auto& c : cases) {
    const Decoded d = Decode(c.file);
    ASSERT_EQ(d.status, FileStatus::Ok);
    EXPECT_EQ(d.rowStatus[0], c.status);
    EXPECT_EQ(d.rows[0], c.row);
  }
}

TEST(PnmRows, StrayCharactersFailEveryLaterPlainRow) {
  // The x spoils the second row, and the flag stays set: the third row fails although its own
  // number is sound. The first row was complete before the x was reached.
  const Decoded d = Decode(Text("P2 1 3 255\n1 x 2 3"));
  ASSERT_EQ(d.status, FileStatus::Ok);
  EXPECT_EQ(d.rowStatus, (std::vector<FileStatus>{FileStatus::Ok, FileStatus::Garbage,
                                                    FileStatus::Garbage}));
}

TEST(PnmWriter, HeaderIsTheRawLayoutWithMaximum255) {
  test::TempFolder folder;
  const std::string path = folder.File("h.pnm");
  FILE* fp = std::fopen(path.c_str(), "wb");
  // The type number becomes the digit after the P, and the stream is closed before the check so
  // that the header has reached the disk.
  ASSERT_TRUE(WritePnmHeader(fp, 7, 640, 480));
  std::fclose(fp);
  EXPECT_EQ(test::ReadBytes(path), Text("P7\n640 480\n255\n"));
}

} // namespace
} // namespace codec
} // namespace tessal
