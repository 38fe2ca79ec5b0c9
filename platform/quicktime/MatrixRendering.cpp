#include "quicktime/MatrixRendering.h"

#include <cmath>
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
  std::memset(background_, 0xFF, sizeof background_);
  if (layout.HasAlpha())
    std::memset(background_ + layout.ColorChannels() * layout.bytesPerSample, 0, layout.bytesPerSample);
  return width_ > 0 && height_ > 0;
}

template <size_t PixelBytes>
void MatrixRenderer::Render(int firstRow, int count, unsigned char* out) const {
  const int sourceWidth = source_->header.width, sourceHeight = source_->header.height;
  const unsigned char* const pixels = source_->pixels.data();
  const size_t sourceRow = source_->RowBytes();
  const size_t rowBytes = static_cast<size_t>(width_) * PixelBytes;
  const double du = inverse_[0][0], dv = inverse_[0][1];
  for (int x0 = 0; x0 < width_; x0 += kTileColumns) {
    const int x1 = x0 + kTileColumns < width_ ? x0 + kTileColumns : width_;
    for (int r = 0; r < count; ++r) {
      const double px = left_ + x0 + 0.5, py = top_ + firstRow + r + 0.5;
      double u = px * inverse_[0][0] + py * inverse_[1][0] + inverse_[2][0];
      double v = px * inverse_[0][1] + py * inverse_[1][1] + inverse_[2][1];
      unsigned char* dst = out + r * rowBytes + static_cast<size_t>(x0) * PixelBytes;
      for (int x = x0; x < x1; ++x, u += du, v += dv, dst += PixelBytes) {
        const double fu = std::floor(u), fv = std::floor(v);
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
