// Median filters and convolutions of the dust store, every sample index on
// its own. Filtered rows wait in a ring of `half` rows and reach the image
// only once no later window needs the unfiltered row, so the filters need
// no second image.
#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "dustremoval/Image.h"
#include "dustremoval/WindowEdges.h"

namespace tessal {
namespace dustremoval {
namespace {

const char kOddWindow[] = "window size must be an odd number!";
const char kNoWorkingMemory[] = "failed allocating temporary memory!";

void Report(const char* message) { std::fprintf(stderr, "%s\n", message); }

// Windows of odd sides from 1 up; larger sides would overflow the counts.
bool IsOddWindow(int wsize) { return wsize >= 1 && wsize % 2 == 1 && wsize <= 4095; }

// Holds each filtered row back `delay` rows: Take(r) writes the row that
// slot held (row r - delay) to the image and hands the slot to row r.
template <class T>
class DelayedRows {
public:
  DelayedRows(int height, size_t rowLength, int delay)
      : height_(height), rowLength_(rowLength), delay_(delay < 1 ? 1 : delay) {}

  bool Allocate() {
    try {
      ring_.resize(rowLength_ * static_cast<size_t>(delay_));
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }

  // `emit(row, values)` writes a row that leaves the ring.
  template <class Emit>
  T* Take(int r, Emit emit) {
    T* slot = Slot(r);
    if (r >= delay_) emit(r - delay_, slot);
    return slot;
  }

  template <class Emit>
  void Finish(Emit emit) {
    for (int r = height_ > delay_ ? height_ - delay_ : 0; r < height_; ++r) emit(r, Slot(r));
  }

private:
  T* Slot(int r) { return &ring_[static_cast<size_t>(r % delay_) * rowLength_]; }

  int height_;
  size_t rowLength_;
  int delay_;
  std::vector<T> ring_;
};

// The store's rows and the mirrored rows and columns of the windows.
struct Frame {
  unsigned char* data;
  int width, height, spp, half;
  size_t rowBytes;
  std::vector<int> columns; // mirrored column of -half .. width - 1 + half

  const unsigned char* Row(int r) const {
    return data + static_cast<size_t>(MirrorIndex(r, height)) * rowBytes;
  }
  unsigned char* ImageRow(int r) const { return data + static_cast<size_t>(r) * rowBytes; }
};

// False, after the message for a window that is not odd, when there is
// nothing to filter or no memory for the tables.
bool MakeFrame(ImageData* store, int wsize, Frame* frame) {
  if (!IsOddWindow(wsize)) {
    Report(kOddWindow);
    return false;
  }
  if (store == nullptr || store->data == nullptr) return false;
  frame->data = store->data;
  frame->width = store->m_width;
  frame->height = store->m_height;
  frame->spp = store->m_samplesPerPixel;
  frame->half = (wsize - 1) / 2;
  frame->rowBytes = store->RowBytes();
  try {
    frame->columns = MirrorTable(frame->width, frame->half);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Runs `filterRow(rows, out)` for every row, rows[] the window's 2 half
// + 1 unfiltered rows, into one output row that then takes its place in a
// ring of half rows (the row it replaces, half rows back, is no longer in
// any window and goes to the image).
template <class FilterRow>
int FilterRows(const Frame& frame, FilterRow filterRow) {
  DelayedRows<unsigned char> ring(frame.height, frame.rowBytes, frame.half);
  std::vector<const unsigned char*> rows;
  std::vector<unsigned char> out;
  try {
    rows.resize(2 * static_cast<size_t>(frame.half) + 1);
    out.resize(frame.rowBytes);
  } catch (const std::bad_alloc&) {
    Report(kNoWorkingMemory);
    return 0;
  }
  if (!ring.Allocate()) {
    Report(kNoWorkingMemory);
    return 0;
  }
  auto emit = [&](int r, const unsigned char* row) { std::memcpy(frame.ImageRow(r), row, frame.rowBytes); };
  for (int r = 0; r < frame.height; ++r) {
    for (int d = -frame.half; d <= frame.half; ++d) rows[static_cast<size_t>(d + frame.half)] = frame.Row(r + d);
    filterRow(rows.data(), out.data());
    std::memcpy(ring.Take(r, emit), out.data(), frame.rowBytes);
  }
  ring.Finish(emit);
  return 1;
}

// The median of every window of one row for sample index k: a histogram
// of the window slides along the row (one column in, one out) and the
// median moves from its last place.
void SlidingMedianRow(const Frame& f, const unsigned char* const* rows, int k, uint32_t* hist,
                      unsigned char* out) {
  const int span = 2 * f.half + 1, spp = f.spp;
  const uint32_t target = (static_cast<uint32_t>(span) * span - 1) / 2;
  std::memset(hist, 0, 256 * sizeof(uint32_t));
  for (int i = 0; i < span; ++i)
    for (int c = 0; c < span; ++c) ++hist[rows[i][f.columns[c] * spp + k]];
  int m = 0;
  uint32_t below = 0;
  for (int x = 0;; ++x) {
    while (below > target) below -= hist[--m];
    while (below + hist[m] <= target) below += hist[m++];
    out[static_cast<size_t>(x) * spp + k] = static_cast<unsigned char>(m);
    if (x + 1 == f.width) break;
    const int leaving = f.columns[x] * spp + k, entering = f.columns[x + span] * spp + k;
    for (int i = 0; i < span; ++i) {
      const int v = rows[i][leaving], u = rows[i][entering];
      --hist[v];
      ++hist[u];
      below += static_cast<uint32_t>(u < m) - static_cast<uint32_t>(v < m);
    }
  }
}

// The element at (n - 1) / 2 after a Shell sort whose gap starts at
// (n - 1) / 2 and halves down to 1.
unsigned char ShellSortMedian(unsigned char* v, int n) {
  for (int gap = (n - 1) / 2; gap > 0; gap /= 2)
    for (int i = gap; i < n; ++i)
      for (int j = i - gap; j >= 0 && v[j] > v[j + gap]; j -= gap) {
        const unsigned char t = v[j];
        v[j] = v[j + gap];
        v[j + gap] = t;
      }
  return v[(n - 1) / 2];
}

// Σ mask[k] x window sample k, row by row, in float.
float ConvolvedSample(const Frame& f, const unsigned char* const* rows, const float* mask, int x,
                      int k) {
  const int span = 2 * f.half + 1;
  float sum = 0;
  for (int i = 0, m = 0; i < span; ++i)
    for (int c = 0; c < span; ++c, ++m)
      sum += mask[m] * static_cast<float>(rows[i][f.columns[x + c] * f.spp + k]);
  return sum;
}

unsigned char ClippedToByte(float v) {
  if (v < 0) return 0;
  if (v > 255) return 255;
  return static_cast<unsigned char>(v);
}

unsigned char Stretched(float v, float lo, float hi) {
  return static_cast<unsigned char>((v - lo) * 255 / (hi - lo));
}

} // namespace

int Image::MedianFilt(int wsize) {
  Frame frame;
  if (!MakeFrame(imdata, wsize, &frame)) return 0;
  if (wsize == 1) return 1;
  uint32_t hist[256];
  return FilterRows(frame, [&](const unsigned char* const* rows, unsigned char* out) {
    for (int k = 0; k < frame.spp; ++k) SlidingMedianRow(frame, rows, k, hist, out);
  });
}

int Image::MedianFiltOld(int wsize) {
  Frame frame;
  if (!MakeFrame(imdata, wsize, &frame)) return 0;
  if (wsize == 1) return 1;
  const int span = wsize, n = span * span;
  std::vector<unsigned char> values;
  try {
    values.resize(static_cast<size_t>(n));
  } catch (const std::bad_alloc&) {
    Report(kNoWorkingMemory);
    return 0;
  }
  return FilterRows(frame, [&](const unsigned char* const* rows, unsigned char* out) {
    for (int x = 0; x < frame.width; ++x)
      for (int k = 0; k < frame.spp; ++k) {
        for (int i = 0, m = 0; i < span; ++i)
          for (int c = 0; c < span; ++c) values[static_cast<size_t>(m++)] = rows[i][frame.columns[x + c] * frame.spp + k];
        out[static_cast<size_t>(x) * frame.spp + k] = ShellSortMedian(values.data(), n);
      }
  });
}

int Image::Convolv(float* mask, int msize) {
  Frame frame;
  if (!MakeFrame(imdata, msize, &frame) || mask == nullptr) return 0;
  return FilterRows(frame, [&](const unsigned char* const* rows, unsigned char* out) {
    for (int x = 0; x < frame.width; ++x)
      for (int k = 0; k < frame.spp; ++k)
        out[static_cast<size_t>(x) * frame.spp + k] = ClippedToByte(ConvolvedSample(frame, rows, mask, x, k));
  });
}

// Rows leave the ring stretched by the range of the sums seen so far; a
// last pass maps every row written with another range to the final one.
int Image::ConvolvAndScale(float* mask, int msize) {
  Frame frame;
  if (!MakeFrame(imdata, msize, &frame) || mask == nullptr) return 0;
  const size_t rowLength = frame.rowBytes;
  std::vector<const unsigned char*> rows;
  std::vector<float> rowLow, rowHigh, sums;
  DelayedRows<float> ring(frame.height, rowLength, frame.half);
  try {
    rows.resize(2 * static_cast<size_t>(frame.half) + 1);
    rowLow.resize(static_cast<size_t>(frame.height));
    rowHigh.resize(static_cast<size_t>(frame.height));
    sums.resize(rowLength);
  } catch (const std::bad_alloc&) {
    Report(kNoWorkingMemory);
    return 0;
  }
  if (frame.half > 0 && !ring.Allocate()) {
    Report(kNoWorkingMemory);
    return 0;
  }
  auto convolveRow = [&](int r, float* out, float& low, float& high) {
    for (int d = -frame.half; d <= frame.half; ++d) rows[static_cast<size_t>(d + frame.half)] = frame.Row(r + d);
    low = FLT_MAX;
    high = -FLT_MAX;
    for (int x = 0; x < frame.width; ++x)
      for (int k = 0; k < frame.spp; ++k) {
        const float v = ConvolvedSample(frame, rows.data(), mask, x, k);
        out[static_cast<size_t>(x) * frame.spp + k] = v;
        if (v < low) low = v;
        if (v > high) high = v;
      }
  };
  float lo = FLT_MAX, hi = -FLT_MAX;
  if (frame.half == 0) {
    // No window to wait for: the range of the whole image first, then
    // every sample stretched by it.
    float low, high;
    for (int r = 0; r < frame.height; ++r) {
      convolveRow(r, sums.data(), low, high);
      if (low < lo) lo = low;
      if (high > hi) hi = high;
    }
    if (!(lo < hi)) return 1;
    for (int r = 0; r < frame.height; ++r) {
      convolveRow(r, sums.data(), low, high);
      unsigned char* row = frame.ImageRow(r);
      for (size_t i = 0; i < rowLength; ++i) row[i] = Stretched(sums[i], lo, hi);
    }
    return 1;
  }
  // A row that leaves while the range is still empty is recorded with it
  // and written by the last pass.
  auto emit = [&](int r, const float* values) {
    rowLow[static_cast<size_t>(r)] = lo;
    rowHigh[static_cast<size_t>(r)] = hi;
    if (!(lo < hi)) return;
    unsigned char* row = frame.ImageRow(r);
    for (size_t i = 0; i < rowLength; ++i) row[i] = Stretched(values[i], lo, hi);
  };
  // The range that a leaving row is written with includes the row that
  // takes its slot.
  for (int r = 0; r < frame.height; ++r) {
    float low, high;
    convolveRow(r, sums.data(), low, high);
    if (low < lo) lo = low;
    if (high > hi) hi = high;
    std::memcpy(ring.Take(r, emit), sums.data(), rowLength * sizeof(float));
  }
  ring.Finish(emit);
  if (!(lo < hi)) return 1;
  for (int r = 0; r < frame.height; ++r) {
    const float rlo = rowLow[static_cast<size_t>(r)], rhi = rowHigh[static_cast<size_t>(r)];
    if (rlo == lo && rhi == hi) continue;
    unsigned char* row = frame.ImageRow(r);
    if (!(rlo < rhi)) {
      std::memset(row, Stretched(rlo, lo, hi), rowLength);
      continue;
    }
    for (size_t i = 0; i < rowLength; ++i)
      row[i] = static_cast<unsigned char>((row[i] * (rhi - rlo) / 255 + rlo - lo) * 255 / (hi - lo));
  }
  return 1;
}

} // namespace dustremoval
} // namespace tessal
