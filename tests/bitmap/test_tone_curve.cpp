// The two-bytes-per-lookup curve must equal a plain per-channel lookup, at
// odd row lengths and with byte 3 of 32-bit pixels left alone.
#include <gtest/gtest.h>

#include <vector>

#include "bitmap/ToneCurve.h"

namespace tessal {
namespace bitmap {
namespace {

TEST(ToneCurve, EqualsAPlainLookupPerChannel) {
  BYTE table[256];
  for (int i = 0; i < 256; ++i) table[i] = static_cast<BYTE>(255 - i / 2 * 3 % 256);
  ToneCurve curve;
  ASSERT_TRUE(curve.Build(table));
  for (size_t bytesPerPixel : {3, 4})
    for (size_t width : {1, 2, 3, 7}) {
      std::vector<BYTE> row(width * bytesPerPixel), expected;
      for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<BYTE>(i * 37 + 11);
      expected = row;
      for (size_t x = 0; x < width; ++x)
        for (size_t c = 0; c < 3; ++c)
          expected[x * bytesPerPixel + c] = table[expected[x * bytesPerPixel + c]];
      curve.MapRow(row.data(), width, bytesPerPixel);
      EXPECT_EQ(row, expected) << width << " pixels of " << bytesPerPixel << " bytes";
    }
}

} // namespace
} // namespace bitmap
} // namespace tessal
