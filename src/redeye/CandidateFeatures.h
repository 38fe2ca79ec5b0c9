// The 51 values that describe a candidate rectangle, the fast verification
// that rejects a candidate as soon as a group of them fails its bounds, and
// the pair features of two candidates.
//
// Layout: 0-11 redness contrast (on the redness integral image), 12-23 a*
// contrast (on the a* integral image), 24-48 grey measures of the pupil
// against its surroundings, 49 -aspectRatio, 50 the fill ratio.
#pragma once

#include <memory>
#include <vector>

#include "redeye/CandidateMaps.h"
#include "redeye/RectLists.h"

namespace tessal {
namespace redeye {

constexpr int kFeatureCount = 51;

// Attaches a new vector to pRect and computes the redness, a*, grey and
// shape groups in turn, stopping at the first that cannot be computed or
// fails its bounds; 1 when all pass. The vector stays attached either way.
int SingleEyeFastVerify(CRectComp* pRect, const unsigned char* colorImg, int width, int height,
                        const IntegralValue* pIntegralRedness, const IntegralValue* pIntegralA);

// The four groups without the bounds, into a new attached vector or into
// featureVec; 1 when all four were computed.
int ComputeFeatureVec(CRectComp* pRect, const unsigned char* colorImg, int width, int height,
                      const IntegralValue* pIntegralRedness, const IntegralValue* pIntegralA);
int ComputeFeatureVec(CRectComp* compRect, double* featureVec, const unsigned char* colorImg, int width, int height,
                      const IntegralValue* pIntegralRedness, const IntegralValue* pIntegralA);

// Entries 0-11 on the redness integral image, with redContrast set.
int ComputeRednessContrastFeature(CRectComp* compRect, double* featureVec, const IntegralValue* pIntegralRedness,
                                  int width, int height);
// Twelve contrast measures of the rectangle against the eight rect-sized
// blocks around it, from baseIndex; option non-zero also sets centerRed and
// neighborRed. 0, with a fixed pattern, when the 3 x 3 blocks leave the
// image.
int ComputeRedContrastFeature(int baseIndex, const IntegralValue* pIntegralBuf, int width, int height,
                              CRectComp* compRect, double* featureVec, int option);
// Twenty-five grey measures from baseIndex (sets grayRect, centerGray and
// neighborGray); 0 when a crop cannot be made, no ring around the centre
// has contrast, or no neighbour block fits.
int ComputeGrayscaleFeature(int baseIndex, const unsigned char* colorImg, int gW, int gH, CRectComp* compRect,
                            double* featureVec);
// -aspectRatio and size / (h w); returns 1.
int ComputeGeneralFeature(int baseIndex, const CRectComp* compRect, double* featureVec);

// Block means of a map inside a window of it, from the window's own
// integral image: a row and a column of zeros, then the sums from the
// window's top-left corner. A block's four entries differ by its true sum
// modulo 2^32, as those of the whole map's integral image do, so the means
// are the same.
class WindowMeans {
public:
  // Rows top..bottom and columns left..right of map, which hold them.
  void Cover(const cImage* map, int top, int bottom, int left, int right);
  // The mean of the rH x rW block with top-left (row, col), in map
  // coordinates, inside the window.
  double operator()(int row, int col, int rH, int rW) const {
    return BlockAverageValue(row - top_ + 1, col - left_ + 1, rH, rW, sums_.data(), stride_, 0);
  }

private:
  std::vector<IntegralValue> sums_;
  int top_ = 0, left_ = 0, stride_ = 0;
};

// SingleEyeFastVerify on the redness and a* maps themselves, for the
// candidates of one detection: each candidate's block means come from the
// integral images of the blocks around it, or, when the candidates' blocks
// together would cover more than the maps, from whole integral images made
// once. Either way the answers and features are SingleEyeFastVerify's. The
// maps must outlive the object; the constructor throws std::bad_alloc when
// memory runs out.
class MapVerification {
public:
  MapVerification(const cImage* redness, const cImage* aMap, const CRectLink* candidates);
  int Verify(CRectComp* pRect, const unsigned char* colorImg, int width, int height);

private:
  const cImage* redness_;
  const cImage* a_;
  std::unique_ptr<IntegralValue[]> wholeRedness_, wholeA_;
  WindowMeans means_;
};

// Eleven measures of two candidates as a pair (sizes, distances, and the
// differences of their centre and surround levels); 0 when their centres
// are farther apart than maxDistance.
int ComputeDoubleFeatureVec(const CRectComp* pRect1, const CRectComp* pRect2, double* featureVec, int maxDistance);

} // namespace redeye
} // namespace tessal
