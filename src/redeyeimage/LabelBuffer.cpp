/*
 * Streams labelled pixels into union-find trees of sub-blobs and blobs, and tells which region a
 * pixel belongs to. LabelBuffer::AddPixel first joins regions that meet at the new pixel, then
 * gives it a neighbour's sub-blob or a fresh one, and finally counts it in the root's core, which
 * passes it on to the blob. Queries shorten the trees as they walk them and classify a blob on
 * demand. Cores belong to roots, so statistics are reached through GetRoot or a collapse, and
 * reference counts decide both what is freed and what pruning may cut.
 */
#include "redeyeimage/LabelBuffer.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <new>

namespace tessal {
namespace redeyeimage {
namespace {

// Neutral for min and max: widening it by row 5, column 7 gives a box with exactly that pixel,
// with no special case for the first one.
constexpr tagRECT kEmptyBox = {INT_MAX, INT_MAX, -1, -1};

void Widen(tagRECT& box, int row, int col) {
  box.left = std::min(box.left, col);
  box.right = std::max(box.right, col);
  box.top = std::min(box.top, row);
  box.bottom = std::max(box.bottom, row);
}

void Unite(tagRECT& box, const tagRECT& other) {
  box.left = std::min(box.left, other.left);
  box.right = std::max(box.right, other.right);
  box.top = std::min(box.top, other.top);
  box.bottom = std::max(box.bottom, other.bottom);
}

// The next identity of a counter; identities wrap instead of overflowing.
int NextId(int& counter) {
  const int id = counter;
  counter = static_cast<int>(static_cast<unsigned>(counter) + 1u);
  return id;
}

// Leaves the tree unchanged, unlike PrunedRoot, so node pointers held by a caller stay valid.
template <class Node>
Node* RootOf(Node* node) {
  while (node->linkTo != nullptr) node = node->linkTo;
  return node;
}

// The root of the tree from `start`, pruning on the way: a node that only
// its child refers to is cut out of the path, and a root that only its
// child refers to hands its core to that child, which becomes the root.
// The walk holds no counts of its own, so the counts it reads are the
// tree's.
template <class Node, class Core>
Node* PrunedRoot(Node* start, SmartPtr<Core> Node::*core) {
  Node* c = start;
  Node* x = c->linkTo;
  while (x != nullptr) {
    // A count above 1 means that something besides c, such as a tag or another child, refers to x,
    // so x must stay and the walk continues from it.
    if (x->getRefCount() != 1) {
      c = x;
      x = x->linkTo;
    } else if (x->linkTo != nullptr) {
      c->linkTo = x->linkTo; // releases x
      x = c->linkTo;
    } else {
      // The core has to be taken over before the link is cleared, because clearing it destroys x.
      // The root is now c, so callers must use the returned node and not one found earlier.
      c->*core = x->*core;
      c->linkTo = nullptr; // releases x
      break;
    }
  }
  return c;
}

// Links every node on the path from `start` directly to `root`. Each
// successor is held while its predecessor is relinked, so a node the
// relinking releases goes only after its successor was taken. (GCC does
// not see that the holder keeps the successor alive and warns of a use
// after free.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuse-after-free"
#endif
template <class Node>
void RelinkPath(Node* start, Node* root) {
  if (start == root) return;
  // Keeps the root alive while links that may be its last references are being replaced.
  const SmartPtr<Node> target = root;
  SmartPtr<Node> next = start->linkTo;
  start->linkTo = target;
  // Stopping at the target keeps the root from being linked to itself. A path that ends at another
  // root stops at null instead, after that old root has been linked to the target too.
  while (next != nullptr && next != target) {
    SmartPtr<Node> after = next->linkTo;
    next->linkTo = target;
    next = after;
  }
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

} // namespace

int BlobCore::bCoreCreated = 0;
int SubBlobCore::sbCoreCreated = 0;
// Shared by all buffers: a value set through SetInhibitSize also holds for buffers made later, as
// the LabelBuffer constructor does not reset it.
int Blob::m_inhibitTH = 200;

BlobCore::BlobCore()
    : m_id(NextId(bCoreCreated)), m_type(UNDETERMINED_BLOB), m_nTotPix(0), m_nBlack(0),
      m_nBlackEdge(0), m_nColor(0), m_nColorEdge(0), m_nGray(0), m_nGrayEdge(0), m_nWhiteEdge(0),
      cSum(0.0), cmax(0.0), bbox(kEmptyBox), bBigSb(false), gBigSb(false), cBigSb(false) {}

BlobCore& BlobCore::operator+=(BlobCore& b) {
  m_nTotPix += b.m_nTotPix;
  m_nBlack += b.m_nBlack;
  m_nBlackEdge += b.m_nBlackEdge;
  m_nColor += b.m_nColor;
  m_nColorEdge += b.m_nColorEdge;
  m_nGray += b.m_nGray;
  m_nGrayEdge += b.m_nGrayEdge;
  m_nWhiteEdge += b.m_nWhiteEdge;
  cSum += b.cSum;
  cmax = std::max(cmax, b.cmax);
  Unite(bbox, b.bbox);
  // The counts above are added whatever the type; from here on only the type and flags are
  // settled.
  if (m_type == BIG_BLOB) return *this;
  if (b.m_type == BIG_BLOB || b.m_type == PICTURE) {
    m_type = b.m_type;
  } else {
    // Joined flags are not judged here. If two are now set, the next pixel added to this core
    // makes it a PICTURE.
    bBigSb = bBigSb || b.bBigSb;
    gBigSb = gBigSb || b.gBigSb;
    cBigSb = cBigSb || b.cBigSb;
  }
  return *this;
}

Blob::Blob() : Blob(UNDETERMINED_BLOB) {}

Blob::Blob(BLOBTYPE type) {
  pBCore = new BlobCore;
  pBCore->m_type = type;
}

Blob::~Blob() {
  pBCore = nullptr;
  linkTo = nullptr;
}

Blob* Blob::GetRoot() { return RootOf(this); }

Blob* Blob::CollapseToRoot() {
  Blob* root = PrunedRoot(this, &Blob::pBCore);
  RelinkPath(this, root);
  return root;
}

// Both roots must differ: with one shared root the core would be added to itself and dropped, and
// the node linked to itself. Callers therefore compare roots first.
Blob& Blob::operator+=(Blob& b) {
  Blob* r1 = PrunedRoot(this, &Blob::pBCore);
  Blob* r2 = PrunedRoot(&b, &Blob::pBCore);
  *r1->pBCore += *r2->pBCore;
  // r2 becomes an inner node, so its statistics go once they have been merged.
  r2->pBCore = nullptr;
  r2->linkTo = r1;
  RelinkPath(&b, r1);
  RelinkPath(this, r1);
  return *r1;
}

void Blob::AddPixel(int pi, int pj, double color, SubBlobCore* pSBC) {
  // The sub-blob may refer to an inner node, which has no core of its own.
  BlobCore& k = *GetRoot()->pBCore;
  Widen(k.bbox, pi, pj);
  k.m_nTotPix += 1;
  k.cSum += color;
  k.cmax = std::max(k.cmax, color);
  // The sub-blob has already counted this pixel, so with a threshold of 200 its 201st pixel is the
  // first to raise a flag.
  const bool big = pSBC->m_nTotPix > m_inhibitTH;
  switch (pSBC->m_label) {
  case BLACK_PIX:
    k.m_nBlack += 1;
    if (big) k.bBigSb = true;
    break;
  case BLACKEDGE_PIX: k.m_nBlackEdge += 1; break;
  case WHITEEDGE_PIX: k.m_nWhiteEdge += 1; break;
  case GRAY_PIX:
    k.m_nGray += 1;
    if (big) k.gBigSb = true;
    break;
  case GRAYEDGE_PIX: k.m_nGrayEdge += 1; break;
  case COLOR_PIX:
    k.m_nColor += 1;
    if (big) k.cBigSb = true;
    break;
  case COLOREDGE_PIX: k.m_nColorEdge += 1; break;
  case WHITE_PIX:
  case UNDETERMINED_PIX: break;
  }
  if (k.m_type == BIG_BLOB || k.m_type == PICTURE) return;
  // Big regions of two different classes, say black and grey, in one blob mark it as a picture.
  // This comes before any classification by counts.
  if (int(k.bBigSb) + int(k.gBigSb) + int(k.cBigSb) >= 2) k.m_type = PICTURE;
}

SubBlobCore::SubBlobCore()
    : m_id(NextId(sbCoreCreated)), m_nTotPix(0), m_label(UNDETERMINED_PIX), bbox(kEmptyBox),
      cSum(0.0) {}

SubBlobCore::~SubBlobCore() { pB = nullptr; }

SubBlobCore& SubBlobCore::operator+=(SubBlobCore& sb) {
  // Sub-blobs of one class may still lie in separate blobs, which become connected when the
  // sub-blobs do. The root comparison meets the precondition of the blob union.
  if (pB != nullptr && sb.pB != nullptr && pB->GetRoot() != sb.pB->GetRoot()) *pB += *sb.pB;
  m_nTotPix += sb.m_nTotPix;
  cSum += sb.cSum;
  Unite(bbox, sb.bbox);
  return *this;
}

SubBlob::SubBlob() : SubBlob(UNDETERMINED_PIX) {}

SubBlob::SubBlob(PIXLABEL label) {
  pSBCore = new SubBlobCore;
  pSBCore->m_label = label;
}

SubBlob::~SubBlob() {
  pSBCore = nullptr;
  linkTo = nullptr;
}

SubBlob* SubBlob::GetRoot() { return RootOf(this); }

// Asks the root because a merged node has given up its core.
Blob* SubBlob::GetBlob() { return GetRoot()->pSBCore->pB; }

Blob* SubBlob::GetRootBlob() {
  Blob* blob = GetBlob();
  return blob != nullptr ? blob->GetRoot() : nullptr;
}

// Needs a node that still has its core, as a newly made sub-blob does.
void SubBlob::SetBlob(Blob* pB) { pSBCore->pB = pB; }

SubBlob* SubBlob::CollapseToRoot() {
  SubBlob* root = PrunedRoot(this, &SubBlob::pSBCore);
  RelinkPath(this, root);
  return root;
}

SubBlob& SubBlob::operator+=(SubBlob& sb) {
  SubBlob* r = GetRoot();
  // sb's root is held until its core has been merged: relinking its path
  // may take the last link to it.
  SmartPtr<SubBlob> rs = sb.GetRoot();
  // Runs before the cores are merged, which is possible because r and rs were both found
  // beforehand.
  RelinkPath(&sb, r);
  rs->linkTo = r;
  *r->pSBCore += *rs->pSBCore;
  rs->pSBCore = nullptr;
  sb.linkTo = r;
  RelinkPath(this, r);
  return *r;
}

void SubBlob::AddPixel(int pi, int pj, double chroma) {
  SubBlobCore& c = *GetRoot()->pSBCore;
  Widen(c.bbox, pi, pj);
  // Must precede the call to the blob, whose size test reads this count.
  c.m_nTotPix += 1;
  c.cSum += chroma;
  if (c.pB != nullptr) c.pB->AddPixel(pi, pj, chroma, &c);
}

LabelBuffer::LabelBuffer(int width, int height)
    : buf(nullptr), m_bHeight(height), m_bWidth(width), m_inhibitSize(0),
      m_maxCharHeight(height - 1), m_colorTH(15), m_minCharSize(10) {
  // Dividing instead of multiplying keeps the size test itself from overflowing; sizes of 0 or
  // less give no tags and so a buffer that is not Ready.
  const size_t tags = width > 0 && height > 0 && size_t(width) <= SIZE_MAX / sizeof(PTag) / size_t(height)
                          ? size_t(width) * size_t(height)
                          : 0;
  if (tags != 0) buf = new (std::nothrow) PTag[tags];
  if (buf == nullptr) std::fputs("LabelBuffer: constructor failed to allocate working memory!\n", stderr);
}

LabelBuffer::~LabelBuffer() {
  if (buf == nullptr) return;
  for (size_t t = size_t(m_bWidth) * size_t(m_bHeight); t-- > 0;) buf[t].pSB = nullptr;
  delete[] buf;
}

PTag& LabelBuffer::Tag(int i, int j) const {
  // Rows reuse their slots in a ring: with 64 rows and a width of 100, row 70 takes slot 6,
  // replacing row 6, and its column 3 is tag 603.
  return buf[static_cast<size_t>(i % m_bHeight) * static_cast<size_t>(m_bWidth) + static_cast<size_t>(j)];
}

void LabelBuffer::AddPixel(int i, int j, PIXLABEL label, double chroma) {
  // The tag still holds the sub-blob of the row that used this slot before; that reference is
  // replaced further down.
  PTag& t = Tag(i, j);
  t.label = label;
  const bool hasLeft = j > 0;
  // In a window of one row the row above shares its slot with the current one, so its tags can't
  // serve as upper neighbours.
  const bool hasUpper = i > 0 && m_bHeight > 1;
  PTag* left = hasLeft ? &Tag(i, j - 1) : nullptr;
  PTag* upperLeft = hasUpper && j > 0 ? &Tag(i - 1, j - 1) : nullptr;
  PTag* upper = hasUpper ? &Tag(i - 1, j) : nullptr;
  PTag* upperRight = hasUpper && j + 1 < m_bWidth ? &Tag(i - 1, j + 1) : nullptr;

  // Regions that meet for the first time at this pixel.
  if (left != nullptr && upperLeft != nullptr && upper != nullptr && upperRight != nullptr) {
    // Among these neighbours only the upper right one fails to touch left and upper left, so those
    // are the pairs that may still be separate. An upper pixel of the same class, or a dark one in
    // the case of blobs, has already connected them.
    const bool dark = !IsWhite(label), whiteAbove = IsWhite(upper->label);
    auto uniteSubBlobs = [](PTag& a, PTag& b) {
      if (a.pSB->GetRoot() != b.pSB->GetRoot()) *a.pSB += *b.pSB;
    };
    auto uniteBlobs = [](PTag& a, PTag& b) {
      // Called for non-white tags, whose sub-blobs were given a blob when created, so neither root
      // is null.
      Blob* ra = a.pSB->GetRootBlob();
      Blob* rb = b.pSB->GetRootBlob();
      if (ra != rb) *ra += *rb;
    };
    if (label != upper->label && label == left->label && label == upperRight->label)
      uniteSubBlobs(*left, *upperRight);
    else if (whiteAbove && dark && !IsWhite(left->label) && !IsWhite(upperRight->label))
      uniteBlobs(*left, *upperRight);
    else if (label != upper->label && label == upperLeft->label && label == upperRight->label)
      uniteSubBlobs(*upperLeft, *upperRight);
    else if (whiteAbove && dark && !IsWhite(upperLeft->label) && !IsWhite(upperRight->label))
      uniteBlobs(*upperLeft, *upperRight);
  }

  PTag* const neighbours[] = {left, upperLeft, upper, upperRight};
  PTag* same = nullptr;
  for (PTag* n : neighbours)
    if (n != nullptr && n->label == label) {
      // One match is enough, and the node need not be a root, since counting goes through GetRoot.
      same = n;
      break;
    }
  if (same != nullptr) {
    t.pSB = same->pSB;
  } else {
    // Taken before the tag lets go of the row that left the window.
    Blob* blob = nullptr;
    if (!IsWhite(label)) {
      for (PTag* n : neighbours)
        if (n != nullptr && !IsWhite(n->label)) {
          // A dark neighbour of another class shares its blob but not its sub-blob: a grey pixel
          // beside a black one starts a grey sub-blob within the black one's blob.
          blob = n->pSB->GetBlob();
          break;
        }
    }
    SubBlob* fresh = new SubBlob(label);
    // White sub-blobs keep a null blob, which the queries read as background.
    if (!IsWhite(label)) fresh->SetBlob(blob != nullptr ? blob : new Blob(UNDETERMINED_BLOB));
    t.pSB = fresh;
  }
  t.pSB->AddPixel(i, j, chroma);
}

// The order of the tests matters, as the first that holds decides. Of 40 pixels without white
// edges, 25 coloured ones exceed the limit of 24 and give COLORBLOB. Failing that, a chroma sum of
// 640 gives a mean of 16, above the default 15, with the same result. Otherwise 10 black and 12
// grey-edge pixels outweigh 20 grey ones and give BLACKTEXT, while a tie gives GRAYBLOB.
void LabelBuffer::Classify(BlobCore& k) const {
  // The box is inclusive, so a difference of 63 means 64 rows; the default limit is thus reached
  // by a blob as tall as the window.
  if (k.bbox.bottom - k.bbox.top >= m_maxCharHeight)
    k.m_type = BIG_BLOB;
  else if (k.m_nTotPix < m_minCharSize)
    k.m_type = PICTURE;
  else if (static_cast<double>(k.m_nColor + k.m_nColorEdge) >
           0.6 * static_cast<double>(k.m_nTotPix - k.m_nWhiteEdge))
    k.m_type = COLORBLOB;
  else if (k.m_nTotPix != 0 && k.cSum / k.m_nTotPix != 0.0 && k.cSum / k.m_nTotPix > m_colorTH)
    k.m_type = COLORBLOB;
  else if (k.m_nBlack + k.m_nGrayEdge > k.m_nGray)
    k.m_type = BLACKTEXT;
  else
    k.m_type = GRAYBLOB;
}

void LabelBuffer::GetBlobInfoAt(int i, int j, BLOBTYPE& btype, PIXLABEL& label) {
  PTag& t = Tag(i, j);
  label = t.label;
  SubBlob* root = t.pSB->CollapseToRoot();
  if (root->pSBCore->pB == nullptr) {
    btype = BACKGROUND;
    return;
  }
  // Collapsing can move the core to another node, so it is read from the returned root.
  BlobCore& k = *root->pSBCore->pB->CollapseToRoot()->pBCore;
  // Judges the blob on the pixels counted so far; a type already set by an earlier query, a merge
  // or big regions is kept.
  if (k.m_type == UNDETERMINED_BLOB) Classify(k);
  btype = k.m_type;
}

int LabelBuffer::GetBlobIDAt(int i, int j) {
  SubBlob* root = Tag(i, j).pSB->CollapseToRoot();
  // Sub-blob and blob identities come from separate counters, so a white region and a blob can
  // have the same number.
  if (root->pSBCore->pB == nullptr) return root->pSBCore->m_id;
  return root->pSBCore->pB->CollapseToRoot()->pBCore->m_id;
}

} // namespace redeyeimage
} // namespace tessal
