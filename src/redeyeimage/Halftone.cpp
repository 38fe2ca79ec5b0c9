// Halftoning of the red-eye image library: Floyd-Steinberg error
// diffusion, ordered dithering, the edge-adaptive mix of the two and the
// three-level partial-dot diffusion, row by row from the source into a
// result of the same class, every sample on its own. Dither matrices come
// from a file, tone tables from LUT files (no name: the identity).
//
// The matrix file, ordered dithering, the Floyd-Steinberg diffusion and
// the edge measure are the dust library's (common/Halftone.h). The
// edge-adaptive halftone row is not: here the flat and edge pixels have
// tone tables of their own, the strength tables and the threshold are
// double precision and the diffused error is carried in doubles before it
// is stored, where the dust library works in single precision throughout.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "common/Halftone.h"
#include "redeyeimage/ColorImages.h"
#include "redeyeimage/DitherMatrices.h"
#include "redeyeimage/OutputRows.h"
#include "redeyeimage/ToneTables.h"
#include "redeyeimage/UnsupportedTexts.h"

namespace tessal {
namespace redeyeimage {
namespace {

// The planes of the dither-matrix file; false after the reader's message.
bool ReadPlanes(const char* file, common::DitherPlanes& planes) {
  return ReadDitherMatrices(file, planes.width, planes.height, planes.mat) != 0;
}

// The table of the LUT file, or the identity for no name; false after
// ReadLUT's message.
bool ToneTable(const char* file, unsigned char* lut) {
  if (file == nullptr) {
    for (int i = 0; i < 256; ++i) lut[i] = static_cast<unsigned char>(i);
    return true;
  }
  return ReadLUT(file, lut) != 0;
}

// A worker given no table uses the identity.
const unsigned char* OrIdentity(const unsigned char* lut, unsigned char* identity) {
  if (lut != nullptr) return lut;
  for (int i = 0; i < 256; ++i) identity[i] = static_cast<unsigned char>(i);
  return identity;
}

// Whether the planes that `samples` samples read exist and the sizes can
// tile an image (a caller's matrices, not read from a file).
bool UsableMatrices(int* const* dmat, int dmatW, int dmatH, int samples) {
  if (dmat == nullptr || dmatW < 1 || dmatH < 1) return false;
  for (int s = 0; s < samples; ++s)
    if (dmat[s] == nullptr) return false;
  return true;
}

// Two working rows: for errors, those carried into the row being processed
// (current) and those collected for the next; for edge values, those of
// the row above (current) and of this row. Turn swaps them and clears the
// new next row.
template <typename T>
class RowRing {
public:
  bool Allocate(size_t count) {
    m_count = count;
    if (!Reserve(m_rows, 2 * count)) return false;
    m_current = m_rows.data();
    m_next = m_current + count;
    return true;
  }
  T* Current() { return m_current; }
  T* Next() { return m_next; }
  void Turn() {
    std::swap(m_current, m_next);
    std::fill(m_next, m_next + m_count, T());
  }

private:
  std::vector<T> m_rows;
  size_t m_count = 0;
  T* m_current = nullptr;
  T* m_next = nullptr;
};

// Strength tables of the edge-adaptive halftone by edge value: A falls
// from 1 (no edge) to 0 (the strongest), B = sqrt(1 - A^2) rises from 0 to
// 1.
struct EdgeStrengths {
  double a[256];
  double b[256];
  EdgeStrengths() {
    for (int i = 0; i < 256; ++i) {
      a[i] = 1 - i / 255.0;
      b[i] = std::sqrt(1 - a[i] * a[i]);
    }
  }
};

// One halftone row of the edge-adaptive dither. Where B of the pixel's
// edge value is below alphaTh the pixel is dithered against the matrix
// through dtrLUT, dropping the error carried into it; elsewhere it is
// diffused through edLUT against the matrix threshold pulled toward 128
// by A, and B of its error is spread in Floyd-Steinberg shares.
void EdgeAdaptiveHalftoneRow(const unsigned char* in, unsigned char* out, const unsigned char* edges,
                             int row, size_t width, size_t samples, int* const* dmat, int dmatW,
                             int dmatH, const unsigned char* edLUT, const unsigned char* dtrLUT,
                             float alphaTh, const EdgeStrengths& strength, float* current,
                             float* next) {
  const size_t base = common::DitherIndex(row, 0, dmatW, dmatH);
  size_t j = 0;
  for (size_t x = 0; x < width; ++x) {
    const size_t k = base + j;
    if (++j == static_cast<size_t>(dmatW)) j = 0;
    const double a = strength.a[edges[x]], b = strength.b[edges[x]];
    if (alphaTh > b) {
      for (size_t s = 0; s < samples; ++s) {
        const size_t i = x * samples + s;
        out[i] = dtrLUT[in[i]] + current[i] > static_cast<float>(dmat[s][k]) ? 255 : 0;
      }
      continue;
    }
    for (size_t s = 0; s < samples; ++s) {
      const size_t i = x * samples + s;
      const float v = edLUT[in[i]] + current[i];
      const double threshold = (static_cast<double>(dmat[s][k]) - 128) * a + 128.0;
      const bool on = v > threshold;
      out[i] = on ? 255 : 0;
      const float e = static_cast<float>((on ? v - 255.0 : v) * b);
      next[i] = static_cast<float>(next[i] + e * 0.3125);
      if (x > 0) next[i - samples] = static_cast<float>(next[i - samples] + e * 0.1875);
      if (x + 1 < width) {
        current[i + samples] = static_cast<float>(current[i + samples] + e * 0.4375);
        next[i + samples] = static_cast<float>(next[i + samples] + e * 0.0625);
      }
    }
  }
}

// How a class takes part in the partial-dot diffusion: its samples, the
// plane of the first sample (grey reads plane 3), whether it works on the
// ink 255 - sample and writes 255 - level, and the threshold spread.
struct PartialDotRule {
  int samples;
  int firstPlane;
  bool ink;
  float spread;
};

constexpr float kHalfLevel = 90.0f;

// One row of the partial-dot diffusion: above 255 a full dot, above 180
// the value itself, else a partial dot of 180 or none against the matrix
// threshold; the error spreads as in Floyd-Steinberg.
void PartialDotRow(const unsigned char* in, unsigned char* out, int row, size_t width,
                   const PartialDotRule& rule, int* const* dmat, int dmatW, int dmatH,
                   const unsigned char* lut, int* current, int* next) {
  const size_t samples = static_cast<size_t>(rule.samples);
  const size_t base = common::DitherIndex(row, 0, dmatW, dmatH);
  size_t j = 0;
  for (size_t x = 0; x < width; ++x) {
    const size_t k = base + j;
    if (++j == static_cast<size_t>(dmatW)) j = 0;
    for (size_t s = 0; s < samples; ++s) {
      const size_t i = x * samples + s;
      const int v = lut[rule.ink ? 255 - in[i] : in[i]] + current[i];
      int level;
      if (v > 255) {
        level = 255;
      } else if (v > 180) {
        level = v;
      } else {
        // 128 - d in 64 bits: a file's threshold may be any int.
        const int64_t d = dmat[static_cast<size_t>(rule.firstPlane) + s][k];
        const int t = static_cast<int>(static_cast<float>(128 - d) * rule.spread + kHalfLevel);
        level = v > t ? 180 : 0;
      }
      out[i] = static_cast<unsigned char>(rule.ink ? 255 - level : level);
      common::DiffuseError(v - level, i, x, width, samples, current, next);
    }
  }
}

} // namespace

int ReadDitherMatrices(const char* filename, int& matW, int& matH, int** mat) {
  if (filename == nullptr) {
    Ovk_Message("ReadDitherMatrices>> NULL pointer to dither matrix file encountered!");
    return 0;
  }
  const common::DitherFileResult result = common::ReadDitherMatrixFile(filename, matW, matH, mat);
  switch (result.status) {
  case common::DitherFileResult::kRead: return 1;
  case common::DitherFileResult::kCannotOpen:
    Ovk_Message("ReadDitherMatrices>> cannot open dither matrix file <%s>!", filename);
    break;
  case common::DitherFileResult::kNotDitherMatrix:
    Ovk_Message("ReadDitherMatrices>> the file does not seems to be a dither matrix!");
    break;
  case common::DitherFileResult::kNoMemory:
    Ovk_Message("ReadDitherMatrices>> failed allocating working memory !");
    break;
  case common::DitherFileResult::kBadValue:
    Ovk_Message("ReadDitherMatrices>> error reading dither matrix at color plane %d, indeies (%d,%d)!",
                result.plane, result.row, result.col);
    break;
  }
  return 0;
}

int RR_Image::DoFSErrorDiffusion(unsigned char* toneLUT, RR_Image* out) {
  if (out == nullptr) {
    Ovk_Message("RR_Image::DoFSErrorDiffusion>> NULL output RR_Image pointer encountered!");
    return 0;
  }
  const int samples = GetSamplesPerPixel();
  const size_t width = static_cast<size_t>(m_width), n = width * static_cast<size_t>(samples);
  RowRing<int> errors;
  if (!errors.Allocate(n)) {
    Ovk_Message("RR_Image::DoFSErrorDiffusion>> failed allocating working memory!");
    return 0;
  }
  unsigned char identity[256];
  const unsigned char* lut = OrIdentity(toneLUT, identity);
  for (int y = 0; y < m_height; ++y) {
    const unsigned char* in = GetInputRowPointer(y);
    if (in == nullptr) {
      Ovk_Message("RR_Image::DoFSErrorDiffusion>> failed GetInputRowPointer at row %d", y);
      return 0;
    }
    unsigned char* target = out->GetOutputRowPointer(y);
    if (target == nullptr || !TakesRowsOf(*out, m_width, samples)) {
      Ovk_Message("RR_Image::DoFSErrorDiffusion>> failed GetOutputRowPointer at row %d", y);
      return 0;
    }
    common::FloydSteinbergRow(in, target, lut, width, static_cast<size_t>(samples), errors.Current(),
                              errors.Next());
    if (!out->m_data->FlashOutputRow()) {
      Ovk_Message("RR_Image::DoFSErrorDiffusion>> failed GetOutputRowPointer at row %d", y);
      return 0;
    }
    errors.Turn();
  }
  return 1;
}

int RR_Image::DoDither(int** dmat, int dmatW, int dmatH, RR_Image* out) {
  if (out == nullptr) {
    Ovk_Message("RR_Image::DoDither>> NULL output RR_Image pointer encountered!");
    return 0;
  }
  const int samples = GetSamplesPerPixel();
  if (!UsableMatrices(dmat, dmatW, dmatH, samples)) {
    Ovk_Message("RR_Image::DoDither>> NULL or empty dither matrix encountered!");
    return 0;
  }
  for (int y = 0; y < m_height; ++y) {
    const unsigned char* in = GetInputRowPointer(y);
    if (in == nullptr) {
      Ovk_Message("RR_Image::DoDither>> failed GetInputRowPointer at row %d", y);
      return 0;
    }
    unsigned char* target = out->GetOutputRowPointer(y);
    if (target == nullptr || !TakesRowsOf(*out, m_width, samples)) {
      Ovk_Message("RR_Image::DoDither>> failed GetOutputRowPointer at row %d", y);
      return 0;
    }
    common::OrderedDitherRow(in, target, y, static_cast<size_t>(m_width), static_cast<size_t>(samples),
                             dmat, dmatW, dmatH);
    if (!out->m_data->FlashOutputRow()) {
      Ovk_Message("RR_Image::DoDither>> failed GetOutputRowPointer at row %d", y);
      return 0;
    }
  }
  return 1;
}

int RR_Image::DoTesminDither(int** dmat, int dmatW, int dmatH, unsigned char* edLUT,
                             unsigned char* dtrLUT, float alphaTh, RR_Image* out) {
  if (out == nullptr) {
    Ovk_Message("RR_Image::DoTesminDither>> NULL output RR_Image pointer encountered!");
    return 0;
  }
  if (alphaTh < 0.0 || alphaTh > 1.0) {
    Ovk_Message("RR_Image::DoTesminDither>> the threshold (%.2f) must be in the range of [0.0,1.0]",
                alphaTh);
    return 0;
  }
  const int samples = GetSamplesPerPixel();
  if (!UsableMatrices(dmat, dmatW, dmatH, samples)) {
    Ovk_Message("RR_Image::DoTesminDither>> NULL or empty dither matrix encountered!");
    return 0;
  }
  // Rows y - 1, y and y + 1 are read together.
  if (!HoldRows(3)) {
    Ovk_Message("RR_Image::DoTesminDither>> failed ReAllocRAMBuffer!");
    return 0;
  }
  const size_t width = static_cast<size_t>(m_width), n = width * static_cast<size_t>(samples);
  RowRing<unsigned char> edges;
  RowRing<float> errors;
  if (!edges.Allocate(width) || !errors.Allocate(n)) {
    Ovk_Message("RR_Image::DoTesminDither>> failed allocating working memory!");
    return 0;
  }
  unsigned char edIdentity[256], dtrIdentity[256];
  const unsigned char* ed = OrIdentity(edLUT, edIdentity);
  const unsigned char* dtr = OrIdentity(dtrLUT, dtrIdentity);
  const EdgeStrengths strength;
  const char* inputRowMissing = "RR_Image::DoTesminDither>> failed GetInputRowPointer at row %d";
  for (int y = 0; y < m_height; ++y) {
    const int up = y > 0 ? y - 1 : y, down = y + 1 < m_height ? y + 1 : y;
    const unsigned char* row = GetInputRowPointer(y);
    const unsigned char* above = row != nullptr ? GetInputRowPointer(up) : nullptr;
    const unsigned char* below = above != nullptr ? GetInputRowPointer(down) : nullptr;
    if (below == nullptr) {
      Ovk_Message(inputRowMissing, row == nullptr ? y : above == nullptr ? up : down);
      return 0;
    }
    // The edge ring's next row is the row being measured; its current row
    // the edges of the row above (zeros for the first).
    common::EdgeAdaptiveEdgeRow(above, row, below, width, static_cast<size_t>(samples),
                                edges.Current(), edges.Next());
    row = GetInputRowPointer(y);
    if (row == nullptr || (y + 1 < m_height && GetInputRowPointer(y + 1) == nullptr)) {
      Ovk_Message(inputRowMissing, row == nullptr ? y : y + 1);
      return 0;
    }
    unsigned char* target = out->GetOutputRowPointer(y);
    if (target == nullptr || !TakesRowsOf(*out, m_width, samples)) {
      Ovk_Message("RR_Image::DoTesminDither>> failed GetOutputRowPointer at row %d", y);
      return 0;
    }
    EdgeAdaptiveHalftoneRow(row, target, edges.Next(), y, width, static_cast<size_t>(samples), dmat,
                            dmatW, dmatH, ed, dtr, alphaTh, strength, errors.Current(), errors.Next());
    if (!out->m_data->FlashOutputRow()) {
      Ovk_Message("RR_Image::DoTesminDither>> failed GetOutputRowPointer at row %d", y);
      return 0;
    }
    errors.Turn();
    edges.Turn();
  }
  return 1;
}

SmartPtr<RR_Image> RR_Image::FSErrorDiffusion(const char* toneLUTFile, RR_ImageWriter* writer) {
  unsigned char lut[256];
  if (!ToneTable(toneLUTFile, lut)) return SmartPtr<RR_Image>();
  RR_Image* result = NewOfThisClass("FSErrorDiffusion", writer);
  if (result == nullptr) return SmartPtr<RR_Image>();
  SmartPtr<RR_Image> held(result);
  return DoFSErrorDiffusion(lut, result) ? held : SmartPtr<RR_Image>();
}

SmartPtr<RR_Image> RR_Image::Dither(const char* ditherMatrixFile, RR_ImageWriter* writer) {
  common::DitherPlanes planes;
  if (!ReadPlanes(ditherMatrixFile, planes)) return SmartPtr<RR_Image>();
  RR_Image* result = NewOfThisClass("Dither", writer);
  if (result == nullptr) return SmartPtr<RR_Image>();
  SmartPtr<RR_Image> held(result);
  return DoDither(planes.mat, planes.width, planes.height, result) ? held : SmartPtr<RR_Image>();
}

SmartPtr<RR_Image> RR_Image::TesminDither(const char* ditherMatrixFile, const char* edToneLUTFile,
                                          const char* ditherToneLUTFile, float alphaTh,
                                          RR_ImageWriter* writer) {
  common::DitherPlanes planes;
  unsigned char edLUT[256], dtrLUT[256];
  if (!ReadPlanes(ditherMatrixFile, planes) || !ToneTable(edToneLUTFile, edLUT) ||
      !ToneTable(ditherToneLUTFile, dtrLUT))
    return SmartPtr<RR_Image>();
  RR_Image* result = NewOfThisClass("TesminDither", writer);
  if (result == nullptr) return SmartPtr<RR_Image>();
  SmartPtr<RR_Image> held(result);
  return DoTesminDither(planes.mat, planes.width, planes.height, edLUT, dtrLUT, alphaTh, result)
             ? held
             : SmartPtr<RR_Image>();
}

// One body for RGB, grey and CMYK, told apart by their rule (the
// lightness-hue-chroma class refuses).
SmartPtr<RR_Image> RR_Image::PartialDotErrorDiffusion(const char* ditherMatrixFile,
                                                      const char* toneLUTFile,
                                                      RR_ImageWriter* writer) {
  PartialDotRule rule;
  switch (m_type) {
  case Ovk_RGB: rule = {3, 0, true, 0.3f}; break;
  case Ovk_GRAY: rule = {1, 3, true, 0.6f}; break;
  case Ovk_CMYK: rule = {4, 0, false, 0.5f}; break;
  default: return Unsupported(kNoPartialDotOnLHC);
  }
  const char* cls = ClassName(m_type);
  common::DitherPlanes planes;
  unsigned char lut[256];
  if (!ReadPlanes(ditherMatrixFile, planes) || !ToneTable(toneLUTFile, lut)) return SmartPtr<RR_Image>();
  RR_Image* result = NewOfThisClass("PartialDotErrorDiffusion", writer);
  if (result == nullptr) return SmartPtr<RR_Image>();
  SmartPtr<RR_Image> held(result);
  const size_t width = static_cast<size_t>(m_width);
  RowRing<int> errors;
  if (!errors.Allocate(width * static_cast<size_t>(rule.samples))) {
    Ovk_Message("%s::PartialDotErrorDiffusion>> failed allocating working memory!", cls);
    return SmartPtr<RR_Image>();
  }
  for (int y = 0; y < m_height; ++y) {
    const unsigned char* in = GetInputRowPointer(y);
    if (in == nullptr) {
      Ovk_Message("%s::PartialDotErrorDiffusion>> failed GetInputRowPointer at row %d", cls, y);
      return SmartPtr<RR_Image>();
    }
    unsigned char* target = result->GetOutputRowPointer(y);
    if (target == nullptr) {
      Ovk_Message("%s::PartialDotErrorDiffusion>> failed GetOutputRowPointer at row %d", cls, y);
      return SmartPtr<RR_Image>();
    }
    PartialDotRow(in, target, y, width, rule, planes.mat, planes.width, planes.height, lut,
                  errors.Current(), errors.Next());
    if (!result->m_data->FlashOutputRow()) {
      Ovk_Message("%s::PartialDotErrorDiffusion>> failed GetOutputRowPointer at row %d", cls, y);
      return SmartPtr<RR_Image>();
    }
    errors.Turn();
  }
  return held;
}

} // namespace redeyeimage
} // namespace tessal
