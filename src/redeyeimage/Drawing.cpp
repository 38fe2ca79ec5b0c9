// Painting into an image in place through its pixel accessors: masks and
// one-pixel lines, rectangles and crosses. What a pixel receives follows
// the class's SetPixelColor, so classes that ignore pixel writes stay
// unchanged.
#include "redeyeimage/Drawing.h"

#include <algorithm>
#include <ctime>
#include <random>
#include <utility>

namespace tessal {
namespace redeyeimage {
namespace {

bool SameSize(RR_Image& image, RR_Image& mask) {
  return image.GetWidth() == mask.GetWidth() && image.GetHeight() == mask.GetHeight();
}

// Calls paint(row, col) for every pixel whose mask pixel is 0, the mask
// read before the pixel is painted.
template <class Paint>
void ForMaskedPixels(RR_Image& image, RR_Image& mask, Paint paint) {
  // The bounds come from the image alone, so callers compare the sizes first. A grey or RGB mask
  // row that is not available reads as 0xFFFFFFFF and leaves its pixels unpainted.
  const unsigned height = static_cast<unsigned>(image.GetHeight()),
                 width = static_cast<unsigned>(image.GetWidth());
  for (unsigned row = 0; row < height; ++row)
    for (unsigned col = 0; col < width; ++col)
      if (mask.GetPixelColor(row, col) == 0) paint(row, col);
}

// Bresenham between two points given as (major, minor) coordinates, the
// first with the smaller major coordinate; plot(major, minor) paints.
template <class Plot>
void TraceLine(int major0, int minor0, int major1, int minor1, Plot plot) {
  // Needs major0 <= major1, or the loop misses its end test, and a minor distance no longer than
  // the major one, since minor moves at most one step per plot.
  const int dMajor = major1 - major0, dMinor = minor1 - minor0;
  int major = major0, minor = minor0;
  if (dMinor >= 0) {
    // The sign of d decides whether minor steps. From (0, 0) to (4, 2) d runs 0, 4, 0, 4 and minor
    // 0, 0, 1, 1, 2.
    int d = 2 * dMinor - dMajor;
    for (;;) {
      plot(major, minor);
      // Tested after plotting, so both ends are painted and a line of length zero paints one
      // pixel.
      if (major == major1) break;
      ++major;
      if (d > 0) {
        ++minor;
        d += 2 * (dMinor - dMajor);
      } else {
        d += 2 * dMinor;
      }
    }
  } else {
    // Here a tie (d = 0) steps at once: from (0, 0) to (4, -2) minor runs 0, -1, -1, -2, -2.
    int d = 2 * dMinor + dMajor;
    for (;;) {
      plot(major, minor);
      if (major == major1) break;
      ++major;
      if (d > 0) {
        d += 2 * dMinor;
      } else {
        --minor;
        d += 2 * (dMinor + dMajor);
      }
    }
  }
}

} // namespace

unsigned int MaskGreyLevel(uint64_t r, uint64_t max) {
  // r = max would give 256, hence the limit; half of max gives 192. max must not be 0.
  return static_cast<unsigned>(std::min<uint64_t>(255, 128 + r * 128 / max));
}

int PaintMaskedGreys(RR_Image& image, RR_Image& mask, uint32_t seed) {
  if (!SameSize(image, mask)) return -1;
  // The standard replaces seed 0 by 1 for this generator, so both seeds paint the same greys.
  std::minstd_rand generator(seed);
  ForMaskedPixels(image, mask, [&](unsigned row, unsigned col) {
    const unsigned g = MaskGreyLevel(generator(), std::minstd_rand::max());
    image.SetPixelColor(row, col, g << 16 | g << 8 | g);
  });
  return 0;
}

int RR_Image::MaskImage(SmartPtr<RR_Image>& mask, unsigned int color) {
  if (mask == nullptr || !SameSize(*this, *mask)) return -1;
  ForMaskedPixels(*this, *mask, [&](unsigned row, unsigned col) { SetPixelColor(row, col, color); });
  return 0;
}

int RR_Image::MaskImage(SmartPtr<RR_Image>& mask) {
  if (mask == nullptr) return -1;
  // The seed counts whole seconds on common platforms, so calls within one second repeat the same
  // greys.
  return PaintMaskedGreys(*this, *mask, static_cast<uint32_t>(std::time(nullptr)));
}

int RR_Image::DrawLine(unsigned int x0, unsigned int y0, unsigned int x1, unsigned int y1,
                       unsigned int color) {
  const unsigned height = static_cast<unsigned>(m_height), width = static_cast<unsigned>(m_width);
  // x is the row and y the column. A line with an end outside is dropped whole, not clipped.
  if (x0 >= height || x1 >= height || y0 >= width || y1 >= width) return 0;
  int r0 = static_cast<int>(x0), c0 = static_cast<int>(y0), r1 = static_cast<int>(x1),
      c1 = static_cast<int>(y1);
  // Squares compare the distances without their signs; long long keeps them from overflowing.
  // Exact diagonals take the column branch.
  const long long dRow = r1 - r0, dCol = c1 - c0;
  if (dRow * dRow > dCol * dCol) {
    if (r0 > r1) {
      std::swap(r0, r1);
      std::swap(c0, c1);
    }
    TraceLine(r0, c0, r1, c1, [&](int row, int col) {
      SetPixelColor(static_cast<unsigned>(row), static_cast<unsigned>(col), color);
    });
  } else {
    if (c0 > c1) {
      std::swap(r0, r1);
      std::swap(c0, c1);
    }
    TraceLine(c0, r0, c1, r1, [&](int col, int row) {
      SetPixelColor(static_cast<unsigned>(row), static_cast<unsigned>(col), color);
    });
  }
  return 1;
}

int RR_Image::DrawRect(unsigned int x0, unsigned int y0, unsigned int x1, unsigned int y1,
                       unsigned int color) {
  // Each side is checked by itself, so a corner outside the image drops just the sides that touch
  // it.
  DrawLine(x0, y0, x1, y0, color);
  DrawLine(x0, y0, x0, y1, color);
  DrawLine(x1, y0, x1, y1, color);
  DrawLine(x0, y1, x1, y1, color);
  return 1;
}

int RR_Image::DrawCross(unsigned int row, unsigned int col, unsigned int color) {
  // Near the top or left edge the subtraction wraps: row 3 gives 4294967294, which DrawLine
  // rejects, so that arm is missing while the other may still be drawn.
  DrawLine(row - 5, col, row + 5, col, color);
  DrawLine(row, col - 5, row, col + 5, color);
  return 1;
}

} // namespace redeyeimage
} // namespace tessal
