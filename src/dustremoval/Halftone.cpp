// Dither-matrix files, ordered dithering, Floyd-Steinberg error diffusion
// and the edge-adaptive dither that mixes the two. In place on the store,
// sample by sample; every sample becomes 0 or 255. The file reader, the
// ordered dither, the diffusion and the edge measure are the red-eye
// library's too (common/Halftone.h); the edge-adaptive halftone row is
// this library's own, in single precision and without tone tables.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "common/Halftone.h"
#include "dustremoval/Image.h"

namespace tessal {
namespace dustremoval {
namespace {

void Report(const char* message) { std::fprintf(stderr, "%s\n", message); }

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
  switch (common::ReadDitherMatrixFile(matFileName, matW, matH, mat).status) {
  case common::DitherFileResult::kRead: return 1;
  case common::DitherFileResult::kCannotOpen: Report("Cannot open dither matrix file !"); break;
  case common::DitherFileResult::kNotDitherMatrix:
    Report("The file does not seems to be a dither matrix!");
    break;
  case common::DitherFileResult::kNoMemory: Report("Cannot allocate working memory !"); break;
  case common::DitherFileResult::kBadValue: Report("Error occured reading dither matrix !"); break;
  }
  return 0;
}

int Image::DoColorSmoothDither(int** dmat, int dmatW, int dmatH) {
  ImageData* store = imdata;
  if (store == nullptr || store->data == nullptr) return 1;
  const size_t spp = static_cast<size_t>(store->m_samplesPerPixel);
  const size_t width = static_cast<size_t>(store->m_width), rowSamples = width * spp;
  for (int row = 0; row < store->m_height; ++row) {
    unsigned char* line = store->data + static_cast<size_t>(row) * rowSamples;
    common::OrderedDitherRow(line, line, row, width, spp, dmat, dmatW, dmatH);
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
  unsigned char identity[256];
  for (int i = 0; i < 256; ++i) identity[i] = static_cast<unsigned char>(i);
  for (int row = 0; row < store->m_height; ++row) {
    unsigned char* line = store->data + static_cast<size_t>(row) * rowSamples;
    common::FloydSteinbergRow(line, line, identity, width, spp, current, next);
    int* done = current;
    current = next;
    next = done;
    std::memset(next, 0, rowSamples * sizeof(int));
  }
  return 1;
}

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
    const size_t at = common::DitherIndex(row, static_cast<int>(col), dmatW, dmatH);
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
    common::EdgeAdaptiveEdgeRow(above, line, below, width, spp, r.previousEdges, r.edges);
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
