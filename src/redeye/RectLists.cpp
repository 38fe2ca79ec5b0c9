// Candidate lists, rectangle geometry, the size and shape filter and the
// duplicate removal.
#include "redeye/RectLists.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace tessal {
namespace redeye {
namespace {

// Keeps candidate rectangles in linked lists and decides which of them survive. The sorted
// container places each record on insertion, so records with the same centre row lie next to each
// other, and the row index relies on that. The index has to be built after the last insertion and
// before the closest-rectangle search; removals then keep it in step. Overlap rates depend on
// which rectangle comes first, so the duplicate removal measures each pair both ways, and it can
// delete while walking because removal hands back the successor.
int Sign(int a, int b) { return a < b ? -1 : a > b ? 1 : 0; }

} // namespace

int CRectComp::SequCompare(const CRectComp* ptr) const {
  if (int s = Sign(rect.GetCenterRow(), ptr->rect.GetCenterRow())) return s;
  if (int s = Sign(rect.GetCenterCol(), ptr->rect.GetCenterCol())) return s;
  return Sign(rect.bottom - rect.top + 1, ptr->rect.bottom - ptr->rect.top + 1);
}

CRectLink::~CRectLink() {
  for (CRectComp* r = phead; r;) {
    // The successor is read first, since the delete on the next line ends the record's lifetime.
    CRectComp* next = r->next;
    delete r;
    r = next;
  }
}

// Takes ownership and overwrites both links, so the record must not still be in another list.
int CRectLink::AddRect(CRectComp* mRect) {
  mRect->next = nullptr;
  mRect->prev = ptail;
  if (ptail)
    ptail->next = mRect;
  else
    phead = mRect;
  ptail = mRect;
  ++rectNum;
  return 1;
}

CRectComp* CRectLink::RemoveRect(CRectComp* ptr) {
  if (!phead || !ptr) return nullptr;
  CRectComp* next = ptr->next;
  if (ptr->prev)
    ptr->prev->next = next;
  else
    phead = next;
  if (next)
    next->prev = ptr->prev;
  else
    ptail = ptr->prev;
  // Cleared links let the caller, who now owns the record, put it into another list.
  ptr->next = ptr->prev = nullptr;
  --rectNum;
  return next;
}

CRectContainer::CRectContainer(int rows) {
  if (rows <= 0) return;
  rowPtr = new (std::nothrow) CRectComp*[static_cast<size_t>(rows)]();
  // rowRange stays 0 when the allocation fails, and AddRect then refuses every rectangle whose
  // bottom is 0 or more.
  if (rowPtr) rowRange = rows;
}

CRectContainer::~CRectContainer() { delete[] rowPtr; }

int CRectContainer::AddRect(CRectComp* mRect) {
  // A bottom below rowRange also keeps the centre row below it, so the record's row fits the
  // index.
  if (mRect->rect.bottom >= rowRange) return 0;
  CRectComp* before = nullptr;
  CRectComp* at = phead;
  while (at && mRect->SequCompare(at) > 0) before = at, at = at->next;
  mRect->prev = before;
  mRect->next = at;
  if (before)
    before->next = mRect;
  else
    phead = mRect;
  if (at) at->prev = mRect;
  ++rectNum;
  return 1;
}

// Unlinks without deleting, so ownership passes to the caller.
CRectComp* CRectContainer::DisconnectRect(CRectComp* ptr) {
  CRectComp* next = ptr->next;
  const int row = ptr->rect.GetCenterRow();
  // If the record headed its row, the entry moves to the successor when that shares the row and
  // otherwise becomes null; a stale entry would point at a record that may soon be deleted.
  if (rowPtr && row >= 0 && row < rowRange && rowPtr[row] == ptr)
    rowPtr[row] = next && next->rect.GetCenterRow() == row ? next : nullptr;
  if (ptr->prev)
    ptr->prev->next = next;
  else
    phead = next;
  if (next) next->prev = ptr->prev;
  ptr->next = ptr->prev = nullptr;
  --rectNum;
  return next;
}

CRectComp* CRectContainer::RemoveRect(CRectComp* ptr) {
  CRectComp* next = DisconnectRect(ptr);
  delete ptr;
  return next;
}

void CRectContainer::DeleteRects() {
  while (phead) RemoveRect(phead);
}

void CRectContainer::CreateRowIndex() {
  if (!rowPtr) return;
  int previous = -1;
  for (CRectComp* r = phead; r; r = r->next) {
    const int row = r->rect.GetCenterRow();
    // Only the first record of each run of equal centre rows is stored; the rest are reached
    // through next.
    if (row != previous && row >= 0 && row < rowRange) rowPtr[row] = r;
    previous = row;
  }
}

int IsInside(int row, int col, SRECT rect) {
  return rect.top <= row && row <= rect.bottom && rect.left <= col && col <= rect.right;
}

int IsInside(const SRECT& c, const SRECT& r) {
  return c.left >= r.left && c.right <= r.right && c.top >= r.top && c.bottom <= r.bottom;
}

void SetGreater(SRECT& c, const SRECT& r) {
  c.left = std::min(c.left, r.left);
  c.top = std::min(c.top, r.top);
  c.right = std::max(c.right, r.right);
  c.bottom = std::max(c.bottom, r.bottom);
}

void SetSmaller(SRECT& c, const SRECT& r) {
  c.left = std::max(c.left, r.left);
  c.top = std::max(c.top, r.top);
  c.right = std::min(c.right, r.right);
  c.bottom = std::min(c.bottom, r.bottom);
}

namespace {

// How much of c's extent (c1 - c0, without the +1) lies within m0..m1.
double AxisOverlapRate(int c0, int c1, int m0, int m1) {
  const double extent = c1 - c0;
  if (c0 > m0) {
    if (c0 >= m1) return 0;
    return c1 > m1 ? (m1 - c0) / extent : 1.0;
  }
  if (c1 > m0) return c1 < m1 ? (c1 - m0) / extent : (m1 - m0) / extent;
  return 0;
}

int AxisOverlap(int c0, int c1, int r0, int r1) { return c0 > r0 ? c0 < r1 : r0 < c1; }

} // namespace

double VerticalOverlapRate(const SRECT& c, const SRECT& m) { return AxisOverlapRate(c.top, c.bottom, m.top, m.bottom); }

double HorizontalOverlapRate(const SRECT& c, const SRECT& m) {
  return AxisOverlapRate(c.left, c.right, m.left, m.right);
}

// The product is a share of area: half covered on both axes gives 0.25.
double OverlapRate(const SRECT& c, const SRECT& m) { return VerticalOverlapRate(c, m) * HorizontalOverlapRate(c, m); }

int IsColOverlap(const SRECT& c, const SRECT& r) { return AxisOverlap(c.left, c.right, r.left, r.right); }
int IsRowOverlap(const SRECT& c, const SRECT& r) { return AxisOverlap(c.top, c.bottom, r.top, r.bottom); }
int IsOverlap(const SRECT& c, const SRECT& r) { return IsColOverlap(c, r) && IsRowOverlap(c, r); }

int SearchClosestRect(CRectContainer* cRect, int row0, int col0, int width, int height, CRectComp*& compRect) {
  if (!cRect->GetHeader() || !cRect->rowPtr) return 0;
  const int s = std::max(width, height);
  if (s / 16 < 1) return 0;
  // With a longer side of 640 the half-widths are 40, 80, 160 and 320. The first window with a hit
  // ends the search, and compRect is written only on a hit.
  for (int d = s / 16; d <= s / 2; d *= 2) {
    SRECT window;
    window.left = static_cast<short>(col0 - d);
    window.right = static_cast<short>(col0 + d);
    window.top = static_cast<short>(row0 - d);
    window.bottom = static_cast<short>(row0 + d);
    int best = -1;
    for (int r = std::max(0, row0 - d); r <= row0 + d && r < cRect->rowRange; ++r)
      for (CRectComp* c = cRect->rowPtr[r]; c && c->rect.GetCenterRow() == r; c = c->next) {
        if (!IsOverlap(c->rect, window)) continue;
        const int score = std::abs(c->rect.GetCenterRow() - row0) + std::abs(c->rect.GetCenterCol() - col0);
        if (best < 0 || score < best) best = score, compRect = c;
      }
    if (best >= 0) return 1;
  }
  return 0;
}

int FilterRects(CRectComp* compRect, int minEyeBallHeight, int maxEyeBallSize, int option) {
  const SRECT& r = compRect->rect;
  const short h = static_cast<short>(r.bottom - r.top + 1), w = static_cast<short>(r.right - r.left + 1);
  // A width under the minimum passes if the height makes up for it: with a minimum of 6, 8 high by
  // 4 wide passes and 6 by 5 fails.
  if (h < minEyeBallHeight || h + w < 2 * minEyeBallHeight) return 0;
  const short longer = h >= w ? h : w, shorter = h >= w ? w : h;
  if (longer > maxEyeBallSize) return 0;
  const float ratio = static_cast<float>(longer) / shorter;
  compRect->aspectRatio = ratio;
  // Option 1 asks for at least 40 % fill, other options for 20 %: an 8 x 4 box needs 13 pixels
  // here, but 7 below.
  if (option == 1) return !(ratio > 2.3f || h * w > 2.5 * compRect->size);
  return !(ratio > 2.0f || 5 * compRect->size < h * w);
}

namespace {

enum class Duplicate { None, RemoveA, RemoveB };

// One pass: every record A from the head against every record B after it;
// when decide removes A, the pass goes on with A's successor as A.
template <typename Decide>
void RemoveDuplicates(CRectContainer* cRect, Decide decide) {
  for (CRectComp* a = cRect->GetHeader(); a;) {
    bool removedA = false;
    for (CRectComp* b = a->next; b;) {
      const Duplicate d = decide(a, b);
      if (d == Duplicate::RemoveB) {
        b = cRect->RemoveRect(b);
      } else if (d == Duplicate::RemoveA) {
        // The old A is gone, so the inner loop must stop; the new A starts again with its own
        // successors.
        a = cRect->RemoveRect(a);
        removedA = true;
        break;
      } else {
        b = b->next;
      }
    }
    if (!removedA) a = a->next;
  }
}

} // namespace

void RemoveDup(CRectContainer* cRect) {
  // Overlapping candidates: the smaller red contrast goes.
  RemoveDuplicates(cRect, [](const CRectComp* a, const CRectComp* b) {
    // Both directions must exceed 0.3, so a small box inside a much larger one survives this pass
    // and is left to the next.
    if (!(OverlapRate(a->rect, b->rect) > 0.3 && OverlapRate(b->rect, a->rect) > 0.3)) return Duplicate::None;
    return a->redContrast >= b->redContrast ? Duplicate::RemoveB : Duplicate::RemoveA;
  });
  // Near-identical candidates: the smaller, or the lower weight, goes.
  RemoveDuplicates(cRect, [](const CRectComp* a, const CRectComp* b) {
    // One direction is enough here, which catches nested boxes.
    if (!(OverlapRate(b->rect, a->rect) > 0.9 || OverlapRate(a->rect, b->rect) > 0.9)) return Duplicate::None;
    bool removeB;
    // When the grey rectangles also agree, size decides; otherwise weight does, with size breaking
    // a tie. At equal size A goes.
    if (OverlapRate(b->grayRect, a->grayRect) > 0.7 && OverlapRate(a->grayRect, b->grayRect) > 0.7)
      removeB = a->rect.GetSize() > b->rect.GetSize();
    else if (a->weight != b->weight)
      removeB = a->weight > b->weight;
    else
      removeB = a->rect.GetSize() > b->rect.GetSize();
    return removeB ? Duplicate::RemoveB : Duplicate::RemoveA;
  });
}

} // namespace redeye
} // namespace tessal
