// Geometry: quarter turns, mirrors, resize and crop in both hand-back forms,
// the entry point's turn inside the caller's buffer, and refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "bitmap/Geometry.h"
#include "bitmap/Tessal_Win32.h"
#include "support/TestBitmap.h"

namespace tessal {
namespace bitmap {
namespace {

using test::Rgb;
using test::TestBitmap;
typedef CWindowsTessal T;

// A result handed back by an operation: its header and a new[] buffer.
struct Result {
  BITMAPINFO info{};
  BYTE* pixels = nullptr;
  ~Result() { delete[] pixels; }

  int width() const { return std::abs(info.bmiHeader.biWidth); }
  int height() const { return std::abs(info.bmiHeader.biHeight); }
  const BYTE* PixelAt(int x, int y) const {
    return pixels + y * info.bmiHeader.biClrImportant + x * (info.bmiHeader.biBitCount / 8);
  }
  // Pixel (x, y) as its letter, '?' for a colour that is none of them.
  char Letter(int x, int y) const {
    const BYTE* p = PixelAt(x, y);
    if (p[1] != 2 * p[0] || p[2] != 3 * p[0] || p[0] < 1 || p[0] > 26) return '?';
    return static_cast<char>('A' + p[0] - 1);
  }
  // Rows of letters separated by '/'.
  std::string Rows() const {
    std::string s;
    for (int y = 0; y < height(); ++y) {
      if (y > 0) s += '/';
      for (int x = 0; x < width(); ++x) s += Letter(x, y);
    }
    return s;
  }
};

// Pixels that spell letters: A is (1, 2, 3), B (2, 4, 6), ... in rows like
// "ABC/DEF"; byte 3 of a 32-bit pixel holds 100 + the letter's number.
TestBitmap Letters(const std::string& rows, int bytesPerPixel = 3, int extraStride = 0) {
  std::vector<std::string> lines(1);
  for (char c : rows) {
    if (c == '/')
      lines.emplace_back();
    else
      lines.back().push_back(c);
  }
  TestBitmap b(static_cast<int>(lines[0].size()), static_cast<int>(lines.size()), bytesPerPixel,
               extraStride);
  for (int y = 0; y < b.height(); ++y)
    for (int x = 0; x < b.width(); ++x) {
      const BYTE n = static_cast<BYTE>(lines[y][x] - 'A' + 1);
      b.Set(x, y, Rgb{n, static_cast<BYTE>(2 * n), static_cast<BYTE>(3 * n)});
      if (bytesPerPixel == 4) b.PixelAt(x, y)[3] = static_cast<BYTE>(100 + n);
    }
  return b;
}

std::string RowsOf(TestBitmap& b) {
  Result view;
  view.info = *b.info();
  view.pixels = b.data();
  const std::string rows = view.Rows();
  view.pixels = nullptr;
  return rows;
}

TEST(Rotate, QuarterTurnsIntoADestination) {
  struct Case {
    double angle;
    const char* rows;
  } cases[] = {
      {90, "CF/BE/AD"}, {270, "DA/EB/FC"}, {-90, "DA/EB/FC"}, {450, "CF/BE/AD"}, {-270, "CF/BE/AD"},
  };
  for (const Case& c : cases) {
    for (int bytesPerPixel : {3, 4}) {
      TestBitmap source = Letters("ABC/DEF", bytesPerPixel);
      BYTE* pixels = source.data();
      Result r;
      ASSERT_TRUE(T::Rotate(c.angle, &pixels, source.info(), &r.pixels, &r.info)) << c.angle;
      EXPECT_EQ(r.Rows(), c.rows) << c.angle;
      EXPECT_EQ(r.info.bmiHeader.biWidth, 2);
      EXPECT_EQ(r.info.bmiHeader.biHeight, -3);
      EXPECT_EQ(r.info.bmiHeader.biSizeImage, 24u); // 2 x 3 bytes, rows padded to 8
      EXPECT_EQ(r.info.bmiHeader.biClrImportant, 8u);
      EXPECT_EQ(r.info.bmiHeader.biBitCount, 8 * bytesPerPixel);
      if (bytesPerPixel == 3) {
        EXPECT_EQ(r.pixels[6], 0); // row padding of a new buffer is zero
        EXPECT_EQ(r.pixels[7], 0);
      } else {
        EXPECT_EQ(r.PixelAt(0, 0)[3], 100 + (c.rows[0] - 'A' + 1)); // byte 3 moves with its pixel
      }
      EXPECT_EQ(pixels, source.data());
      EXPECT_EQ(RowsOf(source), "ABC/DEF");
    }
  }
}

TEST(Rotate, HalfTurnAndIdentity) {
  for (double angle : {180.0, -180.0, 540.0}) {
    TestBitmap source = Letters("ABC/DEF", 4, 4);
    const BITMAPINFO header = *source.info();
    BYTE* pixels = source.data();
    ASSERT_TRUE(T::Rotate(angle, &pixels, source.info(), nullptr, nullptr));
    EXPECT_EQ(RowsOf(source), "FED/CBA");
    EXPECT_EQ(source.PixelAt(0, 0)[3], 100 + 6);
    EXPECT_EQ(std::memcmp(&header, source.info(), sizeof header), 0); // the source header stays
  }
  for (double angle : {0.0, 360.0, 720.0, -360.0}) {
    TestBitmap source = Letters("ABC/DEF", 3, 2);
    const std::vector<BYTE> before = source.pixels();
    BYTE* pixels = source.data();
    EXPECT_TRUE(T::Rotate(angle, &pixels, source.info(), nullptr, nullptr)) << angle;
    EXPECT_EQ(source.pixels(), before);
    Result copy;
    copy.pixels = new BYTE[5];
    ASSERT_TRUE(T::Rotate(angle, &pixels, source.info(), &copy.pixels, &copy.info));
    EXPECT_EQ(copy.Rows(), "ABC/DEF");
    EXPECT_EQ(std::memcmp(&copy.info, source.info(), sizeof copy.info), 0);
    EXPECT_EQ(std::vector<BYTE>(copy.pixels, copy.pixels + before.size()), before);
  }
}

TEST(Rotate, AnglesThatAreNotQuarterTurnsAreRefused) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (double angle : {45.0, 90.5, -1e-300, 1e300 + 1e284, nan, inf, -inf}) {
    TestBitmap source = Letters("ABC/DEF");
    const std::vector<BYTE> before = source.pixels();
    BYTE* pixels = source.data();
    Result r;
    EXPECT_FALSE(T::Rotate(angle, &pixels, source.info(), &r.pixels, &r.info)) << angle;
    EXPECT_FALSE(T::Rotate(angle, &pixels, source.info(), nullptr, nullptr)) << angle;
    EXPECT_EQ(r.pixels, nullptr);
    EXPECT_EQ(source.pixels(), before);
  }
  EXPECT_EQ(QuarterTurns(90), 1);
  EXPECT_EQ(QuarterTurns(-90), 3);
  EXPECT_EQ(QuarterTurns(1080), 0);
  EXPECT_EQ(QuarterTurns(9e15 + 90), 1); // huge angles cost one fmod, not a loop
  EXPECT_EQ(QuarterTurns(1e300), 0);     // which happens to be a multiple of 360
}

TEST(Mirrors, ReverseRowsOrColumns) {
  struct Case {
    BOOL (*mirror)(BYTE**, BITMAPINFO*, BYTE**, BITMAPINFO*);
    const char* in;
    const char* out;
  } cases[] = {
      {T::MirrorHorizontal, "ABC/DEF", "DEF/ABC"}, {T::MirrorVertical, "ABC/DEF", "CBA/FED"},
      {T::MirrorHorizontal, "A/B", "B/A"},         {T::MirrorVertical, "AB", "BA"},
      {T::MirrorHorizontal, "AB/CD/EF", "EF/CD/AB"}, {T::MirrorVertical, "ABCDE", "EDCBA"},
  };
  for (const Case& c : cases)
    for (int bytesPerPixel : {3, 4}) {
      TestBitmap source = Letters(c.in, bytesPerPixel, 3);
      // Bytes outside the pixels, which the in-place form leaves alone.
      for (int y = 0; y < source.height(); ++y)
        std::memset(source.PixelAt(source.width(), y), 0xEE, source.stride() - source.width() * bytesPerPixel);
      TestBitmap copy = source;
      BYTE* pixels = copy.data();
      Result r;
      ASSERT_TRUE(c.mirror(&pixels, copy.info(), &r.pixels, &r.info));
      EXPECT_EQ(r.Rows(), c.out);
      EXPECT_EQ(std::memcmp(&r.info, source.info(), sizeof r.info), 0);
      EXPECT_EQ(r.pixels[source.width() * bytesPerPixel], 0); // a new buffer's padding is zero

      BYTE* own = source.data();
      ASSERT_TRUE(c.mirror(&own, source.info(), nullptr, nullptr));
      EXPECT_EQ(own, source.data());
      EXPECT_EQ(RowsOf(source), c.out);
      EXPECT_EQ(source.PixelAt(source.width(), 0)[0], 0xEE);
      if (bytesPerPixel == 4) {
        EXPECT_EQ(source.PixelAt(0, 0)[3], 100 + (c.out[0] - 'A' + 1));
      }
    }
}

TEST(Resize, NearestNeighbourRoundingDown) {
  struct Case {
    const char* in;
    DWORD width, height;
    bool preserve;
    const char* out;
  } cases[] = {
      {"ABC/DEF", 6, 4, false, "AABBCC/AABBCC/DDEEFF/DDEEFF"},
      {"ABCD/EFGH", 2, 1, false, "AC"},
      {"ABCD/EFGH", 3, 3, true, "ABC"},       // fits the box with the source's proportions
      {"ABCD/EFGH", 2, 9, true, "AC"},        // 9 x 2 = 18 > 2: the height shrinks to 1
      {"AB/CD/EF/GH", 9, 2, true, "A/E"},     // 2 / 2 = 1 < 9: the width shrinks to 1
      {"ABC/DEF", 1, 1, false, "A"},
      {"ABC", 5, 1, false, "AABBC"},
  };
  for (const Case& c : cases) {
    TestBitmap source = Letters(c.in, 4);
    BYTE* pixels = source.data();
    Result r;
    ASSERT_TRUE(T::Resize(c.width, c.height, c.preserve, &pixels, source.info(), &r.pixels, &r.info))
        << c.in << " to " << c.width << "x" << c.height;
    EXPECT_EQ(r.Rows(), c.out) << c.in << " to " << c.width << "x" << c.height;
    EXPECT_LT(r.info.bmiHeader.biHeight, 0);
    EXPECT_EQ(r.PixelAt(0, 0)[3], 101);
  }
}

TEST(Crop, BlockCutAtTheEdges) {
  struct Case {
    DWORD left, top, width, height;
    const char* out;
  } cases[] = {
      {1, 1, 10, 10, "FGH/JKL"}, {0, 0, 2, 1, "AB"}, {3, 2, 1, 1, "L"}, {0, 0, 4, 9, "ABCD/EFGH/IJKL"},
  };
  for (const Case& c : cases) {
    TestBitmap source = Letters("ABCD/EFGH/IJKL");
    BYTE* pixels = source.data();
    Result r;
    ASSERT_TRUE(T::Crop(c.left, c.top, c.width, c.height, &pixels, source.info(), &r.pixels, &r.info));
    EXPECT_EQ(r.Rows(), c.out);
  }
}

// In the in-place form the caller's buffer comes from new[]: it is kept
// when the result needs as many bytes, and released and replaced otherwise;
// the header is replaced either way.
TEST(Geometry, InPlaceFormKeepsOrReplacesTheCallersBuffer) {
  typedef std::function<BOOL(BYTE**, BITMAPINFO*)> InPlace;
  const struct {
    const char* what;
    const char* in;
    int bytesPerPixel;
    InPlace operation;
    const char* out;
    bool keepsBuffer;
    DWORD size;
  } cases[] = {
      // 4 x 2 and 2 x 4 at 32 bits both need 32 bytes.
      {"resize", "ABCD/EFGH", 4, [](BYTE** d, BITMAPINFO* i) { return T::Resize(2, 4, false, d, i, nullptr, nullptr); },
       "AC/AC/EG/EG", true, 32},
      // 3 x 2 at 24 bits (stride 12) and 2 x 3 (stride 8) both need 24 bytes.
      {"quarter turn", "ABC/DEF", 3, [](BYTE** d, BITMAPINFO* i) { return T::Rotate(90, d, i, nullptr, nullptr); },
       "CF/BE/AD", true, 24},
      {"crop", "ABCD/EFGH", 3, [](BYTE** d, BITMAPINFO* i) { return T::Crop(1, 0, 2, 1, d, i, nullptr, nullptr); },
       "BC", false, 8},
  };
  for (const auto& c : cases) {
    TestBitmap source = Letters(c.in, c.bytesPerPixel);
    Result r;
    r.info = *source.info();
    r.pixels = new BYTE[source.pixels().size()];
    std::memcpy(r.pixels, source.data(), source.pixels().size());
    BYTE* const owned = r.pixels;
    ASSERT_TRUE(c.operation(&r.pixels, &r.info)) << c.what;
    EXPECT_EQ(r.pixels == owned, c.keepsBuffer) << c.what;
    EXPECT_EQ(r.Rows(), c.out) << c.what;
    EXPECT_EQ(r.info.bmiHeader.biSizeImage, c.size) << c.what;
    EXPECT_LT(r.info.bmiHeader.biHeight, 0) << c.what; // a header InitializeBITMAPINFO wrote
  }
}

TEST(Geometry, DestinationBufferIsReleasedAndReplaced) {
  TestBitmap source = Letters("ABC/DEF");
  BYTE* pixels = source.data();
  Result r;
  r.pixels = new BYTE[3]; // released by the call: the sanitizer build sees a leak otherwise
  ASSERT_TRUE(T::MirrorVertical(&pixels, source.info(), &r.pixels, &r.info));
  EXPECT_EQ(r.Rows(), "CBA/FED");
  ASSERT_TRUE(T::Crop(1, 1, 1, 1, &pixels, source.info(), &r.pixels, &r.info));
  EXPECT_EQ(r.Rows(), "E");
}

TEST(Geometry, RefusedArgumentsChangeNothing) {
  TestBitmap source = Letters("ABC/DEF");
  const std::vector<BYTE> before = source.pixels();
  const BITMAPINFO header = *source.info();
  BYTE* pixels = source.data();
  BYTE* null = nullptr;
  Result r;
  EXPECT_FALSE(T::Rotate(90, nullptr, source.info(), &r.pixels, &r.info));
  EXPECT_FALSE(T::Rotate(90, &null, source.info(), &r.pixels, &r.info));
  EXPECT_FALSE(T::Rotate(90, &pixels, nullptr, &r.pixels, &r.info));
  EXPECT_FALSE(T::Rotate(90, &pixels, source.info(), &r.pixels, nullptr));
  EXPECT_FALSE(T::MirrorHorizontal(&pixels, source.info(), &r.pixels, nullptr));
  EXPECT_FALSE(T::Resize(0, 2, false, &pixels, source.info(), &r.pixels, &r.info));
  EXPECT_FALSE(T::Resize(2, 0, false, &pixels, source.info(), nullptr, nullptr));
  EXPECT_FALSE(T::Resize(1, 1000, true, &pixels, source.info(), nullptr, nullptr)); // height rounds to 0
  EXPECT_FALSE(T::Resize(0x7FFFFFFF, 0x7FFFFFFF, false, &pixels, source.info(), nullptr, nullptr));
  EXPECT_FALSE(T::Resize(0x80000000u, 1, false, &pixels, source.info(), nullptr, nullptr));
  EXPECT_FALSE(T::Resize(0x60000000u, 1, false, &pixels, source.info(), nullptr, nullptr)); // row > 4 GB
  EXPECT_FALSE(T::Crop(0, 0, 0, 1, &pixels, source.info(), nullptr, nullptr));
  EXPECT_FALSE(T::Crop(3, 0, 1, 1, &pixels, source.info(), nullptr, nullptr)); // origin outside
  EXPECT_FALSE(T::Crop(0, 2, 1, 1, &pixels, source.info(), &r.pixels, &r.info));
  EXPECT_FALSE(T::Crop(0xFFFFFFFFu, 0, 0xFFFFFFFFu, 1, &pixels, source.info(), nullptr, nullptr));
  for (WORD bitCount : {8, 16}) {
    source.info()->bmiHeader.biBitCount = bitCount;
    EXPECT_FALSE(T::Rotate(90, &pixels, source.info(), nullptr, nullptr));
    EXPECT_FALSE(T::MirrorVertical(&pixels, source.info(), nullptr, nullptr));
    EXPECT_FALSE(T::Crop(0, 0, 1, 1, &pixels, source.info(), &r.pixels, &r.info));
  }
  source.info()->bmiHeader = header.bmiHeader;
  source.info()->bmiHeader.biSizeImage = 12 + 8; // the last row runs past the buffer
  EXPECT_FALSE(T::MirrorHorizontal(&pixels, source.info(), nullptr, nullptr));
  EXPECT_FALSE(T::Resize(6, 4, false, &pixels, source.info(), nullptr, nullptr));
  EXPECT_EQ(r.pixels, nullptr);
  EXPECT_EQ(pixels, source.data());
  EXPECT_EQ(source.pixels(), before);
}

TEST(RotateInCallersBuffer, PaddedRowsWhenTheyFitTightOtherwise) {
  struct Case {
    const char* in;
    int bytesPerPixel;
    double angle;
    const char* out;
    DWORD stride;
  } cases[] = {
      {"ABC/DEF", 3, 90, "CF/BE/AD", 8},       // 2 x 3 padded: 24 of 24 bytes
      {"ABCDE", 3, 90, "E/D/C/B/A", 3},        // 1 x 5 padded would take 20 of 16 bytes
      {"ABCDE", 3, 270, "A/B/C/D/E", 3},
      {"ABCDE", 4, -90, "A/B/C/D/E", 4},
      {"AB/CD/EF", 3, 270, "ECA/FDB", 12},
  };
  for (const Case& c : cases) {
    TestBitmap b = Letters(c.in, c.bytesPerPixel);
    const BITMAPINFO before = *b.info();
    ASSERT_TRUE(RotateInCallersBuffer(c.angle, b.data(), b.info())) << c.in;
    EXPECT_EQ(b.info()->bmiHeader.biClrImportant, c.stride) << c.in;
    EXPECT_EQ(b.info()->bmiHeader.biSizeImage, before.bmiHeader.biSizeImage);
    EXPECT_EQ(b.info()->bmiHeader.biWidth, std::abs(before.bmiHeader.biHeight));
    EXPECT_EQ(b.info()->bmiHeader.biHeight, -before.bmiHeader.biWidth);
    EXPECT_EQ(b.info()->bmiHeader.biBitCount, before.bmiHeader.biBitCount);
    EXPECT_EQ(RowsOf(b), c.out) << c.in;
    if (c.bytesPerPixel == 4) {
      EXPECT_EQ(b.PixelAt(0, 0)[3], 100 + (c.out[0] - 'A' + 1));
    }
    const size_t tight = static_cast<size_t>(b.info()->bmiHeader.biWidth) * c.bytesPerPixel;
    for (int y = 0; y < -b.info()->bmiHeader.biHeight; ++y)
      for (size_t k = tight; k < c.stride; ++k) EXPECT_EQ(b.data()[y * c.stride + k], 0) << c.in; // padding
  }
  // The other header fields: replaced as the in-place form replaces them
  // when the padded sizes agree, kept when they do not.
  for (const char* in : {"ABC/DEF", "ABCDE"}) {
    TestBitmap b = Letters(in);
    BITMAPINFO& info = *b.info();
    info.bmiHeader.biCompression = 0;
    info.bmiHeader.biXPelsPerMeter = 1234;
    info.bmiHeader.biClrUsed = 9;
    info.bmiColors[0].rgbRed = 7;
    const BITMAPINFO before = info;
    ASSERT_TRUE(RotateInCallersBuffer(90, b.data(), &info));
    BITMAPINFO expected = before;
    if (std::string(in) == "ABC/DEF") {
      T::InitializeBITMAPINFO(&expected, 2, 3, 3);
    } else {
      expected.bmiHeader.biWidth = 1;
      expected.bmiHeader.biHeight = -5;
      expected.bmiHeader.biClrImportant = 3;
    }
    EXPECT_EQ(std::memcmp(&info, &expected, sizeof info), 0) << in;
  }

  TestBitmap half = Letters("ABC/DEF");
  ASSERT_TRUE(RotateInCallersBuffer(180, half.data(), half.info()));
  EXPECT_EQ(RowsOf(half), "FED/CBA");

  TestBitmap refused = Letters("ABC/DEF");
  const std::vector<BYTE> pixels = refused.pixels();
  EXPECT_FALSE(RotateInCallersBuffer(30, refused.data(), refused.info()));
  EXPECT_FALSE(RotateInCallersBuffer(90, nullptr, refused.info()));
  EXPECT_FALSE(RotateInCallersBuffer(90, refused.data(), nullptr));
  refused.info()->bmiHeader.biBitCount = 8;
  EXPECT_FALSE(RotateInCallersBuffer(90, refused.data(), refused.info()));
  EXPECT_EQ(refused.pixels(), pixels);
}

// Several copy blocks in each direction, with ragged last blocks; every
// pixel, byte 3 included, differs from its neighbours.
TestBitmap TurnSource(int bytesPerPixel, int width, int height) {
  TestBitmap b(width, height, bytesPerPixel, 1);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      b.Set(x, y, Rgb{static_cast<BYTE>(x), static_cast<BYTE>(y), static_cast<BYTE>(x ^ y)});
      if (bytesPerPixel == 4) b.PixelAt(x, y)[3] = static_cast<BYTE>(3 * x + 5 * y);
    }
  return b;
}

// Ragged last blocks (150 x 70), and sides that are multiples of the
// 4 x 4 blocks, where the ragged run at a block's end is empty and the
// clockwise turn's source row would be one before the first.
struct TurnSize {
  int width, height;
};
const TurnSize kTurnSizes[] = {{150, 70}, {132, 68}, {4, 4}, {8, 64}};

TEST(Rotate, QuarterTurnsOfALargeImageMatchTheMapping) {
  for (const TurnSize& size : kTurnSizes)
    for (int bytesPerPixel : {3, 4}) {
      TestBitmap b = TurnSource(bytesPerPixel, size.width, size.height);
      BYTE* pixels = b.data();
      for (double angle : {90.0, 270.0, -90.0}) {
        Result r;
        ASSERT_TRUE(T::Rotate(angle, &pixels, b.info(), &r.pixels, &r.info));
        ASSERT_EQ(r.width(), size.height);
        ASSERT_EQ(r.height(), size.width);
        for (int y = 0; y < size.width; ++y)
          for (int x = 0; x < size.height; ++x) {
            const int sx = angle == 90 ? size.width - 1 - y : y;
            const int sy = angle == 90 ? x : size.height - 1 - x;
            ASSERT_EQ(std::memcmp(r.PixelAt(x, y), b.PixelAt(sx, sy), bytesPerPixel), 0)
                << size.width << " x " << size.height << ", " << angle << " at " << x << ", " << y;
          }
      }
    }
}

// The entry point's turn inside the caller's buffer: the padded rows of
// the 24-bit result take more than the source's bytes, so they are tight;
// the 32-bit rows need no padding.
TEST(RotateInCallersBuffer, LargeImageMatchesTheMapping) {
  for (const TurnSize& size : kTurnSizes)
    for (int bytesPerPixel : {3, 4}) {
      for (double angle : {90.0, 270.0, -90.0}) {
        const TestBitmap source = TurnSource(bytesPerPixel, size.width, size.height);
        TestBitmap b = source;
        ASSERT_TRUE(RotateInCallersBuffer(angle, b.data(), b.info()));
        const size_t stride = b.info()->bmiHeader.biClrImportant;
        ASSERT_EQ(stride, static_cast<size_t>(size.height) * bytesPerPixel);
        for (int y = 0; y < size.width; ++y)
          for (int x = 0; x < size.height; ++x) {
            const int sx = angle == 90 ? size.width - 1 - y : y;
            const int sy = angle == 90 ? x : size.height - 1 - x;
            ASSERT_EQ(std::memcmp(b.data() + y * stride + x * bytesPerPixel,
                                  source.pixels().data() + sy * source.stride() + sx * bytesPerPixel,
                                  bytesPerPixel),
                      0)
                << size.width << " x " << size.height << ", " << angle << " at " << x << ", " << y;
          }
      }
    }
}

} // namespace
} // namespace bitmap
} // namespace tessal
