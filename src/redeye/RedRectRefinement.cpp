// Refinement of a candidate rectangle toward the block of a map with the
// highest mean: one step toward the brightest neighbouring block, then each
// side in turn moved to where the block's mean peaks.
#include <algorithm>

#include "redeye/CandidateMaps.h"
#include "redeye/NeighbourSteps.h"

namespace tessal {
namespace redeye {
namespace {

struct Bounds {
  int left, right, top, bottom;
};

double Mean(const Bounds& b, const IntegralValue* integral, const cImage* map) {
  return BlockAverageValue(b.top, b.left, b.bottom - b.top + 1, b.right - b.left + 1, integral, map);
}

// The side (a member of Bounds) moved from its place to limit by step, to
// the position of the greatest mean; the later position wins a tie.
int BestSide(Bounds b, int Bounds::*side, int limit, int step, const IntegralValue* integral, const cImage* map) {
  double best = 0;
  int bestAt = b.*side;
  for (int at = b.*side; step < 0 ? at >= limit : at <= limit; at += step) {
    b.*side = at;
    const double mean = Mean(b, integral, map);
    if (mean >= best) {
      best = mean;
      bestAt = at;
    }
  }
  return bestAt;
}

} // namespace

int LocateRedRect(CRectComp* compRect, const cImage* input, const IntegralValue* pIntegralBuf, int minEyeBallHeight,
                  int maxEyeBallSize) {
  const SRECT& r = compRect->rect;
  Bounds b{r.left, r.right, r.top, r.bottom};
  if (b.right == b.left) ++b.right;
  if (b.bottom == b.top) ++b.bottom;
  if (!(b.right + 1 < input->w && b.left - 1 > 0 && b.bottom + 1 < input->h && b.top - 1 > 0)) return 0;
  const int w = b.right - b.left + 1, h = b.bottom - b.top + 1;

  double best = Mean(b, pIntegralBuf, input);
  int direction = -1;
  for (int k = 0; k < 8; ++k) {
    const Bounds moved{b.left + offset_col[k], b.right + offset_col[k], b.top + offset_row[k],
                       b.bottom + offset_row[k]};
    const double mean = Mean(moved, pIntegralBuf, input);
    if (mean > best) {
      best = mean;
      direction = k;
    }
  }
  if (direction >= 0) {
    b.left += offset_col[direction], b.right += offset_col[direction];
    b.top += offset_row[direction], b.bottom += offset_row[direction];
  }

  const int margin = std::min(w, h) + 3;
  const int topLimit = std::max(0, b.top - margin), bottomLimit = std::min(input->h - 1, b.bottom + margin);
  const int leftLimit = std::max(0, b.left - margin), rightLimit = std::min(input->w - 1, b.right + margin);
  b.top = BestSide(b, &Bounds::top, topLimit, -1, pIntegralBuf, input);
  b.bottom = BestSide(b, &Bounds::bottom, bottomLimit, 1, pIntegralBuf, input);
  b.left = BestSide(b, &Bounds::left, leftLimit, -1, pIntegralBuf, input);
  b.right = BestSide(b, &Bounds::right, rightLimit, 1, pIntegralBuf, input);

  SRECT& out = compRect->rect;
  out.left = static_cast<short>(b.left), out.right = static_cast<short>(b.right);
  out.top = static_cast<short>(b.top), out.bottom = static_cast<short>(b.bottom);
  return FilterRects(compRect, minEyeBallHeight, maxEyeBallSize, 2);
}

} // namespace redeye
} // namespace tessal
