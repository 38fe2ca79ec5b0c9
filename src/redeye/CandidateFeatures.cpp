// Contrast, grey and shape measures of a candidate and the fast
// verification. Every mean is four lookups in an integral image: the
// redness and a* images of the whole photo or of the blocks around the
// candidate, or the grey crop made around it.
#include "redeye/CandidateFeatures.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "common/IeeeDivision.h"
#include "redeye/NeighbourSteps.h"

namespace tessal {
namespace redeye {
namespace {

// A quotient by the centre mean, 1.0 for a centre of 0 or less.
double OverCentre(double value, double centre) { return centre <= 0 ? 1.0 : value / centre; }

// The largest |(n[k] + n[k+4]) - (n[k+2] + n[k+6])|: how far the blocks
// differ across two perpendicular axes.
double CrossDifference(const double* n) {
  double most = 0;
  for (int k = 0; k < 8; ++k) most = std::max(most, std::fabs((n[k] + n[(k + 4) % 8]) - (n[(k + 2) % 8] + n[(k + 6) % 8])));
  return most;
}

// A grey crop of the photo with its integral image, addressed in photo
// coordinates.
class GreyCrop {
public:
  // Rows top..bottom and columns left..right of the photo; false when they
  // leave it or memory runs out.
  bool Make(const unsigned char* colorImg, int width, int height, int left, int right, int top, int bottom) {
    map_.reset(ComputeGrayMap(colorImg, width, height, left, top, right - left + 1, bottom - top + 1));
    if (!map_) return false;
    integral_.reset(GetIntegralImage(map_.get()));
    if (!integral_) return false;
    left_ = left, right_ = right, top_ = top, bottom_ = bottom;
    return true;
  }
  // Mean over rows top..bottom, columns left..right (photo coordinates).
  double Mean(int top, int bottom, int left, int right) const {
    return BlockAverageValue(top - top_, left - left_, bottom - top + 1, right - left + 1, integral_.get(), map_.get());
  }
  std::uint32_t Sum() const { return integral_[map_->size() - 1]; }
  unsigned char At(int row, int col) const { return map_->p[static_cast<size_t>(row - top_) * map_->w + (col - left_)]; }
  bool Holds(int top, int bottom, int left, int right) const {
    return top >= top_ && bottom <= bottom_ && left >= left_ && right <= right_;
  }
  int Width() const { return map_->w; }
  int Height() const { return map_->h; }
  int Left() const { return left_; }
  int Right() const { return right_; }
  int Top() const { return top_; }
  int Bottom() const { return bottom_; }

private:
  std::unique_ptr<cImage> map_;
  std::unique_ptr<IntegralValue[]> integral_;
  int left_ = 0, right_ = 0, top_ = 0, bottom_ = 0;
};

struct Ring {
  int halfSide = 0;  // of the inner square
  double mean = 0;   // of the ring around it
  double contrast = 0;
};

// Grows a square around the centre from half-side len while the contrast
// between the square and the ring around it does not fall; contrast 0 when
// no square had any.
Ring FindRing(const GreyCrop& crop, int cRow, int cCol, int len, int gW, int gH) {
  Ring best;
  for (int l = len; l < 3 * len; ++l) {
    if (cRow - 2 * l < 0 || cRow + 2 * l > gH - 1 || cCol - 2 * l < 0 || cCol + 2 * l > gW - 1) continue;
    const double inner = crop.Mean(cRow - l, cRow + l, cCol - l, cCol + l);
    const double outer = crop.Mean(cRow - 2 * l, cRow + 2 * l, cCol - 2 * l, cCol + 2 * l);
    const double ring = (9 * outer - inner) * 0.125;
    const double contrast = std::fabs(ring - inner);
    if (best.contrast != 0 && contrast < best.contrast) break;
    best = {l, ring, contrast};
  }
  return best;
}

// The group's closest set of `span` adjacent neighbour blocks (2 or 3): the
// one whose members deviate least from their mean.
struct Closest {
  int start = 0;
  double mean = 0, deviation = 0;
};

Closest ClosestAdjacent(const double* n, int span) {
  Closest best;
  double least = 30000000;
  for (int s = 0; s < 8; ++s) {
    double mean, deviation;
    if (span == 3) {
      mean = (n[s] + n[(s + 1) % 8] + n[(s + 2) % 8]) / 3;
      deviation = (std::fabs(mean - n[s]) + std::fabs(mean - n[(s + 1) % 8]) + std::fabs(mean - n[(s + 2) % 8])) / 3;
    } else {
      mean = (n[s] + n[(s + 1) % 8]) * 0.5;
      deviation = (std::fabs(mean - n[s]) + std::fabs(mean - n[(s + 1) % 8])) * 0.5;
    }
    if (deviation < least) {
      least = deviation;
      best = {s, mean, deviation};
    }
  }
  return best;
}

// Entries from f: |mean - rectAvg|, its ratio to the ring, |mean - the
// opposite block|, its ratio, the deviation and its ratio.
void StoreClosest(double* f, const Closest& c, const double* n, double rectAvg, double ring) {
  f[0] = std::fabs(c.mean - rectAvg);
  f[1] = f[0] / ring;
  f[2] = std::fabs(c.mean - n[(c.start + 4) % 8]);
  f[3] = f[2] / ring;
  f[4] = c.deviation;
  f[5] = f[4] / ring;
}

} // namespace

namespace {

// The sides of compRect as the contrast features read them.
int FeatureHeight(const SRECT& r) { return static_cast<short>(r.bottom - r.top + 1); }
int FeatureWidth(const SRECT& r) { return static_cast<short>(r.right - r.left + 1); }

// Block means of a whole map from its integral image.
struct WholeMeans {
  const IntegralValue* integral;
  int width, height;
  double operator()(int row, int col, int rH, int rW) const {
    return BlockAverageValue(row, col, rH, rW, integral, width, height);
  }
};

// ComputeRedContrastFeature with the block means of the map from means.
template <typename Means>
int RedContrastFeature(int baseIndex, const Means& means, int width, int height, CRectComp* compRect,
                       double* featureVec, int option) {
  const SRECT& r = compRect->rect;
  const int top = r.top, left = r.left;
  const int rW = FeatureWidth(r), rH = FeatureHeight(r);
  double* f = featureVec + baseIndex;
  const double centre = means(top, left, rH, rW);
  if (top - rH < 0 || top + 2 * rH > height || left - rW < 0 || left + 2 * rW > width) {
    const double unfit[12] = {0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 0, -1};
    std::copy(unfit, unfit + 12, f);
    return 0;
  }
  const double block = means(top - rH, left - rW, 3 * rH, 3 * rW);
  const double ring = (9 * block - centre) * 0.125;
  if (option) {
    compRect->centerRed = centre;
    compRect->neighborRed = ring;
  }
  f[0] = centre - ring;
  f[1] = OverCentre(ring, centre);

  double n[8];
  for (int k = 0; k < 8; ++k) {
    const int bt = top + rH * offset_row[k], bl = left + rW * offset_col[k];
    n[k] = bt >= 1 && bl >= 1 && bt + rH < height && bl + rW < width
               ? means(bt, bl, rH, rW)
               : 0;
  }
  double pairs = 3000000, opposite = 3000000, triples = 3000000;
  for (int k = 0; k < 8; ++k) {
    pairs = std::min(pairs, centre - (n[k] + n[(k + 1) % 8]) / 2);
    opposite = std::min(opposite, centre - (n[k] + n[(k + 4) % 8]) / 2);
    triples = std::min(triples, centre - (n[k] + n[(k + 1) % 8] + n[(k + 2) % 8]) / 3);
  }
  f[2] = pairs;
  f[3] = OverCentre(pairs, centre);
  f[4] = opposite;
  f[5] = OverCentre(opposite, centre);
  f[6] = triples;
  f[7] = OverCentre(triples, centre);
  f[8] = f[4];
  f[9] = f[5];
  f[10] = CrossDifference(n);
  f[11] = -common::IeeeDivide(f[10], centre);
  return 1;
}

} // namespace

int ComputeRedContrastFeature(int baseIndex, const IntegralValue* pIntegralBuf, int width, int height,
                              CRectComp* compRect, double* featureVec, int option) {
  return RedContrastFeature(baseIndex, WholeMeans{pIntegralBuf, width, height}, width, height, compRect, featureVec,
                            option);
}

int ComputeRednessContrastFeature(CRectComp* compRect, double* featureVec, const IntegralValue* pIntegralRedness,
                                  int width, int height) {
  const int done = ComputeRedContrastFeature(0, pIntegralRedness, width, height, compRect, featureVec, 1);
  compRect->redContrast = featureVec[3];
  return done;
}

int ComputeGrayscaleFeature(int baseIndex, const unsigned char* colorImg, int gW, int gH, CRectComp* compRect,
                            double* featureVec) {
  const SRECT& r = compRect->rect;
  const int top = r.top, bottom = r.bottom, left = r.left, right = r.right;
  const int w = static_cast<short>(right - left + 1), h = static_cast<short>(bottom - top + 1);
  double* f = featureVec + baseIndex;
  const int cRow = (top + bottom) / 2, cCol = (left + right) / 2;
  const int len = std::max((w + h) >> 2, 1), margin = 7 * len + 2;

  GreyCrop crop;
  if (!crop.Make(colorImg, gW, gH, std::max(0, cCol - margin), std::min(cCol + margin, gW - 1),
                 std::max(0, cRow - margin), std::min(cRow + margin, gH - 1)))
    return 0;
  f[0] = static_cast<double>(crop.Sum() / (static_cast<std::uint32_t>(crop.Width()) * crop.Height()));

  const Ring ring = FindRing(crop, cRow, cCol, len, gW, gH);
  if (ring.contrast == 0) return 0;
  f[1] = ring.contrast;
  SRECT& square = compRect->grayRect;
  square.left = static_cast<short>(cCol - ring.halfSide), square.right = static_cast<short>(cCol + ring.halfSide);
  square.top = static_cast<short>(cRow - ring.halfSide), square.bottom = static_cast<short>(cRow + ring.halfSide);

  // The maximum and minimum as the detector has always scanned them: a
  // pixel that raises the maximum is not compared with the minimum.
  int gMax = 0, gMin = 256;
  double deviation = 0;
  for (int row = top; row <= bottom; ++row)
    for (int col = left; col <= right; ++col) {
      const int g = crop.At(row, col);
      if (g > gMax)
        gMax = g;
      else if (g < gMin)
        gMin = g;
      deviation += std::fabs(ring.mean - g);
    }
  f[2] = deviation / (w * h);
  f[3] = std::max(f[2], f[1]);
  f[4] = f[3] / ring.mean;
  f[5] = gMax - gMin;
  f[6] = f[5] / ring.mean;

  const double rectAvg = crop.Mean(top, bottom, left, right);
  const int dw = std::max(static_cast<int>(0.2 * w), 1), dh = std::max(static_cast<int>(0.2 * h), 1);
  const double innerAvg = top + dh < bottom - dh && left + dw < right - dw
                              ? crop.Mean(top + dh, bottom - dh, left + dw, right - dw)
                              : rectAvg;
  f[7] = innerAvg - rectAvg;
  f[8] = rectAvg == 0 ? 1.0 : innerAvg / rectAvg;
  const double expAvg = crop.Mean(std::max(top - dh, crop.Top()), std::min(bottom + dh, crop.Bottom()),
                                  std::max(left - dw, crop.Left()), std::min(right + dw, crop.Right()));
  f[9] = rectAvg - expAvg;
  f[10] = expAvg == 0 ? 1.0 : rectAvg / expAvg;

  const int m = std::max(w, h) / 5;
  const int gTop = std::min(cRow - ring.halfSide, top - m), gBottom = std::max(cRow + ring.halfSide, bottom + m);
  const int gLeft = std::min(cCol - ring.halfSide, left - m), gRight = std::max(cCol + ring.halfSide, right + m);
  const int gw = gRight - gLeft + 1, gh = gBottom - gTop + 1;
  if (crop.Width() <= 3 * gw || crop.Height() <= 3 * gh) {
    const int cropTop = gTop - gh, cropBottom = gBottom + gh, cropLeft = gLeft - gw, cropRight = gRight + gw;
    if (cropTop < 0 || cropLeft < 0 || cropBottom > gH - 1 || cropRight > gW - 1) return 0;
    if (!crop.Make(colorImg, gW, gH, cropLeft, cropRight, cropTop, cropBottom)) return 0;
  }

  double n[8];
  bool anyBlock = false;
  for (int k = 0; k < 8; ++k) {
    const int bt = gTop + gh * offset_row[k], bl = gLeft + gw * offset_col[k];
    const bool inside = crop.Holds(bt, bt + gh - 1, bl, bl + gw - 1);
    n[k] = inside ? crop.Mean(bt, bt + gh - 1, bl, bl + gw - 1) : 0;
    anyBlock = anyBlock || inside;
  }
  if (!anyBlock) return 0;

  const Closest triple = ClosestAdjacent(n, 3), pair = ClosestAdjacent(n, 2);
  compRect->centerGray = rectAvg;
  compRect->neighborGray = triple.mean;
  StoreClosest(f + 11, triple, n, rectAvg, ring.mean);
  StoreClosest(f + 17, pair, n, rectAvg, ring.mean);
  f[23] = CrossDifference(n);
  f[24] = -f[23] / ring.mean;
  return 1;
}

int ComputeGeneralFeature(int baseIndex, const CRectComp* compRect, double* featureVec) {
  const SRECT& r = compRect->rect;
  featureVec[baseIndex] = -compRect->aspectRatio;
  featureVec[baseIndex + 1] = compRect->size / static_cast<double>(r.GetHeight() * r.GetWidth());
  return 1;
}

int ComputeFeatureVec(CRectComp* compRect, double* featureVec, const unsigned char* colorImg, int width, int height,
                      const IntegralValue* pIntegralRedness, const IntegralValue* pIntegralA) {
  return ComputeRednessContrastFeature(compRect, featureVec, pIntegralRedness, width, height) &&
         ComputeRedContrastFeature(12, pIntegralA, width, height, compRect, featureVec, 0) &&
         ComputeGrayscaleFeature(24, colorImg, width, height, compRect, featureVec) &&
         ComputeGeneralFeature(49, compRect, featureVec);
}

namespace {

// A new vector attached to pRect in place of its old one; null when memory
// runs out.
double* AttachVector(CRectComp* pRect) {
  delete[] pRect->pFeatureVec;
  pRect->pFeatureVec = new (std::nothrow) double[kFeatureCount]();
  return pRect->pFeatureVec;
}

} // namespace

int ComputeFeatureVec(CRectComp* pRect, const unsigned char* colorImg, int width, int height,
                      const IntegralValue* pIntegralRedness, const IntegralValue* pIntegralA) {
  double* f = AttachVector(pRect);
  return f && ComputeFeatureVec(pRect, f, colorImg, width, height, pIntegralRedness, pIntegralA);
}

int SingleEyeFastVerify(CRectComp* pRect, const unsigned char* colorImg, int width, int height,
                        const IntegralValue* pIntegralRedness, const IntegralValue* pIntegralA) {
  double* f = AttachVector(pRect);
  return f && ComputeRednessContrastFeature(pRect, f, pIntegralRedness, width, height) &&
         PassRednessThreshold(f) && ComputeRedContrastFeature(12, pIntegralA, width, height, pRect, f, 0) &&
         PassLabThreshold(12, f) && ComputeGrayscaleFeature(24, colorImg, width, height, pRect, f) &&
         PassGrayscaleThreshold(24, f) && ComputeGeneralFeature(49, pRect, f);
}

void WindowMeans::Cover(const cImage* map, int top, int bottom, int left, int right) {
  const int w = right - left + 1, h = bottom - top + 1;
  top_ = top, left_ = left, stride_ = w + 1;
  // Only the leading row and column need their zeros; the rest is written.
  const size_t size = static_cast<size_t>(h + 1) * stride_;
  if (sums_.size() < size) sums_.resize(size);
  std::fill(sums_.begin(), sums_.begin() + stride_, 0);
  for (int r = 0; r < h; ++r) {
    sums_[static_cast<size_t>(r + 1) * stride_] = 0;
    const unsigned char* in = map->p + static_cast<size_t>(top + r) * map->w + left;
    const IntegralValue* above = &sums_[static_cast<size_t>(r) * stride_ + 1];
    IntegralValue* out = &sums_[static_cast<size_t>(r + 1) * stride_ + 1];
    IntegralValue running = 0;
    for (int c = 0; c < w; ++c) out[c] = (running += in[c]) + above[c];
  }
}

namespace {

// The rows and columns of the blocks the contrast features read: the
// rectangle's 3 x 3 neighbourhood of rect-sized blocks, cut at the borders.
struct Window {
  int top, bottom, left, right;
  long long Area() const { return static_cast<long long>(bottom - top + 1) * (right - left + 1); }
};

Window ContrastWindow(const SRECT& r, int width, int height) {
  const int rH = FeatureHeight(r), rW = FeatureWidth(r);
  return {std::max(r.top - rH, 0), std::min(r.top + 2 * rH - 1, height - 1), std::max(r.left - rW, 0),
          std::min(r.left + 2 * rW - 1, width - 1)};
}

} // namespace

MapVerification::MapVerification(const cImage* redness, const cImage* aMap, const CRectLink* candidates)
    : redness_(redness), a_(aMap) {
  long long area = 0;
  for (const CRectComp* c = candidates->GetHeader(); c; c = c->next)
    area += ContrastWindow(c->rect, redness->w, redness->h).Area();
  if (area <= static_cast<long long>(redness->size())) return;
  wholeRedness_.reset(GetIntegralImage(redness));
  wholeA_.reset(GetIntegralImage(aMap));
  if (!wholeRedness_ || !wholeA_) throw std::bad_alloc();
}

int MapVerification::Verify(CRectComp* pRect, const unsigned char* colorImg, int width, int height) {
  if (wholeRedness_)
    return SingleEyeFastVerify(pRect, colorImg, width, height, wholeRedness_.get(), wholeA_.get());
  double* f = AttachVector(pRect);
  if (!f) return 0;
  const Window w = ContrastWindow(pRect->rect, width, height);
  means_.Cover(redness_, w.top, w.bottom, w.left, w.right);
  const int redness = RedContrastFeature(0, means_, width, height, pRect, f, 1);
  pRect->redContrast = f[3];
  if (!redness || !PassRednessThreshold(f)) return 0;
  means_.Cover(a_, w.top, w.bottom, w.left, w.right);
  return RedContrastFeature(12, means_, width, height, pRect, f, 0) && PassLabThreshold(12, f) &&
         ComputeGrayscaleFeature(24, colorImg, width, height, pRect, f) && PassGrayscaleThreshold(24, f) &&
         ComputeGeneralFeature(49, pRect, f);
}

} // namespace redeye
} // namespace tessal
