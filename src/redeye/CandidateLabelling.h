// The candidate stages that every red-eye road shares: the redness map, the
// red and local-contrast marks, the Lab marks with the a* map, and the
// components of the contrast and Lab planes of the candidate map.
#pragma once

#include <memory>

#include "redeye/CandidateMaps.h"
#include "redeye/RectLists.h"

namespace tessal {
namespace redeye {

enum class ContrastMarking {
  SemiMode, // BlockBinarizeSemiMode: the automatic road
  Ored,     // BlockBinarize: the manual road
};

// Fills binMap (width x height) with the candidate marks of colorImg and
// appends to link the components of the pixels with value 2, then 4, then
// 8 set, each kept by FilterRects with the size limits given. The integral
// images of the redness and a* maps are handed over (new[]) in
// pIntegralRedness and pIntegralA. 0, with both null, for a side outside
// 1..kMaxImageSide or when memory runs out; components appended before
// that stay in link.
int MarkAndLabelCandidates(const unsigned char* colorImg, int width, int height, cImage* binMap, CRectLink* link,
                           int minEyeBallHeight, int maxEyeBallSize, ContrastMarking marking,
                           IntegralValue*& pIntegralRedness, IntegralValue*& pIntegralA);

// The redness and a* maps themselves, for a verification that needs their
// block sums only around the candidates.
struct CandidateMaps {
  std::unique_ptr<cImage> redness, a;
};

// MarkAndLabelCandidates with the maps handed over in place of their
// integral images; the sides are those the detector accepts. Throws
// std::bad_alloc when memory runs out.
CandidateMaps MarkAndLabelMaps(const unsigned char* colorImg, int width, int height, cImage* binMap, CRectLink* link,
                               int minEyeBallHeight, int maxEyeBallSize, ContrastMarking marking);

} // namespace redeye
} // namespace tessal
