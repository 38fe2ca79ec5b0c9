// Run labelling: each row becomes runs; a run joins the components of the
// runs above it that share a column; a component whose last row lies
// above the current one is complete and emitted. Open components with
// several elements are cut back to one at the end of every row.
#include "redeye/RunLabelling.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace tessal {
namespace redeye {
namespace {

// Bounds are inclusive on all four sides, and rows grow downwards, so top holds the smallest row
// and bottom the largest; a one-row run has top equal to bottom.
struct BaseRect {
  int left, right, bottom, top;
};

struct RectGroup;

// Created for a run that touches nothing in the row above; later runs that touch it widen it
// instead of adding elements. grp points back to the owning group and is rewritten for the whole
// chain when groups merge.
struct RectElement {
  BaseRect rect;
  RectGroup* grp;
  short magicNum;
  int size;
  RectElement* next;
};

// One open component. It owns the malloc'ed chain from header to tail, while grpRect is a summary
// held by value and is not part of that chain.
struct RectGroup {
  RectElement* header;
  RectElement* tail;
  RectElement grpRect; // the group's box, number and pixel count
  int childNum;
  RectGroup* prev;
  RectGroup* next;
};

struct GroupContainer {
  RectGroup* header = nullptr;
  int childNum = 0;
};

// One run of foreground columns, both ends inclusive. pObject is borrowed from the group that owns
// the element and is null until the run is linked to a component.
struct Stripe {
  int left, right;
  RectElement* pObject;
};

// foreground is a bit mask rather than a pixel value: a byte belongs to the map when it shares a
// bit with the mask.
struct Limits {
  int minEyeBallHeight, maxEyeBallSize, foreground;
};

// Bit i set where byte i of the sixteen at p has a foreground bit.
unsigned ForegroundOf16(const unsigned char* p, __m128i foregroundBytes) {
  const __m128i bytes = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), foregroundBytes);
  return ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128()))) & 0xffff;
}

// Writes the runs from left to right and returns their number. Runs are separated by at least one
// background column, so an array of width entries is always large enough.
int ComputeStripes(const unsigned char* row, int width, Stripe* stripes, int foreground) {
  // Sixteen bytes at a time: where a run starts (foreground after
  // background) and where one has ended (background after foreground), in
  // the order of the columns.
  const __m128i foregroundBytes = _mm_set1_epi8(static_cast<char>(foreground));
  int n = 0, left = 0;
  unsigned inRun = 0;
  int x = 0;
  for (; x + 16 <= width; x += 16) {
    const unsigned fg = ForegroundOf16(row + x, foregroundBytes);
    const unsigned before = (fg << 1 | inRun) & 0xffff;
    // Shifting fg by one column and comparing marks each change. With fg = 0110 in binary, before
    // is 1100 and edges is 1010: bit 1 opens a run at column 1 and bit 3 closes it at column 2.
    // Clearing the lowest set bit moves on to the next change.
    for (unsigned edges = (fg ^ before); edges; edges &= edges - 1) {
      const int at = x + __builtin_ctz(edges);
      if (fg >> (at - x) & 1)
        left = at;
      else
        stripes[n++] = Stripe{left, at - 1, nullptr};
    }
    // The state of column 15 carries into the next block, so a run that crosses the boundary keeps
    // its left end and is not split.
    inRun = fg >> 15;
  }
  for (; x < width; ++x) {
    const unsigned fg = (row[x] & foreground) != 0;
    if (fg && !inRun) left = x;
    if (!fg && inRun) stripes[n++] = Stripe{left, x - 1, nullptr};
    inRun = fg;
  }
  // A run that reaches the last column has no background after it to close it.
  if (inRun) stripes[n++] = Stripe{left, width - 1, nullptr};
  return n;
}

// New groups go to the front, which is why the newest open component is visited first when groups
// are emitted.
void AddGroupToContainer(GroupContainer* container, RectGroup* grp) {
  grp->prev = nullptr;
  grp->next = container->header;
  if (container->header) container->header->prev = grp;
  container->header = grp;
  ++container->childNum;
}

void FreeGroup(RectGroup* grp) {
  for (RectElement* e = grp->header; e;) {
    RectElement* next = e->next;
    std::free(e);
    e = next;
  }
  std::free(grp);
}

// Unlinks grp (its elements stay); returns the group that followed it.
RectGroup* UnlinkGroup(GroupContainer* container, RectGroup* grp) {
  RectGroup* next = grp->next;
  if (grp->prev)
    grp->prev->next = next;
  else
    container->header = next;
  if (next) next->prev = grp->prev;
  --container->childNum;
  return next;
}

void FreeContainer(GroupContainer* container) {
  while (container->header) {
    RectGroup* grp = container->header;
    UnlinkGroup(container, grp);
    FreeGroup(grp);
  }
}

// A new element and group for one run; false when memory runs out.
bool CreateObject(int line, Stripe* stripe, GroupContainer* container, short* magicNum) {
  // Both blocks are obtained before anything is linked, so a failure leaves the container, the
  // number and the stripe unchanged.
  RectElement* e = static_cast<RectElement*>(std::malloc(sizeof(RectElement)));
  RectGroup* grp = static_cast<RectGroup*>(std::malloc(sizeof(RectGroup)));
  if (!e || !grp) {
    std::free(e);
    std::free(grp);
    return false;
  }
  const int length = stripe->right - stripe->left + 1;
  *e = RectElement{BaseRect{stripe->left, stripe->right, line, line}, grp, *magicNum, length, nullptr};
  *grp = RectGroup{e, e, *e, 1, nullptr, nullptr};
  grp->grpRect.next = nullptr;
  ++*magicNum;
  AddGroupToContainer(container, grp);
  stripe->pObject = e;
  return true;
}

// top is left alone because rows arrive in increasing order, so a later run can never lie above
// the box.
void Widen(BaseRect& rect, int left, int right, int line) {
  rect.left = std::min(rect.left, left);
  rect.right = std::max(rect.right, right);
  rect.bottom = std::max(rect.bottom, line);
}

// Element and group are updated together so that the group's box and pixel count stay the totals
// of its chain.
void UpdateRect(RectElement* e, const Stripe* stripe, int line) {
  const int length = stripe->right - stripe->left + 1;
  Widen(e->rect, stripe->left, stripe->right, line);
  e->size += length;
  Widen(e->grp->grpRect.rect, stripe->left, stripe->right, line);
  e->grp->grpRect.size += length;
}

// Joins two components by appending one chain to the other; the group with the lower number
// survives. No element is freed here, so stripes that point into the absorbed chain stay valid and
// reach the surviving group through grp. Returns 0 when both are already in one group.
int MergeGroup(RectElement* e1, RectElement* e2, GroupContainer* container) {
  RectGroup* g1 = e1->grp;
  RectGroup* g2 = e2->grp;
  if (!g1 || !g2 || g1 == g2) return 0;
  RectGroup* keep = g1->grpRect.magicNum <= g2->grpRect.magicNum ? g1 : g2;
  RectGroup* gone = keep == g1 ? g2 : g1;
  for (RectElement* e = gone->header; e; e = e->next) e->grp = keep;
  keep->tail->next = gone->header;
  keep->tail = gone->tail;
  keep->childNum += gone->childNum;
  keep->grpRect.size += gone->grpRect.size;
  BaseRect& box = keep->grpRect.rect;
  const BaseRect& other = gone->grpRect.rect;
  box.left = std::min(box.left, other.left);
  box.right = std::max(box.right, other.right);
  box.top = std::min(box.top, other.top);
  box.bottom = std::max(box.bottom, other.bottom);
  UnlinkGroup(container, gone);
  std::free(gone);
  return 1;
}

// Emits the complete groups and renumbers the open ones; false when memory
// runs out.
bool ConsolidateGroups(GroupContainer* container, int line, CRectLink* cRect, short* magicNum, const Limits& limits) {
  short n = 1;
  for (RectGroup* grp = container->header; grp;) {
    // A group that gained a run in this row has bottom equal to line and may still grow. Any other
    // group was not touched by this row and can be emitted.
    if (grp->grpRect.rect.bottom == line) {
      // Numbering restarts at 1 in each pass, so the numbers follow the count of open groups
      // rather than the total seen in the image.
      grp->grpRect.magicNum = n++;
      if (grp->childNum > 1) {
        // The header must be the element that survives, because the stripes of the current row
        // have already been pointed at it.
        for (RectElement* e = grp->header->next; e;) {
          RectElement* next = e->next;
          std::free(e);
          e = next;
        }
        RectElement* header = grp->header;
        header->rect = grp->grpRect.rect;
        header->magicNum = grp->grpRect.magicNum;
        header->size = grp->grpRect.size;
        header->next = nullptr;
        grp->tail = header;
        grp->childNum = 1;
      }
      grp = grp->next;
      continue;
    }
    CRectComp* comp = new (std::nothrow) CRectComp;
    if (!comp) return false;
    const BaseRect& box = grp->grpRect.rect;
    comp->rect.left = static_cast<short>(box.left);
    comp->rect.right = static_cast<short>(box.right);
    comp->rect.top = static_cast<short>(box.top);
    comp->rect.bottom = static_cast<short>(box.bottom);
    comp->grayRect = comp->rect;
    // The record's size is a short, so larger counts saturate: 40000 pixels are stored as 32767.
    comp->size = static_cast<short>(std::min(grp->grpRect.size, 32767));
    comp->edgeIndex = static_cast<short>(limits.foreground);
    if (FilterRects(comp, limits.minEyeBallHeight, limits.maxEyeBallSize, 1))
      cRect->AddRect(comp);
    else
      delete comp;
    // The successor is taken while unlinking, before the group's memory is released.
    RectGroup* next = UnlinkGroup(container, grp);
    FreeGroup(grp);
    grp = next;
  }
  *magicNum = n;
  return true;
}

bool ProcessStripes(Stripe* curr, int currNum, int line, Stripe* prev, int prevNum, GroupContainer* container,
                    CRectLink* cRect, short* magicNum, const Limits& limits) {
  int p = 0;
  for (int i = 0; i < currNum; ++i) {
    Stripe& c = curr[i];
    while (p < prevNum && prev[p].left <= c.right) {
      if (prev[p].right >= c.left) {
        if (!c.pObject) {
          c.pObject = prev[p].pObject;
          UpdateRect(c.pObject, &c, line);
        } else if (prev[p].pObject != c.pObject) {
          MergeGroup(prev[p].pObject, c.pObject, container);
        }
      }
      // A run above that reaches at least as far right may also touch the next current run, so p
      // stays on it. With 0..9 above 2..3 and 6..7, both lower runs find the same element.
      if (prev[p].right >= c.right) break;
      ++p;
    }
  }
  for (int i = 0; i < currNum; ++i)
    if (!curr[i].pObject && !CreateObject(line, &curr[i], container, magicNum)) return false;
  // Needed after all merges and before consolidation, which frees every element but the header;
  // otherwise the next row would follow dangling pointers.
  for (int i = 0; i < currNum; ++i) curr[i].pObject = curr[i].pObject->grp->header;
  return ConsolidateGroups(container, line, cRect, magicNum, limits);
}

} // namespace

int FastConnectnessLabel(const unsigned char* input, unsigned int width, unsigned int height, CRectLink* cRect,
                         unsigned char foreground, int minEyeBallHeight, int maxEyeBallSize) {
  if (foreground == 0 || width == 0 || height == 0) return 0;
  std::vector<Stripe> prevRow, currRow;
  try {
    prevRow.resize(width);
    currRow.resize(width);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  const int w = static_cast<int>(width), h = static_cast<int>(height);
  const Limits limits{minEyeBallHeight, maxEyeBallSize, foreground};
  int line = 0, prevNum = 0;
  // Leading blank rows are skipped. The loop has already advanced line when it stops, so the runs
  // found belong to line - 1.
  for (; line < h && prevNum == 0; ++line)
    prevNum = ComputeStripes(input + static_cast<size_t>(line) * w, w, prevRow.data(), foreground);
  if (prevNum == 0) return 0;
  GroupContainer container;
  short magicNum = 1;
  bool ok = true;
  for (int i = 0; i < prevNum && ok; ++i) ok = CreateObject(line - 1, &prevRow[i], &container, &magicNum);
  for (; line < h && ok; ++line) {
    const int currNum = ComputeStripes(input + static_cast<size_t>(line) * w, w, currRow.data(), foreground);
    ok = ProcessStripes(currRow.data(), currNum, line, prevRow.data(), prevNum, &container, cRect, &magicNum,
                        limits);
    // The finished row becomes the one above, and the old buffer is reused for the next row.
    std::swap(prevRow, currRow);
    prevNum = currNum;
  }
  // No box can have its bottom at row h, so this pass emits every group still open, including
  // those touching the last row.
  if (ok) ok = ConsolidateGroups(&container, h, cRect, &magicNum, limits);
  // Holds groups only after a failure; a successful last pass has emptied the container.
  FreeContainer(&container);
  return ok ? 1 : 0;
}

int FastConnectnessLabel(const unsigned char* input, unsigned int width, unsigned int height, CRectLink* cRect,
                         int minEyeBallHeight, int maxEyeBallSize) {
  // With all eight bits in the mask, any non-zero byte is foreground and the records carry 255 as
  // edgeIndex.
  return FastConnectnessLabel(input, width, height, cRect, 0xFF, minEyeBallHeight, maxEyeBallSize);
}

// Grows the component with an explicit stack instead of recursion. The caller must set containRect
// and objectSize beforehand, since both are only extended here, and objectCount must differ from
// kUnlabelled, or visited pixels would look unvisited.
int PixelLabel(FloodFill& state, short row0, short col0) {
  UShortMatrix& m = *state.labelMatrix;
  if (row0 < 0 || col0 < 0 || row0 >= m.h || col0 >= m.w) return 0;
  if (m.p[static_cast<size_t>(row0) * m.w + col0] != kUnlabelled) return 0;
  static const int kRowSteps[4] = {0, -1, 0, 1}, kColSteps[4] = {1, 0, -1, 0}; // E, N, W, S
  const unsigned short label = static_cast<unsigned short>(state.objectCount);
  // The pixel is labelled when it is pushed, not when it is popped, so it cannot be pushed again
  // by another neighbour or counted twice.
  const auto take = [&](int r, int c, std::vector<int>& pending) {
    m.p[static_cast<size_t>(r) * m.w + c] = label;
    ++state.objectSize;
    SRECT& box = state.containRect;
    box.left = std::min<short>(box.left, static_cast<short>(c));
    box.right = std::max<short>(box.right, static_cast<short>(c));
    box.top = std::min<short>(box.top, static_cast<short>(r));
    box.bottom = std::max<short>(box.bottom, static_cast<short>(r));
    pending.push_back(r);
    pending.push_back(c);
  };
  std::vector<int> pending;
  take(row0, col0, pending);
  while (!pending.empty()) {
    // Row was pushed before column, so the column comes off first.
    const int c = pending.back();
    pending.pop_back();
    const int r = pending.back();
    pending.pop_back();
    for (int k = 0; k < 4; ++k) {
      const int nr = r + kRowSteps[k], nc = c + kColSteps[k];
      if (nr < 0 || nc < 0 || nr >= m.h || nc >= m.w) continue;
      if (m.p[static_cast<size_t>(nr) * m.w + nc] == kUnlabelled) take(nr, nc, pending);
    }
  }
  return 1;
}

// The caller owns both the matrix and the list. When the matrix allocation fails, cRect is left as
// it was.
UShortMatrix* ConnectnessLabel(const cImage* input, CRectLink*& cRect, int minEyeBallHeight, int maxEyeBallSize) {
  std::unique_ptr<UShortMatrix> matrix;
  try {
    matrix.reset(new UShortMatrix(input->h, input->w, static_cast<const unsigned short*>(nullptr)));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  Convert2BinaryShortMatrix(input, matrix.get(), kUnlabelled);
  cRect = new CRectLink;
  FloodFill state;
  state.labelMatrix = matrix.get();
  for (int r = 0; r < input->h; ++r)
    for (int c = 0; c < input->w; ++c) {
      if (matrix->p[static_cast<size_t>(r) * input->w + c] != kUnlabelled) continue;
      // A label equal to kUnlabelled could not be told from the mark, so labelling stops there
      // with what it has.
      if (++state.objectCount >= kUnlabelled) return matrix.release();
      // The box starts at the seed pixel; keeping the previous component's box would merge its
      // extent into this one.
      state.containRect.left = state.containRect.right = static_cast<short>(c);
      state.containRect.top = state.containRect.bottom = static_cast<short>(r);
      state.objectSize = 0;
      PixelLabel(state, static_cast<short>(r), static_cast<short>(c));
      std::unique_ptr<CRectComp> comp(new CRectComp);
      comp->rect = comp->grayRect = state.containRect;
      // The record's edgeIndex is the component's label in the matrix. A rejected component loses
      // its record, but its pixels keep the label and the number is not reused.
      comp->edgeIndex = static_cast<short>(state.objectCount);
      comp->size = static_cast<short>(std::min(state.objectSize, 32767));
      if (maxEyeBallSize <= 0 || FilterRects(comp.get(), minEyeBallHeight, maxEyeBallSize, 1))
        cRect->AddRect(comp.release());
    }
  return matrix.release();
}

} // namespace redeye
} // namespace tessal
