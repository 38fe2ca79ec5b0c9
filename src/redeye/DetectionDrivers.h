// The red-eye detector's drivers: from an RGB buffer (3 bytes a pixel,
// rows of 3 x width bytes, top row first) to a container of accepted eye
// rectangles sorted by centre, through the marking passes, the run
// labelling, the Lab marks, the fast verification and, with a classifier,
// the boosted decision and duplicate removal. Each driver sets
// detectedEyeNum to the number found, or to -1 with a null result when
// memory runs out or the image is larger than the detector's 16-bit
// geometry (32767 a side). The caller owns the container and its
// rectangles (DeleteRects, then delete). binMap, of the image's size, is
// left holding the candidate marks the recolouring reads. Nothing prints.
#pragma once

#include <memory>

#include "redeye/ByteImage.h"
#include "redeye/CandidateMaps.h"
#include "redeye/RectLists.h"

namespace tessal {
namespace redeye {

class RealClassifier;

// The labelling's size limits, and the eye-pair distance of DetectRedeyes,
// for an image whose longer side is maxDim.
struct EyeSizeLimits {
  int minEyeBallHeight;
  int maxEyeBallSize;
  int maxDistance; // DetectRedeyes only; 0 elsewhere
};
EyeSizeLimits RelaxedSizeLimits(int maxDim);
EyeSizeLimits DetectSizeLimits(int maxDim);
EyeSizeLimits BrightEyeSizeLimits(int maxDim);

// Detects with RelaxedDetectRedeyes and recolours every rectangle found
// with ColorCorrection, in place; 1 when detection ran (also with no eye),
// 0 when it failed.
int AutoRedeyeRemove(RealClassifier* cf, unsigned char* colorImg, int width, int height, int& detectedEyeNum);

// The automatic road: red and contrast marks, fast verification, then with
// a classifier its decision and duplicate removal.
CRectContainer* RelaxedDetectRedeyes(RealClassifier* cf, const unsigned char* colorImg, int width, int height,
                                     int& detectedEyeNum, cImage* binMap);
// The manual road's detector: the contrast mark is ORed in; with a
// classifier also the skin ring and the eye-pair filter.
CRectContainer* DetectRedeyes(RealClassifier* cf, const unsigned char* colorImg, int width, int height,
                              int& detectedEyeNum, cImage* binMap);
// RelaxedDetectRedeyes with the size limits given.
CRectContainer* cropDetectRedeyes(RealClassifier* cf, const unsigned char* colorImg, int width, int height,
                                  int& detectedEyeNum, cImage* binMap, int minEyeBallHeight, int maxEyeBallSize);
// The fast verification alone, on a candidate map of its own; the two
// integral images go to the caller (null where one was not made).
CRectContainer* DetectRedeyesNoVerifiers(const unsigned char* colorImg, int width, int height, int& detectedEyeNum,
                                         IntegralValue*& pIntegralRedness, IntegralValue*& pIntegralA);

// Bright candidates of the grey map, every labelled rectangle kept:
// grey >= 61 and G >= 41; grey >= 51 and R >= 181; grey >= 51 and R >= 41
// with the local contrast; the local contrast alone (every pixel a
// candidate before the contrast pass).
CRectContainer* DetectBrightEyes(const unsigned char* colorImg, int width, int height, int& detectedEyeNum,
                                 cImage* binMap);
CRectContainer* DetectBrightEyesType4(const unsigned char* colorImg, int width, int height, int& detectedEyeNum,
                                      cImage* binMap);
CRectContainer* DetectNonFurColorEyes(const unsigned char* colorImg, int width, int height, int& detectedEyeNum,
                                      cImage* binMap);
CRectContainer* DetectNonFurColorEyesType5(const unsigned char* colorImg, int width, int height,
                                           int& detectedEyeNum, cImage* binMap);

// Releases the container and its rectangles; null is ignored.
void DeleteContainer(CRectContainer* container);

struct ContainerDeleter {
  void operator()(CRectContainer* c) const { DeleteContainer(c); }
};
// A container owned with its rectangles.
using OwnedContainer = std::unique_ptr<CRectContainer, ContainerDeleter>;

} // namespace redeye
} // namespace tessal
