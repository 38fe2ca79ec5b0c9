// The grid of the text enhancement: cells of the page that gather the
// luminance next to strong edges and then hold its background level.
#pragma once

#include <cstdint>

namespace tessal {
namespace dustremoval {

struct CELL {
  int tli, tlj; // top row, left column
  int bri, brj; // bottom row, right column, exclusive
  int x;        // the largest luminance gathered, then the background level
  int64_t sum, sqsum;
  int count;
};

// The background level at pixel (i, j) of tLeft's cell: bilinear at the
// pixel centre between the levels of the four cells standing at the
// cell's corners.
int bilinear_inpl(CELL* tLeft, CELL* tRight, CELL* bLeft, CELL* bRight, int i, int j);

} // namespace dustremoval
} // namespace tessal
