// Document page analysis in one streaming pass: every pixel is classed as
// black, white, grey or colour, on an edge or not, from thresholds that
// follow the luminance histogram of the rows read so far; the streaming
// labelling groups the classes into regions; a fixed number of rows later
// each output row is painted from its regions' types (segmentation), its
// pixels' classes (labelling), enhanced (text sharpened, background lifted
// by a tone table following the paper's level) or split into a text layer
// and a picture layer with the text painted out.
#include "redeyeimage/PageAnalysis.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <new>

#include "redeyeimage/ColorImages.h"
#include "redeyeimage/RGB2YCCTor.h"
#include "redeyeimage/ToneTables.h"

namespace tessal {
namespace redeyeimage {

double defringe_factor(double emag, double th) {
  return 1.0 / (1.0 + std::exp(-3.5 * (emag - th))) - 1.0 / (1.0 + std::exp(3.5 * (emag + th))) + 1.0;
}

namespace {

enum PageMode { kSegmentation = 0, kEnhancement = 1, kTextSeparation = 2, kPixelLabelling = 3 };

bool TextLike(BLOBTYPE type) { return type == BLACKTEXT || type == GRAYBLOB || type == COLORBLOB; }
bool PictureLike(BLOBTYPE type) { return type == PICTURE || type == BIG_BLOB; }

// Sobel magnitude of the luminance at column x of the rows above (u), at
// (c) and below (d), a pixel every `step` bytes; 0 in the first and last
// column.
double EdgeMagnitude(const unsigned char* u, const unsigned char* c, const unsigned char* d, int x,
                     int width, int step) {
  if (x == 0 || x == width - 1) return 0.0;
  const int l = (x - 1) * step, m = x * step, r = (x + 1) * step;
  const double gx = (u[r] + 2 * c[r] + d[r] - u[l] - 2 * c[l] - d[l]) * 0.25;
  const double gy = (d[l] + 2 * d[m] + d[r] - u[l] - 2 * u[m] - u[r]) * 0.25;
  return std::sqrt(gx * gx + gy * gy);
}

// Closes short runs of white: a white run after a grey or colour pixel
// (or one or two at the start of the line, taken as after grey) that is
// shorter than two pixels counting that pixel, and that ends the line or
// meets grey (or, with `colourCloses`, colour), takes the class before it.
void FillGaps(PIXLABEL* line, int width, bool colourCloses) {
  int s = 0;
  while (s < width) {
    if (line[s] != WHITE_PIX) {
      ++s;
      continue;
    }
    int t = s;
    while (t < width && line[t] == WHITE_PIX) ++t;
    const int p = s > 0 ? s - 1 : 0;
    const PIXLABEL before = s > 0 ? line[p] : GRAY_PIX;
    const bool closes =
        t == width || line[t] == GRAY_PIX || (colourCloses && line[t] == COLOR_PIX);
    if (t - p < 3 && (before == GRAY_PIX || before == COLOR_PIX) && closes)
      std::fill(line + p, line + t, before);
    s = t;
  }
}

// 0 below 0, 255 above 255, else rounded half up.
unsigned char Rounded(double v) {
  if (v < 0) return 0;
  if (v > 255) return 255;
  return static_cast<unsigned char>(static_cast<int>(v + 0.5));
}

// The luminance a black-text pixel of class `label` takes inside the
// page, from its own Y (at c[m]) and its eight neighbours'.
unsigned char TextLuminance(PIXLABEL label, const unsigned char* u, const unsigned char* c,
                            const unsigned char* d, int x, int step, const unsigned char* toneLUT) {
  const int m = x * step, l = m - step, r = m + step;
  const int y = c[m];
  switch (label) {
  case GRAYEDGE_PIX:
  case COLOREDGE_PIX: {
    const int around = u[l] + u[m] + u[r] + c[l] + c[r] + d[l] + d[m] + d[r];
    return Rounded(3.4 * y - 0.3 * around);
  }
  case WHITEEDGE_PIX: return toneLUT[y];
  case BLACK_PIX: return static_cast<unsigned char>(y >> 1);
  default: return static_cast<unsigned char>(y);
  }
}

// The rows above and below `row` of a store, the row itself standing in
// at the top and bottom of the page; false when a row is not available.
template <class RowOf>
bool NeighbourRows(RowOf rowOf, int row, int height, const unsigned char*& u,
                   const unsigned char*& c, const unsigned char*& d, int& missing) {
  c = rowOf(row);
  u = row > 0 ? rowOf(row - 1) : c;
  d = row + 1 < height ? rowOf(row + 1) : c;
  missing = c == nullptr ? row : u == nullptr ? row - 1 : row + 1;
  return c != nullptr && u != nullptr && d != nullptr;
}

// The region type of every column of the row, for the separation.
void RowTypes(LabelBuffer& labels, int row, int width, BLOBTYPE* types) {
  PIXLABEL label;
  for (int x = 0; x < width; ++x) labels.GetBlobInfoAt(row, x, types[x], label);
}

// What the two classes give the pass: reading a row (and counting its
// luminance into the histogram), setting the thresholds from the
// Kittler-Illingworth level, classifying a row, and producing output row
// r with the current tone table. Each prints its own failure.
struct PageSteps {
  std::function<bool(int row)> read;
  std::function<void(double level)> thresholds;
  std::function<bool(int row)> classify;
  std::function<bool(int r, unsigned char* toneLUT)> produce;
};

// The pass over a page of `height` rows with a window of n + 1 rows:
// rows 0 to n read and rows 0 to n - 1 classified first, then one row
// read and one classified ahead of every output row, so that a region
// that fits in the window is complete when its top row is produced.
bool RunPage(const PageSteps& steps, int height, int n, long* hist, const char* prefix) {
  for (int row = 0; row <= n; ++row)
    if (!steps.read(row)) return false;
  double level = KIThreshold(hist);
  double background = level;
  steps.thresholds(level);
  unsigned char toneLUT[256];
  MakeToneLUT(toneLUT, 1.0, 1.0, 0, static_cast<int>(background));
  auto classify = [&](int row) {
    if (steps.classify(row)) return true;
    Ovk_Message("%sclassify_row failed at row %d", prefix, row);
    return false;
  };
  for (int row = 0; row < n; ++row)
    if (!classify(row)) return false;
  int next = n + 1;
  for (int r = 0; r < height; ++r) {
    if (next <= height) {
      if (next < height) {
        if (!steps.read(next)) return false;
        level = KIThreshold(hist);
        steps.thresholds(level);
        background = 0.1 * level + 0.9 * background;
        MakeToneLUT(toneLUT, 1.0, 1.0, 0, static_cast<int>(background));
      }
      if (!classify(next - 1)) return false;
      ++next;
    }
    if (!steps.produce(r, toneLUT)) return false;
  }
  return true;
}

// Output row r of `image`, or null after the message.
unsigned char* ResultRow(RR_Image& image, int r, const char* prefix) {
  unsigned char* row = image.GetOutputRowPointer(r);
  if (row == nullptr) Ovk_Message("%sfailed GetOutputRowPointer at row %d", prefix, r);
  return row;
}

// Hands the filled row on; false (after the message) when it was not
// taken.
bool FlushRow(RR_Image& image, int r, const char* prefix) {
  if (image.GetImageData()->FlashOutputRow()) return true;
  Ovk_Message("%sfailed GetOutputRowPointer at row %d", prefix, r);
  return false;
}

const char* WorkerName(int mode) {
  switch (mode) {
  case kSegmentation: return "segment_row";
  case kEnhancement: return "enhance_row";
  case kTextSeparation: return "textsep_row";
  default: return "label_row";
  }
}

// Produces output row r: one row of out0 filled by `fill`, or in the
// separation one row of each layer filled by `split`.
bool ProduceRow(int mode, int r, RR_Image& out0, RR_Image* out1, const char* prefix,
                const std::function<int(unsigned char*)>& fill,
                const std::function<int(unsigned char*, unsigned char*)>& split) {
  unsigned char* first = ResultRow(out0, r, prefix);
  if (first == nullptr) return false;
  unsigned char* second = nullptr;
  if (mode == kTextSeparation && (second = ResultRow(*out1, r, prefix)) == nullptr) return false;
  if (!(mode == kTextSeparation ? split(first, second) : fill(first))) {
    Ovk_Message("%sfailed %s at row %d", prefix, WorkerName(mode), r);
    return false;
  }
  if (!FlushRow(out0, r, prefix)) return false;
  return mode != kTextSeparation || FlushRow(*out1, r, prefix);
}

// The checks made before anything is created.
bool PageArgumentsAccepted(const char* prefix, int mode, int height, int maxCharHeight,
                           RR_ImageWriter* writer1) {
  if (mode < kSegmentation || mode > kPixelLabelling) {
    Ovk_Message("%sunrecognized program mode!", prefix);
    return false;
  }
  if (mode != kTextSeparation && writer1 != nullptr) {
    Ovk_Message("%ssegmentation\\enhancement\\pixel labeling modes output only one RR_Image, extra "
                "writer not allowed!",
                prefix);
    return false;
  }
  if (height < 3 || maxCharHeight < 0) {
    Ovk_Message("%sa page needs 3 rows or more and a character height of 0 or more, not %d rows "
                "and %d",
                prefix, height, maxCharHeight);
    return false;
  }
  return true;
}

using SizedFactory = RR_Image::SizedFactory;

RR_Image* MakeRGB(int width, int height, float xres, float yres, RR_ImageWriter* writer) {
  return new (std::nothrow) RR_RGBImage(width, height, xres, yres, writer);
}

RR_Image* MakeGRAY(int width, int height, float xres, float yres, RR_ImageWriter* writer) {
  return new (std::nothrow) RR_GRAYImage(width, height, xres, yres, writer);
}

// A result of the class with its buffer, or null after the message.
SmartPtr<RR_Image> PageResult(SizedFactory make, const RR_Image& source, RR_ImageWriter* writer,
                              const char* prefix, const char* className) {
  RR_Image* image = make(source.GetWidth(), source.GetHeight(), source.GetXResolution(),
                         source.GetYResolution(), writer);
  if (image == nullptr || image->GetImageData() == nullptr ||
      image->GetImageData()->GetBufHeight() < 1) {
    delete image;
    Ovk_Message("%sfailed creating %s object!", prefix, className);
    return SmartPtr<RR_Image>();
  }
  return SmartPtr<RR_Image>(image);
}

// The results of the mode (out1 only for the separation).
bool PageResults(int mode, SizedFactory make, const RR_Image& source, RR_ImageWriter* writer0,
                 RR_ImageWriter* writer1, const char* prefix, const char* className,
                 SmartPtr<RR_Image>& result0, SmartPtr<RR_Image>& result1) {
  result0 = PageResult(make, source, writer0, prefix, className);
  if (result0 == nullptr) return false;
  if (mode != kTextSeparation) return true;
  result1 = PageResult(make, source, writer1, prefix, className);
  return result1 != nullptr;
}

// The label line, the chroma line (when wanted) and the label buffer of a
// window of `rows` rows, with the settings of the call; false after the
// message.
struct PageLines {
  std::unique_ptr<PIXLABEL[]> labels;
  std::unique_ptr<double[]> chroma;
  std::unique_ptr<LabelBuffer> buffer;
};

bool MakePageLines(PageLines& lines, int width, int rows, bool withChroma, int colorTH,
                   int minCharSize, int inhibitSize, const char* prefix) {
  lines.labels.reset(new (std::nothrow) PIXLABEL[static_cast<size_t>(width)]);
  if (lines.labels == nullptr) {
    Ovk_Message("%sfailed allocating LabelLine(1)!\n", prefix);
    return false;
  }
  if (withChroma) lines.chroma.reset(new (std::nothrow) double[static_cast<size_t>(width)]);
  lines.buffer.reset(new (std::nothrow) LabelBuffer(width, rows));
  if ((withChroma && lines.chroma == nullptr) || lines.buffer == nullptr || !lines.buffer->Ready()) {
    Ovk_Message("%sfailed allocating ChromaLine(2)!\n", prefix);
    return false;
  }
  lines.buffer->m_colorTH = colorTH;
  Blob::m_inhibitTH = inhibitSize;
  lines.buffer->m_minCharSize = minCharSize;
  return true;
}

// A pixel of the segmentation and labelling maps.
struct MapColour {
  bool written;
  unsigned char rgb[3];
};

const MapColour kSegmentRGB[] = {
    {true, {255, 255, 255}}, {true, {0, 0, 0}},   {true, {255, 0, 0}}, {true, {160, 160, 160}},
    {true, {0, 255, 0}},     {true, {0, 0, 255}}, {false, {0, 0, 0}}};
const MapColour kSegmentGRAY[] = {{true, {255}}, {true, {0}},   {true, {180}},    {true, {128}},
                                  {false, {0}},  {true, {200}}, {false, {0}}};
const MapColour kLabelRGB[] = {{true, {0, 0, 0}},       {true, {0, 255, 255}},   {true, {255, 255, 255}},
                               {true, {255, 255, 0}},   {true, {128, 128, 128}}, {true, {0, 255, 0}},
                               {true, {160, 0, 0}},     {true, {255, 0, 0}},     {false, {0, 0, 0}}};
const MapColour kLabelGRAY[] = {{true, {0}},   {true, {50}},  {true, {220}},
                                {true, {255}}, {true, {128}}, {true, {180}},
                                {false, {0}},  {false, {0}},  {false, {0}}};

// Paints row `row` of a map from the region types (or the pixel classes)
// through `colours`, `bytes` a pixel.
void PaintMap(LabelBuffer& labels, int row, int width, unsigned char* pd, int bytes,
              const MapColour* colours, bool byClass) {
  for (int x = 0; x < width; ++x, pd += bytes) {
    BLOBTYPE type;
    PIXLABEL label;
    labels.GetBlobInfoAt(row, x, type, label);
    const MapColour& colour = colours[byClass ? static_cast<int>(label) : static_cast<int>(type)];
    if (colour.written) std::memcpy(pd, colour.rgb, static_cast<size_t>(bytes));
  }
}

// The text layer of a row: the picture row's pixel where the region is
// text-like, white elsewhere.
void TextLayer(const BLOBTYPE* types, int width, const unsigned char* pict, unsigned char* text,
               int bytes) {
  const size_t b = static_cast<size_t>(bytes);
  for (int x = 0; x < width; ++x, pict += b, text += b) {
    if (TextLike(types[x]))
      std::memcpy(text, pict, b);
    else
      std::memset(text, 255, b);
  }
}

// One call of the analysis: its prefix and mode, the results until they
// are handed over, and the luminance histogram of the rows read so far.
struct PageCall {
  PageCall(const char* callPrefix, int callMode) : prefix(callPrefix), mode(callMode), hist{} {}

  // Runs `body` (which prints its failures), catching a failed
  // allocation, and on success hands the results to out0 (and out1).
  int Run(const std::function<bool()>& body, SmartPtr<RR_Image>& out0, SmartPtr<RR_Image>& out1) {
    try {
      if (!body()) return 0;
    } catch (const std::bad_alloc&) {
      Ovk_Message("%sfailed allocating working memory!", prefix);
      return 0;
    }
    out0 = result0;
    if (mode == kTextSeparation) out1 = result1;
    return 1;
  }

  // The argument checks, then the results.
  bool Begin(const RR_Image& page, int maxCharHeight, RR_ImageWriter* writer0, RR_ImageWriter* writer1,
             SizedFactory make, const char* className) {
    return PageArgumentsAccepted(prefix, mode, page.GetHeight(), maxCharHeight, writer1) &&
           PageResults(mode, make, page, writer0, writer1, prefix, className, result0, result1);
  }

  const unsigned char* InputRow(RR_Image& page, int row) const {
    const unsigned char* in = page.GetInputRowPointer(row);
    if (in == nullptr) Ovk_Message("%sfailed GetInputRowPointer at row %d", prefix, row);
    return in;
  }

  // The producing step of the mode: `fill` (output row, row, tone table)
  // for one result, `split` (text row, picture row, row) for two.
  std::function<bool(int, unsigned char*)>
  Producer(std::function<int(unsigned char*, int, unsigned char*)> fill,
           std::function<int(unsigned char*, unsigned char*, int)> split) {
    return [this, fill, split](int r, unsigned char* toneLUT) {
      return ProduceRow(
          mode, r, *result0, result1, prefix, [&](unsigned char* pd) { return fill(pd, r, toneLUT); },
          [&](unsigned char* text, unsigned char* pict) { return split(text, pict, r); });
    };
  }

  bool Pass(const PageSteps& steps, int height, int n) { return RunPage(steps, height, n, hist, prefix); }

  const char* prefix;
  int mode;
  long hist[256];
  SmartPtr<RR_Image> result0, result1;
};

} // namespace

void PaintOutText(const BLOBTYPE* types, int width, unsigned char* pict, int bytes,
                  bool colourIsText) {
  enum State { kStart, kBackground, kText, kGap, kPicture };
  const size_t b = static_cast<size_t>(bytes);
  auto painted = [&](BLOBTYPE type) {
    return type == BLACKTEXT || type == GRAYBLOB || (colourIsText && type == COLORBLOB);
  };
  auto paint = [&](int sample, int from, int to) {
    unsigned char pixel[4];
    std::memcpy(pixel, pict + static_cast<size_t>(sample) * b, b);
    for (int c = from; c <= to; ++c)
      if (painted(types[c])) std::memcpy(pict + static_cast<size_t>(c) * b, pixel, b);
  };
  int bgStart = 0, bgBefore = 0, textStart = 0, textEnd = 0;
  // The segment textStart..textEnd with a gap of g background pixels
  // after it: the sample comes from the longer side, at most 5 away.
  auto paintSegment = [&](int g) {
    if (g < bgBefore)
      paint(textStart - std::min(bgBefore / 2 + 1, 5), textStart, textEnd);
    else
      paint(textEnd + std::min(g / 2 + 1, 5), textStart, textEnd);
  };
  State state = kStart;
  for (int x = 0; x < width; ++x) {
    const BLOBTYPE type = types[x];
    const bool background = type == BACKGROUND, text = TextLike(type), picture = PictureLike(type);
    switch (state) {
    case kStart:
      if (background) {
        bgStart = x;
        state = kBackground;
      } else if (text) {
        textStart = x;
        bgBefore = 0;
        state = kText;
      } else if (picture) {
        state = kPicture;
      }
      break;
    case kBackground:
      if (text) {
        bgBefore = x - bgStart;
        textStart = x;
        state = kText;
      } else if (picture) {
        state = kPicture;
      }
      break;
    case kText:
      if (background) {
        textEnd = x - 1;
        bgStart = x;
        state = kGap;
      }
      break;
    case kGap:
      if (text) {
        const int g = x - bgStart;
        if (g > 4) {
          paintSegment(g);
          bgBefore = g;
          textStart = x;
        }
        state = kText;
      } else if (picture) {
        paintSegment(x - bgStart);
        state = kPicture;
      }
      break;
    case kPicture:
      if (background) {
        bgStart = x;
        state = kBackground;
      }
      break;
    }
  }
  if (state == kGap) {
    paintSegment(width - bgStart);
  } else if (state == kText && bgBefore > 0) {
    paint(textStart - std::min(bgBefore / 2 + 1, 5), textStart, width - 1);
  }
}

// ---- RGB ----------------------------------------------------------------

int RR_RGBImage::classify_row(RAMImageData* dBuf, PIXLABEL* pLabelLine, double* pChromaLine,
                              LabelBuffer* pLabelBuf, int row) {
  const unsigned char *u, *c, *d;
  int missing;
  if (!NeighbourRows([dBuf](int y) { return dBuf->GetInputRowPointer(y); }, row, m_height, u, c, d,
                     missing)) {
    Ovk_Message("RR_RGBImage::classify_row>> failed GetInputRowPointer at row %d", missing);
    return 0;
  }
  const bool chromaOff = m_colorTH == 255;
  for (int x = 0; x < m_width; ++x) {
    const double e = EdgeMagnitude(u, c, d, x, m_width, 3);
    const bool edge = e > m_edgeTH;
    const unsigned char* p = c + 3 * static_cast<size_t>(x);
    double k = 0.0;
    if (!chromaOff) {
      const int cr = p[1] - 128, cb = p[2] - 128;
      k = std::sqrt(static_cast<double>(cr * cr + cb * cb));
      if (edge) k = k / defringe_factor(e, m_edgeTH);
    }
    const int y = p[0];
    PIXLABEL label;
    if (y < 30)
      label = BLACK_PIX;
    else if (k > m_colorTH)
      label = edge ? COLOREDGE_PIX : COLOR_PIX;
    else if (y < m_grayTH)
      label = BLACK_PIX;
    else if (y < m_whiteTH)
      label = edge ? GRAYEDGE_PIX : GRAY_PIX;
    else
      label = WHITE_PIX;
    pLabelLine[x] = label;
    pChromaLine[x] = k;
  }
  FillGaps(pLabelLine, m_width, true);
  for (int x = 0; x < m_width; ++x) pLabelBuf->AddPixel(row, x, pLabelLine[x], pChromaLine[x]);
  return 1;
}

int RR_RGBImage::segment_row(LabelBuffer* pLabelBuf, unsigned char* pd, int row) {
  PaintMap(*pLabelBuf, row, m_width, pd, 3, kSegmentRGB, false);
  return 1;
}

int RR_RGBImage::label_row(LabelBuffer* pLabelBuf, unsigned char* pd, int row) {
  PaintMap(*pLabelBuf, row, m_width, pd, 3, kLabelRGB, true);
  return 1;
}

int RR_RGBImage::enhance_row(RAMImageData* dBuf, LabelBuffer* pLabelBuf, RR_RGB2YCCTor& ccvt,
                             unsigned char* toneLUT, unsigned char* pd, int row) {
  const unsigned char *u, *c, *d;
  int missing;
  if (!NeighbourRows([dBuf](int y) { return dBuf->GetInputRowPointer(y); }, row, m_height, u, c, d,
                     missing)) {
    Ovk_Message("RR_RGBImage::enhance_row>> failed GetInputRowPointer at row %d", missing);
    return 0;
  }
  // The neutral grey of every luminance.
  unsigned char greys[256 * 3];
  for (int y = 0; y < 256; ++y) {
    greys[3 * y] = static_cast<unsigned char>(y);
    greys[3 * y + 1] = greys[3 * y + 2] = 128;
  }
  ccvt.ycc_rgb_row(greys, greys, 256);
  ccvt.ycc_rgb_row(c, pd, m_width);
  const bool innerRow = row > 0 && row < m_height - 1;
  for (int x = 0; x < m_width; ++x) {
    BLOBTYPE type;
    PIXLABEL label;
    pLabelBuf->GetBlobInfoAt(row, x, type, label);
    unsigned char* p = pd + 3 * static_cast<size_t>(x);
    if (type != BLACKTEXT) {
      p[0] = toneLUT[p[0]];
      p[1] = toneLUT[p[1]];
      p[2] = toneLUT[p[2]];
    } else if (innerRow && x > 0 && x < m_width - 1) {
      std::memcpy(p, greys + 3 * static_cast<size_t>(TextLuminance(label, u, c, d, x, 3, toneLUT)), 3);
    }
  }
  return 1;
}

namespace {

// One row of the text separation: `readPicture()` puts the image row into
// pict (false when the row cannot be had); the row's text then goes into
// its own layer and is painted out of the picture.
template <class ReadPicture>
int SeparateTextRow(const char* className, LabelBuffer& labels, int row, int width, int bytes,
                    unsigned char* text, unsigned char* pict, ReadPicture readPicture) {
  std::unique_ptr<BLOBTYPE[]> types(new (std::nothrow) BLOBTYPE[static_cast<size_t>(width)]);
  if (types == nullptr) {
    Ovk_Message("%s::textsep_row>> failed allocating working memory!!\n", className);
    return 0;
  }
  if (!readPicture()) {
    Ovk_Message("%s::textsepa_row>> failed GetInputRowPointer at row %d", className, row);
    return 0;
  }
  RowTypes(labels, row, width, types.get());
  TextLayer(types.get(), width, pict, text, bytes);
  PaintOutText(types.get(), width, pict, bytes, bytes == 3);
  return 1;
}

} // namespace

int RR_RGBImage::textsep_row(RAMImageData* dBuf, LabelBuffer* pLabelBuf, RR_RGB2YCCTor& ccvt,
                             unsigned char* pText, unsigned char* pPict, int row) {
  return SeparateTextRow("RR_RGBImage", *pLabelBuf, row, m_width, 3, pText, pPict, [&] {
    const unsigned char* ycc = dBuf->GetInputRowPointer(row);
    if (ycc == nullptr) return false;
    ccvt.ycc_rgb_row(ycc, pPict, m_width);
    return true;
  });
}

int RR_RGBImage::PageAnalProc(int mode, int colorTH, int edgeTH, int minCharSize, int maxCharHeight,
                              int inhibitSize, SmartPtr<RR_Image>& out0, SmartPtr<RR_Image>& out1,
                              RR_ImageWriter* writer0, RR_ImageWriter* writer1) {
  PageCall call("RR_RGBImage::PageAnalProc>> ", mode);
  return call.Run([&]() {
    if (!call.Begin(*this, maxCharHeight, writer0, writer1, MakeRGB, "RR_RGBImage")) return false;
    if (mode == kTextSeparation) colorTH = 255;
    const int n = std::min(m_height - 3, maxCharHeight);
    RR_RGB2YCCTor ccvt;
    if (!ccvt.Ready()) return false;
    SmartPtr<RAMImageData> store(new (std::nothrow) RAMImageData);
    if (store == nullptr) {
      Ovk_Message("%sfailed allocating RAMImageData object!\n", call.prefix);
      return false;
    }
    if (!store->AllocRAMBuffer(3, m_width, n + 3)) {
      Ovk_Message("%sfailed allocating AllocRAMBuffer!\n", call.prefix);
      return false;
    }
    PageLines lines;
    if (!MakePageLines(lines, m_width, n + 1, true, colorTH, minCharSize, inhibitSize, call.prefix))
      return false;
    m_edgeTH = edgeTH;
    m_colorTH = colorTH;
    LabelBuffer* labels = lines.buffer.get();
    PageSteps steps;
    steps.read = [&](int row) {
      const unsigned char* in = call.InputRow(*this, row);
      if (in == nullptr) return false;
      unsigned char* ycc = store->GetOutputRowPointer(row);
      ccvt.rgb_ycc_row(in, ycc, m_width);
      for (int x = 0; x < m_width; ++x) ++call.hist[ycc[3 * x]];
      return true;
    };
    steps.thresholds = [&](double level) {
      m_whiteTH = static_cast<int>(level * 0.9);
      m_grayTH = static_cast<int>(m_whiteTH * 0.5);
    };
    steps.classify = [&](int row) {
      return classify_row(store, lines.labels.get(), lines.chroma.get(), labels, row) != 0;
    };
    steps.produce = call.Producer(
        [&](unsigned char* pd, int r, unsigned char* toneLUT) {
          switch (mode) {
          case kSegmentation: return segment_row(labels, pd, r);
          case kEnhancement: return enhance_row(store, labels, ccvt, toneLUT, pd, r);
          default: return label_row(labels, pd, r);
          }
        },
        [&](unsigned char* text, unsigned char* pict, int r) {
          return textsep_row(store, labels, ccvt, text, pict, r);
        });
    return call.Pass(steps, m_height, n);
  }, out0, out1);
}

// ---- GRAY ---------------------------------------------------------------

int RR_GRAYImage::classify_row(PIXLABEL* pLabelLine, LabelBuffer* pLabelBuf, int row) {
  const unsigned char *u, *c, *d;
  int missing;
  if (!NeighbourRows([this](int y) { return GetInputRowPointer(y); }, row, m_height, u, c, d,
                     missing)) {
    Ovk_Message("RR_GRAYImage::classify_row>> failed GetInputRowPointer at row %d", missing);
    return 0;
  }
  for (int x = 0; x < m_width; ++x) {
    const bool edge = EdgeMagnitude(u, c, d, x, m_width, 1) > m_edgeTH;
    const int y = c[x];
    PIXLABEL label;
    if (y < 30 || y < m_grayTH)
      label = BLACK_PIX;
    else if (y < m_whiteTH)
      label = edge ? GRAYEDGE_PIX : GRAY_PIX;
    else
      label = WHITE_PIX;
    pLabelLine[x] = label;
  }
  FillGaps(pLabelLine, m_width, false);
  for (int x = 0; x < m_width; ++x) pLabelBuf->AddPixel(row, x, pLabelLine[x], 0.0);
  return 1;
}

int RR_GRAYImage::segment_row(LabelBuffer* pLabelBuf, unsigned char* pd, int row) {
  PaintMap(*pLabelBuf, row, m_width, pd, 1, kSegmentGRAY, false);
  return 1;
}

int RR_GRAYImage::label_row(LabelBuffer* pLabelBuf, unsigned char* pd, int row) {
  PaintMap(*pLabelBuf, row, m_width, pd, 1, kLabelGRAY, true);
  return 1;
}

int RR_GRAYImage::enhance_row(LabelBuffer* pLabelBuf, unsigned char* toneLUT, unsigned char* pd,
                              int row) {
  const unsigned char *u, *c, *d;
  int missing;
  if (!NeighbourRows([this](int y) { return GetInputRowPointer(y); }, row, m_height, u, c, d,
                     missing)) {
    Ovk_Message("RR_GRAYImage::enhance_row>> failed GetInputRowPointer at row %d", missing);
    return 0;
  }
  const bool innerRow = row > 0 && row < m_height - 1;
  for (int x = 0; x < m_width; ++x) {
    BLOBTYPE type;
    PIXLABEL label;
    pLabelBuf->GetBlobInfoAt(row, x, type, label);
    if (type != BLACKTEXT)
      pd[x] = toneLUT[c[x]];
    else if (innerRow && x > 0 && x < m_width - 1)
      pd[x] = TextLuminance(label, u, c, d, x, 1, toneLUT);
    else
      pd[x] = c[x];
  }
  return 1;
}

int RR_GRAYImage::textsep_row(LabelBuffer* pLabelBuf, unsigned char* pText, unsigned char* pPict,
                              int row) {
  return SeparateTextRow("RR_GRAYImage", *pLabelBuf, row, m_width, 1, pText, pPict, [&] {
    const unsigned char* in = GetInputRowPointer(row);
    if (in == nullptr) return false;
    std::memcpy(pPict, in, static_cast<size_t>(m_width));
    return true;
  });
}

int RR_GRAYImage::PageAnalProc(int mode, int colorTH, int edgeTH, int minCharSize, int maxCharHeight,
                               int inhibitSize, SmartPtr<RR_Image>& out0, SmartPtr<RR_Image>& out1,
                               RR_ImageWriter* writer0, RR_ImageWriter* writer1) {
  PageCall call("RR_GRAYImage::PageAnalProc>> ", mode);
  return call.Run([&]() {
    if (!call.Begin(*this, maxCharHeight, writer0, writer1, MakeGRAY, "RR_GRAYImage")) return false;
    const int n = std::min(m_height - 3, maxCharHeight);
    if (!HoldRows(n + 3)) {
      Ovk_Message("%sfailed ReAllocRAMBuffer!\n", call.prefix);
      return false;
    }
    PageLines lines;
    if (!MakePageLines(lines, m_width, n + 1, false, mode == kTextSeparation ? 255 : colorTH,
                       minCharSize, inhibitSize, call.prefix))
      return false;
    m_edgeTH = edgeTH;
    LabelBuffer* labels = lines.buffer.get();
    PageSteps steps;
    steps.read = [&](int row) {
      const unsigned char* in = call.InputRow(*this, row);
      if (in == nullptr) return false;
      for (int x = 0; x < m_width; ++x) ++call.hist[in[x]];
      return true;
    };
    steps.thresholds = [&](double level) {
      m_whiteTH = static_cast<int>(level * 0.95);
      m_grayTH = static_cast<int>(m_whiteTH * 0.5);
    };
    steps.classify = [&](int row) { return classify_row(lines.labels.get(), labels, row) != 0; };
    steps.produce = call.Producer(
        [&](unsigned char* pd, int r, unsigned char* toneLUT) {
          switch (mode) {
          case kSegmentation: return segment_row(labels, pd, r);
          case kEnhancement: return enhance_row(labels, toneLUT, pd, r);
          default: return label_row(labels, pd, r);
          }
        },
        [&](unsigned char* text, unsigned char* pict, int r) { return textsep_row(labels, text, pict, r); });
    return call.Pass(steps, m_height, n);
  }, out0, out1);
}

} // namespace redeyeimage
} // namespace tessal
