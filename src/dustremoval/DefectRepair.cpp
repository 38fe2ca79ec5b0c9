// The repairs of the defect map's marks: a red rendering of the map, the
// local median, the best-matching clean patch nearby, and interpolation
// along the local structure. Each repair rewrites the image in place in a
// fixed scan order, sets each pixel it rewrites to "repaired", and every
// later window sees the repaired values.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "dustremoval/DefectImage.h"
#include "dustremoval/YCCConverter.h"

namespace tessal {
namespace dustremoval {
namespace {

void SetSamples(unsigned char* p, const colorPixel_t& v, int nColors) {
  p[0] = v.r;
  if (nColors >= 3) {
    p[1] = v.g;
    p[2] = v.b;
  }
  if (nColors == 4) p[3] = v.k;
}

void SetSample(colorPixel_t& v, int k, unsigned char value) {
  switch (k) {
  case 0: v.r = value; break;
  case 1: v.g = value; break;
  case 2: v.b = value; break;
  default: v.k = value; break;
  }
}

colorPixel_t PixelOf(const unsigned char* p, int nColors) {
  colorPixel_t v = {p[0], 0, 0, 0};
  for (int k = 1; k < nColors; ++k) SetSample(v, k, p[k]);
  return v;
}

int Sign(int v) { return (v > 0) - (v < 0); }

// Marks every pixel whose patch of radius R touches a map entry other
// than 0: the map dilated along rows, then down columns (running counts),
// written column after column so that the search reads it in order.
bool BlockedByColumn(const unsigned char* map, int h, int w, int R, std::vector<unsigned char>& out) {
  std::vector<unsigned char> alongRows;
  std::vector<int> counts;
  try {
    alongRows.resize(static_cast<size_t>(h) * w);
    out.assign(static_cast<size_t>(h) * w, 0);
    counts.assign(static_cast<size_t>(w), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (int r = 0; r < h; ++r) {
    const unsigned char* in = map + static_cast<size_t>(r) * w;
    unsigned char* o = &alongRows[static_cast<size_t>(r) * w];
    int marked = 0;
    for (int c = 0; c < std::min(R, w); ++c) marked += in[c] != 0;
    for (int c = 0; c < w; ++c) {
      if (c + R < w) marked += in[c + R] != 0;
      if (c - R - 1 >= 0) marked -= in[c - R - 1] != 0;
      o[c] = marked > 0;
    }
  }
  std::vector<unsigned char> row(static_cast<size_t>(w));
  for (int r = 0; r < std::min(R, h); ++r)
    for (int c = 0; c < w; ++c) counts[static_cast<size_t>(c)] += alongRows[static_cast<size_t>(r) * w + c];
  for (int r = 0; r < h; ++r) {
    const unsigned char* entering = r + R < h ? &alongRows[static_cast<size_t>(r + R) * w] : nullptr;
    const unsigned char* leaving = r - R - 1 >= 0 ? &alongRows[static_cast<size_t>(r - R - 1) * w] : nullptr;
    for (int c = 0; c < w; ++c) {
      int& n = counts[static_cast<size_t>(c)];
      if (entering) n += entering[c];
      if (leaving) n -= leaving[c];
      out[static_cast<size_t>(c) * h + r] = n > 0;
    }
  }
  return true;
}

} // namespace

double pixelWeight(int status) {
  if (status == kClean || status == kRepaired) return 1;
  if (status >= 1 && status <= 3) return 1.0 / (status + 1);
  return 0;
}

double diffWeight(double diff) {
  if (diff < 3) return 0;
  if (diff > 30) return 1;
  return (diff - 3) / 27;
}

Image* DefectImage::reconstruct(reconsMode_t rMode, int defsize) {
  reconsImage = defImage;
  if (defImage == nullptr) return nullptr;
  const int half = defsize < 1 ? 0 : defsize / 2;
  if (rMode == DETECT_ONLY) {
    GRAYImage* gray = defImage->convert_to_GRAY();
    if (gray == nullptr) return nullptr;
    defImage = gray;
    Image* painted = markCandidatePixels(gray);
    if (painted == nullptr) return nullptr;
    defImage = reconsImage = painted;
    return painted;
  }
  ImageData* store = defImage->imdata;
  if (defMap == nullptr || store == nullptr || store->data == nullptr) return reconsImage;
  const int h = store->m_height, w = store->m_width;
  nColors = store->m_samplesPerPixel;
  switch (rMode) {
  case MEDIAN: medianReconstruct(h, w, half, store->data); break;
  case CONTEXT: contextReconstruct(h, w, half, store->data); break;
  case DIRECTIONAL: directionalReconstruct(h, w, half, store->data); break;
  default: break;
  }
  return reconsImage;
}

Image* DefectImage::markCandidatePixels(Image* pGrayImage) {
  RGBImage* rgb = pGrayImage->convert_to_RGB();
  if (rgb == nullptr) return nullptr;
  ImageData* store = rgb->imdata;
  if (defMap == nullptr || store == nullptr || store->data == nullptr) return rgb;
  const size_t n = static_cast<size_t>(store->m_width) * store->m_height;
  for (size_t i = 0; i < n; ++i)
    if (defMap[i] == kDefect) {
      unsigned char* p = store->data + 3 * i;
      p[0] = 255;
      p[1] = p[2] = 0;
    }
  return rgb;
}

void DefectImage::medianReconstruct(int h, int w, int half, unsigned char* reconsData) {
  for (int row = 0; row < h; ++row)
    for (int col = 0; col < w; ++col) {
      unsigned char& entry = defMap[static_cast<size_t>(row) * w + col];
      if (entry != kDefect) continue;
      SetSamples(reconsData + (static_cast<size_t>(row) * w + col) * nColors,
                 medianLocalRecons(reconsData, half, row, col, w), nColors);
      entry = kRepaired;
    }
}

// The window is cut at the image's border, so a mark near it is repaired
// from the pixels that exist.
colorPixel_t DefectImage::medianLocalRecons(unsigned char* pData, int half, int row, int col, int w) {
  const int h = defImage->GetHeight();
  const int top = std::max(0, row - half), bottom = std::min(h - 1, row + half);
  const int left = std::max(0, col - half), right = std::min(w - 1, col + half);
  const size_t n = static_cast<size_t>(bottom - top + 1) * (right - left + 1);
  colorPixel_t result = PixelOf(pData + (static_cast<size_t>(row) * w + col) * nColors, nColors);
  try {
    windowValues.resize(n);
  } catch (const std::bad_alloc&) {
    return result;
  }
  for (int k = 0; k < nColors; ++k) {
    size_t i = 0;
    for (int r = top; r <= bottom; ++r)
      for (int c = left; c <= right; ++c) windowValues[i++] = pData[(static_cast<size_t>(r) * w + c) * nColors + k];
    auto middle = windowValues.begin() + static_cast<std::ptrdiff_t>((n - 1) / 2);
    std::nth_element(windowValues.begin(), middle, windowValues.end());
    SetSample(result, k, *middle);
  }
  return result;
}

void DefectImage::contextReconstruct(int h, int w, int half, unsigned char* reconsData) {
  const int R = half + 1;
  // Repairs turn marks into "repaired", never into 0, so the entries
  // that block a source patch stay the same throughout.
  std::vector<unsigned char> blocked;
  blockedByColumn = BlockedByColumn(defMap, h, w, R, blocked) ? blocked.data() : nullptr;
  const size_t pixel = static_cast<size_t>(nColors);
  for (int col = R; col < w - R; ++col)
    for (int row = R; row < h - R; ++row) {
      const size_t centre = static_cast<size_t>(row) * w + col;
      if (defMap[centre] != kDefect) continue;
      int nonDef = 0;
      for (int r = row - R; r <= row + R; ++r)
        for (int c = col - R; c <= col + R; ++c) nonDef += defMap[static_cast<size_t>(r) * w + c] != kDefect;
      int match_r = 0, match_c = 0;
      // Only a patch within 15 grey levels (root mean square) is copied,
      // so the search need not look at candidates beyond that: it finds
      // the same patch when one fits, and none otherwise.
      const long long fits = 225LL * nColors * nonDef;
      const double best = SearchBestMatch(reconsData, h, w, half, row, col, &match_r, &match_c, fits + 1);
      const double rms = std::sqrt(best / (nColors * nonDef));
      if (!(rms <= 15)) {
        SetSamples(reconsData + centre * pixel, medianLocalRecons(reconsData, half, row, col, w), nColors);
        defMap[centre] = kRepaired;
        continue;
      }
      for (int dr = -R; dr <= R; ++dr)
        for (int dc = -R; dc <= R; ++dc) {
          const size_t target = static_cast<size_t>(row + dr) * w + (col + dc);
          if (defMap[target] != kDefect) continue;
          const size_t source = static_cast<size_t>(match_r + dr) * w + (match_c + dc);
          std::memcpy(reconsData + target * pixel, reconsData + source * pixel, pixel);
          defMap[target] = kRepaired;
        }
    }
  blockedByColumn = nullptr;
}

// The winner is the candidate of smallest cost, the first in column order
// among equal ones. A few likely candidates (where the last search found
// its match, and the patches beside the target) are costed first, so that
// most of the others stop after a few samples, once their sum exceeds the
// best; the scan then keeps the column order's tie rule.
double DefectImage::search4bestMatch(unsigned char* reconsData, int h, int w, int half, int row, int col,
                                     int* match_r, int* match_c) {
  const long long side = 2 * half + 3;
  return SearchBestMatch(reconsData, h, w, half, row, col, match_r, match_c, side * side * 65536 + 10);
}

// `best` starts at `above`: only candidates that cost less are taken.
double DefectImage::SearchBestMatch(unsigned char* reconsData, int h, int w, int half, int row, int col,
                                    int* match_r, int* match_c, long long above) {
  const int R = half + 1, searchRadius = std::min(20 * half + 10, 100);
  long long best = above;
  const int rFrom = std::max(R, row - searchRadius), rTo = std::min(h - R, row + searchRadius);
  const int cFrom = std::max(R, col - searchRadius), cTo = std::min(w - R, col + searchRadius);
  // The compared samples of the target patch, as offsets from its centre.
  using Sample = ComparedSample;
  std::vector<Sample>& compared = comparedSamples;
  compared.clear();
  const std::ptrdiff_t pixel = nColors, stride = static_cast<std::ptrdiff_t>(w) * nColors;
  const unsigned char* centre = reconsData + (static_cast<std::ptrdiff_t>(row) * w + col) * pixel;
  for (int dr = -R; dr <= R; ++dr)
    for (int dc = -R; dc <= R; ++dc) {
      if (defMap[static_cast<size_t>(row + dr) * w + (col + dc)] == kDefect) continue;
      for (int k = 0; k < nColors; ++k) {
        const std::ptrdiff_t offset = dr * stride + dc * pixel + k;
        compared.push_back({offset, centre[offset]});
      }
    }
  auto patchIsClean = [&](int r, int c) {
    if (blockedByColumn != nullptr) return blockedByColumn[static_cast<size_t>(c) * h + r] == 0;
    for (int dr = -R; dr <= R; ++dr)
      for (int dc = -R; dc <= R; ++dc)
        if (defMap[static_cast<size_t>(r + dr) * w + (c + dc)] != kClean) return false;
    return true;
  };
  // The sum of squared differences, or a value above `bound` as soon as
  // the sum passes it.
  auto cost = [&](int r, int c, long long bound) {
    const unsigned char* candidate = reconsData + (static_cast<std::ptrdiff_t>(r) * w + c) * pixel;
    long long sum = 0;
    for (const Sample& s : compared) {
      const int d = candidate[s.offset] - s.value;
      sum += d * d;
      if (sum > bound) break;
    }
    return sum;
  };
  auto order = [&](int r, int c) { return static_cast<long long>(c) * h + r; };
  long long bestOrder = -1;
  auto consider = [&](int r, int c) {
    if (r < rFrom || r >= rTo || c < cFrom || c >= cTo || !patchIsClean(r, c)) return;
    const long long sum = cost(r, c, best);
    if (sum < best || (sum == best && bestOrder >= 0 && order(r, c) < bestOrder)) {
      best = sum;
      bestOrder = order(r, c);
      *match_r = r;
      *match_c = c;
    }
  };
  const int apart = 2 * R + 1;
  if (hasLastMatch) consider(row + lastMatch[0], col + lastMatch[1]);
  consider(row, col - apart);
  consider(row, col + apart);
  consider(row - apart, col);
  consider(row + apart, col);
  for (int c = cFrom; c < cTo; ++c)
    for (int r = rFrom; r < rTo; ++r) consider(r, c);
  if (bestOrder >= 0) {
    hasLastMatch = true;
    lastMatch[0] = *match_r - row;
    lastMatch[1] = *match_c - col;
  }
  return static_cast<double>(best);
}

void DefectImage::directionalReconstruct(int h, int w, int half, unsigned char* reconsData) {
  const int R = half + 1;
  for (int row = R; row < h - R; ++row)
    for (int col = R; col < w - R; ++col) {
      unsigned char& entry = defMap[static_cast<size_t>(row) * w + col];
      if (entry != kDefect) continue;
      SetSamples(reconsData + (static_cast<size_t>(row) * w + col) * nColors,
                 directionalLocalRecons(reconsData, half, row, col, w), nColors);
      entry = kRepaired;
    }
}

// Gradients of the window's usable pixels give the local structure's
// direction; the pixels on a line through the mark along it, weighed by
// distance, give the repair. Without a clear direction the window's
// weighted average serves.
colorPixel_t DefectImage::directionalLocalRecons(unsigned char* pData, int half, int row, int col, int w) {
  const int g = TestSample();
  const size_t pixel = static_cast<size_t>(nColors);
  auto at = [&](int r, int c) { return pData + (static_cast<size_t>(r) * w + c) * pixel; };
  auto entry = [&](int r, int c) { return defMap[static_cast<size_t>(r) * w + c]; };
  double sums[4] = {0, 0, 0, 0}, sumW = 0, sumWd = 0, sumA = 0, sumB = 0, sumS = 0;
  for (int r = row - half; r <= row + half; ++r)
    for (int c = col - half; c <= col + half; ++c) {
      const double pw = pixelWeight(entry(r, c));
      if (pw == 0) continue;
      const unsigned char* p = at(r, c);
      if (entry(r - 1, c) != kDefect && entry(r, c - 1) != kDefect) {
        const int v = p[g], dV = v - at(r - 1, c)[g], dH = v - at(r, c - 1)[g];
        const double mag = std::sqrt(static_cast<double>(dV * dV + dH * dH));
        const double wd = diffWeight(mag) * pw;
        sumWd += wd;
        if (mag > 0) {
          sumA += wd * std::abs(dV) / mag;
          sumB += wd * std::abs(dH) / mag;
          sumS += wd * Sign(dV) * Sign(dH);
        }
      }
      for (int k = 0; k < nColors; ++k) sums[k] += pw * p[k];
      sumW += pw;
    }
  colorPixel_t result = PixelOf(at(row, col), nColors);
  if (sumW <= 0) return result;
  auto fill = [&](const double* values, double divisor) {
    for (int k = 0; k < nColors; ++k) SetSample(result, k, static_cast<unsigned char>(values[k] / divisor));
    return result;
  };
  if (sumWd < 2) return fill(sums, sumW);
  const double A = sumA / sumWd, B = sumB / sumWd;
  const int s = sumS >= 0 ? 1 : -1;
  const bool vertical = B > A;
  if (!vertical && !(A > 0)) return fill(sums, sumW);
  const double slope = vertical ? -s * A / B : -s * B / A;
  const double falloff = -half * std::sqrt(2.0);
  double path[4] = {0, 0, 0, 0}, sigma = 0;
  for (int i = -half; i <= half; ++i) {
    const int k = static_cast<int>(i * slope);
    if (k < -half || k > half) continue;
    const int r = vertical ? row + i : row + k, c = vertical ? col + k : col + i;
    const double weight = std::exp(std::sqrt(static_cast<double>(i * i + k * k)) / falloff) * pixelWeight(entry(r, c));
    const unsigned char* p = at(r, c);
    for (int q = 0; q < nColors; ++q) path[q] += weight * p[q];
    sigma += weight;
  }
  if (sigma > 0.00001) return fill(path, sigma);
  return fill(sums, sumW);
}

// Every 0 within `radius` of a mark becomes a candidate, then every
// candidate a mark.
void DefectImage::DilateMarks(int h, int w, int half, int radius) {
  const int edge = std::max(half, radius);
  for (int row = edge; row < h - edge; ++row)
    for (int col = edge; col < w - edge; ++col) {
      if (defMap[static_cast<size_t>(row) * w + col] != kDefect) continue;
      for (int r = row - radius; r <= row + radius; ++r)
        for (int c = col - radius; c <= col + radius; ++c) {
          unsigned char& e = defMap[static_cast<size_t>(r) * w + c];
          if (e == kClean) e = kCandidate;
        }
    }
  for (size_t i = 0, n = static_cast<size_t>(h) * w; i < n; ++i)
    if (defMap[i] == kCandidate) defMap[i] = kDefect;
}

void DefectImage::extendDefMapAll(int h, int w, int half) {
  if (defMap != nullptr) DilateMarks(h, w, half, 1);
}

void DefectImage::extendDefMap2(int h, int w, int half) {
  if (defMap != nullptr) DilateMarks(h, w, half, half / 2);
}

// Each pixel counts the marks that touch it; four or more make it a mark,
// one to three stay as its count.
void DefectImage::extendDefMap(int h, int w, int half) {
  if (defMap == nullptr) return;
  const int edge = std::max(half, 1);
  for (int row = edge; row < h - edge; ++row)
    for (int col = edge; col < w - edge; ++col) {
      if (defMap[static_cast<size_t>(row) * w + col] != kDefect) continue;
      for (int r = row - 1; r <= row + 1; ++r)
        for (int c = col - 1; c <= col + 1; ++c) {
          unsigned char& e = defMap[static_cast<size_t>(r) * w + c];
          if (e != kDefect && e < 255) ++e;
        }
    }
  for (int row = edge; row < h - edge; ++row)
    for (int col = edge; col < w - edge; ++col) {
      unsigned char& e = defMap[static_cast<size_t>(row) * w + col];
      if (e > 3) e = kDefect;
    }
}

void rgb2yccConvert(int h, int w, unsigned char* pData) {
  const RGB2YCCTor converter;
  for (int r = 0; r < h; ++r) converter.rgb_ycc_row(pData + static_cast<size_t>(r) * 3 * w, w);
}

void ycc2rgbConvert(int h, int w, unsigned char* pData) {
  const RGB2YCCTor converter;
  for (int r = 0; r < h; ++r) converter.ycc_rgb_row(pData + static_cast<size_t>(r) * 3 * w, w);
}

} // namespace dustremoval
} // namespace tessal
