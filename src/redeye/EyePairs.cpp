// Eye-pair scoring and filtering, the face confirmation and the eye
// pattern with its principal-component test.
#include "redeye/EyePairs.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>

#include "redeye/CandidateFeatures.h"
#include "redeye/CandidateMaps.h"
#include "redeye/SkinTone.h"

namespace tessal {
namespace redeye {
namespace {

// Keeps a candidate only when another lies at a fitting distance and resembles it. With two or
// more candidates, PairMatch clears a mark on each, has MarkPartners set it on both members of a
// match, and last removes the unmarked. IsPairMatch decides from the features of the two
// candidates; where confirmation is wanted, IsFace adds a skin test and hands patterns from
// GetEyePattern to ApplyModel, which measures them against the stored model. A skin map or grey
// pattern that cannot be built counts as no face.
constexpr int kPairFeatureCount = 11;

int AreaRatioScore(double f0) { return f0 < 2 ? 5 : f0 < 2.6 ? 4 : f0 < 3 ? 2 : 0; }

// The intervals are nested and tried from the narrowest outwards, so the first that holds gives
// the score: 10 misses 5..9, falls in 4..11 and scores 4. The bounds are strict, so exactly 3
// scores 0 although IsPairMatch does not reject it.
int DistanceScore(double f1) {
  if (5 < f1 && f1 < 9) return 5;
  if (4 < f1 && f1 < 11) return 4;
  if (3.7 < f1 && f1 < 12) return 3;
  if (3.2 < f1 && f1 < 13) return 2;
  if (3 < f1 && f1 < 13.5) return 1;
  return 0;
}

int GreyAreaRatioScore(double f2) { return f2 < 2 ? 4 : f2 < 2.56 ? 3 : f2 < 2.89 ? 2 : f2 < 3.8 ? 1 : 0; }

int RedDifferenceScore(double f9) { return f9 < 0.12 ? 4 : f9 < 0.17 ? 3 : f9 < 0.2 ? 2 : f9 < 0.3 ? 1 : 0; }

short ClampToShort(int v) {
  return static_cast<short>(std::clamp<int>(v, std::numeric_limits<short>::min(), std::numeric_limits<short>::max()));
}

// The rectangle widened by margin on every side (held within 16 bits, which
// keeps every containment test of a candidate the same).
SRECT Widened(const SRECT& r, int margin) {
  SRECT out;
  out.left = ClampToShort(r.left - margin);
  out.right = ClampToShort(r.right + margin);
  out.top = ClampToShort(r.top - margin);
  out.bottom = ClampToShort(r.bottom + margin);
  return out;
}

// Marks a and every candidate that pairs with it within the ring of
// distances around it, through the row index.
void MarkPartners(CRectContainer* cRect, CRectComp* a, bool confirmFaces, int maxDistance,
                  const unsigned char* colorImg, int width, int height) {
  const SRECT& r = a->rect;
  const int sz = std::max(r.GetHeight() + 1, r.GetWidth() + 1);
  // Both margins grow with the candidate: sz = 10 gives 29 and 140 pixels.
  const SRECT inner = Widened(r, static_cast<int>(2.9 * sz)), outer = Widened(r, 14 * sz);
  for (int row = r.top - 14 * sz; row <= r.bottom + 14 * sz; ++row) {
    if (row < 0) continue;
    if (row >= cRect->rowRange) break;
    // The list must be ordered by centre row: rowPtr gives the first candidate of this row and the
    // walk stops at the first one centred elsewhere, or at once on a null entry.
    for (CRectComp* b = cRect->rowPtr[row]; b && b->rect.GetCenterRow() == row; b = b->next) {
      if (b == a || !IsInside(b->rect, outer) || IsInside(b->rect, inner) || !IsPairMatch(a, b, maxDistance))
        continue;
      // Marking b as well spares PairMatch a search from b. The walk goes on after a match, so one
      // search can mark several partners.
      if (!confirmFaces || IsFace(a, b, colorImg, width, height)) a->textColor = b->textColor = 1;
    }
  }
}

struct EyeGeometry {
  double dr, dc, D, h;
  int mr, mc;
};

// Centres (10, 20) and (13, 24) give dr 3, dc 4, D 5, h 2.5 and the midpoint (12, 22), halves
// rounded up.
EyeGeometry Geometry(int r1, int c1, int r2, int c2) {
  EyeGeometry g;
  g.dr = std::abs(r1 - r2), g.dc = std::abs(c1 - c2);
  g.D = std::sqrt(g.dr * g.dr + g.dc * g.dc);
  g.h = g.D / 2;
  g.mr = (r1 + r2 + 1) / 2, g.mc = (c1 + c2 + 1) / 2;
  return g;
}

cImage* MapOfWindow(const unsigned char* colorImg, int width, int height, int left, int top, int right, int bottom,
                    int option) {
  const int w = right - left + 1, h = bottom - top + 1;
  return option ? ComputeGrayMap(colorImg, width, height, left, top, w, h)
                : ComputeRGrayMap(colorImg, width, height, left, top, w, h);
}

// The tilted band sampled level into a 7 x 21 pattern.
cImage* TiltedEyePattern(int r1, int c1, int r2, int c2, const unsigned char* colorImg, int width, int height,
                         int option, const EyeGeometry& g) {
  // Ordering the eyes by column keeps cosA non-negative and makes sinA positive exactly when the
  // right eye is the higher one.
  const int leftRow = c1 <= c2 ? r1 : r2, rightRow = c1 <= c2 ? r2 : r1;
  const double cosA = g.dc / g.D, sinA = (leftRow - rightRow) / g.D, L = 3 * g.h;
  // The upright box around the tilted band. For dr 6, dc 8 and the right eye higher, h is 5 and L
  // 15, so Wc = 12 + 3 = 15 and Hr = 9 + 4 = 13.
  const double Wc = cosA * L + std::fabs(sinA * g.h), Hr = std::fabs(sinA * L) + cosA * g.h;
  const int left = static_cast<int>(g.mc - Wc / 2), top = static_cast<int>(g.mr - Hr / 2);
  const int right = static_cast<int>(left + Wc + 1), bottom = static_cast<int>(top + Hr + 1);
  std::unique_ptr<cImage> band(MapOfWindow(colorImg, width, height, left, top, right, bottom, option));
  if (!band) return nullptr;
  // Scaling by 7 / h makes the band's height 7 samples and its length 21; the 15 x 13 box above
  // becomes 21 x 18.
  const int nW = static_cast<int>(Wc * 7 / g.h + 0.5), nH = static_cast<int>(Hr * 7 / g.h + 0.5);
  if (nW < 1 || nH < 1) return nullptr;
  std::unique_ptr<cImage> scaled(band->Scale2Size(nH, nW));
  if (!scaled) return nullptr;
  cImage* pattern = new cImage(kEyePatternRows, kEyePatternCols, static_cast<const unsigned char*>(nullptr));
  // Shifts the band's first corner so that the rotated coordinates start inside the box. With sinA
  // 0.6, v is 12.6 and pattern cell (0, 20) reads row -12 + 12.6, truncated to 0.
  const double u = sinA > 0 ? 0 : -kEyePatternRows * sinA, v = sinA > 0 ? kEyePatternCols * sinA : 0;
  for (int i = 0; i < kEyePatternRows; ++i)
    for (int j = 0; j < kEyePatternCols; ++j) {
      const int x = std::clamp(static_cast<int>(j * cosA + i * sinA + u), 0, nW - 1);
      const int y = std::clamp(static_cast<int>(-j * sinA + i * cosA + v), 0, nH - 1);
      pattern->p[i * kEyePatternCols + j] = scaled->p[static_cast<size_t>(y) * nW + x];
    }
  return pattern;
}

cImage* UnequalisedEyePattern(int r1, int c1, int r2, int c2, const unsigned char* colorImg, int width, int height,
                              int option) {
  const EyeGeometry g = Geometry(r1, c1, r2, c2);
  // Coinciding centres must stop here, since the tilted case divides by D.
  if (g.D == 0) return nullptr;
  // Within a slope of 1 in 15 the band is cut straight from the image without rotation: dr 2 and
  // dc 40 count as level because 40 > 30.
  if (g.dc > 15 * g.dr || g.dr > 15 * g.dc) {
    const bool level = g.dc > 15 * g.dr;
    const int left = static_cast<int>(g.mc - (level ? 1.5 : 0.5) * g.h);
    const int top = static_cast<int>(g.mr - (level ? 0.5 : 1.5) * g.h);
    const int right = static_cast<int>(left + (level ? 3 : 1) * g.h);
    const int bottom = static_cast<int>(top + (level ? 1 : 3) * g.h);
    std::unique_ptr<cImage> band(MapOfWindow(colorImg, width, height, left, top, right, bottom, option));
    if (!band) return nullptr;
    if (level) return band->Scale2Size(kEyePatternRows, kEyePatternCols);
    // An upright band is scaled to 21 rows by 7 columns first, so that the quarter turn yields the
    // 7 x 21 layout.
    std::unique_ptr<cImage> upright(band->Scale2Size(kEyePatternCols, kEyePatternRows));
    return upright ? upright->Rotate90(1) : nullptr;
  }
  return TiltedEyePattern(r1, c1, r2, c2, colorImg, width, height, option, g);
}

} // namespace

int IsPairMatch(const CRectComp* pRect1, const CRectComp* pRect2, int maxDistance) {
  double f[kPairFeatureCount];
  if (!ComputeDoubleFeatureVec(pRect1, pRect2, f, maxDistance)) return 0;
  // These limits hold whatever the other features score.
  if (f[0] > 5 || f[1] < 3 || f[1] > 20) return 0;
  // The sum can reach 18. Features 2.8, 12.5, 2.5 and 0.25 score 2 + 2 + 3 + 1 = 8 and just pass.
  const int score = AreaRatioScore(f[0]) + DistanceScore(f[1]) + GreyAreaRatioScore(f[2]) + RedDifferenceScore(f[9]);
  return score >= 8 ? 1 : 0;
}

void PairMatch(CRectContainer* cRect, int maxDistance, const unsigned char* colorImg, int width, int height) {
  if (cRect->rectNum == 0) return;
  if (cRect->rectNum == 1) {
    cRect->RemoveRect(cRect->phead);
    return;
  }
  const bool confirmFaces = cRect->rectNum >= 5;
  // textColor serves as the partner mark here, so values left from earlier use must be cleared.
  for (CRectComp* a = cRect->phead; a; a = a->next) a->textColor = 0;
  for (CRectComp* a = cRect->phead; a; a = a->next)
    if (!a->textColor) MarkPartners(cRect, a, confirmFaces, maxDistance, colorImg, width, height);
  // Removal waits until the marking is over, because MarkPartners walks the same list through the
  // row index. RemoveRect hands back the candidate to go on with.
  for (CRectComp* a = cRect->phead; a;) a = a->textColor ? a->next : cRect->RemoveRect(a);
}

int IsFace(const CRectComp* pRect1, const CRectComp* pRect2, const unsigned char* colorImg, int width, int height) {
  const int r1 = pRect1->rect.GetCenterRow(), c1 = pRect1->rect.GetCenterCol();
  const int r2 = pRect2->rect.GetCenterRow(), c2 = pRect2->rect.GetCenterCol();
  std::unique_ptr<unsigned char[]> face(IsSkinRegion(r1, c1, r2, c2, colorImg, width, height, 1));
  if (!face) return 0;
  std::unique_ptr<cImage> grey(GetEyePattern(r1, c1, r2, c2, colorImg, width, height, 1));
  if (!grey) return 0;
  // The red-folded pattern is built only when the grey one fails the model.
  if (ApplyModel(grey.get())) return 1;
  std::unique_ptr<cImage> redGrey(GetEyePattern(r1, c1, r2, c2, colorImg, width, height, 0));
  return redGrey ? ApplyModel(redGrey.get()) : 0;
}

cImage* GetEyePattern(int r1, int c1, int r2, int c2, const unsigned char* colorImg, int width, int height,
                      int option) {
  cImage* pattern = nullptr;
  try {
    pattern = UnequalisedEyePattern(r1, c1, r2, c2, colorImg, width, height, option);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  if (pattern) pattern->hist_equalize();
  return pattern;
}

EyePatternDistances EyePatternDistance(const unsigned char* pattern) {
  double d[kEyePatternSize], total = 0;
  for (int i = 0; i < kEyePatternSize; ++i) {
    d[i] = pattern[i] - gl_ave[i];
    total += d[i] * d[i];
  }
  double inModel = 0, captured = 0;
  for (int v = 0; v < kEyePatternModes; ++v) {
    double p = 0;
    for (int i = 0; i < kEyePatternSize; ++i) p += d[i] * gl_vec_buf[v][i];
    inModel += p * p / gl_ev[v];
    captured += p * p;
  }
  // The modes are orthogonal unit vectors, so the squared length left after taking out the
  // projections is the part the model cannot express.
  return {inModel, total - captured};
}

int ApplyModel(const cImage* img) {
  // EyePatternDistance reads a fixed 147 bytes, so another size must be refused first.
  if (img->size() != static_cast<size_t>(kEyePatternSize)) return 0;
  const EyePatternDistances e = EyePatternDistance(img->p);
  if (e.inModel >= 35 || e.residual >= 320000) return 0;
  // The joint limit can refuse what both single limits accept: residual 318000 and distance 30
  // give 381.6 + 30 = 411.6.
  return e.residual * 0.0012 + e.inModel < 410 ? 1 : 0;
}

} // namespace redeye
} // namespace tessal
