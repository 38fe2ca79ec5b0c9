// The bitmap convention: pixel accessors, the header writer and the one
// header check every operation runs before touching pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "bitmap/BitmapLayout.h"
#include "bitmap/Tessal_Win32.h"
#include "support/TestBitmap.h"

namespace tessal {
namespace bitmap {
namespace {

using test::TestBitmap;
// Fixes the conventions that the pixel operations rest on: the row stride is kept in
// biClrImportant, rows run in memory order, and the first byte of a pixel lands in bits 16 to 23
// of the colour. The accessor tests read and write small buffers directly, the writer test checks
// the header fields, and the DescribeBitmap tests try sizes on either side of what a buffer can
// hold.
typedef CWindowsTessal T;

TEST(PixelAccess, StrideArgumentOverridesHeaderStride) {
  BYTE buffer[32] = {};
  BITMAPINFO info{};
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biClrImportant = 12;
  // A stride argument of 0 means the header's value, 12 here; any other value replaces it. The 3
  // is one pixel at 24 bits.
  EXPECT_EQ(T::GetPointer(1, 1, buffer, &info, 0), buffer + 12 + 3);
  EXPECT_EQ(T::GetPointer(1, 1, buffer, &info, 16), buffer + 16 + 3);
}

TEST(PixelAccess, RowsRunInMemoryOrderWhateverTheSignOfHeight) {
  for (int height : {-2, 2}) {
    TestBitmap b(2, 2, 3);
    b.info()->bmiHeader.biHeight = height;
    b.data()[0] = 0x10;
    b.data()[1] = 0x20;
    b.data()[2] = 0x30;
    // 1056816 is 0x102030, the three bytes in memory order, so row 0 is the first row in the
    // buffer for either sign.
    EXPECT_EQ(T::GetPixel(0, 0, b.data(), b.info(), 0), 1056816u) << "height " << height;
  }
}

TEST(PixelAccess, SetPixelKeepsTheFourthByte) {
  TestBitmap b(1, 1, 4);
  const BYTE before[4] = {0xAA, 0xBB, 0xCC, 0xDD};
  std::copy(before, before + 4, b.data());
  // The top byte 0xFF must be dropped: it neither reaches the fourth byte nor comes back from
  // GetPixel.
  T::SetPixel(0xFF112233u, 0, 0, b.data(), b.info(), 0);
  EXPECT_EQ(b.data()[0], 0x11);
  EXPECT_EQ(b.data()[1], 0x22);
  EXPECT_EQ(b.data()[2], 0x33);
  EXPECT_EQ(b.data()[3], 0xDD);
  EXPECT_EQ(T::GetPixel(0, 0, b.data(), b.info(), 0), 0x112233u);
}

TEST(PixelAccess, OtherDepthsReadAsBlackAndAreNotWritten) {
  for (WORD bits : {8, 16, 40}) {
    BYTE buffer[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    BITMAPINFO info{};
    info.bmiHeader.biBitCount = bits;
    info.bmiHeader.biClrImportant = 8;
    EXPECT_EQ(T::GetPixel(0, 0, buffer, &info, 0), 0u);
    T::SetPixel(0x00FFFFFFu, 0, 0, buffer, &info, 0);
    EXPECT_EQ(buffer[0], 1);
    EXPECT_EQ(buffer[1], 2);
    EXPECT_EQ(buffer[2], 3);
  }
}

TEST(InitializeBITMAPINFO, WritesTopDownHeaderWithPaddedStride) {
  struct Case {
    DWORD bytesPerPixel, sizeImage, stride;
  } cases[] = {{3, 32, 16}, {4, 40, 20}};
  // Rows are padded to a multiple of four: 5 * 3 = 15 becomes 16, while 5 * 4 = 20 stays. Two rows
  // give 32 and 40 bytes.
  for (const Case& c : cases) {
    BITMAPINFO info;
    // Filled with a pattern first, so that a checked field the writer leaves alone does not pass
    // as zero.
    std::memset(&info, 0x5A, sizeof info);
    T::InitializeBITMAPINFO(&info, 5, 2, c.bytesPerPixel);
    const BITMAPINFOHEADER& h = info.bmiHeader;
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, 5);
    EXPECT_EQ(h.biHeight, -2);
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biBitCount, 8 * c.bytesPerPixel);
    EXPECT_EQ(h.biCompression, 1u);
    EXPECT_EQ(h.biSizeImage, c.sizeImage);
    EXPECT_EQ(h.biXPelsPerMeter, 3780u);
    EXPECT_EQ(h.biYPelsPerMeter, 3780u);
    EXPECT_EQ(h.biClrUsed, 0u);
    EXPECT_EQ(h.biClrImportant, c.stride);
    EXPECT_EQ(info.bmiColors[0].rgbRed, 0);
    EXPECT_EQ(info.bmiColors[0].rgbReserved, 0);
  }
  T::InitializeBITMAPINFO(nullptr, 5, 2, 3); // does nothing
}

TEST(DescribeBitmap, AcceptsOnlyHeadersWhoseRowsFitTheBuffer) {
  // The last row needs no padding, so the least size is stride * (height - 1) + width * bytes per
  // pixel. For 3 x 2 at 24 bits and stride 12 that is 12 + 9 = 21: 21 passes and 20 fails. INT_MIN
  // has no positive counterpart in 32 bits, so it is refused.
  struct Case {
    const char* what;
    int32_t width, height;
    WORD bits;
    DWORD stride, sizeImage;
    BitmapCheck expected;
  } cases[] = {
      {"tight 24-bit", 3, 2, 24, 9, 18, BitmapCheck::Valid},
      {"last row needs no padding", 3, 2, 24, 12, 21, BitmapCheck::Valid},
      {"negative sizes", -3, -2, 32, 12, 24, BitmapCheck::Valid},
      {"8-bit", 3, 2, 8, 4, 8, BitmapCheck::UnsupportedDepth},
      {"zero width", 0, 2, 24, 12, 24, BitmapCheck::Malformed},
      {"zero height", 3, 0, 24, 12, 24, BitmapCheck::Malformed},
      {"stride below a row", 3, 2, 24, 8, 24, BitmapCheck::Malformed},
      {"buffer one byte short", 3, 2, 24, 12, 20, BitmapCheck::Malformed},
      {"INT_MIN height", 3, INT_MIN, 24, 12, 0xFFFFFFFFu, BitmapCheck::Malformed},
      {"INT_MIN width", INT_MIN, 1, 24, 0xFFFFFFFFu, 0xFFFFFFFFu, BitmapCheck::Malformed},
  };
  // One byte is enough, as the check has to decide from the header without reading pixels.
  BYTE buffer[1] = {};
  for (const Case& c : cases) {
    BITMAPINFO info{};
    info.bmiHeader.biWidth = c.width;
    info.bmiHeader.biHeight = c.height;
    info.bmiHeader.biBitCount = c.bits;
    info.bmiHeader.biClrImportant = c.stride;
    info.bmiHeader.biSizeImage = c.sizeImage;
    BitmapLayout layout;
    EXPECT_EQ(DescribeBitmap(buffer, &info, &layout), c.expected) << c.what;
  }
  BITMAPINFO info{};
  BitmapLayout layout;
  EXPECT_EQ(DescribeBitmap(nullptr, &info, &layout), BitmapCheck::Malformed);
  EXPECT_EQ(DescribeBitmap(buffer, nullptr, &layout), BitmapCheck::Malformed);
}

TEST(DescribeBitmap, ExplicitStrideWins) {
  TestBitmap b(3, 2, 3);
  BitmapLayout layout;
  ASSERT_EQ(DescribeBitmap(b.data(), b.info(), &layout, 9), BitmapCheck::Valid);
  EXPECT_EQ(layout.stride, 9u);
  // A stride of 64 would need 64 + 9 = 73 bytes, so the explicit value goes through the same size
  // check.
  EXPECT_EQ(DescribeBitmap(b.data(), b.info(), &layout, 64), BitmapCheck::Malformed);
}

} // namespace
} // namespace bitmap
} // namespace tessal
