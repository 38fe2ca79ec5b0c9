#include "redeye/CandidateLabelling.h"

#include <memory>
#include <new>
#include <vector>

#include "redeye/CandidateFeatures.h"
#include "redeye/LabColour.h"
#include "redeye/RunLabelling.h"

namespace tessal {
namespace redeye {
namespace {

// A map of the given size whose pixels are written before they are read.
std::unique_ptr<cImage> NewMap(int width, int height) {
  return std::make_unique<cImage>(height, width, static_cast<const unsigned char*>(nullptr));
}

// One entry per row of the maps: non-zero where the integral images are
// written.
std::vector<unsigned char> IntegralRows(const CRectLink* link, int height, IntegralExtent extent) {
  if (extent == IntegralExtent::Whole) return std::vector<unsigned char>(height, 1);
  std::vector<unsigned char> rows(height, 0);
  for (const CRectComp* rect = link->GetHeader(); rect; rect = rect->next)
    MarkRowsOfRedContrastFeature(rect, height, rows.data());
  return rows;
}

IntegralValue* IntegralImage(const cImage* map, const std::vector<unsigned char>& rows, IntegralExtent extent) {
  return extent == IntegralExtent::Whole ? GetIntegralImage(map) : GetIntegralImageRows(map, rows.data());
}

int MarkAndLabel(const unsigned char* colorImg, int width, int height, cImage* binMap, CRectLink* link,
                 int minEyeBallHeight, int maxEyeBallSize, ContrastMarking marking, IntegralValue*& pIntegralRedness,
                 IntegralValue*& pIntegralA, IntegralExtent extent) {
  // Memory that runs out in a map or a record throws, caught below. The
  // maps stay until the candidates, and with them the rows their integral
  // images need, are known.
  std::unique_ptr<cImage> redness = NewMap(width, height);
  ComputeRedMapAndMarks(colorImg, width, height, redness.get(), binMap);
  if (marking == ContrastMarking::SemiMode)
    MarkBlockContrastSemiMode(redness.get(), binMap);
  else
    MarkBlockContrast(redness.get(), binMap);
  const unsigned w = static_cast<unsigned>(width), h = static_cast<unsigned>(height);
  FastConnectnessLabel(binMap->p, w, h, link, 2, minEyeBallHeight, maxEyeBallSize);
  std::unique_ptr<cImage> aMap = NewMap(width, height);
  ComputeLabMap(colorImg, binMap, aMap.get());
  FastConnectnessLabel(binMap->p, w, h, link, 4, minEyeBallHeight, maxEyeBallSize);
  FastConnectnessLabel(binMap->p, w, h, link, 8, minEyeBallHeight, maxEyeBallSize);
  const std::vector<unsigned char> rows = IntegralRows(link, height, extent);
  std::unique_ptr<IntegralValue[]> integralRedness(IntegralImage(redness.get(), rows, extent));
  if (!integralRedness) return 0;
  redness.reset();
  std::unique_ptr<IntegralValue[]> integralA(IntegralImage(aMap.get(), rows, extent));
  if (!integralA) return 0;
  pIntegralRedness = integralRedness.release();
  pIntegralA = integralA.release();
  return 1;
}

} // namespace

int MarkAndLabelCandidates(const unsigned char* colorImg, int width, int height, cImage* binMap, CRectLink* link,
                           int minEyeBallHeight, int maxEyeBallSize, ContrastMarking marking,
                           IntegralValue*& pIntegralRedness, IntegralValue*& pIntegralA, IntegralExtent extent) {
  pIntegralRedness = pIntegralA = nullptr;
  if (width < 1 || height < 1 || width > kMaxImageSide || height > kMaxImageSide) return 0;
  try {
    return MarkAndLabel(colorImg, width, height, binMap, link, minEyeBallHeight, maxEyeBallSize, marking,
                        pIntegralRedness, pIntegralA, extent);
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

} // namespace redeye
} // namespace tessal
