// Thin edge maps: Sobel gradients of one value plane, suppressed where the
// gradient magnitude is not a maximum along the gradient's direction.
// Three rows of values and of gradients are kept; each row is written in
// place once the gradients of the row below it are known.
#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

#include "dustremoval/ColorRules.h"
#include "dustremoval/Image.h"

namespace tessal {
namespace dustremoval {
namespace {

struct Gradients {
  std::vector<float> gi, gj; // 3 rows each, row k in slot k mod 3
  int width;
  float* Gi(int row) { return &gi[static_cast<size_t>(row % 3) * width]; }
  float* Gj(int row) { return &gj[static_cast<size_t>(row % 3) * width]; }
  double M(int row, int col) {
    const double a = Gi(row)[col], b = Gj(row)[col];
    return std::sqrt(a * a + b * b);
  }
};

// `value(pixel)` gives a pixel's value; `edge(pixel, strength, mg, value)`
// writes an edge pixel, `flat(pixel)` any other.
template <class Value, class Edge, class Flat>
int EdgeMap(ImageData* store, Value value, Edge edge, Flat flat) {
  if (store == nullptr || store->data == nullptr) return 1;
  const int w = store->m_width, h = store->m_height, spp = store->m_samplesPerPixel;
  Gradients g;
  g.width = w;
  std::vector<unsigned char> values;
  try {
    g.gi.resize(3 * static_cast<size_t>(w));
    g.gj.resize(3 * static_cast<size_t>(w));
    values.resize(3 * static_cast<size_t>(w));
  } catch (const std::bad_alloc&) {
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
  auto computeGradients = [&](int i) {
    const unsigned char *P = V(i - 1), *C = V(i), *N = V(i + 1);
    float *gi = g.Gi(i), *gj = g.Gj(i);
    for (int j = 0; j < w; ++j) {
      const int l = j > 0 ? j - 1 : 0, r = j + 1 < w ? j + 1 : w - 1;
      gi[j] = static_cast<float>(((N[l] + 2 * N[j] + N[r]) - (P[l] + 2 * P[j] + P[r])) * 0.25);
      gj[j] = static_cast<float>(((P[r] + 2 * C[r] + N[r]) - (P[l] + 2 * C[l] + N[l])) * 0.25);
    }
  };
  loadThrough(1);
  computeGradients(0);
  for (int i = 0; i < h; ++i) {
    if (i + 1 < h) {
      loadThrough(i + 2);
      computeGradients(i + 1);
    }
    const int up = clampRow(i - 1), down = clampRow(i + 1);
    const unsigned char* Vi = V(i);
    for (int j = 0; j < w; ++j) {
      unsigned char* p = pixel(i, j);
      if (j == 0 || j == w - 1) {
        flat(p);
        continue;
      }
      const float a = g.Gi(i)[j], b = g.Gj(i)[j];
      double m1, m2;
      if (a == 0) {
        m1 = g.M(i, j + 1);
        m2 = g.M(i, j - 1);
      } else if (b == 0) {
        m1 = g.M(up, j);
        m2 = g.M(down, j);
      } else {
        const double d = b / a;
        if (d > -1 && d < 0) {
          m1 = (1 + d) * g.M(up, j) - d * g.M(up, j + 1);
          m2 = (1 + d) * g.M(down, j) - d * g.M(down, j - 1);
        } else if (d <= -1) {
          m1 = (1 + 1 / d) * g.M(i, j + 1) - (1 / d) * g.M(up, j + 1);
          m2 = (1 + 1 / d) * g.M(i, j - 1) - (1 / d) * g.M(down, j - 1);
        } else if (d < 1) {
          m1 = (1 - d) * g.M(down, j) + d * g.M(down, j + 1);
          m2 = (1 - d) * g.M(up, j) + d * g.M(up, j - 1);
        } else {
          m1 = (1 - 1 / d) * g.M(i, j + 1) + (1 / d) * g.M(down, j + 1);
          m2 = (1 - 1 / d) * g.M(i, j - 1) + (1 / d) * g.M(up, j - 1);
        }
      }
      const float squares = a * a + b * b;
      const double mg = std::sqrt(static_cast<double>(squares));
      if (mg > m1 && mg >= m2)
        edge(p, mg > 255 ? 255 : static_cast<int>(mg + 0.5), mg, Vi[j]);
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
