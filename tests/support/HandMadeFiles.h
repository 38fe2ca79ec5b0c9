// Files for readers facing what real files hold, built where our own
// writers cannot make them: bitmaps byte by byte (any header size, depth,
// colour count, palette and raw stored rows), TIFF and JPEG files straight
// through libtiff and libjpeg (palettes, other depths, colour spaces).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "support/TempFiles.h"

namespace tessal {
namespace test {

struct BmpFixture {
  uint32_t headerSize = 40; // 12: the core header; others: 40 bytes of fields, then filler
  int32_t width = 1;
  int32_t height = 1; // positive: bottom row stored first
  uint16_t bits = 24;
  uint32_t compression = 0;
  uint32_t colorsUsed = 0;
  int32_t pelsPerMeter = 2835;
  std::vector<std::array<uint8_t, 3>> palette; // red, green, blue
  Bytes pixels;                                // stored rows as they are
};

// The file: header, palette, then the pixels, which start at bfOffBits.
Bytes MakeBmp(const BmpFixture& fixture);

struct TiffFixture {
  uint32_t width = 4;
  uint32_t height = 2;
  uint16_t bits = 8;
  uint16_t samples = 1;
  uint16_t photometric = 1;
  uint16_t compression = 1;
  uint16_t planar = 1;
  uint32_t tileSide = 0; // 0: strips of one row; else square tiles of zeros
  int minSample = -1; // -1: tag not written
  int maxSample = -1;
  std::vector<uint16_t> colorMap; // red, green, blue arrays one after another
  Bytes rows;                      // scanlines one after another (plane after plane)
};
bool WriteTiff(const std::string& path, const TiffFixture& fixture);

// A JPEG of width x height rows of `components` bytes a pixel, written with
// libjpeg's input colour space `inputColor` and file colour space
// `fileColor` (values of J_COLOR_SPACE), with the JFIF density unit and
// densities given.
bool WriteJpeg(const std::string& path, int width, int height, int components, int inputColor,
               int fileColor, const Bytes& pixels, int densityUnit = 0, int density = 1);

} // namespace test
} // namespace tessal
