// Dilation, erosion, opening and closing of the 8-bit image with a
// rectangular element, in the direct form (anchors inside a one-pixel
// frame) and the fast separable form.
#include "redeye/Morphology.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

namespace tessal {
namespace redeye {
namespace {

// The direct forms once counted the block in byte-sized counters; sides
// outside 1 .. 255 are refused rather than wrapped.
bool DirectElementFits(int rows, int cols, int width) {
  return rows >= 1 && rows <= 255 && cols >= 1 && cols <= 255 && cols <= width - 1;
}

} // namespace

// Every anchor (rows 1 .. h - R, columns 1 .. w - C) that is 255 sets the
// R x C block at it. A pixel is set when an anchor lies within C - 1
// columns to its left along its row and R - 1 rows above it, so the block
// test runs as two passes of "distance to the last anchor".
int cImage::expand(int R, int C) {
  if (!DirectElementFits(R, C, w)) return 0;
  const int lastRow = h - R, lastCol = w - C;
  std::vector<unsigned char> rowCovered(static_cast<size_t>(w));
  std::vector<int> lastAnchorRow(static_cast<size_t>(w), INT_MIN / 2);
  for (int r = 0; r < h; ++r) {
    unsigned char* row = p + static_cast<size_t>(r) * w;
    if (r >= 1 && r <= lastRow) {
      int lastAnchorCol = INT_MIN / 2;
      for (int c = 0; c < w; ++c) {
        if (c >= 1 && c <= lastCol && row[c] == 255) lastAnchorCol = c;
        rowCovered[c] = c - lastAnchorCol < C;
      }
      for (int c = 0; c < w; ++c)
        if (rowCovered[c]) lastAnchorRow[c] = r;
    }
    for (int c = 0; c < w; ++c)
      if (r - lastAnchorRow[c] < R) row[c] = 255;
  }
  return 1;
}

// Bottom-up, so the rows an anchor reads (its own and those below) are
// still as they were when its run lengths are taken.
int cImage::shrink(int R, int C) {
  if (!DirectElementFits(R, C, w)) return 0;
  const int lastRow = h - R, lastCol = w - C;
  std::vector<int> runRight(static_cast<size_t>(w) + 1, 0);
  std::vector<int> runDown(static_cast<size_t>(w), 0);
  for (int r = h - 1; r >= 1; --r) {
    unsigned char* row = p + static_cast<size_t>(r) * w;
    for (int c = w - 1; c >= 0; --c) runRight[c] = row[c] == 255 ? runRight[c + 1] + 1 : 0;
    for (int c = 0; c < w; ++c) runDown[c] = runRight[c] >= C ? runDown[c] + 1 : 0;
    if (r > lastRow) continue;
    for (int c = 1; c <= lastCol; ++c) row[c] = runDown[c] >= R ? 255 : 0;
  }
  return 1;
}

namespace {

// Runs erode then dilate (opening) or the reverse on a copy with R rows
// and C columns of 0 beyond the bottom and right sides, so the element
// reaches past the image's last row and column.
int MorphologyWithMargins(cImage* image, int R, int C, bool opening) {
  if (!DirectElementFits(R, C, image->w + C)) return 0; // what both steps would refuse
  cImage work(image->h + R, image->w + C, static_cast<unsigned char>(0));
  copy(image, 0, 0, &work, 0, 0, image->h, image->w);
  const int ok = opening ? work.shrink(R, C) && work.expand(R, C) : work.expand(R, C) && work.shrink(R, C);
  if (!ok) return 0;
  copy(&work, 0, 0, image, 0, 0, image->h, image->w);
  return 1;
}

} // namespace

int cImage::open(int R, int C) { return MorphologyWithMargins(this, R, C, true); }

int cImage::close(int R, int C) { return MorphologyWithMargins(this, R, C, false); }

namespace {

// A run is continued by size - 1 pixels: the counter starts at 1 on a
// non-zero pixel and each zero pixel after it that the counter still
// reaches becomes 255 (tested before it is written).
void ExtendRun(int& counter, unsigned char& pixel, int size) {
  if (pixel) {
    counter = 1;
  } else if (counter > 0) {
    if (++counter <= size)
      pixel = 255;
    else
      counter = 0;
  }
}

} // namespace

int cImage::FastDilation(int r, int c) {
  if (c > w - 1) return 0;
  for (int y = 0; y < h; ++y) {
    unsigned char* row = p + static_cast<size_t>(y) * w;
    int counter = 0;
    for (int x = 0; x < w; ++x) ExtendRun(counter, row[x], c);
  }
  std::vector<int> counters(static_cast<size_t>(w), 0);
  for (int y = 0; y < h; ++y) {
    unsigned char* row = p + static_cast<size_t>(y) * w;
    for (int x = 0; x < w; ++x) ExtendRun(counters[x], row[x], r);
  }
  return 1;
}

// A pixel survives when the r x c block anchored at it is non-zero
// throughout: a row pass marks the first pixel of every c non-zero pixels
// in a row, a column pass the first of every r marks in a column.
int cImage::FastErosion(int r, int c) {
  if (c > w - 1 || r < 1 || c < 1) return 0;
  cImage work(h, w, static_cast<unsigned char>(0));
  for (int y = 0; y < h; ++y) {
    const unsigned char* row = p + static_cast<size_t>(y) * w;
    unsigned char* marks = work.p + static_cast<size_t>(y) * w;
    int count = 0;
    for (int x = 0; x < w; ++x) {
      count = row[x] ? count + 1 : 0;
      if (count == c) {
        marks[x - c + 1] = 255;
        count = c - 1;
      }
    }
  }
  setToValue(0);
  std::vector<int> counts(static_cast<size_t>(w), 0);
  for (int y = 0; y < h; ++y) {
    const unsigned char* marks = work.p + static_cast<size_t>(y) * w;
    for (int x = 0; x < w; ++x) {
      int& count = counts[x];
      count = marks[x] ? count + 1 : 0;
      if (count == r) {
        p[static_cast<size_t>(y - r + 1) * w + x] = 255;
        count = r - 1;
      }
    }
  }
  return 1;
}

int cImage::FastOpen(int r, int c) { return FastErosion(r, c) && FastDilation(r, c) ? 1 : 0; }

int cImage::FastClose(int r, int c) { return FastDilation(r, c) && FastErosion(r, c) ? 1 : 0; }

} // namespace redeye
} // namespace tessal
