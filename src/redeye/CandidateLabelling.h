// The candidate stages that every red-eye road shares: the redness map, the
// red and local-contrast marks, the Lab marks with the a* map, and the
// components of the contrast and Lab planes of the candidate map.
#pragma once

#include "redeye/CandidateMaps.h"
#include "redeye/RectLists.h"

namespace tessal {
namespace redeye {

enum class ContrastMarking {
  SemiMode, // BlockBinarizeSemiMode: the automatic road
  Ored,     // BlockBinarize: the manual road
};

// How much of the integral images MarkAndLabelCandidates writes.
enum class IntegralExtent {
  Whole,          // every entry
  CandidateRows,  // only the rows that verifying link's candidates reads
};

// Fills binMap (width x height) with the candidate marks of colorImg and
// appends to link the components of the pixels with value 2, then 4, then
// 8 set, each kept by FilterRects with the size limits given. The integral
// images of the redness and a* maps are handed over (new[]) in
// pIntegralRedness and pIntegralA, written as far as extent says. 0, with
// both null, for a side outside
// 1..kMaxImageSide or when memory runs out; components appended before
// that stay in link.
int MarkAndLabelCandidates(const unsigned char* colorImg, int width, int height, cImage* binMap, CRectLink* link,
                           int minEyeBallHeight, int maxEyeBallSize, ContrastMarking marking,
                           IntegralValue*& pIntegralRedness, IntegralValue*& pIntegralA,
                           IntegralExtent extent = IntegralExtent::Whole);

} // namespace redeye
} // namespace tessal
