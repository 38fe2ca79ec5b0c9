// Connected regions of a labelled image found while it streams through row
// by row, holding a window of the last rows only. Each pixel arrives with
// a class and a chroma value: touching pixels (8-connectivity) of one class
// form a sub-blob, touching non-white pixels of any class form a blob. Both
// are counted union-find trees whose roots carry the statistics (in their
// cores); a region whose pixels have left the window and that no younger
// region refers to is released by the counts. A blob is classified once,
// when a pixel of it is first queried.
//
// The inhibit threshold and the identity counters are class-wide, so only
// one labelling pass may run at a time.
#pragma once

#include <cstdint>

#include "common/Rect.h"
#include "redeyeimage/Ovk.h"

namespace tessal {
namespace redeyeimage {

using common::tagRECT;

enum PIXLABEL : int32_t {
  BLACK_PIX = 0,
  BLACKEDGE_PIX = 1,
  WHITE_PIX = 2,
  WHITEEDGE_PIX = 3,
  GRAY_PIX = 4,
  GRAYEDGE_PIX = 5,
  COLOR_PIX = 6,
  COLOREDGE_PIX = 7,
  UNDETERMINED_PIX = 8
};

enum BLOBTYPE : int32_t {
  BACKGROUND = 0,
  BLACKTEXT = 1,
  PICTURE = 2,
  GRAYBLOB = 3,
  COLORBLOB = 4,
  BIG_BLOB = 5,
  UNDETERMINED_BLOB = 6
};

inline bool IsWhite(PIXLABEL label) { return label == WHITE_PIX || label == WHITEEDGE_PIX; }

class Blob;
class SubBlobCore;

// Statistics of a whole blob; boxes are inclusive, empty as INT_MAX, -1.
class BlobCore : public RefCount {
public:
  BlobCore();
  // Adds the counts, sums and box of `b`; a big blob stays big, a big or
  // picture type of `b` is taken over, otherwise the big-region flags are
  // joined.
  BlobCore& operator+=(BlobCore& b);

  static int bCoreCreated; // identities handed out, counting on (wrapping) for the process

  int m_id;
  BLOBTYPE m_type;
  int m_nTotPix;
  int m_nBlack;
  int m_nBlackEdge;
  int m_nColor;
  int m_nColorEdge;
  int m_nGray;
  int m_nGrayEdge;
  int m_nWhiteEdge;
  double cSum;
  double cmax;
  tagRECT bbox;
  bool bBigSb; // a black sub-blob of more than Blob::m_inhibitTH pixels
  bool gBigSb; // the same for grey
  bool cBigSb; // the same for colour
};

// A node of a blob tree: the root (no parent) holds the core.
class Blob : public RefCount {
public:
  Blob();
  explicit Blob(BLOBTYPE type);
  ~Blob() override;

  Blob* GetRoot();
  // The root, with the nodes held only by their child pruned (a root so
  // held hands its core down), and the path relinked to the root.
  Blob* CollapseToRoot();
  // Union with the tree of `b` (its root must differ): the statistics of
  // b's root join this tree's root, which survives and is returned.
  Blob& operator+=(Blob& b);
  // Accounts a pixel at row pi, column pj of the sub-blob whose core is
  // pSBC (already counting the pixel).
  void AddPixel(int pi, int pj, double color, SubBlobCore* pSBC);

  // A sub-blob of more than this many pixels is a big region of its class.
  static int m_inhibitTH;

  SmartPtr<Blob> linkTo;
  SmartPtr<BlobCore> pBCore;
};

// Statistics of a sub-blob; pB is its blob (null for white sub-blobs).
class SubBlobCore : public RefCount {
public:
  SubBlobCore();
  ~SubBlobCore() override;
  // Joins the blobs of both when their roots differ, then adds the count,
  // chroma sum and box of `sb`.
  SubBlobCore& operator+=(SubBlobCore& sb);

  static int sbCoreCreated;

  int m_id;
  int m_nTotPix;
  PIXLABEL m_label;
  tagRECT bbox;
  double cSum;
  SmartPtr<Blob> pB;
};

// A node of a sub-blob tree: the root (no parent) holds the core.
class SubBlob : public RefCount {
public:
  SubBlob();
  explicit SubBlob(PIXLABEL label);
  ~SubBlob() override;

  SubBlob* GetRoot();
  // The blob of the root's core (a node, not necessarily its root), or
  // null; GetRootBlob its root.
  Blob* GetBlob();
  Blob* GetRootBlob();
  // Stores the blob into this node's own core.
  void SetBlob(Blob* pB);
  SubBlob* CollapseToRoot();
  // Union with the tree of `sb` (its root must differ), without pruning;
  // this tree's root survives and is returned.
  SubBlob& operator+=(SubBlob& sb);
  void AddPixel(int pi, int pj, double chroma);

  SmartPtr<SubBlob> linkTo;
  SmartPtr<SubBlobCore> pSBCore;
};

struct PTag {
  PIXLABEL label;
  SmartPtr<SubBlob> pSB;
};

// The window of the last m_bHeight rows of tags. Rows are added in order
// from row 0, each from column 0; a pixel may be queried while its row is
// one of the last m_bHeight rows added.
class LabelBuffer {
public:
  // A buffer whose tags could not be allocated is not Ready (the message
  // is printed); its owner must not use it.
  LabelBuffer(int width, int height);
  ~LabelBuffer();
  LabelBuffer(const LabelBuffer&) = delete;
  LabelBuffer& operator=(const LabelBuffer&) = delete;

  bool Ready() const { return buf != nullptr; }

  void AddPixel(int i, int j, PIXLABEL label, double chroma);
  // The type of the pixel's blob (classified on its first query;
  // BACKGROUND for white pixels) and the pixel's class.
  void GetBlobInfoAt(int i, int j, BLOBTYPE& btype, PIXLABEL& label);
  // The identity of the pixel's root blob core, or of its root sub-blob
  // core for a white pixel.
  int GetBlobIDAt(int i, int j);

  void SetInhibitSize(int size) {
    m_inhibitSize = size;
    Blob::m_inhibitTH = size;
  }
  void SetMaxCharHeight(int height) { m_maxCharHeight = height; }
  void SetColorfulTH(int th) { m_colorTH = th; }
  void SetMinCharSize(int size) { m_minCharSize = size; }

  PTag* buf;
  int m_bHeight;
  int m_bWidth;
  int m_inhibitSize;
  int m_maxCharHeight; // blobs this tall (bottom - top) are big
  int m_colorTH;       // mean chroma above which a blob is colour
  int m_minCharSize;   // blobs of fewer pixels are pictures

private:
  PTag& Tag(int i, int j) const;
  void Classify(BlobCore& k) const;
};

} // namespace redeyeimage
} // namespace tessal
