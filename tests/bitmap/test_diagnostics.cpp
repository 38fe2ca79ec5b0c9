// The diagnostic dump, the header printout and the RotateFlip placeholder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bitmap/TessalInterface.h"
#include "bitmap/Tessal_Win32.h"
#include "support/Process.h"
#include "support/TestBitmap.h"

namespace tessal {
namespace bitmap {
namespace {

using test::Rgb;
using test::TestBitmap;
// Checks the debug output of the bitmap code by its exact results. The dump tests write a small
// image to a temporary path, read the file back as raw bytes and compare header fields and pixel
// rows, while the other two tests compare captured console text and unchanged memory. The fixture
// gives each dump test its path and removes the file afterwards.
typedef CWindowsTessal T;

std::vector<BYTE> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Stream buffer iterators skip no whitespace, which matters because pixel values 9 to 12 are
  // whitespace characters. A file that can't be opened gives an empty vector.
  return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads four bytes, lowest first, without a bounds check, so callers assert the file size
// beforehand. The top byte is widened to unsigned because shifting a promoted int by 24 could
// reach the sign bit.
uint32_t LE32(const std::vector<BYTE>& f, size_t at) {
  return f[at] | f[at + 1] << 8 | f[at + 2] << 16 | static_cast<uint32_t>(f[at + 3]) << 24;
}

class DebugOutputBMPTest : public ::testing::Test {
protected:
  void SetUp() override { path_ = test::MakeTempDir() + "/dump.bmp"; }
  void TearDown() override { std::remove(path_.c_str()); }
  std::string path_;
};

TEST_F(DebugOutputBMPTest, TopDownImageIsWrittenUpright) {
  for (int bytesPerPixel : {3, 4}) {
    // The 4 extra bytes per row make the memory stride differ from the file's, so copying rows
    // with the source stride would fail.
    TestBitmap b(2, 2, bytesPerPixel, 4);
    b.Set(0, 0, Rgb{1, 2, 3});
    b.Set(1, 0, Rgb{4, 5, 6});
    b.Set(0, 1, Rgb{7, 8, 9});
    b.Set(1, 1, Rgb{10, 11, 12});
    T::DebugOutputBMP(path_.c_str(), b.data(), b.info());
    const std::vector<BYTE> f = ReadFile(path_);
    // 54 header bytes plus two rows of 6 pixel bytes, each padded to 8: 54 + 16 = 70.
    ASSERT_EQ(f.size(), 70u);
    EXPECT_EQ(f[0], 'B');
    EXPECT_EQ(f[1], 'M');
    EXPECT_EQ(LE32(f, 2), 70u);
    EXPECT_EQ(LE32(f, 10), 54u);
    EXPECT_EQ(LE32(f, 14), 40u);
    EXPECT_EQ(LE32(f, 18), 2u);
    EXPECT_EQ(LE32(f, 22), 2u);
    // The file is 24-bit for the 32-bit source too; its fourth byte is dropped.
    EXPECT_EQ(f[28], 24);
    EXPECT_EQ(LE32(f, 30), 0u);
    EXPECT_EQ(LE32(f, 38), 3780u);
    // First file row: the last memory row, blue green red, then padding.
    const std::vector<BYTE> rows(f.begin() + 54, f.end());
    const std::vector<BYTE> expected = {9, 8, 7, 12, 11, 10, 0, 0, 3, 2, 1, 6, 5, 4, 0, 0};
    EXPECT_EQ(rows, expected) << bytesPerPixel << " bytes per pixel";
  }
}

TEST_F(DebugOutputBMPTest, BottomUpImageKeepsItsRowOrder) {
  TestBitmap b(1, 2, 3, 0, /*topDown=*/false);
  b.Set(0, 0, Rgb{1, 2, 3});
  b.Set(0, 1, Rgb{4, 5, 6});
  T::DebugOutputBMP(path_.c_str(), b.data(), b.info());
  const std::vector<BYTE> f = ReadFile(path_);
  // One 3-byte pixel pads to 4, so 54 + 2 * 4 = 62.
  ASSERT_EQ(f.size(), 62u);
  const std::vector<BYTE> rows(f.begin() + 54, f.end());
  EXPECT_EQ(rows, (std::vector<BYTE>{3, 2, 1, 0, 6, 5, 4, 0}));
}

TEST_F(DebugOutputBMPTest, RefusedArgumentsWriteNothing) {
  TestBitmap b(2, 2, 3);
  TestBitmap eightBit(2, 2, 1);
  TestBitmap shortBuffer(2, 2, 3);
  // Two rows of two 3-byte pixels need at least 12 bytes, so a declared size of 4 is too small.
  shortBuffer.info()->bmiHeader.biSizeImage = 4;
  T::DebugOutputBMP(nullptr, b.data(), b.info());
  T::DebugOutputBMP("", b.data(), b.info());
  T::DebugOutputBMP(path_.c_str(), nullptr, b.info());
  T::DebugOutputBMP(path_.c_str(), b.data(), nullptr);
  T::DebugOutputBMP(path_.c_str(), eightBit.data(), eightBit.info());
  T::DebugOutputBMP(path_.c_str(), shortBuffer.data(), shortBuffer.info());
  // One check covers every call above that was given this path.
  EXPECT_NE(access(path_.c_str(), F_OK), 0);
  T::DebugOutputBMP("/nonexistent-folder/dump.bmp", b.data(), b.info()); // silent
}

TEST(PrintBitmapInfo, PrintsElevenFieldsInOrder) {
  BITMAPINFO info;
  // Rows of 5 * 3 = 15 bytes pad to 16, the value expected in biClrImportant, and two rows give a
  // biSizeImage of 32.
  T::InitializeBITMAPINFO(&info, 5, 2, 3);
  ::testing::internal::CaptureStdout();
  printBitmapInfo(&info);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "\ninBmap->bmiHeader.biSize = 40"
            "\ninBmap->bmiHeader.biWidth = 5"
            "\ninBmap->bmiHeader.biHeight = -2"
            "\ninBmap->bmiHeader.biPlanes =1"
            "\ninBmap->bmiHeader.biBitCount = 24"
            "\ninBmap->bmiHeader.biCompression= 1"
            "\ninBmap->bmiHeader.biSizeImage = 32"
            "\ninBmap->bmiHeader.biXPelsPerMeter = 3780"
            "\ninBmap->bmiHeader.biYPelsPerMeter = 3780"
            "\ninBmap->bmiHeader.biClrUsed = 0"
            "\ninBmap->bmiHeader.biClrImportant = 16");
}

TEST(RotateFlip, IsAPlaceholderThatRefuses) {
  TestBitmap b(3, 2, 3);
  b.Set(0, 0, Rgb{1, 2, 3});
  const std::vector<BYTE> before = b.pixels();
  // Copied by value, since info() points at the header the call could change.
  const BITMAPINFO header = *b.info();
  EXPECT_FALSE(T::RotateFlip(T::Rotate90FlipX, b.data(), b.info()));
  EXPECT_EQ(b.pixels(), before);
  EXPECT_EQ(std::memcmp(&header, b.info(), sizeof header), 0);
}

} // namespace
} // namespace bitmap
} // namespace tessal
