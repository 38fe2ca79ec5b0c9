// Region labelling of the 8-bit image by a scan-line flood fill with an
// explicit stack at file level, removal of small regions and holes, and
// the moments of one labelled region.
#include "redeye/Morphology.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace tessal {
namespace redeye {
namespace {

// The top of the labelling stack; null between labellings.
regionstack* pstack_head = nullptr;

void Push(int j, int i) { pstack_head = new regionstack(j, i, pstack_head); }

bool Pop(int* j, int* i) {
  if (!pstack_head) return false;
  regionstack* top = pstack_head;
  pstack_head = top->pop(j, i);
  delete top;
  return true;
}

void Drain() {
  int j, i;
  while (Pop(&j, &i)) {
  }
}

// A labelling starts from an empty stack (a run labelled on its own leaves
// its pushes behind) and leaves it empty however it ends (an allocation
// that fails throws through it).
struct StackDrain {
  StackDrain() { Drain(); }
  StackDrain(const StackDrain&) = delete;
  StackDrain& operator=(const StackDrain&) = delete;
  ~StackDrain() { Drain(); }
};

// The smallest and largest row and column a fill labelled.
struct Box {
  int top = 0, bottom = -1, left = 0, right = -1;
  void Add(int row, int from, int to) {
    if (from > to) std::swap(from, to);
    if (bottom < top) {
      top = bottom = row;
      left = from;
      right = to;
      return;
    }
    top = std::min(top, row);
    bottom = std::max(bottom, row);
    left = std::min(left, from);
    right = std::max(right, to);
  }
};

struct Labelling {
  cImage* im;
  unsigned char foreground;

  bool IsForeground(int row, int col) const {
    return im->p[static_cast<size_t>(row) * im->w + col] == foreground;
  }
  // Labels the run of row j0 from i0 in direction (+1 or -1) and pushes
  // the runs of the rows above and below that touch it, including the
  // diagonal pixels beyond both ends. *last is the run's far end.
  int Run(int j0, int i0, int direction, int label, int* last) const {
    if (!IsForeground(j0, i0)) return 0;
    int neighbours[2];
    int n = 0;
    if (j0 > 0) neighbours[n++] = j0 - 1;
    if (j0 < im->h - 1) neighbours[n++] = j0 + 1;
    if (i0 > 0 && !IsForeground(j0, i0 - 1))
      for (int k = 0; k < n; ++k)
        if (IsForeground(neighbours[k], i0 - 1)) Push(neighbours[k], i0 - 1);
    unsigned char* row = im->p + static_cast<size_t>(j0) * im->w;
    int x = i0, count = 0;
    while (x + direction >= 0 && x + direction < im->w && IsForeground(j0, x + direction)) {
      for (int k = 0; k < n; ++k)
        if (IsForeground(neighbours[k], x) && (x == 0 || !IsForeground(neighbours[k], x - 1))) Push(neighbours[k], x);
      row[x] = static_cast<unsigned char>(label);
      ++count;
      x += direction;
    }
    for (int k = 0; k < n; ++k) {
      const int m = neighbours[k];
      if (direction < 0) {
        if (IsForeground(m, x))
          Push(m, x);
        else if (x >= 1 && IsForeground(m, x - 1))
          Push(m, x - 1);
      } else if (IsForeground(m, x)) {
        if (!(x >= 1 && IsForeground(m, x - 1))) Push(m, x);
      } else if (x + 1 < im->w && IsForeground(m, x + 1)) {
        Push(m, x + 1);
      }
    }
    row[x] = static_cast<unsigned char>(label);
    *last = x;
    return count + 1;
  }

  // Fills the region connected to the seed (horizontally, vertically or
  // diagonally) with label; returns its size.
  int Region(int row, int col, int label, Box* box) const {
    Push(row, col);
    int size = 0, j, i;
    while (Pop(&j, &i)) {
      int start = i, direction = 1, last = i;
      if (i > 0 && IsForeground(j, i - 1)) {
        Push(j, i);
        start = i - 1;
        direction = -1;
      }
      const int count = Run(j, start, direction, label, &last);
      if (count > 0 && box) box->Add(j, start, last);
      size += count;
    }
    return size;
  }
};

bool ForegroundOf(int option, unsigned char* foreground) {
  if (option != 1 && option != -1) return false;
  *foreground = option == 1 ? 255 : 0;
  return true;
}

} // namespace

int stripe_label(cImage* im, int j0, int i0, int direction, int object_count, int option) {
  unsigned char foreground;
  if (!ForegroundOf(option, &foreground)) return 0;
  if (j0 < 0 || j0 >= im->h || i0 < 0 || i0 >= im->w || (direction != 1 && direction != -1)) return 0;
  int last;
  return Labelling{im, foreground}.Run(j0, i0, direction, object_count, &last);
}

int stripeLabel(cImage* im, int j0, int i0, int direction, int object_count) {
  return stripe_label(im, j0, i0, direction, object_count, 1);
}

void cImage::clean_label(int index) { replaceValue(index, 0); }

// An erased region's label is reused by the next region, so the pixels
// equal to it are the region's own, inside its box, unless the image held
// that value before labelling began: then the whole image is cleaned once.
int cImage::connected_region_label(int min_size) {
  StackDrain drain;
  bool strayValue[256] = {};
  for (size_t k = 0; k < size(); ++k) strayValue[p[k]] = true;
  const Labelling labelling{this, 255};
  int counter = 0;
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      if (p[static_cast<size_t>(r) * w + c] != 255) continue;
      if (counter == 254) return counter; // a label of 255 would be the foreground
      ++counter;
      Box box;
      const int regionSize = labelling.Region(r, c, counter, &box);
      if (min_size <= 0 || regionSize >= min_size) continue;
      if (strayValue[counter]) {
        clean_label(counter);
        strayValue[counter] = false;
      } else {
        for (int y = box.top; y <= box.bottom; ++y) {
          unsigned char* row = p + static_cast<size_t>(y) * w;
          for (int x = box.left; x <= box.right; ++x)
            if (row[x] == counter) row[x] = 0;
        }
      }
      --counter;
    }
  return counter;
}

// Labels 1 .. 253 carry a keep flag; when they run out, the kept ones are
// folded into 254 and the rest into the background before counting anew.
int cImage::region_label(int min_size, int option) {
  unsigned char foreground;
  if (!ForegroundOf(option, &foreground)) return 0;
  const unsigned char background = 255 - foreground;
  StackDrain drain;
  bool keep[256] = {};
  const Labelling labelling{this, foreground};
  int counter = 0;
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      if (p[static_cast<size_t>(r) * w + c] != foreground) continue;
      if (++counter > 253) {
        for (size_t k = 0; k < size(); ++k)
          if (p[k] != foreground && p[k] != background && p[k] != 254) p[k] = keep[p[k]] ? 254 : background;
        std::fill(keep, keep + 256, false);
        counter = 1;
      }
      keep[counter] = labelling.Region(r, c, counter, nullptr) >= min_size;
    }
  if (counter >= 1)
    for (size_t k = 0; k < size(); ++k)
      if (p[k] != foreground && p[k] != background) p[k] = p[k] == 254 || keep[p[k]] ? foreground : background;
  return counter;
}

int moment_analysis(const cImage* image, int index, ObjectFeature& feature) {
  int n = 0;
  float sumR = 0, sumC = 0;
  double sumRR = 0, sumCC = 0, sumRC = 0;
  int rowMin = image->h, rowMax = 0, colMin = image->w, colMax = 0;
  for (int r = 0; r < image->h; ++r) {
    const unsigned char* row = image->p + static_cast<size_t>(r) * image->w;
    for (int c = 0; c < image->w; ++c) {
      if (row[c] != index) continue;
      ++n;
      sumR += static_cast<float>(r);
      sumC += static_cast<float>(c);
      sumRR += static_cast<double>(r) * r;
      sumCC += static_cast<double>(c) * c;
      sumRC += static_cast<double>(r) * c;
      rowMin = std::min(rowMin, r);
      rowMax = std::max(rowMax, r);
      colMin = std::min(colMin, c);
      colMax = std::max(colMax, c);
    }
  }
  feature.m00 = n;
  if (n == 0) return 0;
  const float count = static_cast<float>(n);
  const int centerR = static_cast<int>(sumR / count);
  const int centerC = static_cast<int>(sumC / count);
  const float cr = static_cast<float>(centerR), cc = static_cast<float>(centerC);
  feature.centerR = centerR;
  feature.centerC = centerC;
  feature.m20 = sumRR + static_cast<double>(count * cr * cr) - static_cast<double>(2.0f * cr * sumR);
  feature.m02 = sumCC + static_cast<double>(count * cc * cc) - static_cast<double>(2.0f * cc * sumC);
  feature.m11 = sumRC + static_cast<double>(count * cr * cc) - static_cast<double>(cc * sumR) -
                static_cast<double>(cr * sumC);
  feature.angle = feature.m20 == feature.m02 ? 0.78539815 : 0.5 * std::atan2(2 * feature.m11, feature.m02 - feature.m20);
  feature.rowMin = rowMin;
  feature.rowMax = rowMax;
  feature.colMin = colMin;
  feature.colMax = colMax;
  return 1;
}

} // namespace redeye
} // namespace tessal
