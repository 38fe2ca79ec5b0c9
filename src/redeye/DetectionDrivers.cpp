// The detection drivers: one pipeline with the settings of each road, the
// bright-eye drivers on the grey map, and the automatic removal.
#include "redeye/DetectionDrivers.h"

#include <algorithm>
#include <memory>
#include <new>

#include "redeye/CandidateFeatures.h"
#include "redeye/CandidateLabelling.h"
#include "redeye/Classifier.h"
#include "redeye/EyePairs.h"
#include "redeye/PupilRecolouring.h"
#include "redeye/RunLabelling.h"
#include "redeye/SkinTone.h"

namespace tessal {
namespace redeye {
namespace {

using Container = OwnedContainer;
using Integral = std::unique_ptr<IntegralValue[]>;

// How one road runs the pipeline.
struct Road {
  // The first two limits go to the labelling; maxDistance is read only when faceVerification is
  // set and a classifier is given, so the other roads pass 0.
  EyeSizeLimits limits;
  bool semiMode;         // the contrast mark replaces the red mark (else ORed in)
  bool faceVerification; // with a classifier: skin ring and eye pairs after the duplicates
};

ContrastMarking Marking(const Road& road) { return road.semiMode ? ContrastMarking::SemiMode : ContrastMarking::Ored; }

// A null binMap passes, so drivers that make their own map can check the picture before
// allocating. A given map must match exactly: a 640 x 480 picture needs w 640 and h 480.
bool FitsDetector(const unsigned char* colorImg, int width, int height, const cImage* binMap) {
  return colorImg && width >= 1 && height >= 1 && width <= kMaxImageSide && height <= kMaxImageSide &&
         (!binMap || (binMap->w == width && binMap->h == height));
}

// cImage takes the height first, the reverse of this function's own order. The pixels start unset,
// so a caller must write them before reading.
std::unique_ptr<cImage> NewMap(int width, int height) {
  return std::make_unique<cImage>(height, width, static_cast<const unsigned char*>(nullptr));
}

// The candidate marks of binMap, the labelled candidates appended to link,
// and the integral images of the redness and a* maps; false when memory
// runs out.
bool MarkAndLabel(const unsigned char* colorImg, int width, int height, cImage* binMap, const Road& road,
                  CRectLink* link, Integral& redness, Integral& a) {
  // Both start null so that the resets below stay well defined if the marking makes only one
  // image, or none.
  IntegralValue* integralRedness = nullptr;
  IntegralValue* integralA = nullptr;
  const int marked = MarkAndLabelCandidates(colorImg, width, height, binMap, link, road.limits.minEyeBallHeight,
                                            road.limits.maxEyeBallSize, Marking(road), integralRedness, integralA);
  // Ownership is taken before the result is looked at, so an image made ahead of a failure is
  // still freed by the caller's smart pointers.
  redness.reset(integralRedness);
  a.reset(integralA);
  return marked != 0;
}

// Moves the candidates that pass the fast verification fastVerify (and the
// classifier, when there is one) into the container; deletes the others.
template <typename FastVerify>
void Verify(RealClassifier* cf, CRectLink* link, CRectContainer* container, FastVerify fastVerify) {
  // Takes the head until the list is empty. The rectangle is unlinked before anything can delete
  // it, so the list never points at freed memory.
  while (CRectComp* head = link->GetHeader()) {
    link->RemoveRect(head);
    // Held while out of both lists, so that a classifier that runs out of
    // memory does not lose it.
    std::unique_ptr<CRectComp> rect(head);
    // The cheap test runs first and the classifier sees only its survivors. With a null cf the
    // fast verification alone decides.
    const bool accepted = fastVerify(rect.get()) && (!cf || cf->Do(rect->pFeatureVec, -1, rect->weight));
    // Ownership passes on only once AddRect has succeeded; a rectangle that is rejected or cannot
    // be added is deleted when rect goes out of scope.
    if (accepted && container->AddRect(rect.get())) rect.release();
  }
}

void KeepSkinRingedPairs(CRectContainer* container, int maxDistance, const unsigned char* colorImg, int width,
                         int height) {
  // The next rectangle comes from rect->next when rect stays and from RemoveRect when it goes, so
  // a removed rectangle is not touched again.
  for (CRectComp* rect = container->GetHeader(); rect;)
    rect = SkinToneVerify(colorImg, width, height, rect) ? rect->next : container->RemoveRect(rect);
  // Made after the skin test has finished removing, so that the index describes the rectangles
  // PairMatch is given.
  container->CreateRowIndex();
  PairMatch(container, maxDistance, colorImg, width, height);
}

Container NewContainer(int height) {
  Container container(new CRectContainer(height));
  // A constructor cannot return a status, so a rowRange other than the height asked for is taken
  // as failed construction; the Container deletes the object on the way out.
  if (container->rowRange != height) return nullptr;
  return container;
}

CRectContainer* RunPipeline(RealClassifier* cf, const unsigned char* colorImg, int width, int height,
                            int& detectedEyeNum, cImage* binMap, const Road& road) {
  // Set before any check, so that each early return and the bad_alloc path report -1; the real
  // count replaces it only at the end.
  detectedEyeNum = -1;
  if (!FitsDetector(colorImg, width, height, binMap)) return nullptr;
  try {
    CRectLink link;
    // The maps serve only the verification, which needs their block sums
    // around the candidates alone.
    CandidateMaps maps = MarkAndLabelMaps(colorImg, width, height, binMap, &link, road.limits.minEyeBallHeight,
                                          road.limits.maxEyeBallSize, Marking(road));
    Container container = NewContainer(height);
    if (!container) return nullptr;
    {
      // Built while link still holds all the candidates, since Verify empties the list. It works
      // on raw pointers into maps, and the enclosing block ends its life before maps is cleared.
      MapVerification verification(maps.redness.get(), maps.a.get(), &link);
      Verify(cf, &link, container.get(),
             [&](CRectComp* rect) { return verification.Verify(rect, colorImg, width, height); });
    }
    // Nothing below reads the maps, so their memory is given back before the duplicate and pair
    // steps.
    maps = CandidateMaps();
    if (cf) {
      RemoveDup(container.get());
      if (road.faceVerification)
        KeepSkinRingedPairs(container.get(), road.limits.maxDistance, colorImg, width, height);
    }
    // Counted after the filters, so it matches what the caller finds in the container.
    detectedEyeNum = container->rectNum;
    return container.release();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// The bright-eye drivers: marks of the grey map, value 2 labelled, every
// rectangle kept.
enum class BrightMarks { Grey, RedType4, NonFur, ContrastOnly };

CRectContainer* DetectBright(const unsigned char* colorImg, int width, int height, int& detectedEyeNum,
                             cImage* binMap, BrightMarks marks) {
  detectedEyeNum = -1;
  if (!FitsDetector(colorImg, width, height, binMap)) return nullptr;
  try {
    std::unique_ptr<cImage> grey = NewMap(width, height);
    ComputeGraynessMap(colorImg, width, height, grey.get());
    // The marking below overwrites binMap, while the contrast pass still needs the untouched grey
    // levels; hence two maps.
    binMap->copy(grey.get());
    switch (marks) {
    case BrightMarks::Grey:
      GrayInitialBinarize(colorImg, binMap);
      break;
    case BrightMarks::RedType4:
      InitialBinarizeType4(colorImg, binMap);
      break;
    case BrightMarks::NonFur:
    case BrightMarks::ContrastOnly: {
      // Without a colour pass every pixel is a candidate of the contrast
      // pass, so that value 2 marks contrast rather than raw grey levels.
      if (marks == BrightMarks::NonFur)
        InitialBinarize(colorImg, binMap);
      else
        binMap->setToValue(1);
      MarkBlockContrast(grey.get(), binMap);
      break;
    }
    }
    // The marks are complete, so the grey map is freed before the labelling allocates its
    // rectangles.
    grey.reset();
    const EyeSizeLimits l = BrightEyeSizeLimits(std::max(width, height));
    CRectLink link;
    FastConnectnessLabel(binMap->p, width, height, &link, 2, l.minEyeBallHeight, l.maxEyeBallSize);
    Container container = NewContainer(height);
    if (!container) return nullptr;
    while (CRectComp* rect = link.GetHeader()) {
      link.RemoveRect(rect);
      // The rectangle is already out of link, so one the container refuses has no other owner and
      // must be deleted here.
      if (!container->AddRect(rect)) delete rect;
    }
    detectedEyeNum = container->rectNum;
    return container.release();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

} // namespace

// The bounds are inclusive: a longer side of 640 gives {2, 48, 0}, and 641 gives {3, 64, 0}.
EyeSizeLimits RelaxedSizeLimits(int maxDim) {
  if (maxDim <= 400) return {1, 32, 0};
  if (maxDim <= 640) return {2, 48, 0};
  if (maxDim <= 1200) return {3, 64, 0};
  return {4, 128, 0};
}

// The 600 step changes only the pair distance: 600 gives 600 / 2 = 300, while 601 gives 601 / 3 =
// 200 with the same size limits. At 641 the sizes become 5 and 64, with a distance of 213.
EyeSizeLimits DetectSizeLimits(int maxDim) {
  if (maxDim <= 400) return {1, 32, maxDim / 2};
  if (maxDim <= 600) return {2, 48, maxDim / 2};
  if (maxDim <= 640) return {2, 48, maxDim / 3};
  if (maxDim <= 1200) return {5, 64, maxDim / 3};
  return {10, 128, maxDim / 3};
}

// Equal to the relaxed limits up to 640; above that the least height is 5 or 10 instead of 3 or 4.
EyeSizeLimits BrightEyeSizeLimits(int maxDim) {
  if (maxDim <= 400) return {1, 32, 0};
  if (maxDim <= 640) return {2, 48, 0};
  if (maxDim <= 1200) return {5, 64, 0};
  return {10, 128, 0};
}

void DeleteContainer(CRectContainer* container) {
  if (!container) return;
  // The rectangles go first, while the container that leads to them still exists.
  container->DeleteRects();
  delete container;
}

int AutoRedeyeRemove(RealClassifier* cf, unsigned char* colorImg, int width, int height, int& detectedEyeNum) {
  detectedEyeNum = -1;
  if (!FitsDetector(colorImg, width, height, nullptr)) return 0;
  std::unique_ptr<cImage> binMap;
  try {
    // Every pixel is written by the marking before it is read.
    binMap = NewMap(width, height);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  // Detection fills binMap with the marks that ColorCorrection reads below, so the map has to
  // outlive this call. The picture itself is changed only once detection has finished.
  Container container(RelaxedDetectRedeyes(cf, colorImg, width, height, detectedEyeNum, binMap.get()));
  if (!container) return 0;
  for (CRectComp* rect = container->GetHeader(); rect; rect = rect->next)
    ColorCorrection(colorImg, binMap.get(), rect);
  return 1;
}

CRectContainer* RelaxedDetectRedeyes(RealClassifier* cf, const unsigned char* colorImg, int width, int height,
                                     int& detectedEyeNum, cImage* binMap) {
  // Semi mode without face verification, so the zero maxDistance is not used.
  const Road road{RelaxedSizeLimits(std::max(width, height)), true, false};
  return RunPipeline(cf, colorImg, width, height, detectedEyeNum, binMap, road);
}

CRectContainer* DetectRedeyes(RealClassifier* cf, const unsigned char* colorImg, int width, int height,
                              int& detectedEyeNum, cImage* binMap) {
  const Road road{DetectSizeLimits(std::max(width, height)), false, true};
  return RunPipeline(cf, colorImg, width, height, detectedEyeNum, binMap, road);
}

CRectContainer* cropDetectRedeyes(RealClassifier* cf, const unsigned char* colorImg, int width, int height,
                                  int& detectedEyeNum, cImage* binMap, int minEyeBallHeight, int maxEyeBallSize) {
  // The caller's limits are passed on unchecked, whatever the picture's size.
  const Road road{{minEyeBallHeight, maxEyeBallSize, 0}, true, false};
  return RunPipeline(cf, colorImg, width, height, detectedEyeNum, binMap, road);
}

CRectContainer* DetectRedeyesNoVerifiers(const unsigned char* colorImg, int width, int height, int& detectedEyeNum,
                                         IntegralValue*& pIntegralRedness, IntegralValue*& pIntegralA) {
  // Cleared before any check, so a failed call leaves the caller two null pointers rather than old
  // values.
  pIntegralRedness = pIntegralA = nullptr;
  detectedEyeNum = -1;
  if (!FitsDetector(colorImg, width, height, nullptr)) return nullptr;
  try {
    // Takes the relaxed size limits but ORs the contrast mark in, unlike RelaxedDetectRedeyes,
    // where it replaces the red mark.
    const Road road{RelaxedSizeLimits(std::max(width, height)), false, false};
    std::unique_ptr<cImage> binMap = NewMap(width, height);
    CRectLink link;
    Integral redness, a;
    const bool marked = MarkAndLabel(colorImg, width, height, binMap.get(), road, &link, redness, a);
    // A failed marking skips the container, and both cases leave through the same null return,
    // with redness and a freeing whatever was made.
    Container container = marked ? NewContainer(height) : nullptr;
    if (!container) return nullptr;
    Verify(nullptr, &link, container.get(), [&](CRectComp* rect) {
      return SingleEyeFastVerify(rect, colorImg, width, height, redness.get(), a.get());
    });
    detectedEyeNum = container->rectNum;
    // Released only after the last step that can throw, so a failure cannot leak them. The caller
    // then owns two arrays, to be freed with delete[].
    pIntegralRedness = redness.release();
    pIntegralA = a.release();
    return container.release();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

CRectContainer* DetectBrightEyes(const unsigned char* colorImg, int width, int height, int& detectedEyeNum,
                                 cImage* binMap) {
  return DetectBright(colorImg, width, height, detectedEyeNum, binMap, BrightMarks::Grey);
}

CRectContainer* DetectBrightEyesType4(const unsigned char* colorImg, int width, int height, int& detectedEyeNum,
                                      cImage* binMap) {
  return DetectBright(colorImg, width, height, detectedEyeNum, binMap, BrightMarks::RedType4);
}

CRectContainer* DetectNonFurColorEyes(const unsigned char* colorImg, int width, int height, int& detectedEyeNum,
                                      cImage* binMap) {
  return DetectBright(colorImg, width, height, detectedEyeNum, binMap, BrightMarks::NonFur);
}

CRectContainer* DetectNonFurColorEyesType5(const unsigned char* colorImg, int width, int height,
                                           int& detectedEyeNum, cImage* binMap) {
  // The picture's colours count here only through the grey map, as no colour test is run on them.
  return DetectBright(colorImg, width, height, detectedEyeNum, binMap, BrightMarks::ContrastOnly);
}

} // namespace redeye
} // namespace tessal
