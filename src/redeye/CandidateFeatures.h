// The 51 values that describe a candidate rectangle, the fast verification
// that rejects a candidate as soon as a group of them fails its bounds, and
// the pair features of two candidates.
//
// Layout: 0-11 redness contrast (on the redness integral image), 12-23 a*
// contrast (on the a* integral image), 24-48 grey measures of the pupil
// against its surroundings, 49 -aspectRatio, 50 the fill ratio.
#pragma once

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
// Sets rows[r] (rows holds height entries) for each row r of an integral
// image that ComputeRedContrastFeature reads for compRect.
void MarkRowsOfRedContrastFeature(const CRectComp* compRect, int height, unsigned char* rows);
// Twenty-five grey measures from baseIndex (sets grayRect, centerGray and
// neighborGray); 0 when a crop cannot be made, no ring around the centre
// has contrast, or no neighbour block fits.
int ComputeGrayscaleFeature(int baseIndex, const unsigned char* colorImg, int gW, int gH, CRectComp* compRect,
                            double* featureVec);
// -aspectRatio and size / (h w); returns 1.
int ComputeGeneralFeature(int baseIndex, const CRectComp* compRect, double* featureVec);

// Eleven measures of two candidates as a pair (sizes, distances, and the
// differences of their centre and surround levels); 0 when their centres
// are farther apart than maxDistance.
int ComputeDoubleFeatureVec(const CRectComp* pRect1, const CRectComp* pRect2, double* featureVec, int maxDistance);

} // namespace redeye
} // namespace tessal
