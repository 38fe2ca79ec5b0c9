// Thin edges, shared by the dust and red-eye image libraries: Sobel
// gradients of one plane of byte values, then non-maximum suppression along
// the gradient's direction with linear interpolation between neighbours.
// Both libraries replace a row or column outside the image by the nearest
// one inside, for the values and for the gradient rows alike, so one kernel
// serves both; they differ only in what they make of a crest and in the
// red-eye library's colour gradients, which carry an offset (the `offset`
// of Compute).
//
// Three gradient rows are kept, row r in slot r mod 3, with their lengths.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>
#include <vector>

namespace tessal {
namespace common {

// A gradient vector (along the row index, along the column index) in
// double, for weighted sums of neighbours.
struct GradientVector {
  double i, j;
};
inline GradientVector operator*(double w, const GradientVector& v) { return {w * v.i, w * v.j}; }
inline GradientVector operator+(const GradientVector& a, const GradientVector& b) {
  return {a.i + b.i, a.j + b.j};
}
inline GradientVector operator-(const GradientVector& a, const GradientVector& b) {
  return {a.i - b.i, a.j - b.j};
}

// The values on the two sides of pixel x along its gradient (gi, gj): the
// first toward the gradient, the second away from it, each interpolated
// between two neighbours. `at(k, col)` is the value at column col of the
// row k (-1 above, 0 this one, 1 below).
template <class Value, class At>
inline __attribute__((always_inline)) void AlongGradient(float gi, float gj, int x, const At& at,
                                                         Value& first, Value& second) {
  if (gi == 0) {
    first = at(0, x + 1);
    second = at(0, x - 1);
    return;
  }
  if (gj == 0) {
    first = at(-1, x);
    second = at(1, x);
    return;
  }
  const double d = gj / gi; // divided in float
  if (d > -1 && d < 0) {
    first = (1 + d) * at(-1, x) - d * at(-1, x + 1);
    second = (1 + d) * at(1, x) - d * at(1, x - 1);
  } else if (d <= -1) {
    first = (1 + 1 / d) * at(0, x + 1) - (1 / d) * at(-1, x + 1);
    second = (1 + 1 / d) * at(0, x - 1) - (1 / d) * at(1, x - 1);
  } else if (d < 1) {
    first = (1 - d) * at(1, x) + d * at(1, x + 1);
    second = (1 - d) * at(-1, x) + d * at(-1, x - 1);
  } else {
    first = (1 - 1 / d) * at(0, x + 1) + (1 / d) * at(1, x + 1);
    second = (1 - 1 / d) * at(0, x - 1) + (1 / d) * at(-1, x - 1);
  }
}

// The suppression of one pixel: its gradient, its length mg (the squares
// summed in float, the root in double) and the interpolated lengths on
// either side.
struct EdgePoint {
  float gi, gj;
  double mg, first, second;
  // A crest: longer than the neighbour it points to, at least as long as
  // the one behind it.
  // (Both tests are made, for a choice without a branch.)
  bool IsCrest() const { return (mg > first) & (mg >= second); }
  // The byte an edge map holds at a crest.
  int Strength() const { return static_cast<int>(std::min(mg, 255.0) + 0.5); }
};

class SobelRows {
public:
  // Room for three rows of `width` gradients and their lengths; false when
  // memory is short.
  bool Allocate(int width) {
    width_ = std::max(width, 0);
    const size_t n = 3 * static_cast<size_t>(width_);
    try {
      gi_.resize(n);
      gj_.resize(n);
      length_.resize(n);
      mg_.resize(n);
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }

  // Gradient row `row` from the value rows above, at and below it (their
  // values `Stride` bytes apart): a quarter of each Sobel sum plus
  // `offset`, stored as float; a column outside is the nearest one. Each
  // gradient's length is kept twice: as a neighbour's (the squares in
  // double) and as the pixel's own (the squares summed in float). The
  // columns inside run as one loop the compiler can spread across a row.
  template <int Stride>
  void Compute(int row, const unsigned char* above, const unsigned char* at, const unsigned char* below,
               double offset) {
    float* __restrict gi = Slot(gi_, row);
    float* __restrict gj = Slot(gj_, row);
    const int w = width_;
    if (w == 0) return;
    auto sobel = [&](int x, int l, int r) {
      auto P = [above](int k) { return static_cast<int>(above[static_cast<size_t>(k) * Stride]); };
      auto C = [at](int k) { return static_cast<int>(at[static_cast<size_t>(k) * Stride]); };
      auto N = [below](int k) { return static_cast<int>(below[static_cast<size_t>(k) * Stride]); };
      const int si = (N(l) + 2 * N(x) + N(r)) - (P(l) + 2 * P(x) + P(r));
      const int sj = (P(r) + 2 * C(r) + N(r)) - (P(l) + 2 * C(l) + N(l));
      gi[x] = static_cast<float>((si + offset) * 0.25);
      gj[x] = static_cast<float>((sj + offset) * 0.25);
    };
    sobel(0, 0, std::min(1, w - 1));
    for (int x = 1; x < w - 1; ++x) sobel(x, x - 1, x + 1);
    if (w > 1) sobel(w - 1, w - 2, w - 1);
    double* __restrict length = Slot(length_, row);
    double* __restrict mg = Slot(mg_, row);
    for (int x = 0; x < w; ++x) {
      const float a = gi[x], b = gj[x];
      const double da = a, db = b;
      length[x] = std::sqrt(da * da + db * db);
      const float squares = a * a + b * b;
      mg[x] = std::sqrt(static_cast<double>(squares));
    }
  }

  // Takes row `row` of an image `height` rows high for the suppression: a
  // gradient row outside the image is the nearest one.
  void Centre(int row, int height) {
    const int up = std::max(row - 1, 0), down = std::min(row + 1, height - 1);
    for (int k = 0; k < 3; ++k) {
      const int r = k == 0 ? up : k == 1 ? row : down;
      centreGi_[k] = Slot(gi_, r);
      centreGj_[k] = Slot(gj_, r);
      centreLength_[k] = Slot(length_, r);
    }
    centreMg_ = Slot(mg_, row);
  }

  // Pixel x (1 .. width - 2) of the centred row.
  __attribute__((always_inline)) EdgePoint At(int x) const {
    EdgePoint p;
    p.gi = centreGi_[1][x];
    p.gj = centreGj_[1][x];
    p.mg = centreMg_[x];
    AlongGradient(
        p.gi, p.gj, x, [this](int k, int col) { return centreLength_[k + 1][col]; }, p.first, p.second);
    return p;
  }

  // The dot products of the pixel's gradient with the gradient vectors
  // interpolated where At took the lengths on either side.
  void Projections(int x, const EdgePoint& p, double& first, double& second) const {
    GradientVector a{}, b{};
    AlongGradient(
        p.gi, p.gj, x,
        [this](int k, int col) {
          return GradientVector{centreGi_[k + 1][col], centreGj_[k + 1][col]};
        },
        a, b);
    first = p.gi * a.i + p.gj * a.j;
    second = p.gi * b.i + p.gj * b.j;
  }

private:
  template <class T>
  T* Slot(std::vector<T>& rows, int row) {
    return rows.data() + static_cast<size_t>(row % 3) * static_cast<size_t>(width_);
  }

  int width_ = 0;
  std::vector<float> gi_, gj_;
  std::vector<double> length_, mg_;
  // The centred row's neighbourhood: above, the row itself, below.
  const float* centreGi_[3] = {};
  const float* centreGj_[3] = {};
  const double* centreLength_[3] = {};
  const double* centreMg_ = nullptr;
};

} // namespace common
} // namespace tessal
