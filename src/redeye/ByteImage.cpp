// Construction, copies, thresholds, histograms, turns, flips, padding and
// the conversions between the 8-bit image and the label matrix.
#include "redeye/ByteImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "common/HugePages.h"

namespace tessal {
namespace redeye {

// The trailing parentheses zero the counters. A negative n allocates an empty array.
cHistogram::cHistogram(int n) : binNum(n), bin(new int[static_cast<size_t>(std::max(n, 0))]()) {}

cHistogram::~cHistogram() { delete[] bin; }

// Rows come before columns in the arguments, while w holds the columns. The product is formed in
// size_t so that large sides do not overflow int.
cImage::cImage(int rows, int cols, const unsigned char* y) : p(new unsigned char[size_t(rows) * size_t(cols)]), w(cols), h(rows) {
  common::PreferHugePages(p, size());
  if (y) std::memcpy(p, y, size());
}

cImage::cImage(int rows, int cols, unsigned char value) : p(new unsigned char[size_t(rows) * size_t(cols)]), w(cols), h(rows) {
  common::PreferHugePages(p, size());
  std::memset(p, value, size());
}

cImage::~cImage() { delete[] p; }

// The source must give up its pointer, or both destructors would free the same pixels. Its zero
// sides make size() 0 to match.
cImage::cImage(cImage&& other) noexcept : p(other.p), w(other.w), h(other.h) {
  other.p = nullptr;
  other.w = other.h = 0;
}

cImage* cImage::dup() const { return new cImage(h, w, p); }

// Only the low eight bits count: 300 sets 44 and -1 sets 255.
void cImage::setToValue(int value) { std::memset(p, static_cast<unsigned char>(value), size()); }

void cImage::replaceValue(int from, int to) {
  // Without this test the cast would wrap, and a from of 256 would replace the zeros.
  if (from < 0 || from > 255) return;
  std::replace(p, p + size(), static_cast<unsigned char>(from), static_cast<unsigned char>(to));
}

int cImage::copy(const cImage* s) {
  // Both sides are compared because equal sizes are not enough: 2 x 8 and 4 x 4 images both hold
  // 16 pixels.
  if (s->w != w || s->h != h) return 0;
  std::memcpy(p, s->p, size());
  return 1;
}

cImage* cImage::copy(int left, int top, int width, int height) const {
  // The sums are made in long long so that a huge width cannot wrap around and pass the test. A
  // width or height of 0 is accepted and gives an empty image.
  if (left < 0 || top < 0 || width < 0 || height < 0 || static_cast<long long>(left) + width > w ||
      static_cast<long long>(top) + height > h)
    return nullptr;
  cImage* out = new cImage(height, width, static_cast<const unsigned char*>(nullptr));
  for (int r = 0; r < height; ++r)
    std::memcpy(out->p + size_t(r) * width, p + size_t(top + r) * w + left, size_t(width));
  return out;
}

cImage cImage::_(int r, int m, int c, int n) const {
  cImage out(m, n, static_cast<const unsigned char*>(nullptr));
  redeye::sub(&out, this, r, m, c, n);
  return out;
}

// The comparison is strict: with t = 128, a pixel of 128 becomes 0 and 129 becomes 255.
int cImage::threshold(int t) {
  for (size_t i = 0; i < size(); ++i) p[i] = p[i] > t ? 255 : 0;
  return 1;
}

int cImage::mask_image(const cImage* mask, unsigned char color) {
  if (mask->w != w || mask->h != h) return 0;
  for (size_t i = 0; i < size(); ++i)
    if (mask->p[i] == 0) p[i] = color;
  return 1;
}

// One bin per pixel value, so the value itself is the index. The caller must delete the result.
cHistogram* cImage::GetHistogram() const {
  cHistogram* histogram = new cHistogram(256);
  for (size_t i = 0; i < size(); ++i) ++histogram->bin[p[i]];
  histogram->max = 255.0;
  histogram->min = 0.0;
  return histogram;
}

namespace {

void CountValues(const unsigned char* p, size_t n, long long counts[256]) {
  std::fill(counts, counts + 256, 0LL);
  for (size_t i = 0; i < n; ++i) ++counts[p[i]];
}

void ApplyMap(unsigned char* p, size_t n, const unsigned char map[256]) {
  for (size_t i = 0; i < n; ++i) p[i] = map[p[i]];
}

} // namespace

// Each value maps to the share of pixels at or below it, times 255: if 25 of 100 pixels are at
// most 50, then 50 becomes 63. Value 0 is kept at 0 whatever its count, but its pixels still count
// in the sum.
void cImage::hist_equalize() {
  long long counts[256];
  CountValues(p, size(), counts);
  unsigned char map[256];
  map[0] = 0;
  long long sum = counts[0];
  for (int k = 1; k < 256; ++k) {
    sum += counts[k];
    map[k] = static_cast<unsigned char>(static_cast<float>(sum) / w / h * 255);
  }
  ApplyMap(p, size(), map);
}

// Matches cumulative shares: a value maps to the first level whose cumulative target reaches the
// value's own share. If the targets are 0.4 at level 99 and 0.5 at level 100, a share of 0.45 maps
// to 100.
void cImage::hist_specification(const double* t_hist) {
  long long counts[256];
  CountValues(p, size(), counts);
  double target[256];
  target[0] = t_hist[0];
  for (int k = 1; k < 256; ++k) target[k] = t_hist[k] + target[k - 1];
  unsigned char map[256];
  map[0] = 0;
  long long sum = counts[0];
  const double n = static_cast<double>(w) * h;
  for (int k = 1; k < 256; ++k) {
    sum += counts[k];
    // Shares never fall as k rises, so the search resumes at the previous level. The limit of 255
    // ends it when the targets add up to slightly less than 1.
    int j = map[k - 1];
    while (j < 255 && sum / n > target[j]) ++j;
    map[k] = static_cast<unsigned char>(j);
  }
  ApplyMap(p, size(), map);
}

// The sides swap, so a result row is h pixels long. In a source of 2 rows and 3 columns, the first
// pixel goes to index 1, the top right, when turning clockwise, and to index 4, the bottom left,
// otherwise.
cImage* cImage::Rotate90(int direction) const {
  if (direction == 0) return nullptr;
  cImage* out = new cImage(w, h, static_cast<const unsigned char*>(nullptr));
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      // Clockwise, result (c, h - 1 - r) is source (r, c); counter-clockwise
      // result (w - 1 - c, r).
      const size_t at = direction > 0 ? size_t(c) * h + (h - 1 - r) : size_t(w - 1 - c) * h + r;
      out->p[at] = p[size_t(r) * w + c];
    }
  return out;
}

cImage* cImage::rotate(float angle) const {
  // Must come before the formulas below, which divide by the tangent.
  if (angle == 0) return dup();
  const double t = std::tan(angle);
  int k, W, H, row0 = 0, col0 = 0;
  if (angle > 0) {
    // With k = H sin(angle) and w - k = W cos(angle), the turned rectangle spans the height h = k
    // / t + (w - k) t; solving for k gives this line. The divisor reaches 0 at pi/4.
    k = static_cast<int>((h - w * t) / (1 / t - t));
    W = static_cast<int>((w - k) / std::cos(angle));
    H = static_cast<int>(k / std::sin(angle));
    col0 = k;
  } else {
    k = static_cast<int>((h + w * t) / (-1 / t + t));
    const int D = w - k;
    row0 = static_cast<int>(std::tan(-angle) * D);
    W = static_cast<int>(D / std::cos(angle));
    H = static_cast<int>(-k / std::sin(angle));
  }
  // A long, flat image may hold no such rectangle: 100 x 10 turned by 0.3 makes k negative, and so
  // H too.
  if (W < 1 || H < 1) return nullptr;
  cImage* out = new cImage(H, W, static_cast<unsigned char>(0));
  const double s = std::sin(angle), c = std::cos(angle);
  // Goes through the result and looks up the nearest source pixel for each position, so the turn
  // leaves no holes. The outermost rows and columns are not visited and stay 0.
  for (int y = 1; y < H - 1; ++y)
    for (int x = 1; x < W - 1; ++x) {
      const int sr = static_cast<int>(x * s + y * c + row0 + 0.5);
      const int sc = static_cast<int>(x * c - y * s + col0 + 0.5);
      // The formulas keep inside the source for the angles they are made
      // for; a position outside stays 0.
      if (sr >= 0 && sr < h && sc >= 0 && sc < w) out->p[size_t(y) * W + x] = p[size_t(sr) * w + sc];
    }
  return out;
}

int cImage::flip(int fr, int fc) {
  // Rows are read from a copy because with fr the lower half would otherwise read rows already
  // overwritten. If the copy cannot be allocated, the image is unchanged.
  std::unique_ptr<unsigned char[]> work(new (std::nothrow) unsigned char[size()]);
  if (!work) return 1;
  std::memcpy(work.get(), p, size());
  for (int r = 0; r < h; ++r) {
    const unsigned char* from = work.get() + size_t(fr ? h - 1 - r : r) * w;
    unsigned char* to = p + size_t(r) * w;
    if (fc)
      std::reverse_copy(from, from + w, to);
    else
      std::memcpy(to, from, size_t(w));
  }
  return 0;
}

UShortMatrix::UShortMatrix(int rows, int cols, const unsigned short* y)
    : p(new unsigned short[size_t(rows) * size_t(cols)]), w(cols), h(rows) {
  if (y) std::memcpy(p, y, size() * sizeof(unsigned short));
}

UShortMatrix::UShortMatrix(int rows, int cols, unsigned short value)
    : p(new unsigned short[size_t(rows) * size_t(cols)]), w(cols), h(rows) {
  // Filled by element, since memset sets single bytes and would turn a value of 1 into 257.
  std::fill(p, p + size(), value);
}

UShortMatrix::~UShortMatrix() { delete[] p; }

int UShortMatrix::copy(const UShortMatrix* s) {
  if (s->w != w || s->h != h) return 0;
  std::memcpy(p, s->p, size() * sizeof(unsigned short));
  return 1;
}

void UShortMatrix::setToValue(int value) { std::fill(p, p + size(), static_cast<unsigned short>(value)); }

int sub(cImage* sub, const cImage* im, int r, int m, int c, int n) {
  // Each image steps by its own row length, so the target may be wider than the block; what lies
  // outside the block is left as it was.
  for (int i = 0; i < m; ++i) std::memcpy(sub->p + size_t(i) * sub->w, im->p + size_t(r + i) * im->w + c, size_t(n));
  return 0;
}

int copy(const cImage* simg, int sr0, int sc0, cImage* timg, int tr0, int tc0, int height, int width) {
  if (static_cast<long long>(sc0) + width > simg->w || static_cast<long long>(sr0) + height > simg->h ||
      static_cast<long long>(tc0) + width > timg->w || static_cast<long long>(tr0) + height > timg->h)
    return 0;
  for (int r = 0; r < height; ++r)
    std::memmove(timg->p + size_t(tr0 + r) * timg->w + tc0, simg->p + size_t(sr0 + r) * simg->w + sc0,
                 size_t(width));
  return 1;
}

cImage* pad(const cImage* input, int size, int opt) {
  if (size < 1) return nullptr;
  // Rounds up to the next multiple: with size 8, a side of 17 becomes 24 and 16 stays 16.
  const int H = (input->h + size - 1) / size * size, W = (input->w + size - 1) / size * size;
  if (H == input->h && W == input->w) return input->dup();
  cImage* out = new cImage(H, W, static_cast<unsigned char>(0));
  for (int r = 0; r < input->h; ++r) {
    unsigned char* row = out->p + size_t(r) * W;
    std::memcpy(row, input->p + size_t(r) * input->w, size_t(input->w));
    if (opt == 1) std::fill(row + input->w, row + W, row[input->w - 1]);
  }
  // Runs after the rows have been extended to the right, so copying the last one fills the bottom
  // right corner as well.
  if (opt == 1)
    for (int r = input->h; r < H; ++r)
      std::memcpy(out->p + size_t(r) * W, out->p + size_t(input->h - 1) * W, size_t(W));
  return out;
}

// The weights reach m places to each side of index m, so mask needs room for 2 * m + 1 values. A
// delta of 1.5 gives m = 3 and 7 weights; 0.4 gives a single weight of 1.
void GetGaussianFilter(double* mask, double delta) {
  const int m = static_cast<int>(2 * delta);
  double sum = 0;
  for (int i = 0; i <= 2 * m; ++i) {
    const double z = (i - m) / delta;
    mask[i] = std::exp(-0.5 * (z * z));
    sum += mask[i];
  }
  for (int i = 0; i <= 2 * m; ++i) mask[i] /= sum;
}

void Convert2BinaryImage(const UShortMatrix* iBinEdge, cImage* sBinEdge) {
  for (size_t i = 0; i < sBinEdge->size(); ++i) sBinEdge->p[i] = iBinEdge->p[i] ? 255 : 0;
}

void Convert2ShortMatrix(const cImage* sBinEdge, UShortMatrix* iBinEdge) {
  for (size_t i = 0; i < sBinEdge->size(); ++i) iBinEdge->p[i] = sBinEdge->p[i];
}

// The label is cut to 16 bits, so 65536 would be stored as 0, the same as background.
void Convert2BinaryShortMatrix(const cImage* sBinEdge, UShortMatrix* iBinEdge, int newLabel) {
  for (size_t i = 0; i < sBinEdge->size(); ++i)
    iBinEdge->p[i] = sBinEdge->p[i] ? static_cast<unsigned short>(newLabel) : 0;
}

// Values are copied as they are while the largest fits a byte, and otherwise scaled so that the
// largest becomes 255. With a maximum of 510, label 255 becomes 127 and label 1 becomes 0, so low
// labels can merge with the background.
void Convert2Image(const UShortMatrix* iBinEdge, cImage* sBinEdge) {
  const size_t n = sBinEdge->size();
  const unsigned short m = n ? *std::max_element(iBinEdge->p, iBinEdge->p + n) : 0;
  for (size_t i = 0; i < n; ++i)
    sBinEdge->p[i] = m > 255 ? static_cast<unsigned char>(static_cast<float>(iBinEdge->p[i]) * 255 / m)
                             : static_cast<unsigned char>(iBinEdge->p[i]);
}

} // namespace redeye
} // namespace tessal
