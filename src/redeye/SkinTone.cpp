// Skin colour tests, skin maps, the ring and face-region tests, and the
// buffer cutting they share.
#include "redeye/SkinTone.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "common/IeeeDivision.h"
#include "noisereduction/RowScaler.h"
#include "redeye/CandidateMaps.h"
#include "redeye/NeighbourSteps.h"

namespace tessal {
namespace redeye {
namespace {

// The wedge of skin in the (Cb, Cr) plane, narrowing with luma.
bool InSkinWedge(int Y, int Cb, int Cr) {
  // The wedge limits are kept as scaled whole numbers so that no test divides. At Y = 64, for
  // instance, a is 128, and 32 * Cr >= a asks for a Cr of at least 4.
  const bool dark = Y <= 128;
  const int a = dark ? Y + 64 : 128, b = dark ? 96 : 224 - Y, c = dark ? 192 : Y + 64, d = dark ? Y - 256 : -128;
  return Cr >= -2 * Cb - 48 && Cr >= -17 - Cb && Cr >= -4 * Cb - 128 && 32 * Cr >= 5 * (b + 16 * Cb) &&
         32 * Cr >= a && 32 * Cr >= d - 16 * Cb && 6 * Cr <= 220 - Cb && 32 * Cr <= 3 * (c - 16 * Cb);
}

// Skin bands by luma, on the offset chroma cb8 and cr8.
bool InSkinBands(int Y, int Cb, int Cr) {
  const int cb8 = Cb + 128, cr8 = Cr + 128, s = cb8 + cr8, t = cr8 - cb8;
  // This gate comes before the luma bands, so a pixel darker than 50 or outside these chroma
  // limits is refused whatever band it would fall in.
  if (Cb < -33 || Cb > 6 || Y < 50 || s < 238 || t < 2 || cr8 < 127) return false;
  // The bands do not overlap in luma. A pixel that fails its own band falls through the others to
  // the last return, where Y > 219 makes the result false.
  if (141 <= cr8 && t < 50 &&
      ((Y < 70 && s > 250 && cr8 < 165) || (70 <= Y && Y < 85 && s > 247 && cr8 < 169 && t > 18)))
    return true;
  if (85 <= Y && Y < 105 && cb8 > 98 && 250 <= s && s < 290 && 14 <= t && t < 52) return true;
  if (105 <= Y && Y <= 134 && cb8 <= 129 && 10 <= t && t <= 74 && 252 <= s && s <= 292) return Y < 120 || t > 13;
  if (135 <= Y && Y <= 180 && 5 <= t && t <= 75 && 245 <= s && s <= 289) {
    // Y = 170 is tried by this test and the next one. From 155 up, a pixel that passes neither is
    // refused; from 135 to 154 only s > 248 is still asked.
    if (Y > 169 && (t > 20 || (250 <= s && s < 262))) return true;
    if (154 < Y && Y < 171 && s >= 250 && t > 10) return true;
    if (Y > 154) return false;
    return s > 248;
  }
  // The Cr ceiling sinks as luma rises: cr8 must stay below 191 at Y = 181, but below 168 at Y =
  // 204.
  if (180 < Y && Y < 205 && s >= 241 && cr8 < 372 - Y && 103 <= cb8 && cb8 < 127 && (t > 12 || s < 260))
    return true;
  if (204 < Y && Y < 220 && 3 * cb8 + 2 * cr8 >= 551 && 132 <= cr8 && cr8 < 158 && cb8 < 129)
    return Y < 215 || cr8 < 154;
  return Y > 219 && 109 <= cb8 && cb8 < 129 && 133 <= cr8 && cr8 < 152;
}

// Comparing left with width - w avoids the sum left + w, which could overflow for a large left. In
// an image 100 wide, a window 10 wide fits at left = 90 and not at 91. Empty windows never fit.
bool WindowInside(int left, int top, int w, int h, int width, int height) {
  return left >= 0 && top >= 0 && w > 0 && h > 0 && left <= width - w && top <= height - h;
}

// A skin map over a window of the image with its integral image; blocks
// are given in image coordinates.
struct SkinWindow {
  // Both buffers are owned here and are replaced together by Make.
  std::unique_ptr<cImage> map;
  std::unique_ptr<IntegralValue[]> integral;
  // Image coordinates of the map's first pixel; Holds and Fraction subtract them to get map
  // coordinates.
  int left = 0, top = 0;

  // May be called again to move the window. After a false return the object must not be queried,
  // because map or integral may be null.
  bool Make(const unsigned char* colorImg, int width, int height, int l, int t, int w, int h) {
    map.reset(ComputeSkinMap(colorImg, width, height, l, t, w, h));
    if (!map) return false;
    integral.reset(GetIntegralImage(map.get()));
    left = l, top = t;
    return integral != nullptr;
  }
  // True only when the whole block lies in the map. Fraction does not check this itself, so
  // callers establish it first.
  bool Holds(int row, int col, int rows, int cols) const {
    return WindowInside(col - left, row - top, cols, rows, map->w, map->h);
  }
  // The map holds only 0 and 1, so a block's average is its share of skin pixels.
  double Fraction(int row, int col, int rows, int cols) const {
    return BlockAverageValue(row - top, col - left, rows, cols, integral.get(), map.get());
  }
};

struct RingMeasure {
  double mean, minimum;
};

// The ring test's measurement: the eye box grown around the candidate's
// centre, then the best run of five of the eight eye-box-sized blocks
// around it. cutAtBorder cuts the first window at the image border;
// otherwise that window must lie inside the image.
bool MeasureSkinRing(const unsigned char* colorImg, int width, int height, const SRECT& rect, bool cutAtBorder,
                     RingMeasure& out) {
  const int w = rect.GetWidth(), h = rect.GetHeight(), s = std::min(w, h);
  const int cr = rect.GetCenterRow(), cc = rect.GetCenterCol();
  // Right and bottom are inclusive, hence the + 1 in the sizes below. With s = 10 the box gains 50
  // pixels on each side, before any cutting.
  int left = rect.left - 5 * s, top = rect.top - 5 * s, right = rect.right + 5 * s, bottom = rect.bottom + 5 * s;
  if (cutAtBorder) {
    left = std::max(left, 0), top = std::max(top, 0);
    right = std::min(right, width - 1), bottom = std::min(bottom, height - 1);
  } else if (!WindowInside(left, top, right - left + 1, bottom - top + 1, width, height)) {
    return false;
  }
  SkinWindow window;
  if (!window.Make(colorImg, width, height, left, top, right - left + 1, bottom - top + 1)) return false;

  // A square of side 2 * k + 1 grows around the centre for as long as its skin share falls, which
  // estimates how far the eye itself reaches. With s = 10 the sides run from 21 to 59.
  int k = s;
  bool measured = false;
  double previous = 0;
  for (; k < 3 * s; ++k) {
    // Testing against the image is enough: the window reaches at least 5 * s from the centre
    // unless the border cuts it, so a square inside the image is inside the window too.
    if (!WindowInside(cc - k, cr - k, 2 * k + 1, 2 * k + 1, width, height)) continue;
    const double fraction = window.Fraction(cr - k, cc - k, 2 * k + 1, 2 * k + 1);
    // An equal share ends the growth as well as a rising one.
    if (measured && !(fraction < previous)) break;
    measured = true;
    previous = fraction;
  }
  // k is now one past the last accepted square, or 3 * s when the loop ran out. If the share stops
  // falling at k = 13, d is 12 and each block is 25 pixels wide.
  const int d = k - 1, b = 2 * d + 1;

  // The ring with its centre block is 3 * b on a side. When the first map is too small for it, a
  // new one is made over exactly that square; this one is not cut, so a ring leaving the image
  // ends the measurement.
  if (!(window.map->w > 3 * b && window.map->h > 3 * b) &&
      !window.Make(colorImg, width, height, cc - d - b, cr - d - b, 3 * b, 3 * b))
    return false;

  double ring[8];
  bool anyInside = false;
  for (int j = 0; j < 8; ++j) {
    const int row = cr - d + offset_row[j] * b, col = cc - d + offset_col[j] * b;
    const bool inside = window.Holds(row, col, b, b);
    // A block not wholly inside the map counts as 0, which lowers the mean of an arc through it
    // and makes that arc's minimum 0.
    ring[j] = inside ? window.Fraction(row, col, b, b) : 0;
    anyInside = anyInside || inside;
  }
  // Without this, a ring that could not be measured would look the same as one measured to have no
  // skin.
  if (!anyInside) return false;

  double best = 0;
  int bestStart = 0;
  // The index wraps, so an arc may start at block 6 and use 6, 7, 0, 1 and 2. The first of several
  // equal arcs is kept.
  for (int start = 0; start < 8; ++start) {
    double sum = 0;
    for (int i = 0; i < 5; ++i) sum += ring[(start + i) % 8];
    if (sum > best) best = sum, bestStart = start;
  }
  double minimum = 100000;
  for (int i = 0; i < 5; ++i) minimum = std::min(minimum, ring[(bestStart + i) % 8]);
  out = {best / 5, minimum};
  return true;
}

// The window of the face region beside a level or upright eye pair.
struct Window {
  int left, top, width, height;
};

// The casts drop the fraction and both ends are inclusive: columns 10.7 to 20.2 become 10 to 20, a
// width of 11. A first bound between -1 and 0 becomes 0 and so still lies in the image.
Window BoundsWindow(double firstCol, double lastCol, double firstRow, double lastRow) {
  const int l = static_cast<int>(firstCol), r = static_cast<int>(lastCol);
  const int t = static_cast<int>(firstRow), b = static_cast<int>(lastRow);
  return {l, t, r - l + 1, b - t + 1};
}

// count is in pixels, not bytes; the pixels must be packed three bytes each with no padding
// between rows.
int CountSkin(const unsigned char* pixels, int count) {
  int n = 0;
  for (int i = 0; i < count; ++i) n += MyIsSkinPixel(pixels[3 * i], pixels[3 * i + 1], pixels[3 * i + 2]);
  return n;
}

// The tilted face region, turned upright into a 21 x 21 patch; null when
// its window leaves the image.
unsigned char* TiltedFacePatch(int r1, int c1, int r2, int c2, const unsigned char* colorImg, int width,
                               int height, int orientation) {
  // Ordering the eyes from left to right keeps cosA from being negative and leaves the direction
  // of the tilt to sinA, which is positive when the right eye is higher.
  if (c2 < c1) {
    exchange(r1, r2);
    exchange(c1, c2);
  }
  const double dr = std::abs(r1 - r2), dc = std::abs(c1 - c2), D = std::sqrt(dr * dr + dc * dc), h = D / 2;
  const int mr = (r1 + r2 + 1) / 2, mc = (c1 + c2 + 1) / 2;
  // The region is a square of side L, 1.5 eye distances, as in the level case. S is the side of
  // the upright square that encloses it once tilted.
  const double cosA = dc / D, sinA = (r1 - r2) / D, L = 1.5 * D;
  const double a = cosA * L, b = std::fabs(sinA * L), S = a + b;
  // The region's near edge lies h / 2 behind the eye line. Its corners fix one side of the
  // enclosing square; fromRight tells whether that is the right side, from which S is then
  // subtracted.
  const bool fromRight = (orientation < 1 && sinA > 0) || (orientation >= 1 && sinA <= 0);
  const double firstCol = fromRight ? mc + 0.5 * (std::fabs(sinA * h) + a) - S : mc - 0.5 * (std::fabs(sinA * h) + a);
  const double firstRow = orientation < 1 ? mr + 0.5 * (h * cosA + b) - S : mr - 0.5 * (h * cosA + b);
  const int left = static_cast<int>(firstCol), top = static_cast<int>(firstRow);
  const int right = static_cast<int>(left + S + 1.0), bottom = static_cast<int>(top + S + 1.0);
  // The enclosing square is resampled at the scale that makes L equal 21 pixels. For a 3-4-5 tilt
  // (cosA 0.8, sinA 0.6) S is 1.4 * L, so n is 29.
  const int n = static_cast<int>(21 / L * S + 0.5);
  std::unique_ptr<unsigned char[]> scaled(
      CropImageBuffer(colorImg, width, height, left, top, right - left + 1, bottom - top + 1, 3, n, n));
  if (!scaled) return nullptr;
  unsigned char* patch = new (std::nothrow) unsigned char[kFacePatchBytes];
  if (!patch) return nullptr;
  // These shifts keep the rotated coordinates from going negative. With cosA 0.8 and sinA 0.6, v
  // is 12.6, so patch pixel (0, 0) is read from column 0, row 12.
  const double u = sinA <= 0 ? -kFacePatchSide * sinA : 0, v = sinA <= 0 ? 0 : kFacePatchSide * sinA;
  for (int i = 0; i < kFacePatchSide; ++i)
    for (int j = 0; j < kFacePatchSide; ++j) {
      // The clamp catches rounding at the edges, since n was itself rounded to a whole number.
      const int x = std::clamp(static_cast<int>(j * cosA + i * sinA + u), 0, n - 1);
      const int y = std::clamp(static_cast<int>(-j * sinA + i * cosA + v), 0, n - 1);
      std::memcpy(patch + 3 * (i * kFacePatchSide + j), scaled.get() + 3 * (static_cast<size_t>(y) * n + x), 3);
    }
  return patch;
}

} // namespace

bool MyIsSkinPixel(unsigned char r, unsigned char g, unsigned char b) {
  // Fixed-point arithmetic in 1/1024 steps. RGB (200, 140, 120) gives Y = 155, Cr = 32 and Cb =
  // -20, which lies in the wedge, so the pixel is skin without the bands being tried.
  const int Y = (306 * r + 601 * g + 115 * b) >> 10;
  const int Cr = ((r - Y) * 365) >> 9;
  const int Cb = ((b - Y) * 577) >> 10;
  return InSkinWedge(Y, Cb, Cr) || InSkinBands(Y, Cb, Cr);
}

double IsSkinPixel(unsigned char R, unsigned char G, unsigned char B) {
  const double Y = 0.299 * R + 0.587 * G + 0.112 * B;
  double Cb = 128 + 0.564 * (B - Y), Cr = 128 + 0.713 * (R - Y);
  // Outside luma 125 to 188 the chroma is rescaled about a centre that moves with luma. At both
  // limits the widths equal 46.97 and 38.76, so the factor is 1 and the result joins the unscaled
  // middle range without a jump.
  if (Y < 125 || Y > 188) {
    double cbCentre, crCentre, cbWidth, crWidth;
    if (Y < 125) {
      cbCentre = 108 + (125 - Y) * 10 / 109;
      crCentre = 154 - (125 - Y) * 10 / 109;
      cbWidth = 23 + (Y - 16) * 23.97 / 109;
      crWidth = 20 + (Y - 16) * 18.76 / 109;
    } else {
      cbCentre = 108 + (Y - 188) * 10 / 47;
      crCentre = 154 + (Y - 188) * 22 / 47;
      cbWidth = 14 + (235 - Y) * 32.97 / 47;
      crWidth = 10 + (235 - Y) * 28.76 / 47;
    }
    // Near white the Cr width passes through 0; the quotient is then
    // infinite or not a number, and the pixel is not skin.
    Cb = common::IeeeDivide((Cb - cbCentre) * 46.97, cbWidth) + cbCentre;
    Cr = common::IeeeDivide((Cr - crCentre) * 38.76, crWidth) + crCentre;
  }
  const double theta = 2.53, cosT = std::cos(theta), sinT = std::sin(theta);
  const double x = cosT * (Cb - 109.38) + sinT * (Cr - 152.02) - 1.6;
  const double y = cosT * (Cr - 152.02) - sinT * (Cb - 109.38) - 2.41;
  // Inside or on an ellipse with half-axes 25.39 and 14.03. The comparison is false for infinite
  // and not-a-number values, so those give 0.0.
  return x * x / 644.6521 + y * y / 196.8409 <= 1 ? 1.0 : 0.0;
}

void rgb2ycbcr(int r, int g, int b, int& y, int& cb, int& cr) {
  y = (306 * r + 601 * g + 115 * b) >> 10;
  cb = ((b - y) * 577) >> 10;
  // 730 / 1024 equals 365 / 512, so cr comes out the same as in MyIsSkinPixel.
  cr = ((r - y) * 730) >> 10;
}

cImage* ComputeSkinMap(const unsigned char* colorImg, int width, int height, int cleft, int ctop, int cwidth,
                       int cheight) {
  if (!WindowInside(cleft, ctop, cwidth, cheight, width, height)) return nullptr;
  cImage* map = new (std::nothrow) cImage(0, 0, static_cast<const unsigned char*>(nullptr));
  if (!map) return nullptr;
  try {
    // The sized image may throw, so it is built as a local while map is still empty. The swap
    // hands its buffer to map before it goes out of scope; w and h are not swapped and have to be
    // set by hand.
    cImage sized(cheight, cwidth, static_cast<const unsigned char*>(nullptr));
    std::swap(map->p, sized.p);
    map->w = cwidth, map->h = cheight;
  } catch (const std::bad_alloc&) {
    delete map;
    return nullptr;
  }
  for (int r = 0; r < cheight; ++r) {
    const unsigned char* px = colorImg + 3 * (static_cast<size_t>(ctop + r) * width + cleft);
    unsigned char* out = map->p + static_cast<size_t>(r) * cwidth;
    for (int c = 0; c < cwidth; ++c, px += 3) out[c] = MyIsSkinPixel(px[0], px[1], px[2]) ? 1 : 0;
  }
  return map;
}

void ComputeSkin(const unsigned char* colorImg, int width, int height, cImage* map) {
  // The size is not checked against the map: map->p must already hold width * height bytes.
  const size_t n = static_cast<size_t>(width) * height;
  for (size_t i = 0; i < n; ++i)
    map->p[i] = MyIsSkinPixel(colorImg[3 * i], colorImg[3 * i + 1], colorImg[3 * i + 2]) ? 255 : 0;
}

int SkinToneVerify(const unsigned char* colorImg, int width, int height, CRectComp* compRect) {
  RingMeasure ring;
  if (!MeasureSkinRing(colorImg, width, height, compRect->rect, true, ring)) return 0;
  // Arc shares of 0.9, 0.8, 0.7, 0.6 and 0.4 pass with mean 0.68 and minimum 0.4; replacing 0.4 by
  // 0.2 keeps the mean at 0.64 but fails on the minimum.
  return ring.mean >= 0.6 && ring.minimum >= 0.3 ? 1 : 0;
}

int ComputeSkinToneFeature(int baseIndex, const unsigned char* colorImg, int width, int height,
                           CRectComp* compRect, double* featureVec) {
  RingMeasure ring;
  if (!MeasureSkinRing(colorImg, width, height, compRect->rect, false, ring)) return 0;
  // Two consecutive entries are written, so featureVec must reach at least baseIndex + 1.
  featureVec[baseIndex] = ring.mean;
  featureVec[baseIndex + 1] = ring.minimum;
  return 1;
}

void exchange(int& a, int& b) { std::swap(a, b); }

unsigned char* IsSkinRegion(int r1, int c1, int r2, int c2, const unsigned char* colorImg, int width, int height,
                            int orientation) {
  const int dr = std::abs(r1 - r2), dc = std::abs(c1 - c2);
  const int mr = (r1 + r2 + 1) / 2, mc = (c1 + c2 + 1) / 2;
  const double h = std::sqrt(static_cast<double>(dr) * dr + static_cast<double>(dc) * dc) / 2;
  const bool below = orientation >= 1;
  std::unique_ptr<unsigned char[]> patch;
  // Nearly level or upright pairs skip the rotation. Eyes 60 columns apart count as level with 3
  // rows between them (60 > 45), but as tilted with 4 (60 > 60 fails).
  if (dc > 15 * dr || dr > 15 * dc) {
    const Window win = dc > 15 * dr ? BoundsWindow(mc - 1.5 * h, mc + 1.5 * h, below ? mr - 0.5 * h : mr - 2.5 * h,
                                                   below ? mr + 2.5 * h : mr + 0.5 * h)
                                    : BoundsWindow(below ? mc - 0.5 * h : mc - 2.5 * h,
                                                   below ? mc + 2.5 * h : mc + 0.5 * h, mr - 1.5 * h, mr + 1.5 * h);
    patch.reset(CropImageBuffer(colorImg, width, height, win.left, win.top, win.width, win.height, 3,
                                kFacePatchSide, kFacePatchSide));
  } else {
    patch.reset(TiltedFacePatch(r1, c1, r2, c2, colorImg, width, height, orientation));
  }
  if (!patch) return nullptr;
  // Flipping comes before counting because the first seven rows are judged separately. For a level
  // or tilted pair the region then lies above the eyes, and the flip brings the rows nearest them
  // to the front.
  if (orientation < 0 && !FlipBuffer(patch.get(), kFacePatchSide, kFacePatchSide, 3)) return nullptr;
  const int firstRows = CountSkin(patch.get(), 7 * kFacePatchSide);
  const int all = CountSkin(patch.get(), kFacePatchSide * kFacePatchSide);
  // Both tests ask for more than three quarters: at least 331 of all 441 pixels and at least 111
  // of the 147 in the first seven rows.
  if (4 * all > 1323 && 4 * firstRows > 441) return patch.release();
  return nullptr;
}

int FlipBuffer(unsigned char* buf, int width, int height, int bytePerPixel) {
  const size_t rowBytes = static_cast<size_t>(width) * bytePerPixel;
  std::unique_ptr<unsigned char[]> row(new (std::nothrow) unsigned char[rowBytes]);
  if (!row) return 0;
  // With an odd height the middle row stays in place: 21 rows need 10 swaps. If the row buffer
  // cannot be had, the pixels are left untouched.
  for (int i = 0; i < height / 2; ++i) {
    unsigned char* a = buf + i * rowBytes;
    unsigned char* b = buf + (height - 1 - i) * rowBytes;
    std::memcpy(row.get(), a, rowBytes);
    std::memcpy(a, b, rowBytes);
    std::memcpy(b, row.get(), rowBytes);
  }
  return 1;
}

unsigned char* CropImageBuffer(const unsigned char* colorImg, int width, int height, int cleft, int ctop,
                               int cwidth, int cheight, int bytePerPixel, int t_w, int t_h) {
  // The scaler takes its sizes as short, so everything cast below, and the byte length of a target
  // row, must fit in one.
  constexpr int kMaxSide = 32767;
  if (!WindowInside(cleft, ctop, cwidth, cheight, width, height) || bytePerPixel < 1 || t_w < 1 || t_h < 1 ||
      cwidth > kMaxSide || cheight > kMaxSide || t_w > kMaxSide || t_h > kMaxSide ||
      static_cast<long long>(t_w) * bytePerPixel > kMaxSide || bytePerPixel > kMaxSide)
    return nullptr;
  const size_t rowBytes = static_cast<size_t>(t_w) * bytePerPixel;
  std::unique_ptr<unsigned char[]> out(new (std::nothrow) unsigned char[rowBytes * t_h]);
  if (!out) return nullptr;
  if (TZ_Scale_Image_Begin(static_cast<short>(cwidth), static_cast<short>(cheight), static_cast<short>(bytePerPixel),
                           -1, static_cast<short>(t_w), static_cast<short>(t_h)) != 0)
    return nullptr;
  int next = 0;
  for (int r = 0; r < cheight; ++r) {
    // The scaler only reads the row.
    unsigned char* row = const_cast<unsigned char*>(colorImg) +
                         (static_cast<size_t>(ctop + r) * width + cleft) * bytePerPixel;
    const int ready = TZ_Scale_Send_Row(row);
    // One source row can complete no target row or several, depending on the scale, so finished
    // rows are fetched after each send. The bound on next keeps the copy inside out.
    for (int k = 0; k < ready && next < t_h; ++k, ++next) {
      const unsigned char* scaled = TZ_Scale_Get_Row();
      if (scaled) std::memcpy(out.get() + next * rowBytes, scaled, rowBytes);
    }
  }
  // Nothing returns between a successful Begin and this call, so the scaling job is closed on that
  // whole path.
  TZ_Scale_Image_End();
  return out.release();
}

} // namespace redeye
} // namespace tessal
