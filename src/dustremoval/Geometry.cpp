// Geometry of the dust store: integer enlargement, nearest-neighbour
// resizing and quarter turns, all in the store's own buffer.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "common/QuarterTurn.h"
#include "dustremoval/Image.h"

namespace tessal {
namespace dustremoval {
namespace {

// A product of two positive sizes that still fits an int, or 0.
int ScaledSize(int size, int factor) {
  if (size <= 0 || factor <= 0) return 0;
  const long long scaled = static_cast<long long>(size) * factor;
  return scaled > 0x7fffffff ? 0 : static_cast<int>(scaled);
}

// trunc(size x scale) when that is a positive int, else 0.
int ScaledSize(int size, double scale) {
  const double scaled = std::trunc(size * scale);
  return scaled >= 1 && scaled <= 0x7fffffff ? static_cast<int>(scaled) : 0;
}

// Each pixel of `in` (width pixels of spp samples) repeated hscale times.
void ReplicateRow(const unsigned char* in, int width, int spp, int hscale, unsigned char* out) {
  for (int x = 0; x < width; ++x)
    for (int n = 0; n < hscale; ++n, out += spp) std::memcpy(out, in + static_cast<size_t>(x) * spp, spp);
}

// Output sub-row m of the input row `p` with successor `q`: bilinear at the
// centres of the enlarged pixels, the last column its own right neighbour.
void BilinearRow(const unsigned char* p, const unsigned char* q, int width, int spp, int hscale,
                 int vscale, int m, unsigned char* out) {
  const int V = vscale, H = hscale, divisor = 4 * V * H;
  const int top = 2 * V - 2 * m - 1, bottom = 2 * m + 1;
  for (int x = 0; x < width; ++x) {
    const int right = x + 1 < width ? x + 1 : x;
    for (int n = 0; n < H; ++n) {
      const int left = 2 * H - 2 * n - 1, near = 2 * n + 1;
      for (int k = 0; k < spp; ++k, ++out) {
        const int pv = p[x * spp + k], pr = p[right * spp + k];
        const int qv = q[x * spp + k], qr = q[right * spp + k];
        *out = static_cast<unsigned char>(
            (pv * top * left + pr * top * near + qr * bottom * near + qv * bottom * left) / divisor);
      }
    }
  }
}

} // namespace

void NearestNeighbor(unsigned char* iBuf, int in_width, int in_height, unsigned char* oBuf,
                     int out_width, int out_height, int spp, double h_scale, double v_scale) {
  if (in_width <= 0 || in_height <= 0 || out_width <= 0 || out_height <= 0 || spp <= 0) return;
  auto source = [](int i, double scale, int limit) {
    const double s = std::trunc(i / scale);
    return s >= 0 && s < limit ? static_cast<int>(s) : s >= limit ? limit - 1 : 0;
  };
  std::vector<size_t> columns(static_cast<size_t>(out_width));
  for (int col = 0; col < out_width; ++col)
    columns[static_cast<size_t>(col)] = static_cast<size_t>(source(col, h_scale, in_width)) * spp;
  const size_t inRow = static_cast<size_t>(in_width) * spp;
  for (int row = 0; row < out_height; ++row) {
    const unsigned char* in = iBuf + static_cast<size_t>(source(row, v_scale, in_height)) * inRow;
    unsigned char* out = oBuf + static_cast<size_t>(row) * out_width * spp;
    for (int col = 0; col < out_width; ++col, out += spp) std::memcpy(out, in + columns[static_cast<size_t>(col)], spp);
  }
}

// Bottom-up, so that enlarged rows never cover input rows still to be
// read: input row y lies below byte (y + 1) x old row, and the output of
// rows y and later starts at or after byte y x new row x vscale. Row y and
// its successor are copied aside before row y's output is written.
int ImageData::interpolate(int hscale, int vscale, int order) {
  if ((order != 1 && order != 2) || data == nullptr) return 0;
  const int oldWidth = m_width, oldHeight = m_height, spp = m_samplesPerPixel;
  const int newWidth = ScaledSize(oldWidth, hscale), newHeight = ScaledSize(oldHeight, vscale);
  if (newWidth == 0 || newHeight == 0) return 0;
  const size_t oldRow = RowBytes();
  std::vector<unsigned char> current(oldRow), successor(oldRow);
  if (!ReAllocMemory(spp, newWidth, newHeight)) return 0;
  const size_t newRow = RowBytes();
  for (int y = oldHeight - 1; y >= 0; --y) {
    if (y == oldHeight - 1)
      std::memcpy(successor.data(), data + static_cast<size_t>(y) * oldRow, oldRow);
    else
      successor.swap(current);
    std::memcpy(current.data(), data + static_cast<size_t>(y) * oldRow, oldRow);
    for (int m = 0; m < vscale; ++m) {
      unsigned char* out = data + (static_cast<size_t>(y) * vscale + m) * newRow;
      if (order == 1)
        ReplicateRow(current.data(), oldWidth, spp, hscale, out);
      else
        BilinearRow(current.data(), successor.data(), oldWidth, spp, hscale, vscale, m, out);
    }
  }
  return 1;
}

int ImageData::resize(double hscale, double vscale, int nWidth, int nHeight, int order) {
  if (order == 2) {
    std::fprintf(stderr, "ImgScale: bilinear resizeing not yet implemented!\n");
    return 0;
  }
  if (order != 1 || data == nullptr || nWidth <= 0 || nHeight <= 0) return 0;
  ImageData fresh;
  if (!fresh.AllocMemory(m_samplesPerPixel, nWidth, nHeight)) return 0;
  NearestNeighbor(data, m_width, m_height, fresh.data, nWidth, nHeight, m_samplesPerPixel, hscale,
                  vscale);
  std::free(data);
  data = fresh.data;
  fresh.data = nullptr;
  m_width = nWidth;
  m_height = nHeight;
  return 1;
}

int ImageData::resize(int width, int height, int order) {
  if (m_width <= 0 || m_height <= 0) return 0;
  return resize(static_cast<double>(width) / m_width, static_cast<double>(height) / m_height, width,
                height, order);
}

int ImageData::resize(double hscale, double vscale, int order) {
  return resize(hscale, vscale, ScaledSize(m_width, hscale), ScaledSize(m_height, vscale), order);
}

// The turn needs memory only for the strip outside the largest square,
// taken before anything changes.
int ImageData::Rotate(float degree) {
  if ((degree != 90.0f && degree != -90.0f) || data == nullptr) return 0;
  std::vector<unsigned char> work;
  try {
    work.resize(common::QuarterTurnWorkBytes(m_width, m_height, m_samplesPerPixel));
  } catch (const std::bad_alloc&) {
    return 0;
  }
  common::TurnQuarter(data, m_width, m_height, m_samplesPerPixel, degree == 90.0f, work.data());
  std::swap(m_width, m_height);
  return 1;
}

int Image::Rotate(float degree) { return imdata ? imdata->Rotate(degree) : 0; }

int Image::Interpolate(int hscale, int vscale, int order) {
  return imdata ? imdata->interpolate(hscale, vscale, order) : 0;
}

int Image::Resize(double hscale, double vscale, int interp_order) {
  return imdata ? imdata->resize(hscale, vscale, interp_order) : 0;
}

int Image::Resize(int width, int height, int interp_order) {
  return imdata ? imdata->resize(width, height, interp_order) : 0;
}

} // namespace dustremoval
} // namespace tessal
