// Halftoning shared by the dust and red-eye image libraries: reading a
// dither-matrix file, ordered dithering, Floyd-Steinberg error diffusion
// and the edge measure of the edge-adaptive dither. Rows are interleaved,
// `samples` samples a pixel; a kernel's input and output rows may be the
// same bytes (each sample is read before it is written).
#pragma once

#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace tessal {
namespace common {

// A dither-matrix file holds at most this many entries a plane.
constexpr long kMaxDitherMatrixEntries = 1L << 20;

// What reading a dither-matrix file came to; `plane`, `row` and `col` say
// where a value was missing (plane 0, row 0, column 0 for a size that is
// missing, below 1 or too large).
struct DitherFileResult {
  enum Status { kRead, kCannotOpen, kNotDitherMatrix, kNoMemory, kBadValue } status;
  int plane, row, col;
};

// The four planes of a dither-matrix file and their sizes, released with
// the holder.
struct DitherPlanes {
  int width = 0, height = 0;
  int* mat[4] = {nullptr, nullptr, nullptr, nullptr};
  DitherPlanes() = default;
  DitherPlanes(const DitherPlanes&) = delete;
  DitherPlanes& operator=(const DitherPlanes&) = delete;
  ~DitherPlanes() {
    for (int* plane : mat) delete[] plane;
  }
};

namespace halftone_detail {

// A signed decimal number after white space; false when there is none or
// it does not fit an int.
inline bool ReadInt(FILE* fp, int* value) {
  int c;
  do c = std::getc(fp);
  while (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f');
  const bool negative = c == '-';
  if (c == '-' || c == '+') c = std::getc(fp);
  if (c < '0' || c > '9') return false;
  long v = 0;
  for (; c >= '0' && c <= '9'; c = std::getc(fp)) {
    v = v * 10 + (c - '0');
    if (v > static_cast<long>(INT_MAX) + 1) return false;
  }
  if (c != EOF) std::ungetc(c, fp);
  v = negative ? -v : v;
  if (v > INT_MAX || v < INT_MIN) return false;
  *value = static_cast<int>(v);
  return true;
}

// Reads the open file's first line and the planes after it.
inline DitherFileResult ReadDitherPlanes(FILE* fp, int& matW, int& matH, int** mat) {
  char line[128];
  if (std::fgets(line, sizeof line, fp) == nullptr || std::strncmp(line, "DMF", 3) != 0)
    return {DitherFileResult::kNotDitherMatrix, 0, 0, 0};
  // The rest of a first line longer than the buffer is still the first
  // line, not numbers.
  if (std::strchr(line, '\n') == nullptr) {
    int c;
    do c = std::getc(fp);
    while (c != '\n' && c != EOF);
  }
  int w = 0, h = 0;
  if (!ReadInt(fp, &w) || !ReadInt(fp, &h) || w < 1 || h < 1 ||
      static_cast<long>(w) * h > kMaxDitherMatrixEntries)
    return {DitherFileResult::kBadValue, 0, 0, 0};
  const size_t entries = static_cast<size_t>(w) * static_cast<size_t>(h);
  int* planes[4] = {};
  for (int p = 0; p < 4; ++p) {
    planes[p] = new (std::nothrow) int[entries];
    if (planes[p] == nullptr) {
      for (int* q : planes) delete[] q;
      return {DitherFileResult::kNoMemory, p, 0, 0};
    }
    for (size_t i = 0; i < entries; ++i)
      if (!ReadInt(fp, &planes[p][i])) {
        for (int* q : planes) delete[] q;
        return {DitherFileResult::kBadValue, p, static_cast<int>(i / w), static_cast<int>(i % w)};
      }
  }
  for (int p = 0; p < 4; ++p) mat[p] = planes[p];
  matW = w;
  matH = h;
  return {DitherFileResult::kRead, 0, 0, 0};
}

} // namespace halftone_detail

// Reads a dither-matrix file: a first line beginning with "DMF", the
// width and height, then four planes of height rows of width signed
// decimal thresholds, separated by white space. On success the four
// planes (new[]-allocated, the caller's to delete[]) are in mat[0..3] and
// the sizes in matW and matH; otherwise nothing is allocated and matW and
// matH are unchanged. A null or empty name cannot be opened.
inline DitherFileResult ReadDitherMatrixFile(const char* name, int& matW, int& matH, int** mat) {
  FILE* fp = name != nullptr && *name ? std::fopen(name, "r") : nullptr;
  if (fp == nullptr) return {DitherFileResult::kCannotOpen, 0, 0, 0};
  const DitherFileResult result = halftone_detail::ReadDitherPlanes(fp, matW, matH, mat);
  std::fclose(fp);
  return result;
}

// The offset of pixel (row, col) in a width x height matrix tiled over the
// image.
inline size_t DitherIndex(int row, int col, int width, int height) {
  return static_cast<size_t>(row % height) * static_cast<size_t>(width) +
         static_cast<size_t>(col % width);
}

// Ordered dithering of image row `row`: sample s of a pixel becomes 255
// when it is above the threshold of plane s at the pixel, else 0. Along a
// row the thresholds repeat every matrix width; when that span is short,
// it is laid out once (repeated to some hundred samples, each threshold
// clamped to -1..255, which keeps every comparison with a byte) and the
// row compared against it run by run, a loop that runs side by side.
inline void OrderedDitherRow(const unsigned char* in, unsigned char* out, int row, size_t width,
                             size_t samples, int* const* dmat, int dmatW, int dmatH) {
  const size_t base = DitherIndex(row, 0, dmatW, dmatH);
  const size_t period = static_cast<size_t>(dmatW) * samples;
  constexpr size_t kRun = 1024;
  if (period <= kRun) {
    short thresholds[kRun];
    const size_t run = period * (kRun / period);
    for (size_t k = 0; k < run; ++k) {
      const int t = dmat[k % samples][base + (k % period) / samples];
      thresholds[k] = static_cast<short>(t < -1 ? -1 : t > 255 ? 255 : t);
    }
    const size_t n = width * samples;
    for (size_t start = 0; start < n; start += run) {
      const size_t count = n - start < run ? n - start : run;
      for (size_t k = 0; k < count; ++k) out[start + k] = in[start + k] > thresholds[k] ? 255 : 0;
    }
    return;
  }
  size_t j = 0; // the matrix column of pixel x
  for (size_t x = 0; x < width; ++x) {
    for (size_t s = 0; s < samples; ++s) {
      const size_t i = x * samples + s;
      out[i] = in[i] > dmat[s][base + j] ? 255 : 0;
    }
    if (++j == static_cast<size_t>(dmatW)) j = 0;
  }
}

// Spreads the error e of sample i (pixel col of a row `width` pixels wide)
// in Floyd-Steinberg shares, each truncated toward zero on its own: 5/16
// below, 3/16 below left, 7/16 right and 1/16 below right, the shares that
// would leave the row dropped.
inline void DiffuseError(int e, size_t i, size_t col, size_t width, size_t samples, int* current,
                         int* next) {
  next[i] += e * 5 / 16;
  if (col > 0) next[i - samples] += e * 3 / 16;
  if (col + 1 < width) {
    current[i + samples] += e * 7 / 16;
    next[i + samples] += e / 16;
  }
}

namespace halftone_detail {

// Floyd-Steinberg along one row for the G samples c0 .. c0 + G - 1 of
// pixels `stride` samples apart. Samples diffuse into their own sample
// only, so each runs on its own, and the errors in flight stay in
// registers: `right` is the 7/16 share for the next pixel, `here` what the
// row below has collected at this pixel's column from its left neighbour,
// `left` at the column before, which is complete once this pixel adds its
// 3/16. The shares and their sums are those of DiffuseError. The first
// and last pixels, which drop shares, are told apart at compile time.
struct FloydSteinbergCarry {
  int right = 0, here = 0, left = 0;
};

template <bool kFirst, bool kLast>
inline void FloydSteinbergSample(const unsigned char* in, unsigned char* out,
                                 const unsigned char* lut, size_t i, size_t stride, int* current,
                                 int* next, FloydSteinbergCarry& c) {
  const int v = lut[in[i]] + current[i] + c.right;
  // 255 above 128, else 0, without a branch: the choice follows the
  // picture and would be mispredicted half the time in mid-tones.
  const int level = -static_cast<int>(v > 128) & 255;
  out[i] = static_cast<unsigned char>(level);
  const int e = v - level;
  if (!kFirst) next[i - stride] += c.left + e * 3 / 16;
  c.left = c.here + e * 5 / 16;
  if (kLast) {
    next[i] += c.left;
  } else {
    c.here = e / 16;
    c.right = e * 7 / 16;
  }
}

// The G samples of one pixel, each with its own carry (indexed by
// constants, so that the carries live in registers).
template <bool kFirst, bool kLast, size_t... g>
inline void FloydSteinbergPixel(const unsigned char* in, unsigned char* out,
                                const unsigned char* lut, size_t i0, size_t stride, int* current,
                                int* next, FloydSteinbergCarry* carry, std::index_sequence<g...>) {
  (FloydSteinbergSample<kFirst, kLast>(in, out, lut, i0 + g, stride, current, next, carry[g]), ...);
}

template <size_t G>
void FloydSteinbergSamples(const unsigned char* in, unsigned char* out, const unsigned char* lut,
                           size_t width, size_t stride, size_t c0, int* current, int* next) {
  FloydSteinbergCarry carry[G];
  const std::make_index_sequence<G> samples;
  if (width == 1) {
    FloydSteinbergPixel<true, true>(in, out, lut, c0, stride, current, next, carry, samples);
    return;
  }
  FloydSteinbergPixel<true, false>(in, out, lut, c0, stride, current, next, carry, samples);
  for (size_t x = 1; x + 1 < width; ++x)
    FloydSteinbergPixel<false, false>(in, out, lut, x * stride + c0, stride, current, next, carry,
                                      samples);
  FloydSteinbergPixel<false, true>(in, out, lut, (width - 1) * stride + c0, stride, current, next,
                                   carry, samples);
}

} // namespace halftone_detail

// One row of Floyd-Steinberg error diffusion: each sample through `lut`
// plus the error carried into it becomes 255 above 128, else 0, and its
// error spreads as DiffuseError spreads it. `current` holds the errors
// carried into this row and `next` collects those of the row below.
inline void FloydSteinbergRow(const unsigned char* in, unsigned char* out,
                              const unsigned char* lut, size_t width, size_t samples,
                              int* current, int* next) {
  for (size_t c0 = 0; c0 < samples; c0 += 4) {
    switch (samples - c0 < 4 ? samples - c0 : 4) {
    case 1: halftone_detail::FloydSteinbergSamples<1>(in, out, lut, width, samples, c0, current, next); break;
    case 2: halftone_detail::FloydSteinbergSamples<2>(in, out, lut, width, samples, c0, current, next); break;
    case 3: halftone_detail::FloydSteinbergSamples<3>(in, out, lut, width, samples, c0, current, next); break;
    default: halftone_detail::FloydSteinbergSamples<4>(in, out, lut, width, samples, c0, current, next); break;
    }
  }
}

// The edge values of the edge-adaptive dither for one row: per pixel, the
// largest over its samples of the summed absolute differences to the
// pixels above, below, left and right (a missing row above or below is
// the row itself; a missing left or right neighbour is left out), capped
// at 255, then raised to 0.9 times the edge value above (in
// `previousEdges`, zeros for the first row) and to 0.9 times the edge
// value on the left, each product truncated: edges fade out downward and
// to the right.
inline void EdgeAdaptiveEdgeRow(const unsigned char* above, const unsigned char* row,
                                const unsigned char* below, size_t width, size_t samples,
                                const unsigned char* previousEdges, unsigned char* edges) {
  for (size_t x = 0; x < width; ++x) {
    int largest = 0;
    for (size_t s = 0; s < samples; ++s) {
      const size_t i = x * samples + s;
      const int v = row[i];
      int sum = std::abs(v - above[i]) + std::abs(v - below[i]);
      if (x > 0) sum += std::abs(v - row[i - samples]);
      if (x + 1 < width) sum += std::abs(v - row[i + samples]);
      if (sum > largest) largest = sum;
    }
    int e = largest > 255 ? 255 : largest;
    if (previousEdges[x] * 0.9 > e) e = static_cast<int>(previousEdges[x] * 0.9);
    if (x > 0 && edges[x - 1] * 0.9 > e) e = static_cast<int>(edges[x - 1] * 0.9);
    edges[x] = static_cast<unsigned char>(e);
  }
}

} // namespace common
} // namespace tessal
