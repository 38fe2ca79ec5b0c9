// Draws a picture through a matrix: each pixel of the destination rectangle
// takes the source pixel under its centre mapped back through the inverse
// matrix (nearest neighbour), or the background (white, and transparent
// where there is alpha) where that falls outside the picture. Quarter
// turns, flips and whole-pixel translations thus move pixels exactly.
#pragma once

#include "quicktime/ImageCompression.h"
#include "quicktime/PixelImage.h"

namespace tessal {
namespace platform {

class MatrixRenderer {
public:
  // False for a singular matrix.
  bool Prepare(const PixelImage& source, const MatrixRecord& matrix, const Rect& destination);
  int Width() const { return width_; }
  int Height() const { return height_; }
  // Rows [firstRow, firstRow + count) of the destination, in the source's
  // layout, rows of Width() pixels following each other.
  void RenderRows(int firstRow, int count, unsigned char* out) const;

private:
  template <size_t PixelBytes>
  void Render(int firstRow, int count, unsigned char* out) const;
  template <size_t PixelBytes>
  void RenderWholeSteps(int firstRow, int count, unsigned char* out) const;
  bool FindWholeSteps();

  const PixelImage* source_ = nullptr;
  double inverse_[3][2] = {};
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  unsigned char background_[8] = {};
  // Quarter turns, flips and whole-pixel moves: the source pixel of
  // destination (x, y) is (startX + x stepXX + y stepYX, startY + x stepXY
  // + y stepYY), each step -1, 0 or 1.
  bool wholeSteps_ = false;
  long startX_ = 0, startY_ = 0;
  int stepXX_ = 0, stepXY_ = 0, stepYX_ = 0, stepYY_ = 0;
};

} // namespace platform
} // namespace tessal
