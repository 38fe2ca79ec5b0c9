// Multi-scale detection, rectangle mapping and merging.
#include "redeye/MultiScaleDetection.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "redeye/DetectionDrivers.h"

namespace tessal {
namespace redeye {
namespace {

// Chooses the scale of the search by pixel count, runs it, and brings rectangles and candidate
// marks back to the size of the caller's image. The colour buffer goes through Reduce into a
// Reduced, whose map receives the marks of the smaller search; MapRects and RestoreMap then undo
// the factor f for the rectangles and the marks. Containers sit in an OwnedContainer between
// steps, so an early return or an exception frees them. CombineResults stands apart from that path
// and merges two candidate lists.
constexpr long long kSmallImagePixels = 333312;
constexpr long long kLargeImagePixels = 1920000;
constexpr int kBytesPerPixel = 3;

// A reduced copy of the image (by f on each side) and the map of its search.
struct Reduced {
  int w, h;
  double f;
  std::vector<unsigned char> rgb;
  std::unique_ptr<cImage> map;
};

// Truncating both sides keeps the copy from growing past target: 4000 x 3000 with a target of
// 1920000 gives f = 0.4 and a copy of 1600 x 1200. A very thin image can lose a side to the
// truncation, which returns false.
bool Reduce(const unsigned char* colorImg, int width, int height, long long target, Reduced& r) {
  r.f = std::sqrt(static_cast<double>(target) / (static_cast<double>(width) * height));
  r.w = static_cast<int>(width * r.f), r.h = static_cast<int>(height * r.f);
  if (r.w < 1 || r.h < 1) return false;
  r.rgb.resize(static_cast<size_t>(r.w) * r.h * kBytesPerPixel);
  r.map = std::make_unique<cImage>(r.h, r.w, static_cast<unsigned char>(0));
  return Scale2Size(colorImg, height, width, r.rgb.data(), r.h, r.w) == 1;
}

// The reduced search; an empty container of the reduced height when it
// fails.
OwnedContainer DetectReduced(RealClassifier* cf, Reduced& r, int& count) {
  OwnedContainer found(DetectRedeyes(cf, r.rgb.data(), r.w, r.h, count, r.map.get()));
  if (found) return found;
  count = 0;
  // The reduced height matters because MapRects derives the full-size row range from it.
  return OwnedContainer(new CRectContainer(r.h));
}

// binMap takes the reduced search's marks scaled back to its size.
void RestoreMap(const Reduced& r, cImage* binMap) {
  std::unique_ptr<cImage> full(r.map->Scale2Size(binMap->h, binMap->w));
  if (full) binMap->copy(full.get());
}

CRectContainer* Finish(OwnedContainer found, int& detectedEyeNum) {
  found->CreateRowIndex();
  detectedEyeNum = found->rectNum;
  return found.release();
}

CRectContainer* Detect(RealClassifier* cf, const unsigned char* colorImg, int width, int height, int& detectedEyeNum,
                       cImage* binMap) {
  const long long n = static_cast<long long>(width) * height;
  if (n <= kSmallImagePixels) return DetectRedeyes(cf, colorImg, width, height, detectedEyeNum, binMap);
  OwnedContainer found;
  Reduced r;
  int count = 0;
  if (n <= kLargeImagePixels) {
    found.reset(DetectRedeyes(cf, colorImg, width, height, count, binMap));
    if (!found) return nullptr;
    if (found->rectNum > 0) return Finish(std::move(found), detectedEyeNum);
    if (!Reduce(colorImg, width, height, kSmallImagePixels, r)) return nullptr;
    // found still holds the empty full-size container, which the caller gets when this search is
    // empty too; RestoreMap replaces the marks in binMap either way.
    OwnedContainer reduced = DetectReduced(cf, r, count);
    if (reduced->rectNum > 0) {
      found.reset(MapRects(reduced.release(), 1 / r.f));
      if (!found) return nullptr;
    }
  } else {
    if (!Reduce(colorImg, width, height, kLargeImagePixels, r)) return nullptr;
    found.reset(MapRects(DetectReduced(cf, r, count).release(), 1 / r.f));
    if (!found) return nullptr;
  }
  RestoreMap(r, binMap);
  return Finish(std::move(found), detectedEyeNum);
}

} // namespace

CRectContainer* MultiDetectRedeyes(RealClassifier* cf, const unsigned char* colorImg, int width, int height,
                                   int& detectedEyeNum, cImage* binMap) {
  detectedEyeNum = -1;
  if (!binMap || binMap->w != width || binMap->h != height) return nullptr;
  try {
    CRectContainer* found = Detect(cf, colorImg, width, height, detectedEyeNum, binMap);
    // Small images pass detectedEyeNum straight to DetectRedeyes, so a null result has to set it
    // back to -1.
    if (!found) detectedEyeNum = -1;
    return found;
  } catch (const std::bad_alloc&) {
    detectedEyeNum = -1;
    return nullptr;
  }
}

void MapRect(SRECT& rect, double ratio) {
  rect.left = static_cast<short>(static_cast<int>(rect.left * ratio));
  rect.top = static_cast<short>(static_cast<int>(rect.top * ratio));
  // With ratio 2.5, columns 10 .. 19 become 25 .. 49, so ten columns grow to 25; scaling 19 itself
  // would end at 47.
  rect.right = static_cast<short>(static_cast<int>((rect.right + 1) * ratio - 1));
  rect.bottom = static_cast<short>(static_cast<int>((rect.bottom + 1) * ratio - 1));
}

CRectContainer* MapRects(CRectContainer* cRectContainer, double ratio) {
  OwnedContainer old(cRectContainer);
  const int rows = static_cast<int>(old->rowRange * ratio);
  OwnedContainer mapped(new (std::nothrow) CRectContainer(rows));
  if (!mapped || mapped->rowRange != rows) return nullptr;
  while (CRectComp* rect = old->GetHeader()) {
    old->DisconnectRect(rect);
    MapRect(rect->rect, ratio);
    MapRect(rect->grayRect, ratio);
    // The node was unlinked from old, so one that AddRect refuses has no owner left.
    if (!mapped->AddRect(rect)) delete rect;
  }
  return mapped.release();
}

void CombineResults(CRectContainer* cRectContainer, CRectContainer* cRect) {
  while (CRectComp* rect = cRect->GetHeader()) {
    cRect->DisconnectRect(rect);
    // The mark 2 tells the newcomers from the candidates already present, since only newcomers are
    // tested for overlap below.
    rect->textColor = 2;
    if (!cRectContainer->AddRect(rect)) delete rect;
  }
  cRectContainer->CreateRowIndex();
  for (CRectComp* a = cRectContainer->GetHeader(); a; a = a->next) {
    if (a->textColor != 2) continue;
    const SRECT& r = a->rect;
    const int sz = std::max(r.GetHeight() + 1, r.GetWidth() + 1);
    for (int row = std::max(0, r.top - sz); row <= r.bottom + sz && row < cRectContainer->rowRange && a->textColor;
         ++row)
      for (CRectComp* b = cRectContainer->rowPtr[row]; b && b->rect.GetCenterRow() == row; b = b->next)
        if (b != a && IsOverlap(a->rect, b->rect)) {
          // The loser is only marked here. It stays in the list and the row index until the last
          // loop, so two newcomers that overlap can each rule the other out.
          a->textColor = 0;
          break;
        }
  }
  for (CRectComp* a = cRectContainer->GetHeader(); a;) a = a->textColor ? a->next : cRectContainer->RemoveRect(a);
}

} // namespace redeye
} // namespace tessal
