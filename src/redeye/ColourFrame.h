// Colour frames of the detector: three 8-bit planes of one picture. An RGB
// frame (format 1) keeps red, green and blue in Y, U and V, all of its
// size; a YUV frame (format 2) keeps luminance in Y and the two colour
// differences in U and V, subsampled by chroma_ratio. A frame owns its
// planes. Operations that return a frame hand over a new one, or null
// when they refuse.
#pragma once

#include "redeye/ByteImage.h"

namespace tessal {
namespace redeye {

class Frame {
public:
  Frame() = default;
  ~Frame();
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;

  // Copies the pixels of s's planes, then h, w and format; 1, or 0 as soon
  // as a plane's size differs (or a plane is missing).
  int copy(const Frame* s);
  Frame* dup() const;
  // Planes turned by cImage::rotate; h, w and format stay this frame's.
  Frame* rotate(float angle) const;

  cImage* Y = nullptr;
  cImage* U = nullptr;
  cImage* V = nullptr;
  int h = 0;
  int w = 0;
  int format = 0;
};

class YuvFrame;

class RgbFrame : public Frame {
public:
  // Three h x w planes with unset pixels, or filled with init.
  RgbFrame(int h, int w);
  RgbFrame(int h, int w, unsigned char init);
  // Takes the planes over; h and w from y.
  RgbFrame(cImage* y, cImage* u, cImage* v);

  // Full-size colour differences for a ratio of 1, one per 2 x 2 block for
  // 2; null for any other ratio. Values wrap into bytes.
  YuvFrame* convertToYuv(int chroma_ratio) const;
  // The larger of the three planes' 3 x 3 gradient into mag (clamped to
  // 255) and its direction in steps of 40 (0 .. 240) into ori; both frame
  // sized; the border repeats its inner neighbour. Returns 1.
  int sobel(cImage* mag, cImage* ori) const;
};

class YuvFrame : public Frame {
public:
  // Sides raised to multiples of chroma_ratio (also h and w); Y and V full
  // size, U subsampled; no planes for a ratio below 1.
  YuvFrame(int h, int w, int chroma_ratio);
  // The same planes filled with init, with h and w as passed.
  YuvFrame(int h, int w, int init, int chroma_ratio);

  // Limited-range inverse for a ratio of 2; null for any other.
  RgbFrame* convertToRgb() const;

  int chroma_ratio;
};

// The block copy of cImage on each plane in turn; 1, or 0 at the first
// plane that refuses.
int copy(const RgbFrame* sf, int sr0, int sc0, RgbFrame* tf, int tr0, int tc0, int height, int width);
// The three planes padded as cImage's pad does.
RgbFrame* pad(const RgbFrame* input, int size, int opt);
// opt 1: gradient = (gradient + tGrad) / 3; opt 2: gradient += tGrad / 3
// in a byte. 0, or -1 for any other opt.
int SumGrads(cImage* gradient, const cImage* tGrad, int opt);

} // namespace redeye
} // namespace tessal
