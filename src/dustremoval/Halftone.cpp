// Dither-matrix files, ordered dithering, Floyd-Steinberg error diffusion
// and the edge-adaptive dither that mixes the two. In place on the store,
// sample by sample; every sample becomes 0 or 255.
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "dustremoval/Image.h"

namespace tessal {
namespace dustremoval {
namespace {

// Thresholds of one matrix file are at most this many entries.
constexpr long kMaxMatrixEntries = 1L << 20;

void Report(const char* message) { std::fprintf(stderr, "%s\n", message); }

// A signed decimal number after white space; false when there is none or
// it does not fit an int.
bool ReadInt(FILE* fp, int* value) {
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

// Matrix offset of a pixel.
inline size_t MatrixIndex(int row, int col, int w, int h) {
  return static_cast<size_t>(row % h) * w + static_cast<size_t>(col % w);
}

// Calloc'ed working rows, all released together.
class WorkRows {
public:
  ~WorkRows() {
    for (void* p : rows_) std::free(p);
  }
  // Null when memory is short.
  template <class T>
  T* Take(size_t count) {
    if (used_ == kMax) return nullptr;
    void* p = std::calloc(count, sizeof(T));
    rows_[used_++] = p;
    return static_cast<T*>(p);
  }

private:
  static constexpr int kMax = 8;
  void* rows_[kMax] = {};
  int used_ = 0;
};

} // namespace

int Image::ReadDitherMatrices(const char* matFileName, int& matW, int& matH, int** mat) {
  FILE* fp = matFileName != nullptr && *matFileName ? std::fopen(matFileName, "r") : nullptr;
  if (fp == nullptr) {
    Report("Cannot open dither matrix file !");
    return 0;
  }
  char line[128];
  if (std::fgets(line, sizeof line, fp) == nullptr || std::strncmp(line, "DMF", 3) != 0) {
    Report("The file does not seems to be a dither matrix!");
    std::fclose(fp);
    return 0;
  }
  // The rest of a first line longer than the buffer is still the first line.
  if (std::strchr(line, '\n') == nullptr) {
    int c;
    do c = std::getc(fp);
    while (c != '\n' && c != EOF);
  }
  int w = 0, h = 0;
  const bool sized = ReadInt(fp, &w) && ReadInt(fp, &h) && w > 0 && h > 0 &&
                     static_cast<long>(w) * h <= kMaxMatrixEntries;
  int* read[4] = {};
  bool ok = sized;
  for (int k = 0; ok && k < 4; ++k) {
    read[k] = new (std::nothrow) int[static_cast<size_t>(w) * h];
    if (read[k] == nullptr) {
      Report("Cannot allocate working memory !");
      for (int j = 0; j < k; ++j) delete[] read[j];
      std::fclose(fp);
      return 0;
    }
    for (long i = 0; ok && i < static_cast<long>(w) * h; ++i) ok = ReadInt(fp, &read[k][i]);
  }
  std::fclose(fp);
  if (!ok) {
    Report("Error occured reading dither matrix !");
    for (int* m : read) delete[] m;
    return 0;
  }
  for (int k = 0; k < 4; ++k) mat[k] = read[k];
  matW = w;
  matH = h;
  return 1;
}

int Image::DoColorSmoothDither(int** dmat, int dmatW, int dmatH) {
  ImageData* store = imdata;
  if (store == nullptr || store->data == nullptr) return 1;
  const int spp = store->m_samplesPerPixel;
  unsigned char* p = store->data;
  for (int row = 0; row < store->m_height; ++row)
    for (int col = 0; col < store->m_width; ++col) {
      const size_t at = MatrixIndex(row, col, dmatW, dmatH);
      for (int ch = 0; ch < spp; ++ch, ++p) *p = *p <= dmat[ch][at] ? 0 : 255;
    }
  return 1;
}

int Image::DoFSErrorDiffusion() {
  ImageData* store = imdata;
  if (store == nullptr || store->data == nullptr) return 1;
  const size_t spp = static_cast<size_t>(store->m_samplesPerPixel);
  const size_t width = static_cast<size_t>(store->m_width), rowSamples = width * spp;
  WorkRows work;
  int* current = work.Take<int>(rowSamples);
  int* next = work.Take<int>(rowSamples);
  if (current == nullptr || next == nullptr) {
    Report("failed allocating working memory!");
    return 0;
  }
  for (int row = 0; row < store->m_height; ++row) {
    unsigned char* line = store->data + static_cast<size_t>(row) * rowSamples;
    for (size_t col = 0; col < width; ++col)
      for (size_t ch = 0; ch < spp; ++ch) {
        const size_t i = col * spp + ch;
        const int v = line[i] + current[i];
        int e;
        if (v < 129) {
          line[i] = 0;
          e = v;
        } else {
          line[i] = 255;
          e = v - 255;
        }
        if (col + 1 < width) current[i + spp] += e * 7 / 16;
        if (col > 0) next[i - spp] += e * 3 / 16;
        next[i] += e * 5 / 16;
        if (col + 1 < width) next[i + spp] += e / 16;
      }
    int* done = current;
    current = next;
    next = done;
    std::memset(next, 0, rowSamples * sizeof(int));
  }
  return 1;
}

namespace {

// The edge value of every pixel of `row` (the largest, over the samples,
// sum of absolute differences to the pixels above, below, left and right;
// a missing row above or below is the row itself), capped at 255 and then
// decayed by 0.9 from the pixel above and the pixel to the left.
void EdgeRow(const unsigned char* above, const unsigned char* row, const unsigned char* below,
             size_t width, size_t spp, const unsigned char* previousEdges, unsigned char* edges) {
  for (size_t col = 0; col < width; ++col) {
    int largest = 0;
    for (size_t ch = 0; ch < spp; ++ch) {
      const size_t i = col * spp + ch;
      const int v = row[i];
      int sum = std::abs(v - above[i]) + std::abs(v - below[i]);
      if (col > 0) sum += std::abs(v - row[i - spp]);
      if (col + 1 < width) sum += std::abs(v - row[i + spp]);
      if (sum > largest) largest = sum;
    }
    int e = largest > 255 ? 255 : largest;
    if (previousEdges[col] * 0.9 > e) e = static_cast<int>(previousEdges[col] * 0.9);
    if (col > 0 && edges[col - 1] * 0.9 > e) e = static_cast<int>(edges[col - 1] * 0.9);
    edges[col] = static_cast<unsigned char>(e);
  }
}

} // namespace

namespace {

// Strength tables of the edge-adaptive dither by edge value e: the share
// a(e) of the matrix's pull away from the middle, and the share s(e) of
// the error that is diffused.
struct TesminTables {
  float a[256];
  float s[256];
};

// The working rows of the edge-adaptive dither.
struct TesminRows {
  unsigned char* output; // the row's result, written back one row late
  unsigned char* previousEdges;
  unsigned char* edges;
  float* current; // errors of this row
  float* next;    // errors of the row below
};

// Dithers image row `row` (`line`, left unchanged) into rows.output: at an
// edge against the matrix threshold pulled toward the middle, with the
// error diffused; in a flat area against the matrix alone.
void DitherTesminRow(const unsigned char* line, int row, size_t width, size_t spp, int** dmat,
                     int dmatW, int dmatH, float alphaTh, const TesminTables& t, TesminRows& r) {
  for (size_t col = 0; col < width; ++col) {
    const int e = r.edges[col];
    const size_t at = MatrixIndex(row, static_cast<int>(col), dmatW, dmatH);
    for (size_t ch = 0; ch < spp; ++ch) {
      const size_t i = col * spp + ch;
      const int threshold = dmat[ch][at];
      if (t.s[e] >= alphaTh) {
        float v = line[i] + r.current[i];
        if (v <= (threshold - 128) * t.a[e] + 128) {
          r.output[i] = 0;
        } else {
          r.output[i] = 255;
          v -= 255;
        }
        const float q = v * t.s[e];
        if (col + 1 < width) r.current[i + spp] += q * 0.4375f;
        if (col > 0) r.next[i - spp] += q * 0.1875f;
        r.next[i] += q * 0.3125f;
        if (col + 1 < width) r.next[i + spp] += q * 0.0625f;
      } else {
        r.output[i] = line[i] + r.current[i] <= threshold ? 0 : 255;
      }
    }
  }
}

} // namespace

int Image::DoTesminDither(int** dmat, int dmatW, int dmatH, float alphaTh) {
  ImageData* store = imdata;
  if (store == nullptr || store->data == nullptr) return 1;
  const size_t spp = static_cast<size_t>(store->m_samplesPerPixel);
  const size_t width = static_cast<size_t>(store->m_width), rowSamples = width * spp;
  const int height = store->m_height;
  WorkRows work;
  TesminRows r;
  r.output = work.Take<unsigned char>(rowSamples);
  if (r.output == nullptr) return 0;
  r.previousEdges = work.Take<unsigned char>(width);
  r.edges = work.Take<unsigned char>(width);
  r.current = work.Take<float>(rowSamples);
  r.next = work.Take<float>(rowSamples);
  if (r.previousEdges == nullptr || r.edges == nullptr || r.current == nullptr || r.next == nullptr) {
    Report("failed allocating working memory!");
    return 0;
  }
  TesminTables tables;
  for (int e = 0; e < 256; ++e) {
    tables.a[e] = 1 - e / 255.0f;
    tables.s[e] = std::sqrt(1 - tables.a[e] * tables.a[e]);
  }
  unsigned char* data = store->data;
  for (int row = 0; row < height; ++row) {
    unsigned char* line = data + static_cast<size_t>(row) * rowSamples;
    const unsigned char* above = row > 0 ? line - rowSamples : line;
    const unsigned char* below = row + 1 < height ? line + rowSamples : line;
    EdgeRow(above, line, below, width, spp, r.previousEdges, r.edges);
    // The previous row's output waited until its original pixels had
    // served as this row's upper neighbours.
    if (row > 0) std::memcpy(line - rowSamples, r.output, rowSamples);
    DitherTesminRow(line, row, width, spp, dmat, dmatW, dmatH, alphaTh, tables, r);
    std::swap(r.current, r.next);
    std::memset(r.next, 0, rowSamples * sizeof(float));
    std::swap(r.previousEdges, r.edges);
  }
  if (height > 0) std::memcpy(data + static_cast<size_t>(height - 1) * rowSamples, r.output, rowSamples);
  return 1;
}

} // namespace dustremoval
} // namespace tessal
