// Defect detection: the test plane against its median-filtered copy, with
// the local textures of both compared, then the map's border, isolated
// marks and dense blocks cleared.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "common/IeeeDivision.h"
#include "dustremoval/DefectImage.h"

namespace tessal {
namespace dustremoval {
namespace {

const char kNoGrayImage[] = "\nCannot create gray image for dust&Scratch removal! \n";
const char kNoReference[] = "\nCannot create reference image for dust&Scratch removal! \n";
const char kNoMap[] = "\nCannot allocate memory for dust&Scratch removal! \n";

void Report(const char* message) { std::fputs(message, stderr); }

// Below this a threshold is passed by every difference: (1 - S) x diff is
// never under -255 x 1e-15.
constexpr double kClearlyNegative = -1e-9;

// Sums of the samples of a window and of their squares.
struct WindowSums {
  int64_t s1 = 0, s2 = 0;
};

WindowSums SumWindow(const unsigned char* data, int half, int row, int col, int width) {
  WindowSums sums;
  for (int r = row - half; r <= row + half; ++r) {
    const unsigned char* p = data + static_cast<size_t>(r) * width + (col - half);
    for (int c = 0; c <= 2 * half; ++c) {
      const int v = p[c];
      sums.s1 += v;
      sums.s2 += v * v;
    }
  }
  return sums;
}

double StdOfSums(const WindowSums& sums, int half) {
  const double n = static_cast<double>(2 * half + 1) * (2 * half + 1);
  const double s1 = static_cast<double>(sums.s1), s2 = static_cast<double>(sums.s2);
  return std::sqrt((s2 - s1 * s1 / n) / (n - 1));
}

} // namespace

double localStd(unsigned char* pData, int half, int row, int col, int width) {
  return StdOfSums(SumWindow(pData, half, row, col, width), half);
}

DefectImage::DefectImage(Image* inImage)
    : defImage(inImage), reconsImage(nullptr), defMap(nullptr), nColors(0), blockedByColumn(nullptr) {}

DefectImage::~DefectImage() { delete[] defMap; }

int DefectImage::TestSample() const {
  switch (defImage->GetSamplesPerPixel()) {
  case 3: return dynamic_cast<LHCImage*>(defImage) != nullptr ? 0 : 1;
  case 4: return 3;
  default: return 0;
  }
}

bool DefectImage::AllocateMap(int h, int w) {
  delete[] defMap;
  defMap = nullptr;
  if (h <= 0 || w <= 0) return false;
  defMap = new (std::nothrow) unsigned char[static_cast<size_t>(h) * static_cast<size_t>(w)]();
  return defMap != nullptr;
}

namespace {

// A new grey image of width x height; null when memory is short.
GRAYImage* NewGrayPlane(int width, int height) {
  GRAYImage* plane = new (std::nothrow) GRAYImage;
  if (plane != nullptr && !plane->AllocMemory(1, static_cast<unsigned>(width), static_cast<unsigned>(height))) {
    delete plane;
    return nullptr;
  }
  return plane;
}

} // namespace

int DefectImage::detect(defectColor_t defcolor, int defsize, double thrshld, double volumeThrshld, int dpi,
                        int hropt) {
  ImageData* store = defImage != nullptr ? static_cast<ImageData*>(defImage->imdata) : nullptr;
  if (store == nullptr || store->data == nullptr) {
    Report(kNoGrayImage);
    return 0;
  }
  const int h = store->m_height, w = store->m_width, spp = store->m_samplesPerPixel;
  nColors = spp;
  // The test plane: the green samples, the lightness of the key ink, the
  // L codes, or a grey image itself.
  auto makePlane = [&]() -> Image* {
    if (spp == 1) return defImage;
    if (spp != 3 && spp != 4) return nullptr;
    GRAYImage* plane = NewGrayPlane(w, h);
    if (plane == nullptr) return nullptr;
    const unsigned char* in = store->data + TestSample();
    unsigned char* out = plane->imdata->data;
    const size_t n = static_cast<size_t>(h) * w;
    if (spp == 3)
      for (size_t i = 0; i < n; ++i) out[i] = in[3 * i];
    else
      for (size_t i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(255 - in[4 * i]);
    return plane;
  };
  Image* test = makePlane();
  if (test == nullptr) {
    Report(kNoGrayImage);
    return 0;
  }
  auto release = [&](Image* plane) {
    if (plane != defImage) delete plane;
  };
  const bool reduce = hropt == 2 && dpi > 600;
  if (reduce) {
    // The working copy shrinks, never the image itself; when it cannot be
    // shrunk the detection runs at full size.
    if (test == defImage) test = defImage->Duplicate(nullptr);
    if (test == nullptr) {
      Report(kNoGrayImage);
      return 0;
    }
    const double scale = 600.0 / dpi;
    test->Resize(scale, scale, 1);
    if (defsize > 9) defsize = 9;
  }
  const int hr = test->GetHeight(), wr = test->GetWidth();
  Image* reference = test->Duplicate(nullptr);
  if (reference == nullptr) {
    release(test);
    Report(kNoReference);
    return 0;
  }
  // An even window is refused by the filter (nothing is found then); any
  // other failure is a shortage of memory.
  if (!reference->MedianFilt(defsize) && defsize >= 1 && defsize % 2 == 1) {
    delete reference;
    release(test);
    Report(kNoReference);
    return 0;
  }
  if (!AllocateMap(hr, wr)) {
    delete reference;
    release(test);
    Report(kNoMap);
    return 0;
  }
  computeCandidatePixels(test, reference, defcolor, defsize, thrshld, volumeThrshld, dpi, hropt);
  delete reference;
  release(test);
  if (hr == h && wr == w) return 1;

  // The map found at the reduced size, enlarged to the image; the
  // classification then reads the full-size plane.
  unsigned char* small = defMap;
  defMap = nullptr;
  Image* plane = makePlane();
  if (plane == nullptr || !AllocateMap(h, w)) {
    delete[] small;
    release(plane);
    Report(kNoMap);
    return 0;
  }
  NearestNeighbor(small, wr, hr, defMap, w, h, 1, static_cast<double>(w) / wr, static_cast<double>(h) / hr);
  delete[] small;
  extendDefMapClassify(plane, h, w, defsize / 2, defsize / 4);
  release(plane);
  return 1;
}

void DefectImage::computeCandidatePixels(Image* testImage, Image* refImage, int defcolor, int defsize,
                                         double thrshld, double volumeThrshld, int dpi, int hropt) {
  const int h = refImage->GetHeight(), w = refImage->GetWidth();
  const int half = defsize < 1 ? 0 : defsize / 2;
  unsigned char* test = testImage->imdata->data;
  unsigned char* ref = refImage->imdata->data;
  const bool light = defcolor == LIGHT;
  // The threshold each reference level asks for: a lighter background
  // needs a smaller difference.
  double needed[256];
  const double slope = light ? 5 : -5;
  for (int r = 0; r < 256; ++r) {
    const double pbgnd = 1 / (1 + std::exp((r / 256.0 - 0.5) * slope));
    needed[r] = thrshld * 0.5 * (1 + pbgnd);
  }
  // With half 0 a window has one sample and no deviation: nothing is
  // marked.
  if (half > 0) {
    for (int row = half; row < h - half; ++row) {
      const size_t base = static_cast<size_t>(row) * w;
      for (int col = half; col < w - half; ++col) {
        const int t = test[base + col], r = ref[base + col];
        const int diff = std::max(light ? t - r : r - t, 0);
        const double threshold = needed[r];
        // 0 <= (1 - S) <= 1, give or take a rounding of the quotient: a
        // difference that is not above a non-negative threshold can never
        // pass it, and any difference passes a clearly negative one.
        if (!(threshold < 0) && !(diff > threshold)) continue;
        if (threshold < kClearlyNegative) {
          defMap[base + col] = kDefect;
          continue;
        }
        const double sT = localStd(test, half, row, col, w), sR = localStd(ref, half, row, col, w);
        const double S = (2 * sT * sR + 0.01) / (sT * sT + sR * sR + 0.01);
        if ((1 - S) * diff > threshold) defMap[base + col] = kDefect;
      }
    }
  }
  cleanMapEdge(h, w, half + 2);
  if (half > 1) removeIsolatedDefPix(h, w, half);
  removeDenseDetect(h, w, half, volumeThrshld);
  if (!(hropt == 2 && dpi <= 600)) extendDefMapClassify(testImage, h, w, half, half / 2);
}

void DefectImage::cleanMapEdge(int h, int w, int b) {
  if (defMap == nullptr || b <= 0) return;
  const int rows = std::min(b, h), cols = std::min(b, w);
  for (int r = 0; r < rows; ++r) {
    std::memset(defMap + static_cast<size_t>(r) * w, 0, static_cast<size_t>(w));
    std::memset(defMap + static_cast<size_t>(h - 1 - r) * w, 0, static_cast<size_t>(w));
  }
  for (int r = 0; r < h; ++r) {
    unsigned char* row = defMap + static_cast<size_t>(r) * w;
    std::memset(row, 0, static_cast<size_t>(cols));
    std::memset(row + (w - cols), 0, static_cast<size_t>(cols));
  }
}

void DefectImage::removeIsolatedDefPix(int h, int w, int half) {
  if (defMap == nullptr) return;
  const int edge = std::max(half, 1);
  for (int row = edge; row < h - edge; ++row)
    for (int col = edge; col < w - edge; ++col) {
      unsigned char* p = defMap + static_cast<size_t>(row) * w + col;
      if (*p != kDefect) continue;
      const unsigned char* up = p - w;
      const unsigned char* down = p + w;
      if (up[-1] != kDefect && up[0] != kDefect && up[1] != kDefect && p[-1] != kDefect && p[1] != kDefect &&
          down[-1] != kDefect && down[0] != kDefect && down[1] != kDefect)
        *p = kClean;
    }
}

// Blocks of a tenth of the shorter side: one holding more marks than the
// limit is taken for texture, not dust, and cleared.
void DefectImage::removeDenseDetect(int h, int w, int half, double volumeThrshld) {
  if (defMap == nullptr || volumeThrshld < 0) return;
  const int blk = std::min(h, w) / 10;
  if (blk == 0) return;
  const double limit = std::trunc(volumeThrshld * (blk * half) * 0.25);
  for (int top = 0; top < h; top += blk)
    for (int left = 0; left < w; left += blk) {
      const int bottom = std::min(top + blk, h), right = std::min(left + blk, w);
      long long marks = 0;
      for (int r = top; r < bottom; ++r) {
        const unsigned char* row = defMap + static_cast<size_t>(r) * w;
        for (int c = left; c < right; ++c) marks += row[c] == kDefect;
      }
      if (!(marks > limit)) continue;
      for (int r = top; r < bottom; ++r)
        std::memset(defMap + static_cast<size_t>(r) * w + left, 0, static_cast<size_t>(right - left));
    }
}

// Candidates around each defect join the class whose grey levels in the
// window explain them better: the clean pixels or the candidates.
void DefectImage::extendDefMapClassify(Image* grayImage, int h, int w, int half, int ext) {
  if (defMap == nullptr || grayImage == nullptr || grayImage->GetWidth() != w || grayImage->GetHeight() != h ||
      grayImage->GetSamplesPerPixel() != 1 || half < 0)
    return;
  const unsigned char* gray = grayImage->imdata->data;
  ext = std::max(0, std::min(ext, half));
  for (int row = half; row < h - half; ++row)
    for (int col = half; col < w - half; ++col) {
      if (defMap[static_cast<size_t>(row) * w + col] != kDefect) continue;
      for (int r = row - ext; r <= row + ext; ++r)
        for (int c = col - ext; c <= col + ext; ++c) {
          unsigned char& e = defMap[static_cast<size_t>(r) * w + c];
          if (e == kClean) e = kCandidate;
        }
    }
  for (int row = half; row < h - half; ++row)
    for (int col = half; col < w - half; ++col) {
      unsigned char& entry = defMap[static_cast<size_t>(row) * w + col];
      if (entry != kCandidate) continue;
      int64_t n[2] = {0, 0}, s1[2] = {0, 0}, s2[2] = {0, 0};
      for (int r = row - half; r <= row + half; ++r)
        for (int c = col - half; c <= col + half; ++c) {
          const size_t i = static_cast<size_t>(r) * w + c;
          const int k = defMap[i] == kClean ? 0 : defMap[i] == kCandidate ? 1 : -1;
          if (k < 0) continue;
          ++n[k];
          s1[k] += gray[i];
          s2[k] += gray[i] * gray[i];
        }
      const double g = gray[static_cast<size_t>(row) * w + col];
      const double total = static_cast<double>(n[0] + n[1]);
      double score[2];
      for (int k = 0; k < 2; ++k) {
        const double count = static_cast<double>(n[k]);
        const double m = common::IeeeDivide<double>(s1[k], count), v = common::IeeeDivide<double>(s2[k], count) - m * m;
        score[k] = common::IeeeDivide(-0.5 * (g - m) * (g - m), v) - 0.5 * std::log(std::fabs(v)) +
                   std::log(common::IeeeDivide(count, total));
      }
      entry = score[0] > score[1] ? kClean : kDefect;
    }
}

// The image's store turned one sample a pixel by `gray(pixel)`, in a new
// grey image; the image is consumed. Null, the image kept, when the grey
// image cannot be made.
template <class Gray>
Image* DefectImage::TakeAsGray(Image* pImage, Gray gray) {
  ImageData* store = pImage != nullptr ? static_cast<ImageData*>(pImage->imdata) : nullptr;
  if (store == nullptr || store->data == nullptr || store->m_samplesPerPixel != 3) return nullptr;
  GRAYImage* plane = new (std::nothrow) GRAYImage;
  if (plane == nullptr) return nullptr;
  plane->imdata = store;
  const size_t n = static_cast<size_t>(store->m_width) * store->m_height;
  for (size_t i = 0; i < n; ++i) store->data[i] = gray(store->data + 3 * i);
  store->ShrinkTo(1, store->m_width, store->m_height);
  delete pImage;
  plane->SetImageDescription(kGRAYDescription);
  return plane;
}

Image* DefectImage::convert_to_GREEN(Image* pImage) {
  return TakeAsGray(pImage, [](const unsigned char* p) { return p[1]; });
}

// The geometric mean 256 ((R / 256)(G / 256)(B / 256))^(1/3), truncated.
Image* DefectImage::convert_to_PROD(Image* pImage) {
  Image* plane = TakeAsGray(pImage, [](const unsigned char* p) {
    const double product = (p[0] / 256.0) * (p[1] / 256.0) * (p[2] / 256.0);
    return static_cast<unsigned char>(256 * std::pow(product, 1.0 / 3));
  });
  if (plane == nullptr) Report(kNoGrayImage);
  return plane;
}

} // namespace dustremoval
} // namespace tessal
