// Text enhancement with background removal: one streaming pass over a
// scanned page that sharpens the edges of text, darkens their dark side and
// lifts the paper to white through a tone curve that follows the paper's
// brightness down the page. The edge threshold rises with the strongest
// edges seen so far; the paper white is estimated again after every row
// from the histograms of all luminances and of the light side of edges.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>

#include "common/ToneCurves.h"
#include "redeyeimage/ColorImages.h"
#include "redeyeimage/RGB2YCCTor.h"
#include "redeyeimage/RowRules.h"
#include "redeyeimage/ToneTables.h"

namespace tessal {
namespace redeyeimage {
namespace {

using common::RoundToByte;


// The share of the strongest edge measure so far that the threshold
// follows.
const float TH_OF_THRESHOLD = 0.25f;

// Smoothed rows kept: rows r - 2 .. r + 2 around the row being processed.
constexpr int kRingRows = 5;

// A chroma pair is neutral when its deviations from 128 add up to less.
constexpr int kNeutralChroma = 15;

struct SmoothingWindow {
  int K;        // side of the Gaussian mask
  double sigma; // its width
};

// Wider windows from 300 dpi; colour pages below 150 dpi and between 300
// and 600 dpi are smoothed more.
SmoothingWindow WindowFor(float xres, bool rgb) {
  if (xres < 150) return {3, rgb ? 1.5 : 1.1};
  if (xres < 300) return {3, 1.1};
  if (xres < 600) return {5, rgb ? 1.5 : 1.1};
  return {5, 1.1};
}

template <class T>
std::unique_ptr<T[]> TryAllocate(size_t n) {
  return std::unique_ptr<T[]>(new (std::nothrow) T[n]());
}

// A column mirrored into the row with the edge pixel repeated.
int MirrorColumn(int c, int width) {
  if (c < 0) return -c - 1;
  if (c >= width) return 2 * width - 1 - c;
  return c;
}

// The row at distance d from r, taken on the other side of r when it
// falls outside the image; a three-row image has no row two away on
// either side of its middle row, which then uses the nearest edge row.
int NeighbourRow(int r, int d, int height) {
  int q = r + d;
  if (q < 0 || q >= height) q = r - d;
  return std::min(std::max(q, 0), height - 1);
}

// |a - b| summed over three neighbouring pairs of a row around c, halved.
int HorizontalChange(const unsigned char* q, int c) {
  return (std::abs(q[c - 1] - q[c - 2]) + std::abs(q[c] - q[c - 1]) + std::abs(q[c + 1] - q[c])) >> 1;
}

// What an RGB output pixel becomes after its Y, Cr, Cb are converted.
enum PixelKind : unsigned char { kConverted, kConvertedThroughTone, kGreen, kRed, kWhite };

// Where the pass takes its rows from and writes them to: the source's row
// (one luminance byte a pixel, or Y, Cr, Cb triples) or null after a
// message, and the update of the paper white after each row.
using RowSource = std::function<const unsigned char*(int row)>;
using WhiteUpdate = std::function<void(unsigned char* toneLUT, double& white, const long* yhist,
                                       const long* ehist, int minWhite, int row)>;

class TextEnhancer {
public:
  TextEnhancer(int width, int height, bool rgb, SmoothingWindow window, int edgeTH, int minWhite, int mode)
      : m_width(width), m_height(height), m_rgb(rgb), m_K(window.K), m_half((window.K - 1) / 2),
        m_sigma(window.sigma), m_minWhite(minWhite), m_mode(mode), m_th(edgeTH) {
    for (int v = 0; v < 256; ++v) m_tone[v] = static_cast<unsigned char>(v);
  }

  // The five smoothed rows: luminance and, for RGB, the two chroma means.
  bool AllocateRing() {
    const size_t planes = m_rgb ? 3 : 1;
    m_ring = TryAllocate<unsigned char>(planes * kRingRows * static_cast<size_t>(m_width));
    return m_ring != nullptr;
  }

  // The mask and the rows the smoothing works in.
  bool AllocateMask() {
    const size_t padded = static_cast<size_t>(m_width) + 2 * static_cast<size_t>(m_half);
    const size_t K = static_cast<size_t>(m_K);
    m_mask = TryAllocate<double>(K * K);
    m_paddedY = TryAllocate<double>(K * padded);
    m_sums = TryAllocate<double>(static_cast<size_t>(m_width));
    m_changes = TryAllocate<int>(static_cast<size_t>(m_width));
    m_kinds = TryAllocate<unsigned char>(static_cast<size_t>(m_width));
    if (m_rgb) {
      m_paddedChroma = TryAllocate<int>(2 * K * padded);
      m_chromaSums = TryAllocate<int>(2 * static_cast<size_t>(m_width));
    }
    if (!m_mask || !m_paddedY || !m_sums || !m_changes || !m_kinds || (m_rgb && (!m_paddedChroma || !m_chromaSums)))
      return false;
    MakeGaussianMask(m_mask.get(), m_K, m_sigma);
    return true;
  }

  // Every row smoothed and processed in order; false after a message.
  bool Run(const RowSource& source, RR_Image* result, const char* cls, const RR_RGB2YCCTor* converter,
           const WhiteUpdate& updateWhite) {
    int smoothed = 0;
    for (int r = 0; r < m_height; ++r) {
      // Rows up to r + 2 are smoothed before row r is processed.
      for (; smoothed <= std::min(r + 2, m_height - 1); ++smoothed)
        if (!Smooth(smoothed, source)) return false;
      const unsigned char* in = source(r);
      if (in == nullptr) return false;
      unsigned char* out = result->GetOutputRowPointer(r);
      if (out != nullptr) ProcessRow(r, in, out, converter);
      // A streamed row the writer did not take makes no result either.
      if (out == nullptr || !result->GetImageData()->FlashOutputRow()) {
        Ovk_Message("%s::TextEnhBackgndRmv>> failed GetOutputRowPointer at row %d!", cls, r);
        return false;
      }
      if (TH_OF_THRESHOLD * static_cast<float>(m_emax) > static_cast<float>(m_th))
        m_th = static_cast<int>(TH_OF_THRESHOLD * static_cast<float>(m_emax));
      updateWhite(m_tone, m_white, m_yhist, m_ehist, m_minWhite, r);
    }
    return true;
  }

private:
  size_t PaddedWidth() const { return static_cast<size_t>(m_width) + 2 * static_cast<size_t>(m_half); }
  unsigned char* SmoothedY(int row) const {
    return m_ring.get() + static_cast<size_t>(row % kRingRows) * static_cast<size_t>(m_width);
  }
  // The mean Cr (plane 0) or Cb (plane 1) of a smoothed row.
  unsigned char* MeanChroma(int row, int plane) const {
    const size_t rowBytes = static_cast<size_t>(m_width);
    return m_ring.get() + (kRingRows * (1 + static_cast<size_t>(plane)) + static_cast<size_t>(row % kRingRows)) * rowBytes;
  }

  // Row s of the smoothed luminance: the Gaussian mask over the K x K
  // window, rows clamped to the image and columns mirrored. The sums run
  // over the mask in row order for every column at once, so each column
  // adds its terms in the same order as a pixel-by-pixel loop would.
  bool Smooth(int s, const RowSource& source) {
    const size_t padded = PaddedWidth();
    const int samples = m_rgb ? 3 : 1;
    for (int i = 0; i < m_K; ++i) {
      const unsigned char* row = source(std::min(std::max(s - m_half + i, 0), m_height - 1));
      if (row == nullptr) return false;
      double* y = m_paddedY.get() + static_cast<size_t>(i) * padded;
      for (size_t j = 0; j < padded; ++j) {
        const size_t c = static_cast<size_t>(MirrorColumn(static_cast<int>(j) - m_half, m_width)) * samples;
        y[j] = row[c];
        if (m_rgb) {
          int* chroma = m_paddedChroma.get() + 2 * (static_cast<size_t>(i) * padded + j);
          chroma[0] = row[c + 1];
          chroma[1] = row[c + 2];
        }
      }
    }
    double* sums = m_sums.get();
    std::fill(sums, sums + m_width, 0.0);
    for (int i = 0; i < m_K; ++i)
      for (int j = 0; j < m_K; ++j) {
        const double weight = m_mask[static_cast<size_t>(i) * m_K + j];
        const double* y = m_paddedY.get() + static_cast<size_t>(i) * padded + j;
        for (int x = 0; x < m_width; ++x) sums[x] = sums[x] + weight * y[x];
      }
    unsigned char* out = SmoothedY(s);
    for (int x = 0; x < m_width; ++x) out[x] = static_cast<unsigned char>(RoundToByte(sums[x]));
    if (m_rgb) SmoothChroma(s);
    return true;
  }

  // The truncated means of Cr and Cb over the same window, from running
  // sums along each of its rows.
  void SmoothChroma(int s) {
    const size_t padded = PaddedWidth();
    int* sums = m_chromaSums.get();
    std::fill(sums, sums + 2 * static_cast<size_t>(m_width), 0);
    for (int i = 0; i < m_K; ++i) {
      const int* chroma = m_paddedChroma.get() + 2 * static_cast<size_t>(i) * padded;
      int cr = 0, cb = 0;
      for (int j = 0; j < m_K; ++j) {
        cr += chroma[2 * j];
        cb += chroma[2 * j + 1];
      }
      for (int x = 0; x < m_width; ++x) {
        sums[2 * x] += cr;
        sums[2 * x + 1] += cb;
        if (x + 1 == m_width) break;
        cr += chroma[2 * (x + m_K)] - chroma[2 * x];
        cb += chroma[2 * (x + m_K) + 1] - chroma[2 * x + 1];
      }
    }
    const int count = m_K * m_K;
    unsigned char* cr = MeanChroma(s, 0);
    unsigned char* cb = MeanChroma(s, 1);
    for (int x = 0; x < m_width; ++x) {
      cr[x] = static_cast<unsigned char>(sums[2 * x] / count);
      cb[x] = static_cast<unsigned char>(sums[2 * x + 1] / count);
    }
  }

  void ProcessRow(int r, const unsigned char* in, unsigned char* out, const RR_RGB2YCCTor* converter) {
    const unsigned char* A2 = SmoothedY(NeighbourRow(r, -2, m_height));
    const unsigned char* A1 = SmoothedY(NeighbourRow(r, -1, m_height));
    const unsigned char* C = SmoothedY(r);
    const unsigned char* B1 = SmoothedY(NeighbourRow(r, 1, m_height));
    const unsigned char* B2 = SmoothedY(NeighbourRow(r, 2, m_height));
    const unsigned char* meanCr = m_rgb ? MeanChroma(r, 0) : nullptr;
    const unsigned char* meanCb = m_rgb ? MeanChroma(r, 1) : nullptr;
    const int W = m_width;
    int* V = m_changes.get();
    for (int c = 0; c < W; ++c)
      V[c] = (std::abs(A1[c] - A2[c]) + std::abs(B1[c] - C[c]) + std::abs(B2[c] - B1[c])) >> 1;
    for (int x = 0; x < W; ++x) {
      const bool inner = x >= 2 && x < W - 2;
      int E = V[x];
      if (inner) E += HorizontalChange(A1, x) + HorizontalChange(C, x) + HorizontalChange(B1, x) + V[x - 1] + V[x + 1];
      m_emax = std::max(m_emax, E);
      const int left = x < 2 ? C[x + 2] : C[x - 2];
      const int right = x >= W - 2 ? C[x - 2] : C[x + 2];
      const int L = A2[x] + B2[x] + left + right - 4 * C[x];
      const unsigned char* pixel = in + (m_rgb ? 3 * static_cast<size_t>(x) : static_cast<size_t>(x));
      const int Y = pixel[0];
      ++m_yhist[Y];
      const bool edge = E > m_th;
      if (edge && L <= 0) ++m_ehist[Y];
      if (!m_rgb) {
        out[x] = GreyPixel(edge, L, Y, C[x]);
        continue;
      }
      const bool neutral = std::abs(meanCr[x] - 128) + std::abs(meanCb[x] - 128) < kNeutralChroma;
      unsigned char* o = out + 3 * static_cast<size_t>(x);
      o[0] = static_cast<unsigned char>(Y);
      o[1] = pixel[1];
      o[2] = pixel[2];
      m_kinds[x] = kConverted;
      if (edge && m_mode == 0) {
        o[0] = static_cast<unsigned char>(EnhancedEdge(L, Y, C[x]));
        if (neutral) o[1] = o[2] = 128;
      } else if (edge) {
        m_kinds[x] = neutral ? kGreen : kRed;
      } else if (m_mode == 0) {
        m_kinds[x] = kConvertedThroughTone;
      } else if (Y < m_white) {
        o[0] = static_cast<unsigned char>(static_cast<int>(0.3 * Y));
      } else {
        m_kinds[x] = kWhite;
      }
    }
    if (m_rgb) FinishRgbRow(out, converter);
  }

  // Sharpened against the smoothed level; the light side through the tone
  // table, the dark side darkened to three quarters.
  int EnhancedEdge(int L, int Y, int smoothed) const {
    const int v = RoundToByte(3.5 * Y - 2.5 * smoothed);
    return L <= 0 ? m_tone[v] : (3 * v) >> 2;
  }

  unsigned char GreyPixel(bool edge, int L, int Y, int smoothed) const {
    if (m_mode == 0) return static_cast<unsigned char>(edge ? EnhancedEdge(L, Y, smoothed) : m_tone[Y]);
    if (edge) return 255;
    return static_cast<unsigned char>(Y < m_white ? static_cast<int>(0.3 * Y) : 200);
  }

  void FinishRgbRow(unsigned char* out, const RR_RGB2YCCTor* converter) const {
    converter->ycc_rgb_row(out, out, m_width);
    static const unsigned char kFixed[][3] = {{0, 0, 0}, {0, 0, 0}, {0, 255, 0}, {255, 0, 0}, {255, 255, 255}};
    for (int x = 0; x < m_width; ++x) {
      unsigned char* o = out + 3 * static_cast<size_t>(x);
      const PixelKind kind = static_cast<PixelKind>(m_kinds[x]);
      if (kind == kConvertedThroughTone) {
        o[0] = m_tone[o[0]];
        o[1] = m_tone[o[1]];
        o[2] = m_tone[o[2]];
      } else if (kind != kConverted) {
        std::copy(kFixed[kind], kFixed[kind] + 3, o);
      }
    }
  }

  const int m_width, m_height;
  const bool m_rgb;
  const int m_K, m_half;
  const double m_sigma;
  const int m_minWhite, m_mode;
  int m_th;
  int m_emax = 0;
  double m_white = 255.0;
  unsigned char m_tone[256];
  long m_yhist[256] = {};
  long m_ehist[256] = {};
  std::unique_ptr<unsigned char[]> m_ring;
  std::unique_ptr<double[]> m_mask, m_paddedY, m_sums;
  std::unique_ptr<int[]> m_changes, m_paddedChroma, m_chromaSums;
  std::unique_ptr<unsigned char[]> m_kinds;
};

// The pass needs two rows on either side of a row and four columns for its
// curvature; smaller images are refused.
bool LargeEnough(const char* cls, int width, int height) {
  if (height >= 3 && width >= 4) return true;
  Ovk_Message("%s::TextEnhBackgndRmv>> the image needs at least 3 rows and 4 columns, not %d x %d!", cls, width,
              height);
  return false;
}

// exp(-s2 (v / m)^2), the share of the distance to 255 by which a white
// estimate v at or below the minimum m is lifted; for m = 0 (and so
// s2 = 0 and v = 0) its limit, 1.
double LiftShare(double v, double m, double s2) {
  if (m == 0) return 1.0;
  const double q = v / m;
  return std::exp(-s2 * (q * q));
}

} // namespace

void RR_Image::UpdateWhite(unsigned char* toneLUT, double& white, const long* yhist, const long* ehist,
                           int minWhite, int row) {
  const double m = minWhite;
  const double scaled = 3.5 * m / 255;
  const double s2 = scaled * scaled;
  long eh[256], yh[256];
  std::copy(ehist, ehist + 256, eh);
  std::copy(yhist, yhist + 256, yh);

  // The peak of the light-side edge levels from the threshold up, and its
  // width at half height.
  int p = KIThreshold(eh);
  for (int v = p + 1; v < 256; ++v)
    if (eh[v] > eh[p]) p = v;
  const long half = eh[p] / 2;
  int lo = p - 1;
  while (lo > 0 && eh[lo] > half) --lo;
  int hi = 255;
  if (p != 255)
    for (hi = p + 1; hi < 256 && eh[hi] > half;) ++hi;

  const int We = p > m ? p : static_cast<int>((255 - m) * LiftShare(p, m, s2) + m);
  int Wy = KIThreshold(yh);
  if (Wy <= m) Wy = static_cast<int>(m + (255 - m) * LiftShare(Wy, m, s2));

  long edgeCount = 0;
  for (int v = 0; v < 256; ++v) edgeCount += eh[v];
  double we = 0.2, wy = 0.8;
  if (edgeCount >= 101) {
    we = ((hi - lo) * (-1.0 / 256) + 1) * 0.8 + 0.2;
    wy = 1 - we;
  }
  const int target = static_cast<int>(wy * Wy + we * We);
  const double a = 0.999 - 0.099 * std::exp(-10.0 * (row + 1) / m_height);
  white = a * white + (1 - a) * target;

  const double w = white + 3.0;
  const double g = w <= 255 ? 255 / w : 1.0;
  const double mid = w <= 255 ? w / 2 : 127.5;
  for (int v = 0; v < 256; ++v) {
    int level;
    if (v > white)
      level = 255;
    else if (v <= mid)
      level = RoundToByte(0.5 * 255 * std::pow(v / mid, g));
    else
      level = RoundToByte((1 - 0.5 * std::pow((white - v) / mid, g)) * 255);
    toneLUT[v] = static_cast<unsigned char>(level);
  }
}

SmartPtr<RR_Image> RR_GRAYImage::TextEnhBackgndRmv(int edgeTH, int minWhite, int mode, RR_ImageWriter* writer) {
  const char* cls = "RR_GRAYImage";
  if (!LargeEnough(cls, m_width, m_height)) return SmartPtr<RR_Image>();
  std::unique_ptr<RR_Image> result(Make<RR_GRAYImage>(m_width, m_height, m_xres, m_yres, writer));
  if (!result) {
    Ovk_Message("RR_GRAYImage::TextEnhBackgndRmv>> failed creating RR_GRAYImage");
    return SmartPtr<RR_Image>();
  }
  const SmoothingWindow window = WindowFor(m_xres, false);
  // Row r is read again after rows up to r + 2 + h were smoothed: a store
  // that reads its file forward keeps h + 3 rows, and K for the window.
  const int h = (window.K - 1) / 2;
  if (!HoldRows(std::max(window.K, h + 3))) {
    Ovk_Message("RR_GRAYImage::TextEnhBackgndRmv>> failed ReAllocRAMBuffer!");
    return SmartPtr<RR_Image>();
  }
  TextEnhancer pass(m_width, m_height, false, window, edgeTH, minWhite, mode);
  if (!pass.AllocateRing() || !pass.AllocateMask()) {
    Ovk_Message("RR_GRAYImage::TextEnhBackgndRmv>> failed allocating working memory!");
    return SmartPtr<RR_Image>();
  }
  const RowSource source = [this](int row) -> const unsigned char* {
    const unsigned char* p = GetInputRowPointer(row);
    if (p == nullptr) Ovk_Message("RR_GRAYImage::TextEnhBackgndRmv>> failed GetInputRowPointer at row %d!", row);
    return p;
  };
  const WhiteUpdate update = [this](unsigned char* lut, double& white, const long* yhist, const long* ehist,
                                    int least, int row) { UpdateWhite(lut, white, yhist, ehist, least, row); };
  if (!pass.Run(source, result.get(), cls, nullptr, update)) return SmartPtr<RR_Image>();
  return SmartPtr<RR_Image>(result.release());
}

SmartPtr<RR_Image> RR_RGBImage::TextEnhBackgndRmv(int edgeTH, int minWhite, int mode, RR_ImageWriter* writer) {
  const char* cls = "RR_RGBImage";
  if (!LargeEnough(cls, m_width, m_height)) return SmartPtr<RR_Image>();
  std::unique_ptr<RR_Image> result(Make<RR_RGBImage>(m_width, m_height, m_xres, m_yres, writer));
  if (!result) {
    Ovk_Message("RR_RGBImage::TextEnhBackgndRmv>> failed creating RR_RGBImage");
    return SmartPtr<RR_Image>();
  }
  const SmoothingWindow window = WindowFor(m_xres, true);
  SmartPtr<RR_ImageData> ycc(new (std::nothrow) RAMImageData);
  if (ycc == nullptr) {
    Ovk_Message("RR_RGBImage::TextEnhBackgndRmv>> failed creating RAMImageData object!");
    return SmartPtr<RR_Image>();
  }
  if (!ycc->AllocRAMBuffer(3, m_width, window.K == 3 ? 8 : 10)) {
    Ovk_Message("RR_RGBImage::TextEnhBackgndRmv>> failed allocating memory for RAMImageData object!");
    return SmartPtr<RR_Image>();
  }
  TextEnhancer pass(m_width, m_height, true, window, edgeTH, minWhite, mode);
  if (!pass.AllocateRing()) {
    std::fprintf(stderr, "DocIEnh: failed allocating working memory(2)!\n");
    return SmartPtr<RR_Image>();
  }
  const RR_RGB2YCCTor converter;
  if (!pass.AllocateMask() || !converter.Ready()) {
    Ovk_Message("RR_RGBImage::TextEnhBackgndRmv>> failed allocating working memory!");
    return SmartPtr<RR_Image>();
  }
  // Source rows are converted to Y, Cr, Cb in order, each once, into the
  // ring of converted rows.
  int converted = 0;
  const RowSource source = [&](int row) -> const unsigned char* {
    for (; converted <= row; ++converted) {
      const unsigned char* rgb = GetInputRowPointer(converted);
      if (rgb == nullptr) {
        Ovk_Message("RR_RGBImage::TextEnhBackgndRmv>> failed GetInputRowPointer at row %d!", converted);
        return nullptr;
      }
      unsigned char* target = ycc->GetOutputRowPointer(converted);
      if (target == nullptr) {
        Ovk_Message("RR_RGBImage::TextEnhBackgndRmv>> failed GetOutputRowPointer at row %d!", converted);
        return nullptr;
      }
      converter.rgb_ycc_row(rgb, target, m_width);
    }
    return ycc->GetInputRowPointer(row);
  };
  const WhiteUpdate update = [this](unsigned char* lut, double& white, const long* yhist, const long* ehist,
                                    int least, int row) { UpdateWhite(lut, white, yhist, ehist, least, row); };
  if (!pass.Run(source, result.get(), cls, &converter, update)) return SmartPtr<RR_Image>();
  return SmartPtr<RR_Image>(result.release());
}

} // namespace redeyeimage
} // namespace tessal
