#include "noisereduction/NumberImprint.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace tessal {
namespace noisereduction {
namespace {

// The digits 0 to 9, "#" lit and "." dark, row by row.
constexpr char DigitBitmapLarge[10][10][7] = {
    {"..##..", ".####.", "##..##", "##..##", "##..##", "##..##", "##..##", "##..##", ".####.", "..##.."},
    {"..##..", ".###..", "####..", "####..", "..##..", "..##..", "..##..", "..##..", "######", "######"},
    {"####..", "#####.", "....##", "....##", "...##.", "..##..", ".##...", "##....", "######", "######"},
    {"####..", "#####.", "....##", "....##", "..##..", "..##..", "....##", "....##", "#####.", "####.."},
    {"##....", "##....", "##....", "##....", "##..##", "##..##", "######", "######", "....##", "....##"},
    {"######", "######", "##....", "##....", ".###..", "..###.", "....##", "....##", "#####.", "####.."},
    {"..####", ".#####", "##....", "##....", "####..", "#####.", "##..##", "##..##", ".####.", "..##.."},
    {"######", "######", "....##", "....##", "...##.", "...##.", "..##..", "..##..", "..##..", "..##.."},
    {"..##..", ".####.", "##..##", "##..##", ".####.", ".####.", "##..##", "##..##", ".####.", "..##.."},
    {"..##..", ".####.", "##..##", "##..##", ".#####", "..####", "....##", "....##", "#####.", "####.."},
};

constexpr char DigitBitmapSmall[10][5][4] = {
    {".#.", "#.#", "#.#", "#.#", ".#."}, {".#.", "##.", ".#.", ".#.", "###"},
    {"##.", "..#", ".#.", "#..", "###"}, {"##.", "..#", ".#.", "..#", "##."},
    {"#..", "#..", "#.#", "###", "..#"}, {"###", "#..", ".#.", "..#", "##."},
    {".##", "#..", "##.", "#.#", ".#."}, {"###", "..#", "..#", ".#.", ".#."},
    {".#.", "#.#", ".#.", "#.#", ".#."}, {".#.", "#.#", ".##", "..#", "##."},
};

// Where a font's stamp goes: its first row, the glyph size and the
// background columns on each side of a glyph.
struct Font {
  int top, rows, columns, margin;
  bool Lit(int digit, int row, int column) const {
    return (rows == 10 ? DigitBitmapLarge[digit][row][column] : DigitBitmapSmall[digit][row][column]) == '#';
  }
};

constexpr Font kLargeFont = {2, 10, 6, 2};
constexpr Font kSmallFont = {1, 5, 3, 1};

// A pixel of one sample (grey) or three (R, G, B); lit pixels are the top
// value in grey and green in colour.
template <typename Sample, int kChannels>
void Paint(Sample* pixel, bool lit) {
  constexpr Sample kTop = Sample(~Sample(0));
  if constexpr (kChannels == 1) {
    pixel[0] = lit ? kTop : 0;
  } else {
    pixel[0] = 0;
    pixel[1] = lit ? kTop : 0;
    pixel[2] = 0;
  }
}

template <typename Sample, int kChannels>
void Imprint(int number, int size, int width, int height, Sample* data) {
  if (!data || width < 1 || height < 1) return;
  // The absolute value in 64 bits, where the most negative int has one.
  char digits[24];
  std::snprintf(digits, sizeof digits, "%lld", std::llabs(static_cast<long long>(number)));
  const Font& font = size == 0 ? kSmallFont : kLargeFont;
  const int pitch = font.columns + font.margin; // a glyph and the margin after it
  const int last_row = font.top + font.rows < height ? font.top + font.rows : height;
  for (int y = font.top; y < last_row; ++y) {
    Sample* row = data + size_t(y) * size_t(width) * kChannels;
    const int glyph_row = y - font.top;
    // The margin before the first glyph, then each glyph and its margin.
    int x = 0;
    for (; x < font.margin && x < width; ++x) Paint<Sample, kChannels>(row + size_t(x) * kChannels, false);
    for (const char* d = digits; *d && x < width; ++d)
      for (int column = 0; column < pitch && x < width; ++column, ++x)
        Paint<Sample, kChannels>(row + size_t(x) * kChannels,
                                 column < font.columns && font.Lit(*d - '0', glyph_row, column));
  }
}

} // namespace
} // namespace noisereduction
} // namespace tessal

using tessal::noisereduction::Imprint;

extern "C" {

void ImprintNumberGray8(int number, int size, int width, int height, unsigned char* data) {
  Imprint<uint8_t, 1>(number, size, width, height, data);
}

void ImprintNumberGray16(int number, int size, int width, int height, unsigned short* data) {
  Imprint<uint16_t, 1>(number, size, width, height, data);
}

void ImprintNumberColor8(int number, int size, int width, int height, unsigned char* data) {
  Imprint<uint8_t, 3>(number, size, width, height, data);
}

void ImprintNumberColor16(int number, int size, int width, int height, unsigned short* data) {
  Imprint<uint16_t, 3>(number, size, width, height, data);
}

} // extern "C"
