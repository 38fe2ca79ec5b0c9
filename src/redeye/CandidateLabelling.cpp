#include "redeye/CandidateLabelling.h"

#include <memory>
#include <new>

#include "redeye/LabColour.h"
#include "redeye/RunLabelling.h"

namespace tessal {
namespace redeye {
namespace {

// A map of the given size whose pixels are written before they are read.
std::unique_ptr<cImage> NewMap(int width, int height) {
  return std::make_unique<cImage>(height, width, static_cast<const unsigned char*>(nullptr));
}

int MarkAndLabel(const unsigned char* colorImg, int width, int height, cImage* binMap, CRectLink* link,
                 int minEyeBallHeight, int maxEyeBallSize, ContrastMarking marking, IntegralValue*& pIntegralRedness,
                 IntegralValue*& pIntegralA) {
  std::unique_ptr<IntegralValue[]> integralRedness, integralA;
  {
    // The redness map goes as soon as its integral image and the marks exist;
    // memory that runs out in a map or a record throws, caught below.
    std::unique_ptr<cImage> redness = NewMap(width, height);
    ComputeRedMapAndMarks(colorImg, width, height, redness.get(), binMap);
    integralRedness.reset(GetIntegralImage(redness.get()));
    if (!integralRedness) return 0;
    if (marking == ContrastMarking::SemiMode)
      BlockBinarizeSemiMode(redness.get(), integralRedness.get(), binMap);
    else
      BlockBinarize(redness.get(), integralRedness.get(), binMap);
  }
  const unsigned w = static_cast<unsigned>(width), h = static_cast<unsigned>(height);
  FastConnectnessLabel(binMap->p, w, h, link, 2, minEyeBallHeight, maxEyeBallSize);
  {
    std::unique_ptr<cImage> aMap = NewMap(width, height);
    ComputeLabMap(colorImg, binMap, aMap.get());
    integralA.reset(GetIntegralImage(aMap.get()));
    if (!integralA) return 0;
  }
  FastConnectnessLabel(binMap->p, w, h, link, 4, minEyeBallHeight, maxEyeBallSize);
  FastConnectnessLabel(binMap->p, w, h, link, 8, minEyeBallHeight, maxEyeBallSize);
  pIntegralRedness = integralRedness.release();
  pIntegralA = integralA.release();
  return 1;
}

} // namespace

int MarkAndLabelCandidates(const unsigned char* colorImg, int width, int height, cImage* binMap, CRectLink* link,
                           int minEyeBallHeight, int maxEyeBallSize, ContrastMarking marking,
                           IntegralValue*& pIntegralRedness, IntegralValue*& pIntegralA) {
  pIntegralRedness = pIntegralA = nullptr;
  if (width < 1 || height < 1 || width > kMaxImageSide || height > kMaxImageSide) return 0;
  try {
    return MarkAndLabel(colorImg, width, height, binMap, link, minEyeBallHeight, maxEyeBallSize, marking,
                        pIntegralRedness, pIntegralA);
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

} // namespace redeye
} // namespace tessal
