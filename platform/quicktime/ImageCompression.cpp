/*
 * Builds affine matrices in 16.16 fixed point and uses them to map rectangles and to find
 * inverses. Turns and scalings are appended by moving the fixed point to the origin, multiplying
 * by a 3 x 2 matrix and moving back, so the order of calls is the order in which the effects
 * apply. SetIdentityMatrix supplies the starting matrix, with the third column that the other
 * functions leave alone.
 */
#include "quicktime/ImageCompression.h"

#include <cmath>
#include <cstdint>

namespace tessal {
namespace platform {
namespace {

constexpr double kFixedScale = 65536.0;

Fixed ToFixed(double v) { return static_cast<Fixed>(std::lround(v * kFixedScale)); }
double FromFixed(Fixed v) { return v / kFixedScale; }

Fixed FixedMultiply(Fixed a, Fixed b) {
  // The product needs 64 bits. Half a unit is added with the product's own sign before the
  // truncating division, so halves round away from zero: 1 times 0x8000 gives 1, and -1 times
  // 0x8000 gives -1.
  const int64_t product = static_cast<int64_t>(a) * b;
  return static_cast<Fixed>((product + (product >= 0 ? 0x8000 : -0x8000)) / 0x10000);
}

// m = m x n for affine matrices (third column 0, 0, 1).
void Concatenate(MatrixRecord* m, const Fixed n[3][2]) {
  MatrixRecord r = *m;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 2; ++j) {
      Fixed v = FixedMultiply(m->matrix[i][0], n[0][j]) + FixedMultiply(m->matrix[i][1], n[1][j]);
      // Only the third row of `m` has a 1 in its last column, so only it picks up the translation
      // of `n`.
      if (i == 2) v += n[2][j];
      r.matrix[i][j] = v;
    }
  *m = r;
}

// Cosine and sine of a turn, exact for whole quarter turns.
void CosineSine(Fixed degrees, Fixed* c, Fixed* s) {
  if (degrees % Long2Fix(90) == 0) {
    // The remainder keeps its sign in C++, hence the added 4: -90 degrees gives -1, then 3, which
    // selects cosine 0 and sine -1.
    const long quarter = ((degrees / Long2Fix(90)) % 4 + 4) % 4;
    static const Fixed kCos[4] = {kFixed1, 0, -kFixed1, 0};
    static const Fixed kSin[4] = {0, kFixed1, 0, -kFixed1};
    *c = kCos[quarter];
    *s = kSin[quarter];
    return;
  }
  const double radians = FromFixed(degrees) * 3.14159265358979323846 / 180.0;
  *c = ToFixed(std::cos(radians));
  *s = ToFixed(std::sin(radians));
}

SInt16 Clamp16(double v, bool* fits) {
  if (v < -32768.0 || v > 32767.0) *fits = false;
  return static_cast<SInt16>(v < -32768.0 ? -32768 : v > 32767.0 ? 32767 : v);
}

} // namespace

void SetIdentityMatrix(MatrixRecord* m) {
  for (auto& row : m->matrix)
    for (Fixed& v : row) v = 0;
  m->matrix[0][0] = kFixed1;
  m->matrix[1][1] = kFixed1;
  m->matrix[2][2] = kFract1;
}

void TranslateMatrix(MatrixRecord* m, Fixed deltaH, Fixed deltaV) {
  m->matrix[2][0] += deltaH;
  m->matrix[2][1] += deltaV;
}

void RotateMatrix(MatrixRecord* m, Fixed degrees, Fixed aboutX, Fixed aboutY) {
  Fixed c, s;
  CosineSine(degrees, &c, &s);
  // For a quarter turn about (10, 0), the point (12, 0) moves to (2, 0), turns to (0, 2) and moves
  // back to (10, 2).
  TranslateMatrix(m, -aboutX, -aboutY);
  const Fixed turn[3][2] = {{c, s}, {-s, c}, {0, 0}};
  Concatenate(m, turn);
  TranslateMatrix(m, aboutX, aboutY);
}

void ScaleMatrix(MatrixRecord* m, Fixed scaleX, Fixed scaleY, Fixed aboutX, Fixed aboutY) {
  TranslateMatrix(m, -aboutX, -aboutY);
  const Fixed scale[3][2] = {{scaleX, 0}, {0, scaleY}, {0, 0}};
  Concatenate(m, scale);
  TranslateMatrix(m, aboutX, aboutY);
}

Boolean TransformRect(const MatrixRecord* m, Rect* r, FixedPoint* points) {
  const double xs[4] = {double(r->left), double(r->right), double(r->right), double(r->left)};
  const double ys[4] = {double(r->top), double(r->top), double(r->bottom), double(r->bottom)};
  double minX = 0, maxX = 0, minY = 0, maxY = 0;
  FixedPoint mapped[4];
  for (int i = 0; i < 4; ++i) {
    const double x = xs[i] * FromFixed(m->matrix[0][0]) + ys[i] * FromFixed(m->matrix[1][0]) +
                     FromFixed(m->matrix[2][0]);
    const double y = xs[i] * FromFixed(m->matrix[0][1]) + ys[i] * FromFixed(m->matrix[1][1]) +
                     FromFixed(m->matrix[2][1]);
    mapped[i] = {ToFixed(x), ToFixed(y)};
    if (i == 0 || x < minX) minX = x;
    if (i == 0 || x > maxX) maxX = x;
    if (i == 0 || y < minY) minY = y;
    if (i == 0 || y > maxY) maxY = y;
  }
  bool fits = true;
  // Corners that land a hair beside a whole pixel through fixed-point
  // rounding do not widen the rectangle by a pixel.
  const double slack = 1.0 / 1024;
  // A right edge at 100.0005 stays 100, where a plain ceil would give 101; one at 100.25 still
  // becomes 101.
  const Rect result = {Clamp16(std::floor(minY + slack), &fits), Clamp16(std::floor(minX + slack), &fits),
                       Clamp16(std::ceil(maxY - slack), &fits), Clamp16(std::ceil(maxX - slack), &fits)};
  if (!fits) return false;
  *r = result;
  if (points != nullptr)
    for (int i = 0; i < 4; ++i) points[i] = mapped[i];
  return true;
}

bool InverseMatrix(const MatrixRecord& m, double inverse[3][2]) {
  const double a = FromFixed(m.matrix[0][0]), b = FromFixed(m.matrix[0][1]);
  const double c = FromFixed(m.matrix[1][0]), d = FromFixed(m.matrix[1][1]);
  const double e = FromFixed(m.matrix[2][0]), f = FromFixed(m.matrix[2][1]);
  const double det = a * d - b * c;
  // Scaling both axes by the smallest Fixed, 1/65536, gives a determinant of about 2.3e-10 and
  // counts as singular.
  if (!(std::fabs(det) > 1e-9)) return false;
  inverse[0][0] = d / det;
  inverse[0][1] = -b / det;
  inverse[1][0] = -c / det;
  inverse[1][1] = a / det;
  // The translation is taken through the inverted 2 x 2 part and negated, so that (e, f) maps back
  // to the origin.
  inverse[2][0] = -(e * inverse[0][0] + f * inverse[1][0]);
  inverse[2][1] = -(e * inverse[0][1] + f * inverse[1][1]);
  return true;
}

} // namespace platform
} // namespace tessal
