// Disc feathering of a pupil mask. Each pixel's new weight is the share of
// marked pixels in a disc around it. The disc is summed row by row from
// prefix sums of the memberships on entry, so a pixel costs one step per
// disc row instead of one per disc position, with the same integer counts.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "redeye/BufferCorrection.h"

namespace tessal {
namespace redeye {
namespace {

// Per mask row, the number of members left of each column c, for c from
// -pad to width + pad: 0 left of the row, the row's total right of it, so
// that the difference of two entries counts the members of a span clipped
// to the mask. A member is a byte with bit 0 set, or with anyNonZero any
// non-zero byte (what bit 0 becomes once the mask is made 0 and 1).
// Inside() holds the same for a row of members only: the positions of a
// span that lie inside the mask.
class MembershipRows {
public:
  bool Build(const unsigned char* mask, int width, int height, int pad, bool anyNonZero = false) {
    width_ = width;
    height_ = height;
    pad_ = pad;
    stride_ = static_cast<size_t>(width) + 1 + 2 * static_cast<size_t>(pad);
    try {
      counts_.assign(stride_ * static_cast<size_t>(height), 0);
      inside_.assign(stride_, 0);
    } catch (const std::bad_alloc&) {
      return false;
    }
    for (int r = 0; r < height; ++r) {
      const unsigned char* row = mask + static_cast<size_t>(r) * width;
      uint32_t* out = &counts_[static_cast<size_t>(r) * stride_ + static_cast<size_t>(pad)];
      for (int c = 0; c < width; ++c) out[c + 1] = out[c] + (anyNonZero ? row[c] != 0 : (row[c] & 1u));
      std::fill(out + width + 1, out + width + 1 + pad, out[width]);
    }
    uint32_t* in = &inside_[static_cast<size_t>(pad)];
    for (int c = 0; c <= width + pad; ++c) in[c] = static_cast<uint32_t>(std::min(c, width));
    return true;
  }

  int width() const { return width_; }
  int height() const { return height_; }
  // Entries -pad .. width + pad are valid.
  const uint32_t* Row(int r) const { return &counts_[static_cast<size_t>(r) * stride_ + static_cast<size_t>(pad_)]; }
  const uint32_t* Inside() const { return &inside_[static_cast<size_t>(pad_)]; }

private:
  std::vector<uint32_t> counts_, inside_;
  size_t stride_ = 0;
  int width_ = 0;
  int height_ = 0;
  int pad_ = 0;
};

// For a disc of radius r, the largest |dx| with dx² + dy² <= r² for each
// dy = 0..r (the positions whose distance sqrt(dx² + dy²) is at most r).
class DiscRows {
public:
  const std::vector<int>& For(int r) {
    if (r == radius_) return halfWidths_;
    radius_ = r;
    halfWidths_.resize(static_cast<size_t>(r) + 1);
    const long long r2 = static_cast<long long>(r) * r;
    long long half = r;
    for (long long dy = 0; dy <= r; ++dy) {
      while (half * half + dy * dy > r2) --half;
      halfWidths_[static_cast<size_t>(dy)] = static_cast<int>(half);
    }
    return halfWidths_;
  }

private:
  int radius_ = -1;
  std::vector<int> halfWidths_;
};

// Sums the discs of radius r around pixels x0 .. x1 - 1 of row y: set[i]
// gets the members, count[i] the positions inside the mask of the disc
// around x0 + i. Disc row by disc row, one subtraction per pixel and row in
// a loop along the row; the padded prefix rows clip the spans to the mask.
void SumDiscs(const MembershipRows& rows, const std::vector<int>& halfWidths, int y, int x0, int x1,
              int32_t* __restrict set, int32_t* __restrict count) {
  const int n = x1 - x0;
  std::fill(set, set + n, 0);
  std::fill(count, count + n, 0);
  const int r = static_cast<int>(halfWidths.size()) - 1;
  const uint32_t* inside = rows.Inside();
  // The rows dy above and below share a half-width: one pass adds both.
  for (int dy = 0; dy <= r; ++dy) {
    const int above = y - dy, below = y + dy;
    const bool hasAbove = above >= 0, hasBelow = dy > 0 && below < rows.height();
    if (!hasAbove && !hasBelow) continue;
    const int hw = halfWidths[static_cast<size_t>(dy)];
    const uint32_t* __restrict inRight = inside + x0 + hw + 1;
    const uint32_t* __restrict inLeft = inside + x0 - hw;
    if (hasAbove && hasBelow) {
      const uint32_t* __restrict aRight = rows.Row(above) + x0 + hw + 1;
      const uint32_t* __restrict aLeft = rows.Row(above) + x0 - hw;
      const uint32_t* __restrict bRight = rows.Row(below) + x0 + hw + 1;
      const uint32_t* __restrict bLeft = rows.Row(below) + x0 - hw;
      for (int i = 0; i < n; ++i) {
        set[i] += static_cast<int32_t>((aRight[i] - aLeft[i]) + (bRight[i] - bLeft[i]));
        count[i] += static_cast<int32_t>(2 * (inRight[i] - inLeft[i]));
      }
    } else {
      const uint32_t* P = rows.Row(hasAbove ? above : below);
      const uint32_t* __restrict right = P + x0 + hw + 1;
      const uint32_t* __restrict left = P + x0 - hw;
      for (int i = 0; i < n; ++i) {
        set[i] += static_cast<int32_t>(right[i] - left[i]);
        count[i] += static_cast<int32_t>(inRight[i] - inLeft[i]);
      }
    }
  }
}

// The weight in the upper seven bits, the byte's own membership in bit 0.
unsigned char FeatheredByte(long long set, long long divisor, unsigned char own) {
  const int weight = static_cast<int>(static_cast<double>(set) / static_cast<double>(divisor) * 255);
  return static_cast<unsigned char>((weight & ~1) | (own & 1));
}

// Prefix entries a disc of the feather's radius reaches past the mask.
int DiscPad(int feather) { return std::max(feather, 0) / 2 + 1; }

int CountMarked(const unsigned char* mask, int width, int height) {
  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  return static_cast<int>(std::count_if(mask, mask + n, [](unsigned char m) { return m != 0; }));
}

// Working rows of one mask row: each pixel's disc radius and its sums.
struct RowSums {
  explicit RowSums(int width) : radius(width), set(width), count(width) {}
  std::vector<int> radius;
  std::vector<int32_t> set, count;
};

void FeatherAdaptive(unsigned char* mask, int width, int height, int feather, const MembershipRows& rows) {
  int cx = 0, cy = 0;
  ccmMaskCentroid(mask, width, height, &cx, &cy);
  const int R = feather / 2;
  DiscRows discs;
  RowSums sums(width);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      int r = 0;
      if (R > 0) {
        const long long ex = x - cx, ey = y - cy;
        const double d = std::sqrt(static_cast<double>(ex * ex + ey * ey)) / R;
        r = static_cast<int>(std::min(1.0, d * d) * R);
      }
      sums.radius[static_cast<size_t>(x)] = r;
    }
    // Runs of one radius share their disc rows.
    for (int x0 = 0; x0 < width;) {
      const int r = sums.radius[static_cast<size_t>(x0)];
      int x1 = x0 + 1;
      while (x1 < width && sums.radius[static_cast<size_t>(x1)] == r) ++x1;
      SumDiscs(rows, discs.For(r), y, x0, x1, &sums.set[static_cast<size_t>(x0)], &sums.count[static_cast<size_t>(x0)]);
      x0 = x1;
    }
    unsigned char* row = mask + static_cast<size_t>(y) * width;
    for (int x = 0; x < width; ++x)
      row[x] = FeatheredByte(sums.set[static_cast<size_t>(x)], sums.count[static_cast<size_t>(x)], row[x]);
  }
}

} // namespace

int ccmEstimateFeather(const unsigned char* pMaskBuffer, int nMaskWidth, int nMaskHeight) {
  const int n = CountMarked(pMaskBuffer, nMaskWidth, nMaskHeight);
  return static_cast<int>(std::sqrt(n / 3.1416) + 0.5);
}

void ccmMaskCentroid(const unsigned char* pMaskBuffer, int nMaskWidth, int nMaskHeight, int* pMeanX,
                     int* pMeanY) {
  long long sumX = 0, sumY = 0, n = 0;
  for (int y = 0; y < nMaskHeight; ++y) {
    const unsigned char* row = pMaskBuffer + static_cast<size_t>(y) * nMaskWidth;
    for (int x = 0; x < nMaskWidth; ++x) {
      if (row[x] == 0) continue;
      sumX += x;
      sumY += y;
      ++n;
    }
  }
  *pMeanX = n ? static_cast<int>(sumX / n) : 0;
  *pMeanY = n ? static_cast<int>(sumY / n) : 0;
}

bool ccmShapeFeatherMaskAdaptive(unsigned char* pMaskBuffer, int nMaskWidth, int nMaskHeight, int nFeather) {
  MembershipRows rows;
  if (!rows.Build(pMaskBuffer, nMaskWidth, nMaskHeight, DiscPad(nFeather))) return false;
  FeatherAdaptive(pMaskBuffer, nMaskWidth, nMaskHeight, nFeather, rows);
  return true;
}

bool ccmFeatherMask(unsigned char* pMaskBuffer, int nMaskWidth, int nMaskHeight, int nFeather) {
  MembershipRows rows;
  if (!rows.Build(pMaskBuffer, nMaskWidth, nMaskHeight, DiscPad(nFeather), true)) return false;
  const size_t n = static_cast<size_t>(nMaskWidth) * static_cast<size_t>(nMaskHeight);
  for (size_t i = 0; i < n; ++i) pMaskBuffer[i] = pMaskBuffer[i] != 0;
  FeatherAdaptive(pMaskBuffer, nMaskWidth, nMaskHeight, nFeather, rows);
  return true;
}

bool ccmShapeFeatherMask(unsigned char* pMaskBuffer, int nMaskWidth, int nMaskHeight, int nFeather) {
  MembershipRows rows;
  if (!rows.Build(pMaskBuffer, nMaskWidth, nMaskHeight, DiscPad(nFeather))) return false;
  const int R = nFeather / 2;
  DiscRows discs;
  const std::vector<int>& halfWidths = discs.For(R);
  long long area = 2LL * halfWidths[0] + 1;
  for (int dy = 1; dy <= R; ++dy) area += 2 * (2LL * halfWidths[static_cast<size_t>(dy)] + 1);
  RowSums sums(nMaskWidth);
  for (int y = 0; y < nMaskHeight; ++y) {
    SumDiscs(rows, halfWidths, y, 0, nMaskWidth, sums.set.data(), sums.count.data());
    unsigned char* row = pMaskBuffer + static_cast<size_t>(y) * nMaskWidth;
    for (int x = 0; x < nMaskWidth; ++x) row[x] = FeatheredByte(sums.set[static_cast<size_t>(x)], area, row[x]);
  }
  return true;
}

} // namespace redeye
} // namespace tessal
