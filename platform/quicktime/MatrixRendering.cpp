/*
 * Fills destination rows by mapping each pixel centre back into the source and copying whole
 * pixels, so samples are never blended or converted. Prepare inverts the matrix, stores the
 * rectangle and background and chooses between two paths; RenderRows then selects a copy loop by
 * pixel size and steps in integers where the inverse allows it, in floating point elsewhere.
 * Prepare must have returned true first, and as only a pointer to the source is kept, the picture
 * must outlive the drawing.
 */
#include "quicktime/MatrixRendering.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace tessal {
namespace platform {
namespace {

// Destination columns drawn together, so that a quarter turn reads the
// source in blocks that stay in the cache rather than one pixel a row.
constexpr int kTileColumns = 64;

} // namespace

bool MatrixRenderer::Prepare(const PixelImage& source, const MatrixRecord& matrix,
                             const Rect& destination) {
  if (!InverseMatrix(matrix, inverse_)) return false;
  source_ = &source;
  left_ = destination.left;
  top_ = destination.top;
  width_ = destination.right - destination.left;
  height_ = destination.bottom - destination.top;
  const PixelLayout& layout = source.header.layout;
  // All ones is white in each layout, CMYK included, since its ink is stored inverted. Alpha comes
  // last in a pixel, so only its bytes are cleared: for 16-bit RGBA, the two at offset 3 * 2 = 6.
  std::memset(background_, 0xFF, sizeof background_);
  if (layout.HasAlpha())
    std::memset(background_ + layout.ColorChannels() * layout.bytesPerSample, 0, layout.bytesPerSample);
  wholeSteps_ = FindWholeSteps();
  return width_ > 0 && height_ > 0;
}

bool MatrixRenderer::FindWholeSteps() {
  const double steps[4] = {inverse_[0][0], inverse_[0][1], inverse_[1][0], inverse_[1][1]};
  for (double step : steps)
    if (step != -1 && step != 0 && step != 1) return false;
  // The centre of destination pixel (0, 0) must map to a source pixel's
  // centre, so that every pixel lands on one exactly.
  const double px = left_ + 0.5, py = top_ + 0.5;
  const double u = px * inverse_[0][0] + py * inverse_[1][0] + inverse_[2][0];
  const double v = px * inverse_[0][1] + py * inverse_[1][1] + inverse_[2][1];
  // With left_ 0, a picture moved right by 10 gives u = 0.5 - 10 = -9.5, whose floor -10 leaves
  // exactly 0.5, so startX_ is -10. A move by 10.25 leaves 0.25 and goes to the floating-point
  // path. The bound of 1e9 keeps the casts to long in range.
  if (u - std::floor(u) != 0.5 || v - std::floor(v) != 0.5 || std::fabs(u) > 1e9 || std::fabs(v) > 1e9)
    return false;
  startX_ = static_cast<long>(std::floor(u));
  startY_ = static_cast<long>(std::floor(v));
  stepXX_ = static_cast<int>(inverse_[0][0]);
  stepXY_ = static_cast<int>(inverse_[0][1]);
  stepYX_ = static_cast<int>(inverse_[1][0]);
  stepYY_ = static_cast<int>(inverse_[1][1]);
  return true;
}

namespace {

// The x in [0, width) for which start + x step lies in [0, size).
void ValidRange(long start, int step, long size, int width, int* first, int* end) {
  long lo = 0, hi = width;
  if (step == 0) {
    if (start < 0 || start >= size) hi = 0;
  } else if (step > 0) {
    lo = std::max(lo, -start);
    hi = std::min(hi, size - start);
  } else {
    // Stepping down from start 120 with size 100, the first valid x is 21, which reads 99, and the
    // end is 121, just after the x that reads 0.
    lo = std::max(lo, start - size + 1);
    hi = std::min(hi, start + 1);
  }
  *first = static_cast<int>(std::min<long>(lo, width));
  *end = static_cast<int>(std::max<long>(hi, *first));
}

} // namespace

template <size_t PixelBytes>
void MatrixRenderer::RenderWholeSteps(int firstRow, int count, unsigned char* out) const {
  const long sourceWidth = source_->header.width, sourceHeight = source_->header.height;
  const unsigned char* const pixels = source_->pixels.data();
  const ptrdiff_t sourceRow = static_cast<ptrdiff_t>(source_->RowBytes());
  // Signed byte distance between neighbouring columns' source pixels: a quarter turn moves by a
  // whole source row, a horizontal flip by minus one pixel.
  const ptrdiff_t step = stepXY_ * sourceRow + stepXX_ * static_cast<ptrdiff_t>(PixelBytes);
  const size_t rowBytes = static_cast<size_t>(width_) * PixelBytes;
  for (int x0 = 0; x0 < width_; x0 += kTileColumns) {
    const int x1 = std::min(x0 + kTileColumns, width_);
    for (int r = 0; r < count; ++r) {
      const long y = firstRow + r;
      const long rowX = startX_ + y * stepYX_, rowY = startY_ + y * stepYY_;
      int firstX, endX, firstY, endY;
      ValidRange(rowX, stepXX_, sourceWidth, width_, &firstX, &endX);
      ValidRange(rowY, stepXY_, sourceHeight, width_, &firstY, &endY);
      // A column needs both its source x and y inside the picture, so the two ranges are
      // intersected and clamped to the tile. An empty result gives end == first, and background
      // fills the whole tile row.
      const int first = std::min(x1, std::max({firstX, firstY, x0}));
      const int end = std::max(first, std::min({endX, endY, x1}));
      unsigned char* dst = out + r * rowBytes + static_cast<size_t>(x0) * PixelBytes;
      for (int x = x0; x < first; ++x, dst += PixelBytes) std::memcpy(dst, background_, PixelBytes);
      // The source address is formed only for a non-empty run, as it could otherwise point outside
      // the buffer.
      if (first < end) {
        const unsigned char* src = pixels + (rowY + first * stepXY_) * sourceRow +
                                   (rowX + first * stepXX_) * static_cast<ptrdiff_t>(PixelBytes);
        for (int x = first; x < end; ++x, dst += PixelBytes, src += step) std::memcpy(dst, src, PixelBytes);
      }
      for (int x = std::max(end, x0); x < x1; ++x, dst += PixelBytes) std::memcpy(dst, background_, PixelBytes);
    }
  }
}

template <size_t PixelBytes>
void MatrixRenderer::Render(int firstRow, int count, unsigned char* out) const {
  if (wholeSteps_) {
    RenderWholeSteps<PixelBytes>(firstRow, count, out);
    return;
  }
  const int sourceWidth = source_->header.width, sourceHeight = source_->header.height;
  const unsigned char* const pixels = source_->pixels.data();
  const size_t sourceRow = source_->RowBytes();
  const size_t rowBytes = static_cast<size_t>(width_) * PixelBytes;
  const double du = inverse_[0][0], dv = inverse_[0][1];
  for (int x0 = 0; x0 < width_; x0 += kTileColumns) {
    const int x1 = x0 + kTileColumns < width_ ? x0 + kTileColumns : width_;
    for (int r = 0; r < count; ++r) {
      // Starting each tile from a fresh product limits the rounding error of the repeated
      // additions to 64 columns.
      const double px = left_ + x0 + 0.5, py = top_ + firstRow + r + 0.5;
      double u = px * inverse_[0][0] + py * inverse_[1][0] + inverse_[2][0];
      double v = px * inverse_[0][1] + py * inverse_[1][1] + inverse_[2][1];
      unsigned char* dst = out + r * rowBytes + static_cast<size_t>(x0) * PixelBytes;
      for (int x = x0; x < x1; ++x, u += du, v += dv, dst += PixelBytes) {
        const double fu = std::floor(u), fv = std::floor(v);
        // The bounds are tested as doubles because casting a negative or huge value to size_t
        // would be undefined.
        if (fu >= 0 && fv >= 0 && fu < sourceWidth && fv < sourceHeight)
          std::memcpy(dst, pixels + static_cast<size_t>(fv) * sourceRow + static_cast<size_t>(fu) * PixelBytes,
                      PixelBytes);
        else
          std::memcpy(dst, background_, PixelBytes);
      }
    }
  }
}

void MatrixRenderer::RenderRows(int firstRow, int count, unsigned char* out) const {
  // One to four channels of one or two bytes give just these sizes, so default stands for 8.
  switch (source_->header.layout.PixelBytes()) {
  case 1: Render<1>(firstRow, count, out); break;
  case 2: Render<2>(firstRow, count, out); break;
  case 3: Render<3>(firstRow, count, out); break;
  case 4: Render<4>(firstRow, count, out); break;
  case 6: Render<6>(firstRow, count, out); break;
  default: Render<8>(firstRow, count, out); break;
  }
}

} // namespace platform
} // namespace tessal
