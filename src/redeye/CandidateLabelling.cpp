/*
 * Turns an RGB photo into a map of candidate marks and a list of connected regions, and yields the
 * redness and a* maps behind them. Colour marks are set over the whole photo first, because the
 * contrast test needs the redness of neighbouring pixels, and labelling then reads the finished
 * bits. One entry point returns the maps and lets std::bad_alloc through; the other builds on the
 * same steps, swaps the maps for integral images and reports failure as 0.
 */
#include "redeye/CandidateLabelling.h"

#include <algorithm>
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
  CandidateMaps maps = MarkAndLabelMaps(colorImg, width, height, binMap, link, minEyeBallHeight, maxEyeBallSize,
                                        marking);
  std::unique_ptr<IntegralValue[]> integralRedness(GetIntegralImage(maps.redness.get()));
  if (!integralRedness) return 0;
  // The redness map is freed before the second integral image is allocated, which lowers peak
  // memory. The outputs are set only once both arrays exist.
  maps.redness.reset();
  std::unique_ptr<IntegralValue[]> integralA(GetIntegralImage(maps.a.get()));
  if (!integralA) return 0;
  pIntegralRedness = integralRedness.release();
  pIntegralA = integralA.release();
  return 1;
}

} // namespace

CandidateMaps MarkAndLabelMaps(const unsigned char* colorImg, int width, int height, cImage* binMap, CRectLink* link,
                               int minEyeBallHeight, int maxEyeBallSize, ContrastMarking marking) {
  CandidateMaps maps{NewMap(width, height), NewMap(width, height)};
  // The red and Lab marks in one pass over the photo, a block of pixels at
  // a time while its colours are at hand; the contrast marks keep the Lab
  // bits.
  constexpr size_t kBlock = size_t{1} << 16;
  const size_t n = binMap->size();
  LabMarking lab;
  for (size_t i = 0; i < n; i += kBlock) {
    const size_t pixels = std::min(kBlock, n - i);
    // The red pass stores 0 or 1 over whatever binMap held, so it must precede the Lab pass on the
    // same block.
    ComputeRedMapAndMarks(colorImg + 3 * i, pixels, maps.redness->p + i, binMap->p + i);
    lab.Mark(colorImg + 3 * i, pixels, binMap->p + i, maps.a->p + i);
  }
  // The test covers nonzero marks, so a pixel with only Lab bits can gain bit 2 as well. Semi mode
  // also drops bit 1: a passing mark of 5 becomes 6 there, but 7 in the other mode.
  if (marking == ContrastMarking::SemiMode)
    MarkBlockContrastSemiMode(maps.redness.get(), binMap);
  else
    MarkBlockContrast(maps.redness.get(), binMap);
  const unsigned w = static_cast<unsigned>(width), h = static_cast<unsigned>(height);
  FastConnectnessLabel(binMap->p, w, h, link, 2, minEyeBallHeight, maxEyeBallSize);
  FastConnectnessLabel(binMap->p, w, h, link, 4, minEyeBallHeight, maxEyeBallSize);
  FastConnectnessLabel(binMap->p, w, h, link, 8, minEyeBallHeight, maxEyeBallSize);
  return maps;
}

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
