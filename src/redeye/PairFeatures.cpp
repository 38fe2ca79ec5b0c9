// Measures of two candidates as a possible pair of eyes: how alike their
// sizes are, how far apart they lie for their size, and how alike their
// centre and surround levels are.
#include <algorithm>
#include <cmath>

#include "redeye/CandidateFeatures.h"

namespace tessal {
namespace redeye {
namespace {

double AreaRatio(const SRECT& a, const SRECT& b) {
  const double areaA = a.GetSize(), areaB = b.GetSize();
  return std::max(areaA, areaB) / std::min(areaA, areaB);
}

double CentreDistance(const SRECT& a, const SRECT& b) {
  const double dRow = a.GetCenterRow() - b.GetCenterRow(), dCol = a.GetCenterCol() - b.GetCenterCol();
  return std::sqrt(dRow * dRow + dCol * dCol);
}

double RelativeDistance(const SRECT& a, double distance) { return 2 * distance / (a.GetHeight() + a.GetWidth()); }

double LevelDifference(double a, double b) { return a > 0 && b > 0 ? WeightDiff(a, b) : 0; }

} // namespace

int ComputeDoubleFeatureVec(const CRectComp* pRect1, const CRectComp* pRect2, double* featureVec, int maxDistance) {
  featureVec[0] = AreaRatio(pRect1->rect, pRect2->rect);
  const double distance = CentreDistance(pRect1->rect, pRect2->rect);
  if (distance > maxDistance) return 0;
  featureVec[1] = RelativeDistance(pRect1->rect, distance);
  featureVec[2] = AreaRatio(pRect1->grayRect, pRect2->grayRect);
  featureVec[3] = RelativeDistance(pRect1->grayRect, CentreDistance(pRect1->grayRect, pRect2->grayRect));
  featureVec[4] = LevelDifference(pRect1->centerGray, pRect2->centerGray);
  featureVec[5] = LevelDifference(pRect1->neighborGray, pRect2->neighborGray);
  featureVec[6] = LevelDifference(pRect1->centerRed, pRect2->centerRed);
  featureVec[7] = LevelDifference(pRect1->neighborRed, pRect2->neighborRed);
  featureVec[8] = featureVec[4] + featureVec[5];
  featureVec[9] = featureVec[6] + featureVec[7];
  featureVec[10] = featureVec[8] + featureVec[9];
  return 1;
}

} // namespace redeye
} // namespace tessal
