// Multi-scale detection, rectangle mapping and merging, and the RGB byte
// scalers.
#include "redeye/MultiScaleDetection.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "redeye/DetectionDrivers.h"

namespace tessal {
namespace redeye {
namespace {

constexpr long long kSmallImagePixels = 333312;
constexpr long long kLargeImagePixels = 1920000;
constexpr int kBytesPerPixel = 3;

// The source indices [first, last) that target index k averages when s
// shrinks to t.
void ShrinkSpan(int k, int s, int t, int& first, int& last) {
  const double step = static_cast<double>(s) / t;
  first = static_cast<int>(k * step + 0.5);
  last = std::min(s, static_cast<int>((k + 1) * step + 0.5));
}

// The target indices [first, first + copies) that source index i fills
// when s grows to t (cut at t).
void GrowSpan(int i, int s, int t, int& first, int& copies) {
  const double step = static_cast<double>(t) / s;
  first = static_cast<int>(i * step + 0.5);
  copies = static_cast<int>(std::ceil((i + 1) * step)) - static_cast<int>(i * step);
  copies = std::max(0, std::min(copies, t - first));
}

// The byte-wise mean of lines first .. last - 1 (stride bytes apart, bytes
// long) into out; truncated.
void AverageLines(const unsigned char* src, size_t stride, int first, int last, size_t bytes, unsigned char* out) {
  const int count = last - first;
  if (count <= 0) return;
  for (size_t j = 0; j < bytes; ++j) {
    int sum = 0;
    for (int i = first; i < last; ++i) sum += src[i * stride + j];
    out[j] = static_cast<unsigned char>(sum / count);
  }
}

// A reduced copy of the image (by f on each side) and the map of its search.
struct Reduced {
  int w, h;
  double f;
  std::vector<unsigned char> rgb;
  std::unique_ptr<cImage> map;
};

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
    if (!mapped->AddRect(rect)) delete rect;
  }
  return mapped.release();
}

void CombineResults(CRectContainer* cRectContainer, CRectContainer* cRect) {
  while (CRectComp* rect = cRect->GetHeader()) {
    cRect->DisconnectRect(rect);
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
          a->textColor = 0;
          break;
        }
  }
  for (CRectComp* a = cRectContainer->GetHeader(); a;) a = a->textColor ? a->next : cRectContainer->RemoveRect(a);
}

int Copy(const unsigned char* sbuf, int s_h, int s_w, unsigned char* tbuf) {
  std::memcpy(tbuf, sbuf, static_cast<size_t>(s_h) * s_w * kBytesPerPixel);
  return 1;
}

int Scale2Row(const unsigned char* sbuf, int s_h, int s_w, unsigned char* tbuf, int t_h) {
  if (t_h < 1) return 0;
  if (t_h == s_h) return Copy(sbuf, s_h, s_w, tbuf);
  const size_t rowBytes = static_cast<size_t>(s_w) * kBytesPerPixel;
  if (t_h < s_h) {
    for (int k = 0; k < t_h; ++k) {
      int first, last;
      ShrinkSpan(k, s_h, t_h, first, last);
      AverageLines(sbuf, rowBytes, first, last, rowBytes, tbuf + k * rowBytes);
    }
    return 1;
  }
  for (int i = 0; i < s_h; ++i) {
    int first, copies;
    GrowSpan(i, s_h, t_h, first, copies);
    for (int k = first; k < first + copies; ++k) std::memcpy(tbuf + k * rowBytes, sbuf + i * rowBytes, rowBytes);
  }
  return 1;
}

int Scale2Col(const unsigned char* sbuf, int s_h, int s_w, unsigned char* tbuf, int t_w) {
  if (t_w < 1) return 0;
  if (t_w == s_w) return Copy(sbuf, s_h, s_w, tbuf);
  const size_t sRow = static_cast<size_t>(s_w) * kBytesPerPixel, tRow = static_cast<size_t>(t_w) * kBytesPerPixel;
  for (int r = 0; r < s_h; ++r) {
    const unsigned char* src = sbuf + r * sRow;
    unsigned char* dst = tbuf + r * tRow;
    if (t_w < s_w) {
      for (int k = 0; k < t_w; ++k) {
        int first, last;
        ShrinkSpan(k, s_w, t_w, first, last);
        AverageLines(src, kBytesPerPixel, first, last, kBytesPerPixel, dst + k * kBytesPerPixel);
      }
    } else {
      for (int i = 0; i < s_w; ++i) {
        int first, copies;
        GrowSpan(i, s_w, t_w, first, copies);
        for (int k = first; k < first + copies; ++k)
          std::memcpy(dst + k * kBytesPerPixel, src + i * kBytesPerPixel, kBytesPerPixel);
      }
    }
  }
  return 1;
}

int Scale2Size(const unsigned char* sbuf, int s_h, int s_w, unsigned char* tbuf, int t_h, int t_w) {
  if (t_h < 1 || t_w < 1) return 0;
  if (t_h == s_h && t_w == s_w) return Copy(sbuf, s_h, s_w, tbuf);
  std::vector<unsigned char> rows(static_cast<size_t>(std::max(s_w, t_w)) * t_h * kBytesPerPixel);
  Scale2Row(sbuf, s_h, s_w, rows.data(), t_h);
  return Scale2Col(rows.data(), t_h, s_w, tbuf, t_w);
}

} // namespace redeye
} // namespace tessal
