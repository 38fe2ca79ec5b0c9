// Thin edge maps: Sobel gradients of one value plane, suppressed where the
// gradient magnitude is not a maximum along the gradient's direction.
// Three rows of values and of gradients are kept; each row is written in
// place once the gradients of the row below it are known.
#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

#include "common/SobelEdges.h"
#include "dustremoval/ColorRules.h"
#include "dustremoval/Image.h"

namespace tessal {
namespace dustremoval {
namespace {

// `value(pixel)` gives a pixel's value; `edge(pixel, strength, mg, value)`
// writes an edge pixel, `flat(pixel)` any other.
template <class Value, class Edge, class Flat>
int EdgeMap(ImageData* store, Value value, Edge edge, Flat flat) {
  if (store == nullptr || store->data == nullptr) return 1;
  const int w = store->m_width, h = store->m_height, spp = store->m_samplesPerPixel;
  common::SobelRows gradients;
  std::vector<unsigned char> values;
  bool allocated = gradients.Allocate(w);
  try {
    values.resize(3 * static_cast<size_t>(w));
  } catch (const std::bad_alloc&) {
    allocated = false;
  }
  if (!allocated) {
    std::fprintf(stderr, "failed allocating temporary memory!\n");
    return 0;
  }
  auto clampRow = [h](int r) { return r < 0 ? 0 : r >= h ? h - 1 : r; };
  auto pixel = [&](int r, int c) {
    return store->data + (static_cast<size_t>(r) * w + c) * spp;
  };
  auto V = [&](int r) { return &values[static_cast<size_t>(clampRow(r) % 3) * w]; };
  int loaded = -1; // the last value row in the ring
  auto loadThrough = [&](int r) {
    for (r = clampRow(r); loaded < r;) {
      ++loaded;
      unsigned char* row = V(loaded);
      for (int c = 0; c < w; ++c) row[c] = value(pixel(loaded, c));
    }
  };
  // Rows are written in place: the values of a row are in the ring before
  // the row above it is written.
  auto computeGradients = [&](int i) { gradients.Compute<1>(i, V(i - 1), V(i), V(i + 1), 0.0); };
  loadThrough(1);
  computeGradients(0);
  for (int i = 0; i < h; ++i) {
    if (i + 1 < h) {
      loadThrough(i + 2);
      computeGradients(i + 1);
    }
    gradients.Centre(i, h);
    const unsigned char* Vi = V(i);
    for (int j = 0; j < w; ++j) {
      unsigned char* p = pixel(i, j);
      if (j == 0 || j == w - 1) {
        flat(p);
        continue;
      }
      const common::EdgePoint point = gradients.At(j);
      if (point.IsCrest())
        edge(p, point.Strength(), point.mg, Vi[j]);
      else
        flat(p);
    }
  }
  return 1;
}

unsigned char ScaledSample(int x, double f) {
  const double v = x * f;
  if (v < 0) return 0;
  if (v > 255) return 255;
  return static_cast<unsigned char>(v + 0.5);
}

} // namespace

int GRAYImage::EdgeDetect() {
  return EdgeMap(
      imdata, [](const unsigned char* p) { return p[0]; },
      [](unsigned char* p, int s, double, int) { p[0] = static_cast<unsigned char>(s); },
      [](unsigned char* p) { p[0] = 0; });
}

int LHCImage::EdgeDetect() {
  return EdgeMap(
      imdata, [](const unsigned char* p) { return p[0]; },
      [](unsigned char* p, int s, double, int) { p[0] = static_cast<unsigned char>(s); },
      [](unsigned char* p) { p[0] = p[1] = p[2] = 0; });
}

// An edge pixel keeps its colour, scaled by the gradient magnitude over
// its luminance; a black one turns every non-zero sample white.
int RGBImage::EdgeDetect() {
  return EdgeMap(
      imdata, [](const unsigned char* p) { return GreyOf(p[0], p[1], p[2]); },
      [](unsigned char* p, int, double mg, int y) {
        for (int k = 0; k < 3; ++k)
          p[k] = y == 0 ? (p[k] == 0 ? 0 : 255) : ScaledSample(p[k], mg / y);
      },
      [](unsigned char* p) { p[0] = p[1] = p[2] = 0; });
}

int CMYKImage::EdgeDetect() {
  std::fprintf(stderr, "Please convert to GRAY level representation first!\n");
  return 0;
}

} // namespace dustremoval
} // namespace tessal
