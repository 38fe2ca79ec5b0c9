// Text enhancement of a scanned page: the luminance is sharpened at strong
// edges and darkened on their dark side, the paper level is estimated on
// a grid of cells from the pixels beside the edges, and every sample is
// stretched so that the paper turns white. The image is worked in its
// luminance-chrominance form, converted in place.
#include "dustremoval/TextEnhancement.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "dustremoval/Image.h"
#include "dustremoval/YCCConverter.h"

namespace tessal {
namespace dustremoval {
namespace {

const char kNoMemory[] = "TextEnh: failed allocating working memory!\n";

// The luminance rows of a 5-row window: U2, U, C, D, D2.
struct Window {
  const unsigned char *U2, *U, *C, *D, *D2;
};

inline int Y(const unsigned char* row, int j) { return row[3 * j]; }

int VerticalSteps(const Window& r, int k) {
  return std::abs(Y(r.U, k) - Y(r.U2, k)) + std::abs(Y(r.C, k) - Y(r.U, k)) +
         std::abs(Y(r.D, k) - Y(r.C, k)) + std::abs(Y(r.D2, k) - Y(r.D, k));
}

int HorizontalSteps(const unsigned char* q, int j) {
  return std::abs(Y(q, j - 1) - Y(q, j - 2)) + std::abs(Y(q, j) - Y(q, j - 1)) +
         std::abs(Y(q, j + 1) - Y(q, j)) + std::abs(Y(q, j + 2) - Y(q, j + 1));
}

// The variation around column j: 24 steps, 12 down three columns and 12
// along three rows.
int FullVariation(const Window& r, int j) {
  return VerticalSteps(r, j - 1) + VerticalSteps(r, j) + VerticalSteps(r, j + 1) +
         HorizontalSteps(r.U, j) + HorizontalSteps(r.C, j) + HorizontalSteps(r.D, j);
}

// The cell side: of m / n for n = 10 .. 13, the one that leaves the
// smallest remainders (the first on ties).
int CellSide(int w, int h) {
  const int m = w < h ? w : h;
  long long bestError = static_cast<long long>(w) * h;
  int side = m / 10;
  for (int n = 10; n <= 13; ++n) {
    const int s = m / n;
    if (s == 0) continue;
    const long long error = static_cast<long long>(w % s) * (w % s) + static_cast<long long>(h % s) * (h % s);
    if (error < bestError) {
      bestError = error;
      side = s;
    }
  }
  return side;
}

class Grid {
public:
  Grid(int w, int h, int side) : rows_(h / side), cols_(w / side), side_(side) {}

  bool Allocate(int w, int h) {
    try {
      cells_.resize(static_cast<size_t>(rows_) * cols_);
    } catch (const std::bad_alloc&) {
      return false;
    }
    for (int r = 0; r < rows_; ++r)
      for (int c = 0; c < cols_; ++c) {
        CELL& cell = At(r, c);
        cell.tli = r * side_;
        cell.tlj = c * side_;
        cell.bri = r == rows_ - 1 ? h : r * side_ + side_;
        cell.brj = c == cols_ - 1 ? w : c * side_ + side_;
        cell.x = 0;
        cell.sum = cell.sqsum = 0;
        cell.count = 0;
      }
    return true;
  }

  int Rows() const { return rows_; }
  int Cols() const { return cols_; }
  int RowOf(int i) const { return i / side_ < rows_ ? i / side_ : rows_ - 1; }
  int ColOf(int j) const { return j / side_ < cols_ ? j / side_ : cols_ - 1; }
  CELL& At(int r, int c) { return cells_[static_cast<size_t>(r) * cols_ + c]; }
  bool Inside(int r, int c) const { return r >= 0 && r < rows_ && c >= 0 && c < cols_; }

  // Level of each cell: the brightest gathered value less 0.7 standard
  // deviations, 0 for a cell of fewer than 10 pixels. Returns how many
  // cells are at 0.
  int SetLevels() {
    int zero = 0;
    for (CELL& cell : cells_) {
      if (cell.count < 10) {
        cell.x = 0;
      } else {
        const int64_t mean = cell.sum / cell.count;
        const double sigma =
            std::sqrt(static_cast<double>(cell.sqsum - mean * mean * cell.count) / (cell.count - 1));
        cell.x = static_cast<int>(cell.x - 0.7 * sigma);
      }
      zero += cell.x == 0;
    }
    return zero;
  }

  // Sweeps that give every cell at 0 the weighted mean of its neighbours
  // not at 0 (sides 2, corners 1), all from the levels before the sweep.
  // They stop when no cell at 0 had such a neighbour, or when a sweep
  // fills nothing (neighbours whose mean is 0 would otherwise be asked
  // for ever). False when memory is short.
  bool FillEmptyCells() {
    std::vector<int> next;
    try {
      next.resize(cells_.size());
    } catch (const std::bad_alloc&) {
      return false;
    }
    for (;;) {
      bool took = false, filled = false;
      for (int r = 0; r < rows_; ++r)
        for (int c = 0; c < cols_; ++c) {
          int& out = next[static_cast<size_t>(r) * cols_ + c];
          out = At(r, c).x;
          if (out != 0) continue;
          long long sum = 0, weights = 0;
          for (int dr = -1; dr <= 1; ++dr)
            for (int dc = -1; dc <= 1; ++dc) {
              if ((dr == 0 && dc == 0) || !Inside(r + dr, c + dc) || At(r + dr, c + dc).x == 0) continue;
              const int weight = dr == 0 || dc == 0 ? 2 : 1;
              sum += static_cast<long long>(weight) * At(r + dr, c + dc).x;
              weights += weight;
            }
          if (weights == 0) continue;
          took = true;
          out = static_cast<int>(sum / weights);
          filled = filled || out != 0;
        }
      for (size_t i = 0; i < cells_.size(); ++i) cells_[i].x = next[i];
      if (!took || !filled) return true;
    }
  }

  // One 1 2 1 / 2 4 2 / 1 2 1 average over the cells present, then 20
  // lighter (at most 255). False when memory is short.
  bool Smooth() {
    std::vector<int> next;
    try {
      next.resize(cells_.size());
    } catch (const std::bad_alloc&) {
      return false;
    }
    for (int r = 0; r < rows_; ++r)
      for (int c = 0; c < cols_; ++c) {
        long long sum = 0, weights = 0;
        for (int dr = -1; dr <= 1; ++dr)
          for (int dc = -1; dc <= 1; ++dc) {
            if (!Inside(r + dr, c + dc)) continue;
            const int weight = (dr == 0 ? 2 : 1) * (dc == 0 ? 2 : 1);
            sum += static_cast<long long>(weight) * At(r + dr, c + dc).x;
            weights += weight;
          }
        const int level = static_cast<int>(sum / weights) + 20;
        next[static_cast<size_t>(r) * cols_ + c] = level < 255 ? level : 255;
      }
    for (size_t i = 0; i < cells_.size(); ++i) cells_[i].x = next[i];
    return true;
  }

private:
  int rows_, cols_, side_;
  std::vector<CELL> cells_;
};

unsigned char RoundedByte(float v) {
  if (v < 0) return 0;
  if (v > 255) return 255;
  return static_cast<unsigned char>(v + 0.5);
}

void ConvertBack(const RGB2YCCTor& converter, unsigned char* data, int w, int h) {
  for (int i = 0; i < h; ++i) converter.ycc_rgb_row(data + static_cast<size_t>(i) * 3 * w, w);
}

} // namespace

int bilinear_inpl(CELL* tLeft, CELL* tRight, CELL* bLeft, CELL* bRight, int i, int j) {
  const long long di = i - tLeft->tli, dj = j - tLeft->tlj;
  const long long W = tLeft->brj - tLeft->tlj, H = tLeft->bri - tLeft->tli;
  const long long sum = tLeft->x * (2 * W - 2 * dj - 1) * (2 * H - 2 * di - 1) +
                        tRight->x * (2 * dj + 1) * (2 * H - 2 * di - 1) +
                        bLeft->x * (2 * W - 2 * dj - 1) * (2 * di + 1) + bRight->x * (2 * dj + 1) * (2 * di + 1);
  return static_cast<int>(sum / (4 * W * H));
}

int RGBImage::TextEnh() {
  ImageData* store = imdata;
  if (store == nullptr || store->data == nullptr) return 0;
  RGB2YCCTor converter;
  if (!converter.Ready()) return 0;
  const float xres = store->m_xres;
  const bool lowResolution = xres > 0 && xres < 100;
  const float centreWeight = lowResolution ? 1.8f : 3.4f, neighbourWeight = lowResolution ? 0.1f : 0.3f;
  const int w = store->m_width, h = store->m_height;
  if (w <= 9 || h <= 9) {
    std::printf("TextEnh: the image is too small to process!\n");
    return 0;
  }
  Grid grid(w, h, CellSide(w, h));
  const size_t rowBytes = 3 * static_cast<size_t>(w);
  std::vector<unsigned char> output;
  try {
    output.resize(3 * rowBytes);
  } catch (const std::bad_alloc&) {
    std::printf(kNoMemory);
    return 0;
  }
  if (!grid.Allocate(w, h)) {
    std::printf(kNoMemory);
    return 0;
  }
  unsigned char* data = store->data;
  auto row = [&](int i) { return data + static_cast<size_t>(i) * rowBytes; };

  // First pass: to luminance and colour differences, and the largest
  // variation in the upper quarter of the page.
  int maxG = 0;
  for (int i = 0; i < h; ++i) {
    converter.rgb_ycc_row(row(i), w);
    if (i >= 5 && i < (h >> 2)) {
      const Window win = {row(i - 4), row(i - 3), row(i - 2), row(i - 1), row(i)};
      for (int j = 2; j <= w - 3; ++j) {
        const int G = FullVariation(win, j);
        if (G > maxG) maxG = G;
      }
    }
  }
  int gradTH = 0.12 * maxG > 60 ? static_cast<int>(0.12 * maxG) : 60;

  // Second pass: output rows wait three rows, so every window reads input.
  for (int i = 0; i < h; ++i) {
    if (i >= 3) std::memcpy(row(i - 3), &output[static_cast<size_t>((i - 3) % 3) * rowBytes], rowBytes);
    const int U = i == 0 ? 1 : i - 1, D = i == h - 1 ? h - 2 : i + 1;
    const int U2 = i <= 1 ? i + 2 : i - 2, D2 = i < h - 2 ? i + 2 : D - 1;
    const Window win = {row(U2), row(U), row(i), row(D), row(D2)};
    unsigned char* out = &output[static_cast<size_t>(i % 3) * rowBytes];
    const int ci = grid.RowOf(i);
    for (int j = 0; j < w; ++j) {
      const int c = Y(win.C, j);
      const int G = j > 1 && j < w - 2 ? FullVariation(win, j) : VerticalSteps(win, j);
      if (G > maxG) maxG = G;
      const int left = j < 2 ? Y(win.C, j + 2) : Y(win.C, j - 2);
      const int right = j >= w - 2 ? Y(win.C, j - 2) : Y(win.C, j + 2);
      const int L = Y(win.U2, j) + Y(win.D2, j) + left + right - 4 * c;
      int value = c;
      if (G > gradTH) {
        float S = 0;
        if (j > 0 && j < w - 1) {
          const float gx = static_cast<float>(((2 * Y(win.D, j) + Y(win.D, j - 1) + Y(win.D, j + 1)) -
                                               (2 * Y(win.U, j) + Y(win.U, j - 1) + Y(win.U, j + 1))) *
                                              0.25);
          const float gy = static_cast<float>(((Y(win.U, j + 1) + Y(win.D, j + 1) + 2 * Y(win.C, j + 1)) -
                                               (Y(win.U, j - 1) + Y(win.D, j - 1) + 2 * Y(win.C, j - 1))) *
                                              0.25);
          S = std::sqrt(gx * gx + gy * gy);
        }
        if (L > 0) {
          CELL& cell = grid.At(ci, grid.ColOf(j));
          if (c > cell.x) cell.x = c;
          ++cell.count;
          cell.sum += c;
          cell.sqsum += static_cast<int64_t>(c) * c;
        }
        if (S > 20.0) {
          const int around = Y(win.U, j - 1) + Y(win.U, j) + Y(win.U, j + 1) + Y(win.C, j - 1) +
                             Y(win.C, j + 1) + Y(win.D, j - 1) + Y(win.D, j) + Y(win.D, j + 1);
          value = RoundedByte(c * centreWeight - around * neighbourWeight);
        }
        if (L > 0) value = (value * 3) >> 2;
      }
      out[3 * j] = static_cast<unsigned char>(value);
      out[3 * j + 1] = win.C[3 * j + 1];
      out[3 * j + 2] = win.C[3 * j + 2];
    }
    const int raised = static_cast<int>(0.12 * maxG);
    if (raised > gradTH) gradTH = raised;
  }
  for (int i = h - 3; i < h; ++i) std::memcpy(row(i), &output[static_cast<size_t>(i % 3) * rowBytes], rowBytes);

  const int emptyCells = grid.SetLevels();
  if (emptyCells > 0.7 * grid.Rows() * grid.Cols()) {
    ConvertBack(converter, data, w, h);
    return 1;
  }
  if (!grid.FillEmptyCells() || !grid.Smooth()) {
    std::printf(kNoMemory);
    ConvertBack(converter, data, w, h);
    return 0;
  }

  // Final pass: back to RGB, each sample stretched so that the local
  // paper level becomes white.
  for (int i = 0; i < h; ++i) {
    unsigned char* p = row(i);
    converter.ycc_rgb_row(p, w);
    const int ci = grid.RowOf(i), below = ci + 1 < grid.Rows() ? ci + 1 : ci;
    for (int j = 0; j < w; ++j, p += 3) {
      const int cj = grid.ColOf(j), right = cj + 1 < grid.Cols() ? cj + 1 : cj;
      const int bg = bilinear_inpl(&grid.At(ci, cj), &grid.At(ci, right), &grid.At(below, cj),
                                   &grid.At(below, right), i, j);
      for (int k = 0; k < 3; ++k)
        p[k] = p[k] > bg ? 255 : bg > 0 ? static_cast<unsigned char>(p[k] * 255 / bg) : 0;
    }
  }
  return 1;
}

int GRAYImage::TextEnh() {
  std::fprintf(stderr, "the algorithm isn't available for GRAY images\n");
  return 0;
}

int CMYKImage::TextEnh() {
  std::fprintf(stderr, "the algorithm isn't available for CMYK images\n");
  return 0;
}

int LHCImage::TextEnh() {
  std::fprintf(stderr, "the algorithm isn't available for LHC images\n");
  return 0;
}

} // namespace dustremoval
} // namespace tessal
