/*
 * Converts interleaved samples to separate float planes and back, with one template body behind
 * each 8-bit and 16-bit pair of functions. The forward loops scan as they convert and leave the
 * smallest and largest values in imPara. The backward loops rely on limits kept from that forward
 * pass: Ymax for grey, the R, G and B extremes for colour. Forward sizes come from the width and
 * height in imPara, backward sizes from an explicit length in pixels.
 */
#include "noisereduction/ColorTransforms.h"

#include <algorithm>

namespace tessal {
namespace noisereduction {

namespace {

// The Y weights sum to 1 and each row of difference weights to 0, so a grey pixel gives Cb and Cr
// of about 0. An 8-bit pure red (255, 0, 0) gives Y 76.245, Cb -43.095 and Cr 127.5.
const float Ycoeff[3] = {0.299f, 0.587f, 0.114f};
const float Cbcoeff[3] = {-0.169f, -0.331f, 0.5f};
const float Crcoeff[3] = {0.5f, -0.419f, -0.081f};
const float Rcoeff[2] = {1.0f, 1.4021f};
const float Gcoeff[3] = {1.0f, -0.3441f, -0.7142f};
const float Bcoeff[2] = {1.0f, 1.7718f};

size_t pixelsOf(const imPara* im) {
  if (im->width <= 0 || im->height <= 0) return 0;
  return static_cast<size_t>(im->width) * static_cast<size_t>(im->height);
}

struct Extremes {
  float max, min;
  void start(float v) { max = min = v; }
  void update(float v) {
    if (v > max) max = v;
    if (v < min) min = v;
  }
};

template <typename Sample>
void greyToPlane(const Sample* in, float* Y, imPara* im) {
  const size_t n = pixelsOf(im);
  // An image with no pixels leaves the extremes in im as they were.
  if (n == 0) return;
  Extremes y;
  y.start(static_cast<float>(in[0]));
  for (size_t i = 0; i < n; ++i) {
    const float v = static_cast<float>(in[i]);
    Y[i] = v;
    y.update(v);
  }
  im->maxY = y.max;
  im->minY = y.min;
}

// v truncated toward zero into [0, top]; NaN becomes 0.
template <typename Sample>
Sample toSample(float v) {
  // The comparison is negated so that NaN fails it as well. The upper bound is left to the
  // callers, because converting a float beyond the range of Sample is undefined.
  if (!(v >= 0.0f)) return 0;
  return static_cast<Sample>(v);
}

template <typename Sample>
void planeToGrey(Sample* out, const float* Ybuf, float Ymax, size_t length) {
  // With Ymax 200, the values 203.7, 99.9 and -1.5 become 200, 99 and 0.
  for (size_t i = 0; i < length; ++i) out[i] = toSample<Sample>(std::min(Ymax, Ybuf[i]));
}

template <typename Sample>
void rgbToPlanes(const Sample* in, float* Y, float* Cb, float* Cr, imPara* im) {
  const size_t n = pixelsOf(im);
  if (n == 0) return;
  Extremes y, cb, cr, r, g, b;
  bool first = true;
  for (size_t i = 0; i < n; ++i) {
    const float R = static_cast<float>(in[3 * i]);
    const float G = static_cast<float>(in[3 * i + 1]);
    const float B = static_cast<float>(in[3 * i + 2]);
    const float vy = Ycoeff[0] * R + Ycoeff[1] * G + Ycoeff[2] * B;
    const float vcb = Cbcoeff[0] * R + Cbcoeff[1] * G + Cbcoeff[2] * B;
    const float vcr = Crcoeff[0] * R + Crcoeff[1] * G + Crcoeff[2] * B;
    Y[i] = vy;
    Cb[i] = vcb;
    Cr[i] = vcr;
    // The extremes start from the first pixel rather than from 0, so an image whose darkest red is
    // 40 records minR 40.
    if (first) {
      y.start(vy), cb.start(vcb), cr.start(vcr), r.start(R), g.start(G), b.start(B);
      first = false;
    }
    y.update(vy), cb.update(vcb), cr.update(vcr), r.update(R), g.update(G), b.update(B);
  }
  im->maxY = y.max, im->minY = y.min;
  im->maxCb = cb.max, im->minCb = cb.min;
  im->maxCr = cr.max, im->minCr = cr.min;
  im->maxR = r.max, im->minR = r.min;
  im->maxG = g.max, im->minG = g.min;
  im->maxB = b.max, im->minB = b.min;
}

float clampTo(float v, float top, float bottom) {
  if (v > top) v = top;
  if (v < bottom) v = bottom;
  return v;
}

template <typename Sample>
void planesToRgb(Sample* out, const float* Ybuf, const float* Cbbuf, const float* Crbuf,
                 const imPara* im, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    const float y = Ybuf[i], cb = Cbbuf[i], cr = Crbuf[i];
    const float R = Rcoeff[0] * y + Rcoeff[1] * cr;
    const float G = Gcoeff[0] * y + Gcoeff[1] * cb + Gcoeff[2] * cr;
    const float B = Bcoeff[0] * y + Bcoeff[1] * cb;
    // Each channel is limited on its own: y 250 with cr 10 gives R 264.021, which a recorded maxR
    // of 255 brings back to 255.
    out[3 * i] = toSample<Sample>(clampTo(R, im->maxR, im->minR));
    out[3 * i + 1] = toSample<Sample>(clampTo(G, im->maxG, im->minG));
    out[3 * i + 2] = toSample<Sample>(clampTo(B, im->maxB, im->minB));
  }
}

} // namespace

void uintY2floatYV3(const unsigned short* in, float* Y, imPara* im) { greyToPlane(in, Y, im); }
void charY2floatYV3(const unsigned char* in, float* Y, imPara* im) { greyToPlane(in, Y, im); }

void floatY2uintYV3(unsigned short* out, const float* Ybuf, float Ymax, size_t length) {
  planeToGrey(out, Ybuf, Ymax, length);
}
void floatY2charYV3(unsigned char* out, const float* Ybuf, float Ymax, size_t length) {
  planeToGrey(out, Ybuf, Ymax, length);
}

void uintRGB2floatYCbCrV5(const unsigned short* in, float* Y, float* Cb, float* Cr, imPara* im) {
  rgbToPlanes(in, Y, Cb, Cr, im);
}
void charRGB2floatYCbCrV5(const unsigned char* in, float* Y, float* Cb, float* Cr, imPara* im) {
  rgbToPlanes(in, Y, Cb, Cr, im);
}

void floatYCbCr2uintRGBV5(unsigned short* out, const float* Ybuf, const float* Cbbuf,
                          const float* Crbuf, const imPara* im, size_t length) {
  planesToRgb(out, Ybuf, Cbbuf, Crbuf, im, length);
}
void floatYCbCr2charRGBV5(unsigned char* out, const float* Ybuf, const float* Cbbuf,
                          const float* Crbuf, const imPara* im, size_t length) {
  planesToRgb(out, Ybuf, Cbbuf, Crbuf, im, length);
}

} // namespace noisereduction
} // namespace tessal
