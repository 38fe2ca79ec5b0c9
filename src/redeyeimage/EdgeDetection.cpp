// Edge detection of red-eye images: thin edge maps of a grey version of
// the image, streamed row by row. Each source row is read within a window
// of three rows; three gradient rows are kept, each computed once.
#include "redeyeimage/EdgeDetection.h"

#include <new>

#include "common/ColorRules.h"
#include "common/SobelEdges.h"
#include "redeyeimage/ColorImages.h"
#include "redeyeimage/RowRules.h"

namespace tessal {
namespace redeyeimage {
namespace {

// Gradients of colour images are offset by 3 / 4 each, so that a flat
// colour area has gradients (0.75, 0.75) and no crest.
constexpr double kColourOffset = 3.0;
// Crests at most this long get no direction code.
constexpr double kDirectionThreshold = 30.0;

// The pipeline of every form: gradient row 0 from grey rows 0 and 1, then
// for each row y the gradients of row y + 1 (from grey rows y .. y + 2,
// the last row standing in below the image) before row y is emitted.
// `grey(r)` gives grey row r, or null after its message; `emit(y)` writes
// output row y from the centred gradients, false after its message.
template <int Stride, class GreyRow, class EmitRow>
bool RunEdgeRows(common::SobelRows& gradients, int height, double offset, GreyRow grey, EmitRow emit) {
  const unsigned char* first = grey(0);
  if (first == nullptr) return false;
  const unsigned char* second = height > 1 ? grey(1) : first;
  if (second == nullptr) return false;
  gradients.Compute<Stride>(0, first, first, second, offset);
  for (int y = 0; y < height; ++y) {
    if (y + 1 < height) {
      const unsigned char* above = grey(y);
      if (above == nullptr) return false;
      const unsigned char* at = grey(y + 1);
      if (at == nullptr) return false;
      const unsigned char* below = y + 2 < height ? grey(y + 2) : at;
      if (below == nullptr) return false;
      gradients.Compute<Stride>(y + 1, above, at, below, offset);
    }
    gradients.Centre(y, height);
    if (!emit(y)) return false;
  }
  return true;
}

// Edge map row: the crests' strengths, 0 elsewhere and in the first and
// last column.
void EdgeMapRow(const common::SobelRows& gradients, int width, unsigned char* out) {
  out[0] = 0;
  for (int x = 1; x < width - 1; ++x) {
    const common::EdgePoint p = gradients.At(x);
    // A mask rather than a branch: crests do not come in a pattern.
    out[x] = static_cast<unsigned char>(p.Strength() & -static_cast<int>(p.IsCrest()));
  }
  if (width > 1) out[width - 1] = 0;
}

// Grey rows read straight from an image's store, the values `Stride`
// bytes apart.
struct StoreRows {
  RR_Image* source;
  const char* inputRow; // message format, with the row
  const unsigned char* operator()(int row) const {
    const unsigned char* line = source->GetInputRowPointer(row);
    if (line == nullptr) Ovk_Message(inputRow, row);
    return line;
  }
};

// The texts of one class's edge detection.
struct EdgeTexts {
  const char* notCreated;
  const char* notHeld;
  const char* noGradients;
  const char* inputRow;
  const char* outputRow;
};

constexpr EdgeTexts kRgbTexts = {
    "RR_RGBImage::EdgeDetect>> failed creating RR_GRAYImage",
    "RR_RGBImage::EdgeDetect>> failed ReAllocRAMBuffer!",
    "RR_RGBImage::EdgeDetect>> failed allocating temporary memory!",
    "RR_RGBImage::EdgeDetect>> failed GetInputRowPointer at row %d",
    "RR_RGBImage::EdgeDetect>> failed GetOutputRowPointer at row %d",
};
constexpr EdgeTexts kGrayTexts = {
    "RR_GRAYImage::EdgeDetect>> failed creating RR_GRAYImage",
    "RR_GRAYImage::EdgeDetect>> failed ReAllocRAMBuffer!",
    "RR_GRAYImage::EdgeDetect>> failed allocating temporary memory!",
    "RR_GRAYImage::EdgeDetect>> failed GetInputRowPointer at row %d",
    "RR_GRAYImage::EdgeDetect>> failed GetOutputRowPointer at row %d",
};
constexpr EdgeTexts kLhcTexts = {
    "RR_LHCImage::EdgeDetect>> failed creating RR_GRAYImage",
    "RR_LHCImage::EdgeDetect>> failed ReAllocRAMBuffer!",
    "RR_LHCImage::EdgeDetect>> failed allocating temporary memory!",
    "RR_LHCImage::EdgeDetect>> failed GetInputRowPointer at row %d",
    "RR_LHCImage::EdgeDetect>> failed GetOutputRowPointer at row %d",
};

// Emits edge map rows into the result, which takes each row as it is done.
struct ResultRows {
  const common::SobelRows& gradients;
  RR_Image* result;
  int width;
  const char* outputRow;
  bool operator()(int y) const {
    unsigned char* out = result->GetOutputRowPointer(y);
    if (out == nullptr) {
      Ovk_Message(outputRow, y);
      return false;
    }
    EdgeMapRow(gradients, width, out);
    // A streamed row the writer did not take makes no result.
    if (!result->GetImageData()->FlashOutputRow()) {
      Ovk_Message(outputRow, y);
      return false;
    }
    return true;
  }
};

// The edge map of grey rows from `grey` into `result`, which the caller
// created; null (the result released) after a message.
template <int Stride, class GreyRow>
SmartPtr<RR_Image> EdgeMapInto(RR_Image* result, int width, int height, double offset, GreyRow grey,
                               const EdgeTexts& texts) {
  SmartPtr<RR_Image> held(result);
  common::SobelRows gradients;
  if (!gradients.Allocate(width)) {
    Ovk_Message("%s", texts.noGradients);
    return SmartPtr<RR_Image>();
  }
  if (!RunEdgeRows<Stride>(gradients, height, offset, grey,
                           ResultRows{gradients, result, width, texts.outputRow}))
    return SmartPtr<RR_Image>();
  return held;
}

} // namespace

bool IsMaximalPoint(double center, double left, double right) {
  if (center == 0) return false;
  return (left <= 0 || center > left) && (right <= 0 || center >= right);
}

int EdgeDirectionCode(float gi, float gj) {
  if (gi == 0) return gj > 0 ? 1 : gj < 0 ? 5 : 0;
  const bool down = gi > 0;
  if (gj == 0) return down ? 7 : 3;
  const float dir = gj / gi;
  if (dir > 2) return down ? 1 : 5;
  if (dir >= 0.5f) return down ? 8 : 4;
  if (dir > -0.5f) return down ? 7 : 3;
  if (dir > -2) return down ? 6 : 2;
  return down ? 5 : 1;
}

// The luminance of each source row goes into a ring of three rows, each
// source row read once.
SmartPtr<RR_Image> RR_RGBImage::EdgeDetect(RR_ImageWriter* writer) {
  const EdgeTexts& texts = kRgbTexts;
  RR_Image* result = Make<RR_GRAYImage>(m_width, m_height, m_xres, m_yres, writer);
  if (result == nullptr) {
    Ovk_Message("%s", texts.notCreated);
    return SmartPtr<RR_Image>();
  }
  SmartPtr<RR_Image> held(result);
  SmartPtr<RR_ImageData> ring(new (std::nothrow) RAMImageData);
  if (ring == nullptr) {
    Ovk_Message("RR_RGBImage::EdgeDetect>> failed creating RAMImageData object!");
    return SmartPtr<RR_Image>();
  }
  if (!ring->AllocRAMBuffer(1, m_width, 3)) {
    Ovk_Message("RR_RGBImage::EdgeDetect>> failed allocating memory for RAMImageData object!");
    return SmartPtr<RR_Image>();
  }
  int loaded = -1; // the last luminance row in the ring
  auto luminance = [&](int row) -> const unsigned char* {
    unsigned char* slot = ring->GetOutputRowPointer(row);
    if (row > loaded) {
      const unsigned char* line = GetInputRowPointer(row);
      if (line == nullptr) {
        Ovk_Message(texts.inputRow, row);
        return nullptr;
      }
      for (int x = 0; x < m_width; ++x, line += 3) slot[x] = common::GreyOf(line[0], line[1], line[2]);
      loaded = row;
    }
    return slot;
  };
  return EdgeMapInto<1>(held, m_width, m_height, kColourOffset, luminance, texts);
}

SmartPtr<RR_Image> RR_GRAYImage::EdgeDetect(RR_ImageWriter* writer) {
  const EdgeTexts& texts = kGrayTexts;
  if (!HoldRows(3)) {
    Ovk_Message("%s", texts.notHeld);
    return SmartPtr<RR_Image>();
  }
  RR_Image* result = Make<RR_GRAYImage>(m_width, m_height, m_xres, m_yres, writer);
  if (result == nullptr) {
    Ovk_Message("%s", texts.notCreated);
    return SmartPtr<RR_Image>();
  }
  return EdgeMapInto<1>(result, m_width, m_height, 0.0, StoreRows{this, texts.inputRow}, texts);
}

SmartPtr<RR_Image> RR_LHCImage::EdgeDetect(RR_ImageWriter* writer) {
  const EdgeTexts& texts = kLhcTexts;
  RR_Image* result = Make<RR_GRAYImage>(m_width, m_height, m_xres, m_yres, writer);
  if (result == nullptr) {
    Ovk_Message("%s", texts.notCreated);
    return SmartPtr<RR_Image>();
  }
  SmartPtr<RR_Image> held(result);
  if (!HoldRows(3)) {
    Ovk_Message("%s", texts.notHeld);
    return SmartPtr<RR_Image>();
  }
  // The lightness code is the first of each pixel's three bytes.
  return EdgeMapInto<3>(held, m_width, m_height, 0.0, StoreRows{this, texts.inputRow}, texts);
}

// A pixel that is no crest by length may still be one by the projections
// of its neighbours' gradients onto its own.
int RR_GRAYImage::EdgeDetect(RR_GRAYImage* pGRAY, RR_GRAYImage* pORI) {
  const EdgeTexts& texts = kGrayTexts;
  // One image for both maps would take each row twice (a file would get
  // the codes as the next row).
  bool fit = pGRAY != pORI;
  for (RR_GRAYImage* target : {pGRAY, pORI})
    fit = fit && target != nullptr && target->GetWidth() >= m_width && target->GetHeight() >= m_height;
  if (!fit) {
    Ovk_Message(
        "RR_GRAYImage::EdgeDetect>> the edge and direction images must be two images of at least %d x %d",
        m_width, m_height);
    return 0;
  }
  if (!HoldRows(3)) {
    Ovk_Message("%s", texts.notHeld);
    return 0;
  }
  common::SobelRows gradients;
  if (!gradients.Allocate(m_width)) {
    Ovk_Message("%s", texts.noGradients);
    return 0;
  }
  const int width = m_width;
  auto emit = [&](int y) {
    unsigned char* edges = pGRAY->GetOutputRowPointer(y);
    unsigned char* codes = edges != nullptr ? pORI->GetOutputRowPointer(y) : nullptr;
    if (codes == nullptr) {
      Ovk_Message(texts.outputRow, y);
      return false;
    }
    edges[0] = codes[0] = 0;
    for (int x = 1; x < width - 1; ++x) {
      const common::EdgePoint p = gradients.At(x);
      bool crest = p.IsCrest();
      if (!crest) {
        double first, second;
        gradients.Projections(x, p, first, second);
        crest = IsMaximalPoint(p.mg * p.mg, first, second);
      }
      edges[x] = crest ? static_cast<unsigned char>(p.Strength()) : 0;
      codes[x] =
          crest && p.mg > kDirectionThreshold ? static_cast<unsigned char>(EdgeDirectionCode(p.gi, p.gj)) : 0;
    }
    if (width > 1) edges[width - 1] = codes[width - 1] = 0;
    if (!pGRAY->GetImageData()->FlashOutputRow() || !pORI->GetImageData()->FlashOutputRow()) {
      Ovk_Message(texts.outputRow, y);
      return false;
    }
    return true;
  };
  return RunEdgeRows<1>(gradients, m_height, 0.0, StoreRows{this, texts.inputRow}, emit) ? 1 : 0;
}

} // namespace redeyeimage
} // namespace tessal
