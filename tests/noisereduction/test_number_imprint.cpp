// Number imprinting as the host calls it: through the names libtessal.so
// exports, on pixel buffers in place.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "bundle/Bundle.h"

namespace tessal {
namespace noisereduction {
namespace {

template <typename Sample>
using ImprintFunction = void (*)(int, int, int, int, Sample*);

template <typename Sample>
ImprintFunction<Sample> Resolve(const char* name) {
  static const platform::Bundle bundle(TESSAL_PLUGIN_PATH);
  return bundle.ResolveAs<ImprintFunction<Sample>>(name);
}

ImprintFunction<uint8_t> Gray8() { return Resolve<uint8_t>("ImprintNumberGray8"); }
ImprintFunction<uint8_t> Color8() { return Resolve<uint8_t>("ImprintNumberColor8"); }
ImprintFunction<uint16_t> Gray16() { return Resolve<uint16_t>("ImprintNumberGray16"); }
ImprintFunction<uint16_t> Color16() { return Resolve<uint16_t>("ImprintNumberColor16"); }

TEST(NumberImprintTest, EveryFunctionResolvesByName) {
  EXPECT_NE(Gray8(), nullptr);
  EXPECT_NE(Color8(), nullptr);
  EXPECT_NE(Gray16(), nullptr);
  EXPECT_NE(Color16(), nullptr);
}

// One sample of each pixel as text, a string per row: '#' the top value,
// '.' 0, '-' the fill the image had.
template <typename Sample>
std::vector<std::string> AsText(const std::vector<Sample>& image, int width, int channels, int channel,
                                Sample fill) {
  std::vector<std::string> rows;
  const size_t row_samples = size_t(width) * channels;
  for (size_t at = 0; at < image.size(); at += row_samples) {
    std::string row;
    for (int x = 0; x < width; ++x) {
      const Sample v = image[at + size_t(x) * channels + channel];
      row += v == fill ? '-' : v == 0 ? '.' : v == Sample(~Sample(0)) ? '#' : '?';
    }
    rows.push_back(row);
  }
  return rows;
}

// The large glyphs of 3, 0 and 5 and the small one of 7.
const char* const kLarge3[10] = {"####..", "#####.", "....##", "....##", "..##..",
                                 "..##..", "....##", "....##", "#####.", "####.."};
const char* const kLarge0[10] = {"..##..", ".####.", "##..##", "##..##", "##..##",
                                 "##..##", "##..##", "##..##", ".####.", "..##.."};
const char* const kLarge5[10] = {"######", "######", "##....", "##....", ".###..",
                                 "..###.", "....##", "....##", "#####.", "####.."};
const char* const kSmall7[5] = {"###", "..#", "..#", ".#.", ".#."};

// -305 in the large font on a 28 x 13 image: rows 2 to 11, columns 0 to 25.
std::vector<std::string> Large305() {
  const std::string fill(28, '-');
  std::vector<std::string> rows = {fill, fill};
  for (int r = 0; r < 10; ++r)
    rows.push_back(std::string("..") + kLarge3[r] + ".." + kLarge0[r] + ".." + kLarge5[r] + ".." + "--");
  rows.push_back(fill);
  return rows;
}

TEST(NumberImprintTest, LargeDigitsOfANegativeNumberDrawItsAbsoluteValue) {
  std::vector<uint8_t> gray8(28 * 13, 77);
  Gray8()(-305, 1, 28, 13, gray8.data());
  EXPECT_EQ(AsText(gray8, 28, 1, 0, uint8_t(77)), Large305());
  std::vector<uint16_t> gray16(28 * 13, 7777);
  Gray16()(-305, 9, 28, 13, gray16.data());
  EXPECT_EQ(AsText(gray16, 28, 1, 0, uint16_t(7777)), Large305());
  // In colour only green is lit; red and blue of the stamp are 0.
  std::vector<uint16_t> color16(28 * 13 * 3, 7777);
  Color16()(305, -1, 28, 13, color16.data());
  EXPECT_EQ(AsText(color16, 28, 3, 1, uint16_t(7777)), Large305());
  std::vector<std::string> dark = Large305();
  for (std::string& row : dark)
    for (char& c : row)
      if (c == '#') c = '.';
  EXPECT_EQ(AsText(color16, 28, 3, 0, uint16_t(7777)), dark);
  EXPECT_EQ(AsText(color16, 28, 3, 2, uint16_t(7777)), dark);
}

TEST(NumberImprintTest, SmallDigitsStampRowsOneToFive) {
  std::vector<uint8_t> color8(8 * 8 * 3, 50);
  Color8()(7, 0, 8, 8, color8.data());
  std::vector<std::string> green = {"--------"}, dark = {"--------"};
  for (int r = 0; r < 5; ++r) {
    green.push_back(std::string(".") + kSmall7[r] + "." + "---");
    dark.push_back(".....---");
  }
  green.insert(green.end(), {"--------", "--------"});
  dark.insert(dark.end(), {"--------", "--------"});
  EXPECT_EQ(AsText(color8, 8, 3, 1, uint8_t(50)), green);
  EXPECT_EQ(AsText(color8, 8, 3, 0, uint8_t(50)), dark);
  EXPECT_EQ(AsText(color8, 8, 3, 2, uint8_t(50)), dark);
  // Zero is the single digit 0.
  std::vector<uint8_t> gray8(8 * 7, 50);
  Gray8()(0, 0, 8, 7, gray8.data());
  const std::vector<std::string> zero = {"--------", "..#..---", ".#.#.---", ".#.#.---",
                                         ".#.#.---", "..#..---", "--------"};
  EXPECT_EQ(AsText(gray8, 8, 1, 0, uint8_t(50)), zero);
}

TEST(NumberImprintTest, TheStampIsClippedToTheImage) {
  // The same stamp on a large image and on smaller ones inside a guarded
  // allocation: the smaller images show the corner of the large one, and
  // nothing past them changes.
  struct Case {
    int number, size, width, height;
  };
  const Case cases[] = {{12345, 1, 20, 7}, {12345, 1, 1, 1}, {98, 0, 6, 3}, {98, 0, 30, 2}, {4, 1, 9, 40}};
  for (const Case& c : cases) {
    const int big_w = 64, big_h = 16;
    std::vector<uint8_t> big(size_t(big_w) * big_h * 3, 9);
    Color8()(c.number, c.size, big_w, big_h, big.data());
    const size_t samples = size_t(c.width) * c.height * 3;
    std::vector<uint8_t> small(samples + 64, 9);
    Color8()(c.number, c.size, c.width, c.height, small.data());
    for (size_t i = samples; i < small.size(); ++i) ASSERT_EQ(small[i], 9) << c.width << "x" << c.height;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width * 3; ++x) {
        const uint8_t want = y < big_h && x < big_w * 3 ? big[(size_t(y) * big_w * 3) + x] : 9;
        ASSERT_EQ(small[size_t(y) * c.width * 3 + x], want) << c.width << "x" << c.height << " at " << x << "," << y;
      }
  }
  // Empty images and null buffers are left alone.
  std::vector<uint16_t> wide(16, 5);
  Gray16()(1, 1, 0, 4, wide.data());
  Gray16()(1, 1, 4, -4, wide.data());
  EXPECT_EQ(wide, std::vector<uint16_t>(16, 5));
  Gray8()(1, 1, 4, 4, nullptr);
}

TEST(NumberImprintTest, TheMostNegativeIntDrawsItsTenDigits) {
  // 2147483648: the stamp of 214748364 followed by an 8.
  const int width = 2 + 8 * 10, height = 12;
  std::vector<uint8_t> most(size_t(width) * height, 1), nine_digits(most), eight(most);
  Gray8()(INT_MIN, 1, width, height, most.data());
  Gray8()(214748364, 1, width, height, nine_digits.data());
  Gray8()(8, 1, width, height, eight.data());
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const size_t at = size_t(y) * width + x;
      const int nine_end = 2 + 8 * 9;
      const uint8_t want = x < nine_end ? nine_digits[at] : eight[size_t(y) * width + (x - nine_end + 2)];
      ASSERT_EQ(most[at], want) << x << "," << y;
    }
}

} // namespace
} // namespace noisereduction
} // namespace tessal
