// The border rule of one line, written once for every pixel type and every
// direction (instantiated in border.cpp).
//
// A line is addressed by index: 0..m are its pixels, negative indices and
// indices above m its border. Row lines touch one pixel per index; column
// lines touch a span of columns per index, so the vertical fills walk the
// image row by row.
#pragma once

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "superresolution/error_list.h"
#include "superresolution/records.h"

namespace tessal {
namespace superresolution {

template <class Pel>
struct BorderArithmetic;

template <>
struct BorderArithmetic<float> {
  static float OddDiff(float edge, float mirrored) { return 2 * edge - mirrored; }
  static float Mean(float a, float b) { return (a + b) * 0.5f; }
};

template <>
struct BorderArithmetic<unsigned char> {
  static unsigned char OddDiff(unsigned char edge, unsigned char mirrored) {
    const int v = 2 * edge - mirrored;
    return static_cast<unsigned char>(v < 0 ? 0 : v > 255 ? 255 : v);
  }
  static unsigned char Mean(unsigned char a, unsigned char b) {
    return static_cast<unsigned char>((a + b) >> 1);
  }
};

// One row: index i is pixel p[i].
template <class Pel>
struct RowLine {
  using PelType = Pel;
  Pel* p;
  void Copy(int to, int from) const { p[to] = p[from]; }
  void OddDiff(int to, int edge, int from) const { p[to] = BorderArithmetic<Pel>::OddDiff(p[edge], p[from]); }
  void Negate(int to, int from) const { p[to] = -p[from]; }
  void Zero(int to) const { p[to] = 0; }
  void MeanEnds(int a, int b) const { p[a] = p[b] = BorderArithmetic<Pel>::Mean(p[a], p[b]); }
};

// Columns x0..x1-1 taken together: index i is the span of row i.
template <class Pel>
struct ColumnLines {
  using PelType = Pel;
  Pel** rows;
  int x0;
  int x1;
  void Copy(int to, int from) const {
    std::memcpy(rows[to] + x0, rows[from] + x0, static_cast<size_t>(x1 - x0) * sizeof(Pel));
  }
  void OddDiff(int to, int edge, int from) const {
    Pel* d = rows[to];
    const Pel* e = rows[edge];
    const Pel* s = rows[from];
    for (int x = x0; x < x1; ++x) d[x] = BorderArithmetic<Pel>::OddDiff(e[x], s[x]);
  }
  void Negate(int to, int from) const {
    Pel* d = rows[to];
    const Pel* s = rows[from];
    for (int x = x0; x < x1; ++x) d[x] = -s[x];
  }
  void Zero(int to) const { std::fill(rows[to] + x0, rows[to] + x1, Pel(0)); }
  void MeanEnds(int a, int b) const {
    Pel* pa = rows[a];
    Pel* pb = rows[b];
    for (int x = x0; x < x1; ++x) pa[x] = pb[x] = BorderArithmetic<Pel>::Mean(pa[x], pb[x]);
  }
};

// The line of direction (1, dy) starting at (x0, y0): index t is pixel
// (x0 + t, y0 + dy·t).
template <class Pel>
struct DiagonalLine {
  using PelType = Pel;
  Pel** rows;
  int x0;
  int y0;
  int dy;
  Pel& At(int t) const { return rows[y0 + dy * t][x0 + t]; }
  void Copy(int to, int from) const { At(to) = At(from); }
  void OddDiff(int to, int edge, int from) const {
    At(to) = BorderArithmetic<Pel>::OddDiff(At(edge), At(from));
  }
  void Negate(int to, int from) const { At(to) = -At(from); }
  void Zero(int to) const { At(to) = 0; }
  void MeanEnds(int a, int b) const { At(a) = At(b) = BorderArithmetic<Pel>::Mean(At(a), At(b)); }
};

// Source indices of p[-j] and p[m + j] for the kinds that copy or mirror.
struct BorderSources {
  int before;
  int after;
};

inline BorderSources SourcesOf(int kind, int j, int m) {
  switch (kind) {
  case VP_BORDER_WRAPAROUNDTAPER: return {std::max(m - j, 0), std::min(j, m)};
  case VP_BORDER_REPEAT:
  case VP_BORDER_REPEATST: return {0, m};
  case VP_BORDER_WRAPAROUND: return {std::max(m + 1 - j, 0), std::min(j - 1, m)};
  case VP_BORDER_REFLECTEVEN: return {std::min(j - 1, m), std::max(m - j + 1, 0)};
  default: return {std::min(j, m), std::max(m - j, 0)}; // REFLECTODD, ODDDIFF, MIRROR
  }
}

// The rule of `kind` on a line of n pixels, distances 1..border in order.
// alternateRows selects the vertical-only form of VP_BORDER_REPEATST, where
// the last two lines alternate; a line of one pixel has no second line and
// is repeated.
template <class Line>
void ApplyLineRule(const Line& line, int n, int border, int kind, bool alternateRows) {
  if (n <= 0 || kind == VP_BORDER_UNINIT) return;
  const int m = n - 1;
  const bool alternate = alternateRows && kind == VP_BORDER_REPEATST && m > 0;
  for (int j = 1; j <= border; ++j) {
    if (kind == VP_BORDER_ZERO) {
      line.Zero(-j);
      line.Zero(m + j);
      continue;
    }
    if (alternate) {
      line.Copy(-j, 2 - j);
      line.Copy(m + j, m + j - 2);
      continue;
    }
    const BorderSources s = SourcesOf(kind, j, m);
    if (kind == VP_BORDER_ODDDIFF) {
      line.OddDiff(-j, 0, s.before);
      line.OddDiff(m + j, m, s.after);
    } else if (kind == VP_BORDER_MIRROR) {
      // Only float images accept the mirror kind.
      if constexpr (std::is_floating_point<typename Line::PelType>::value) {
        line.Negate(-j, s.before);
        line.Negate(m + j, s.after);
      }
    } else {
      line.Copy(-j, s.before);
      line.Copy(m + j, s.after);
    }
  }
  if (kind == VP_BORDER_WRAPAROUNDTAPER) line.MeanEnds(0, m);
}

// The horizontal rule on rows 0..h-1 of `ptr`, each a line of w pixels.
template <class Pel>
void FillRows(Pel** ptr, int w, int h, int border, int kind) {
  for (int y = 0; y < h; ++y) ApplyLineRule(RowLine<Pel>{ptr[y]}, w, border, kind, false);
}

// The vertical rule on columns x0..x1-1, each a line of h pixels.
template <class Pel>
void FillColumns(Pel** ptr, int x0, int x1, int h, int border, int kind, bool alternateRows) {
  if (x0 < x1) ApplyLineRule(ColumnLines<Pel>{ptr, x0, x1}, h, border, kind, alternateRows);
}

// Rows first, then every column of the bordered width, so that the corners
// take the vertical rule over the horizontal border just written.
template <class Pel>
void FillBothDirections(Pel** ptr, int w, int h, int border, int kind) {
  FillRows(ptr, w, h, border, kind);
  FillColumns(ptr, -border, w + border, h, border, kind, false);
}

// The checks of the border fills, in their order.
template <class Record>
VP_ERROR* CheckBorderFill(const Record* img, int border, VP_BORDERTYPE bortype) {
  if (border > img->border_size) return vp_make_error(VP_ERR_OTHER, "Allocated image border too small.");
  if (border < 0) return vp_make_error(VP_ERR_OTHER, "Cannot have negative border size.");
  const unsigned kind = static_cast<unsigned>(bortype);
  if (kind > VP_BORDER_REPEATST || kind == VP_BORDER_MIRROR)
    return vp_make_error(VP_ERR_OTHER, "Invalid border handling type.");
  return nullptr;
}

template <class Record>
VP_ERROR* g_border_hor(Record* img, int border, VP_BORDERTYPE bortype) {
  if (VP_ERROR* err = CheckBorderFill(img, border, bortype)) return err;
  FillRows(img->ptr, img->w, img->h, border, bortype);
  img->border_type_hor = bortype;
  img->border_init_hor = border;
  return nullptr;
}

template <class Record>
VP_ERROR* g_border_vert(Record* img, int border, VP_BORDERTYPE bortype) {
  if (VP_ERROR* err = CheckBorderFill(img, border, bortype)) return err;
  FillColumns(img->ptr, 0, img->w, img->h, border, bortype, true);
  img->border_type_vert = bortype;
  img->border_init_vert = border;
  return nullptr;
}

template <class Record>
VP_ERROR* g_border(Record* img, int border, VP_BORDERTYPE bortype) {
  if (VP_ERROR* err = CheckBorderFill(img, border, bortype)) return err;
  FillBothDirections(img->ptr, img->w, img->h, border, bortype);
  img->border_type_hor = img->border_type_vert = bortype;
  img->border_init_hor = img->border_init_vert = border;
  return nullptr;
}

} // namespace superresolution
} // namespace tessal
