// libjpeg's fatal errors, wherever they are raised (header, rows, finish,
// compression), come back as failed calls with the library's text; the
// process goes on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/JpegCodec.h"
#include "support/TempFiles.h"

namespace tessal {
namespace codec {
namespace {

using test::Bytes;

// A grey gradient encoded at the given size, as a file's bytes.
Bytes EncodeGrey(int width, int height) {
  test::TempFolder folder;
  const std::string path = folder.File("g.jpg");
  FILE* fp = std::fopen(path.c_str(), "wb");
  JpegEncoder encoder;
  EXPECT_TRUE(encoder.Create());
  EXPECT_TRUE(encoder.Start(fp, width, height, JpegColor::Gray, 90));
  std::vector<unsigned char> row(static_cast<size_t>(width));
  for (int y = 0; y < height; ++y) {
    // The ramp stops short of white: in a row of 16 the last pixel is 15 * 255 / 16 = 239.
    for (int x = 0; x < width; ++x) row[static_cast<size_t>(x)] = static_cast<unsigned char>(x * 255 / width);
    EXPECT_TRUE(encoder.WriteRow(row.data()));
  }
  EXPECT_TRUE(encoder.Finish());
  // Closing writes out what the stream still buffers, so it has to come before the file is read
  // back; otherwise its end could be missing.
  std::fclose(fp);
  return test::ReadBytes(path);
}

// The calls go in the order a decode needs: ReadHeader, Start with the wanted colour, each row,
// then Finish, which also makes the decoder inactive.
TEST(JpegDecoder, DecodesWhatTheEncoderWrote) {
  const Bytes file = EncodeGrey(16, 8);
  FILE* fp = test::OpenBytes(file);
  JpegDecoder decoder(false);
  ASSERT_TRUE(decoder.ReadHeader(fp));
  EXPECT_EQ(decoder.Width(), 16);
  EXPECT_EQ(decoder.Height(), 8);
  EXPECT_EQ(decoder.FileColor(), JpegColor::Gray);
  ASSERT_TRUE(decoder.Start(JpegColor::Gray));
  EXPECT_EQ(decoder.RowSamples(), 1);
  unsigned char row[16];
  for (int y = 0; y < 8; ++y) ASSERT_TRUE(decoder.ReadRow(row));
  // JPEG is lossy, so the last pixel is compared with 239 within a margin of 3.
  EXPECT_NEAR(row[15], 15 * 255 / 16, 3);
  EXPECT_EQ(decoder.RowsRead(), 8);
  EXPECT_TRUE(decoder.Finish());
  EXPECT_FALSE(decoder.IsActive());
  EXPECT_STREQ(decoder.LibraryMessage(), "");
  std::fclose(fp);
}

TEST(JpegDecoder, ANonJpegFileFailsTheHeaderQuietlyUnlessAsked) {
  const Bytes notJpeg = {'B', 'M', 0, 0, 0, 0, 0, 0};
  // The flag decides only whether the text is printed. LibraryMessage holds it in both runs, and a
  // failed header leaves the decoder inactive, so that Start is refused too.
  for (bool print : {false, true}) {
    FILE* fp = test::OpenBytes(notJpeg);
    JpegDecoder decoder(print);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(decoder.ReadHeader(fp));
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string(decoder.LibraryMessage()).find("Not a JPEG file"), std::string::npos);
    EXPECT_EQ(printed.empty(), !print);
    EXPECT_FALSE(decoder.IsActive());
    EXPECT_FALSE(decoder.Start(JpegColor::Gray));
    std::fclose(fp);
  }
}

TEST(JpegDecoder, AnErrorAtTheFinishIsTrapped) {
  // A second start-of-scan where the end-of-image marker belongs: the rows
  // decode, and libjpeg raises its error when the finish reads on.
  Bytes file = EncodeGrey(16, 8);
  ASSERT_EQ(file[file.size() - 1], 0xD9);
  file.resize(file.size() - 2);
  // Zero can stand for "not found", since a JPEG file begins with its start-of-image marker and a
  // scan cannot start there.
  size_t sos = 0;
  for (size_t i = 0; i + 1 < file.size(); ++i)
    if (file[i] == 0xFF && file[i + 1] == 0xDA) {
      sos = i;
      break;
    }
  ASSERT_GT(sos, 0u);
  // The two bytes after the marker give the segment length, high byte first. The length counts
  // itself but not the marker, so the whole segment takes 2 + length bytes.
  const size_t length = static_cast<size_t>(file[sos + 2]) << 8 | file[sos + 3];
  file.insert(file.end(), file.begin() + static_cast<long>(sos), file.begin() + static_cast<long>(sos + 2 + length));
  FILE* fp = test::OpenBytes(file);
  JpegDecoder decoder(false);
  ASSERT_TRUE(decoder.ReadHeader(fp));
  ASSERT_TRUE(decoder.Start(JpegColor::Gray));
  unsigned char row[16];
  for (int y = 0; y < 8; ++y) ASSERT_TRUE(decoder.ReadRow(row));
  EXPECT_FALSE(decoder.Finish());
  EXPECT_STRNE(decoder.LibraryMessage(), "");
  EXPECT_FALSE(decoder.IsActive());
  std::fclose(fp);
}

TEST(JpegDecoder, FinishingBeforeTheLastRowFailsAndReleases) {
  FILE* fp = test::OpenBytes(EncodeGrey(16, 8));
  JpegDecoder decoder(false);
  ASSERT_TRUE(decoder.ReadHeader(fp));
  ASSERT_TRUE(decoder.Start(JpegColor::Gray));
  unsigned char row[16];
  ASSERT_TRUE(decoder.ReadRow(row));
  // One row of eight was read, so the finish fails. It still releases the decode, which is why the
  // next ReadRow is refused and the decoder can take another file.
  EXPECT_FALSE(decoder.Finish());
  EXPECT_FALSE(decoder.ReadRow(row));
  // The same decoder reads the next file.
  std::fclose(fp);
  fp = test::OpenBytes(EncodeGrey(8, 8));
  EXPECT_TRUE(decoder.ReadHeader(fp));
  // Abandon gives up a decode for which only the header was read, with no finish needed.
  decoder.Abandon();
  EXPECT_FALSE(decoder.IsActive());
  std::fclose(fp);
}

TEST(JpegDecoder, NotesAFileThatEndsEarlyAndGoesOnPadding) {
  const Bytes whole = EncodeGrey(16, 64);
  // The last 40 bytes take the end-of-image marker and some of the coded rows with them. The
  // header stays whole, so the decode can start.
  const Bytes cut(whole.begin(), whole.end() - 40);
  FILE* fp = test::OpenBytes(cut);
  JpegDecoder decoder(false);
  ASSERT_TRUE(decoder.ReadHeader(fp));
  ASSERT_TRUE(decoder.Start(JpegColor::Gray));
  unsigned char row[16];
  int before = 0;
  // The loop stops at the first row after which the early end is noted. That must happen after at
  // least one row and before the last. The remaining rows still succeed, filled by the library's
  // padding, and the message keeps its warning.
  for (; before < 64 && !decoder.EndedEarly(); ++before) ASSERT_TRUE(decoder.ReadRow(row));
  EXPECT_GT(before, 0);
  EXPECT_LT(before, 64);
  while (decoder.RowsRead() < 64) ASSERT_TRUE(decoder.ReadRow(row));
  EXPECT_TRUE(decoder.EndedEarly());
  EXPECT_STREQ(decoder.LibraryMessage(), "Premature end of JPEG file");
  std::fclose(fp);
}

TEST(JpegReadFile, AFileThatEndsEarlyIsPaddedOrFailsAsTheReaderChose) {
  test::TempFolder folder;
  const Bytes whole = EncodeGrey(16, 64);
  const std::string path = folder.File("cut.jpg");
  ASSERT_TRUE(test::WriteBytes(path, Bytes(whole.begin(), whole.end() - 40)));
  // Returns the number of rows read and hands the last status back through the pointer. Padded
  // reaches all 64 rows with Ok. Fails stops partway with the library's text as its detail, and a
  // further read must fail as well, so a caller cannot slip past the damage.
  const auto rowsRead = [&](JpegReadFile::EarlyEnd earlyEnd, FileStatus* last) {
    JpegReadFile file(false, earlyEnd);
    EXPECT_EQ(file.Open(path.c_str()), FileStatus::Ok);
    unsigned char row[16];
    int rows = 0;
    while (rows < 64 && (*last = file.ReadRow(row)) == FileStatus::Ok) ++rows;
    if (*last != FileStatus::Ok) {
      EXPECT_STREQ(file.Detail().text, "Premature end of JPEG file");
      EXPECT_EQ(file.ReadRow(row), FileStatus::ReadFailed) << "later rows fail too";
    }
    return rows;
  };
  FileStatus last = FileStatus::Ok;
  EXPECT_EQ(rowsRead(JpegReadFile::EarlyEnd::Padded, &last), 64);
  const int rows = rowsRead(JpegReadFile::EarlyEnd::Fails, &last);
  EXPECT_EQ(last, FileStatus::ReadFailed);
  EXPECT_GT(rows, 0);
  EXPECT_LT(rows, 64);
}

TEST(JpegEncoder, AFullDiskFailsTheCallInsteadOfEndingTheProcess) {
  // Linux's /dev/full opens like a file but fails each write with "no space left", which makes the
  // error repeatable.
  FILE* fp = std::fopen("/dev/full", "wb");
  ASSERT_NE(fp, nullptr);
  JpegEncoder encoder;
  ASSERT_TRUE(encoder.Create());
  ASSERT_TRUE(encoder.Start(fp, 64, 64, JpegColor::Rgb, 100));
  std::vector<unsigned char> row(64 * 3);
  bool failed = false;
  for (int y = 0; y < 64 && !failed; ++y) {
    for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<unsigned char>(i * 7 + y * 13);
    failed = !encoder.WriteRow(row.data());
  }
  // Output is buffered, so the failed write may surface in a row or not until Finish empties the
  // buffer. Either counts, but one of them must report it.
  if (!failed) failed = !encoder.Finish();
  EXPECT_TRUE(failed);
  EXPECT_NE(std::string(encoder.LibraryMessage()).find("write"), std::string::npos)
      << encoder.LibraryMessage();
  EXPECT_FALSE(encoder.IsActive());
  std::fclose(fp);
}

TEST(JpegEncoder, LibraryRefusalsFailTheirCall) {
  test::TempFolder folder;
  FILE* fp = std::fopen(folder.File("x.jpg").c_str(), "wb");
  JpegEncoder encoder;
  ASSERT_TRUE(encoder.Create());
  EXPECT_FALSE(encoder.Start(fp, 70000, 1, JpegColor::Gray, 100)); // beyond 65500 pixels
  // The refused Start leaves no compression to write to, so the call fails even with a null row.
  // Create is then called again before the next Start.
  EXPECT_FALSE(encoder.WriteRow(nullptr));
  ASSERT_TRUE(encoder.Create());
  ASSERT_TRUE(encoder.Start(fp, 8, 2, JpegColor::Cmyk, 100));
  EXPECT_FALSE(encoder.Finish()); // no row written
  EXPECT_STRNE(encoder.LibraryMessage(), "");
  std::fclose(fp);
}

} // namespace
} // namespace codec
} // namespace tessal
