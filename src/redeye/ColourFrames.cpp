// The detector's colour frames: construction, copies, turns and padding
// plane by plane, the fixed-point RGB / YUV conversions, the colour Sobel
// operator and the gradient merge.
#include "redeye/ColourFrame.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace tessal {
namespace redeye {
namespace {

unsigned char* PixelAt(const cImage* plane, int row, int col) {
  return plane->p + static_cast<size_t>(row) * plane->w + col;
}

bool HasPlanes(const Frame* frame) { return frame->Y && frame->U && frame->V; }

// Raised to the next multiple of ratio.
int RoundUp(int side, int ratio) { return (side + ratio - 1) / ratio * ratio; }

// A 16.16 value to a byte: its integer part, 255 above 255, 0 below 1.
unsigned char FixedToByte(int value) {
  if (value > 0xFFFFFF) return 255;
  if (value > 0xFFFF) return static_cast<unsigned char>(value >> 16);
  return 0;
}

int Luma(int r, int g, int b) { return (601 * g + 306 * r + 117 * b) >> 10; }

// A conversion of a frame with an odd side leaves its last row or column
// out of the 2 x 2 blocks; those pixels are set to 0 rather than left
// unset.
void ClearWhenOdd(Frame* frame, int h, int w) {
  if (h % 2 == 0 && w % 2 == 0) return;
  frame->Y->setToValue(0);
  frame->U->setToValue(0);
  frame->V->setToValue(0);
}

} // namespace

Frame::~Frame() {
  delete Y;
  delete U;
  delete V;
}

int Frame::copy(const Frame* s) {
  if (!HasPlanes(this) || !HasPlanes(s)) return 0;
  if (!Y->copy(s->Y) || !U->copy(s->U) || !V->copy(s->V)) return 0;
  h = s->h;
  w = s->w;
  format = s->format;
  return 1;
}

Frame* Frame::dup() const {
  std::unique_ptr<Frame> out(new Frame);
  if (Y) out->Y = Y->dup();
  if (U) out->U = U->dup();
  if (V) out->V = V->dup();
  out->h = h;
  out->w = w;
  out->format = format;
  return out.release();
}

Frame* Frame::rotate(float angle) const {
  if (!HasPlanes(this)) return nullptr;
  std::unique_ptr<Frame> out(new Frame);
  out->Y = Y->rotate(angle);
  out->U = U->rotate(angle);
  out->V = V->rotate(angle);
  if (!HasPlanes(out.get())) return nullptr;
  out->h = h;
  out->w = w;
  out->format = format;
  return out.release();
}

RgbFrame::RgbFrame(int rows, int cols) {
  Y = new cImage(rows, cols, static_cast<const unsigned char*>(nullptr));
  U = new cImage(rows, cols, static_cast<const unsigned char*>(nullptr));
  V = new cImage(rows, cols, static_cast<const unsigned char*>(nullptr));
  h = rows;
  w = cols;
  format = 1;
}

RgbFrame::RgbFrame(int rows, int cols, unsigned char init) {
  Y = new cImage(rows, cols, init);
  U = new cImage(rows, cols, init);
  V = new cImage(rows, cols, init);
  h = rows;
  w = cols;
  format = 1;
}

RgbFrame::RgbFrame(cImage* y, cImage* u, cImage* v) {
  Y = y;
  U = u;
  V = v;
  h = y->h;
  w = y->w;
  format = 1;
}

YuvFrame::YuvFrame(int rows, int cols, int ratio) : chroma_ratio(ratio) {
  format = 2;
  if (ratio < 1) return;
  h = RoundUp(rows, ratio);
  w = RoundUp(cols, ratio);
  Y = new cImage(h, w, static_cast<const unsigned char*>(nullptr));
  U = new cImage(h / ratio, w / ratio, static_cast<const unsigned char*>(nullptr));
  V = new cImage(h, w, static_cast<const unsigned char*>(nullptr));
}

YuvFrame::YuvFrame(int rows, int cols, int init, int ratio) : chroma_ratio(ratio) {
  format = 2;
  if (ratio < 1) return;
  const int ah = RoundUp(rows, ratio), aw = RoundUp(cols, ratio);
  const unsigned char value = static_cast<unsigned char>(init);
  Y = new cImage(ah, aw, value);
  U = new cImage(ah / ratio, aw / ratio, value);
  V = new cImage(ah, aw, value);
  h = rows;
  w = cols;
}

// 306, 601 and 117 / 1024 are the BT.601 luma weights; 504 / 1024 and
// 449 / 512 the colour-difference scales 0.492 and 0.877. Shifts are
// arithmetic; out-of-range values wrap.
YuvFrame* RgbFrame::convertToYuv(int ratio) const {
  if ((ratio != 1 && ratio != 2) || !HasPlanes(this)) return nullptr;
  std::unique_ptr<YuvFrame> out(new YuvFrame(h, w, ratio));
  if (ratio == 1) {
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c) {
        const int R = *PixelAt(Y, r, c), G = *PixelAt(U, r, c), B = *PixelAt(V, r, c);
        const int y = Luma(R, G, B);
        *PixelAt(out->Y, r, c) = static_cast<unsigned char>(y);
        *PixelAt(out->U, r, c) = static_cast<unsigned char>((((B - y) * 504) >> 10) + 128);
        *PixelAt(out->V, r, c) = static_cast<unsigned char>((((R - y) * 449) >> 9) + 128);
      }
    return out.release();
  }
  ClearWhenOdd(out.get(), h, w);
  for (int i = 0; i < h / 2; ++i)
    for (int j = 0; j < w / 2; ++j) {
      int sumU = 0, sumV = 0;
      for (int di = 0; di < 2; ++di)
        for (int dj = 0; dj < 2; ++dj) {
          const int r = 2 * i + di, c = 2 * j + dj;
          const int R = *PixelAt(Y, r, c), G = *PixelAt(U, r, c), B = *PixelAt(V, r, c);
          const int y = Luma(R, G, B);
          *PixelAt(out->Y, r, c) = static_cast<unsigned char>(y);
          sumU += (B - y) * 504;
          sumV += (R - y) * 898;
        }
      *PixelAt(out->U, i, j) = static_cast<unsigned char>((sumU >> 12) + 128);
      *PixelAt(out->V, i, j) = static_cast<unsigned char>((sumV >> 12) + 128);
    }
  return out.release();
}

// The limited-range (luminance 16 .. 235) BT.601 inverse in 16.16 fixed
// point, with U as the red and V as the blue difference: not the exact
// inverse of convertToYuv.
RgbFrame* YuvFrame::convertToRgb() const {
  if (chroma_ratio != 2 || !HasPlanes(this)) return nullptr;
  std::unique_ptr<RgbFrame> out(new RgbFrame(h, w));
  ClearWhenOdd(out.get(), h, w);
  for (int i = 0; i < h / 2; ++i)
    for (int j = 0; j < w / 2; ++j) {
      const int u = *PixelAt(U, i, j) - 128, v = *PixelAt(V, i, j) - 128;
      for (int di = 0; di < 2; ++di)
        for (int dj = 0; dj < 2; ++dj) {
          const int r = 2 * i + di, c = 2 * j + dj;
          const int yy = 76310 * std::max(*PixelAt(Y, r, c) - 16, 0);
          *PixelAt(out->Y, r, c) = FixedToByte(yy + 132278 * v);
          *PixelAt(out->U, r, c) = FixedToByte(yy - 53294 * u - 25690 * v);
          *PixelAt(out->V, r, c) = FixedToByte(yy + 104635 * u);
        }
    }
  return out.release();
}

namespace {

struct Gradient {
  int magnitude;
  float angle; // 0 .. 2 pi
};

// The 3 x 3 Sobel gradient of one plane at an interior pixel, in single
// precision, with its direction turned into 0 .. 2 pi.
Gradient PlaneGradient(const cImage* plane, int r, int c) {
  const unsigned char* a = PixelAt(plane, r - 1, c);
  const unsigned char* m = PixelAt(plane, r, c);
  const unsigned char* b = PixelAt(plane, r + 1, c);
  const float gy = static_cast<float>(a[-1] - b[-1] + 2 * (a[0] - b[0]) + a[1] - b[1]) * 0.25f;
  const float gx = static_cast<float>(a[-1] - a[1] + 2 * (m[-1] - m[1]) + b[-1] - b[1]) * 0.25f;
  float angle = static_cast<float>(std::atan2(static_cast<double>(gy), static_cast<double>(gx)));
  if (gx < 0) angle = static_cast<float>(angle + 3.1415926);
  if (angle < 0) angle = static_cast<float>(angle + 6.2831852);
  return Gradient{std::min(static_cast<int>(std::fabs(gy) + std::fabs(gx)), 255), angle};
}

// Row 0 and the last row repeat their inner neighbours, then column 0 and
// the last column.
void RepeatBorder(cImage* image) {
  const size_t w = static_cast<size_t>(image->w);
  std::copy_n(PixelAt(image, 1, 0), w, PixelAt(image, 0, 0));
  std::copy_n(PixelAt(image, image->h - 2, 0), w, PixelAt(image, image->h - 1, 0));
  for (int r = 0; r < image->h; ++r) {
    unsigned char* row = PixelAt(image, r, 0);
    row[0] = row[1];
    row[image->w - 1] = row[image->w - 2];
  }
}

} // namespace

// A frame without interior pixels (a side below 3) has no gradient: both
// maps become 0.
int RgbFrame::sobel(cImage* mag, cImage* ori) const {
  if (h < 3 || w < 3) {
    mag->setToValue(0);
    ori->setToValue(0);
    return 1;
  }
  const cImage* planes[3] = {Y, U, V};
  for (int r = 1; r < h - 1; ++r)
    for (int c = 1; c < w - 1; ++c) {
      Gradient best = PlaneGradient(planes[0], r, c);
      for (int k = 1; k < 3; ++k) {
        const Gradient g = PlaneGradient(planes[k], r, c);
        if (g.magnitude > best.magnitude) best = g;
      }
      *PixelAt(mag, r, c) = static_cast<unsigned char>(best.magnitude);
      *PixelAt(ori, r, c) = static_cast<unsigned char>(static_cast<int>(best.angle) * 40);
    }
  RepeatBorder(mag);
  RepeatBorder(ori);
  return 1;
}

int copy(const RgbFrame* sf, int sr0, int sc0, RgbFrame* tf, int tr0, int tc0, int height, int width) {
  if (!copy(sf->Y, sr0, sc0, tf->Y, tr0, tc0, height, width)) return 0;
  if (!copy(sf->U, sr0, sc0, tf->U, tr0, tc0, height, width)) return 0;
  return copy(sf->V, sr0, sc0, tf->V, tr0, tc0, height, width);
}

RgbFrame* pad(const RgbFrame* input, int size, int opt) {
  std::unique_ptr<cImage> y(pad(input->Y, size, opt)), u(pad(input->U, size, opt)), v(pad(input->V, size, opt));
  if (!y || !u || !v) return nullptr;
  return new RgbFrame(y.release(), u.release(), v.release());
}

int SumGrads(cImage* gradient, const cImage* tGrad, int opt) {
  if (opt != 1 && opt != 2) return -1;
  unsigned char* g = gradient->p;
  const unsigned char* t = tGrad->p;
  for (size_t k = 0; k < gradient->size(); ++k)
    g[k] = static_cast<unsigned char>(opt == 1 ? (g[k] + t[k]) / 3 : g[k] + t[k] / 3);
  return 0;
}

} // namespace redeye
} // namespace tessal
