// The detector's candidate rectangles and the lists that hold them: an
// unsorted list for labelled candidates and a container sorted by centre
// with a row index, plus the rectangle geometry and the duplicate removal.
// All bounds are inclusive.
#pragma once

namespace tessal {
namespace redeye {

// The largest image side the detector's 16-bit geometry holds.
constexpr int kMaxImageSide = 32767;

struct SRECT {
  short left = 0;
  short right = 0;
  short top = 0;
  short bottom = 0;

  short GetWidth() const { return static_cast<short>(right - left + 1); }
  short GetHeight() const { return static_cast<short>(bottom - top + 1); }
  int GetSize() const { return GetHeight() * GetWidth(); }
  int GetCenterCol() const { return (left + right) / 2; }
  int GetCenterRow() const { return (top + bottom) / 2; }
};

// One candidate; it owns its feature vector (51 doubles).
struct CRectComp {
  CRectComp() = default;
  ~CRectComp() { delete[] pFeatureVec; }
  CRectComp(const CRectComp&) = delete;
  CRectComp& operator=(const CRectComp&) = delete;

  // By centre row, then centre column, then height: -1, 0 or 1.
  int SequCompare(const CRectComp* ptr) const;

  SRECT rect;
  SRECT grayRect;
  short edgeIndex = 0;
  char textColor = 0;
  short size = 0;
  unsigned char threshold = 0;
  double centerRed = 0, neighborRed = 0;
  double centerGray = 0, neighborGray = 0;
  char preLabel = 0;
  double redContrast = 0;
  double* pFeatureVec = nullptr;
  double aspectRatio = 0;
  double weight = 0;
  CRectComp* next = nullptr;
  CRectComp* prev = nullptr;
};

// Unsorted, owns its records.
class CRectLink {
public:
  CRectLink() = default;
  ~CRectLink();
  CRectLink(const CRectLink&) = delete;
  CRectLink& operator=(const CRectLink&) = delete;

  CRectComp* GetHeader() const { return phead; }
  int GetRectNum() const { return rectNum; }
  // Appends at the tail; returns 1.
  int AddRect(CRectComp* mRect);
  // Unlinks ptr without deleting it; returns its successor (null when the
  // list is empty).
  CRectComp* RemoveRect(CRectComp* ptr);

  CRectComp* phead = nullptr;
  CRectComp* ptail = nullptr;
  int rectNum = 0;
};

// Sorted by SequCompare, newest first among equals; rowPtr[r] is the first
// record whose centre row is r once CreateRowIndex has run. The records are
// released by DeleteRects, not by the destructor.
class CRectContainer {
public:
  explicit CRectContainer(int rowRange);
  ~CRectContainer();
  CRectContainer(const CRectContainer&) = delete;
  CRectContainer& operator=(const CRectContainer&) = delete;

  CRectComp* GetHeader() const { return phead; }
  int GetRectNum() const { return rectNum; }
  int GetRowRange() const { return rowRange; }
  // 1, or 0 (the caller keeps the record) when its bottom is not below
  // rowRange.
  int AddRect(CRectComp* mRect);
  CRectComp* DisconnectRect(CRectComp* ptr);
  CRectComp* RemoveRect(CRectComp* ptr);
  void DeleteRects();
  void CreateRowIndex();

  CRectComp* phead = nullptr;
  int rectNum = 0;
  int rowRange = 0;
  CRectComp** rowPtr = nullptr;
};

int IsInside(int row, int col, SRECT rect);
int IsInside(const SRECT& cRect, const SRECT& rect);
void SetGreater(SRECT& cRect, const SRECT& rect);
void SetSmaller(SRECT& cRect, const SRECT& rect);
// Overlap relative to the first rectangle's extent (not symmetric).
double VerticalOverlapRate(const SRECT& cRect, const SRECT& mRect);
double HorizontalOverlapRate(const SRECT& cRect, const SRECT& mRect);
double OverlapRate(const SRECT& cRect, const SRECT& mRect);
// Strict: rectangles sharing one column or row do not overlap.
int IsColOverlap(const SRECT& cRect, const SRECT& rect);
int IsRowOverlap(const SRECT& cRect, const SRECT& rect);
int IsOverlap(const SRECT& cRect, const SRECT& rect);
// The record nearest (row0, col0) in growing square windows; 1 when found.
int SearchClosestRect(CRectContainer* cRect, int row0, int col0, int width, int height, CRectComp*& compRect);

// Size and shape limits of a labelled component; 1 keeps it. Writes
// aspectRatio once the size limits pass.
int FilterRects(CRectComp* compRect, int minEyeBallHeight, int maxEyeBallSize, int option);

// Deletes overlapping candidates (keeping the larger red contrast) and
// near-identical ones (keeping the larger, or the higher weight).
void RemoveDup(CRectContainer* cRect);

} // namespace redeye
} // namespace tessal
