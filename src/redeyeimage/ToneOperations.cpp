// Tone, level and threshold adjustments: a 256-entry table or a threshold
// applied row by row into a new image, and the component statistics and
// histograms they are chosen from.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/ColorRules.h"
#include "redeyeimage/ColorImages.h"
#include "redeyeimage/RowRules.h"
#include "redeyeimage/ToneTables.h"

namespace tessal {
namespace redeyeimage {

// Applies one table to every sample alike, width * samples bytes a row. The function returned
// keeps the pointer, not a copy of the table, so the 256 bytes must outlive its last call; the
// same holds for the two rules below.
RR_Image::RowConversion EveryByte(const unsigned char* lut, int samples) {
  return [lut, samples](const unsigned char* in, unsigned char* out, int width) {
    const size_t bytes = static_cast<size_t>(width) * samples;
    for (size_t i = 0; i < bytes; ++i) out[i] = lut[in[i]];
  };
}

// Maps the first byte of each three-byte pixel and carries the other two over unchanged, so a
// lightness table leaves hue and chroma as they were.
RR_Image::RowConversion LightnessByte(const unsigned char* lut) {
  return [lut](const unsigned char* in, unsigned char* out, int width) {
    for (int x = 0; x < width; ++x, in += 3, out += 3) {
      out[0] = lut[in[0]];
      out[1] = in[1];
      out[2] = in[2];
    }
  };
}

// Takes each pixel to RGB, looks up the three values and converts back, so the table works on
// light and not on ink amounts. r, g and b serve as indexes and must lie in 0..255. Even an
// identity table goes through both conversions.
RR_Image::RowConversion CmykThroughRgb(const unsigned char* lut) {
  return [lut](const unsigned char* in, unsigned char* out, int width) {
    for (int x = 0; x < width; ++x, in += 4, out += 4) {
      int r, g, b;
      common::CmykToRgb(in, r, g, b);
      common::RgbToCmyk(lut[r], lut[g], lut[b], out);
    }
  };
}

// Like the two functions below, writes one value per pixel whatever the pixel's size, so the
// counting code can index by x.
void LuminanceValues(const unsigned char* row, int width, unsigned char* values) {
  for (int x = 0; x < width; ++x, row += 3) values[x] = common::GreyOf(row[0], row[1], row[2]);
}

void GreyValues(const unsigned char* row, int width, unsigned char* values) {
  std::memcpy(values, row, static_cast<size_t>(width));
}

// Picks the same byte that LightnessByte changes, so a histogram taken here fits the table applied
// there.
void LightnessValues(const unsigned char* row, int width, unsigned char* values) {
  for (int x = 0; x < width; ++x, row += 3) values[x] = row[0];
}

namespace {

// Above the threshold 255, else 0, for every sample.
RR_Image::RowConversion ThresholdBytes(int threshold, int samples) {
  return [threshold, samples](const unsigned char* in, unsigned char* out, int width) {
    const size_t bytes = static_cast<size_t>(width) * samples;
    for (size_t i = 0; i < bytes; ++i) out[i] = in[i] > threshold ? 255 : 0;
  };
}

// Adds to the counts already there instead of clearing them; ThresholdByCriterion relies on this
// to extend its histogram row by row.
void CountValues(const unsigned char* values, int width, long* hist) {
  for (int x = 0; x < width; ++x) ++hist[values[x]];
}

std::string Qualified(const char* cls, const char* operation) {
  return std::string(cls) + "::" + operation;
}

// Accepts 1 to 254. A sample must exceed the threshold to turn white, so 255 would make everything
// black, while 254 still leaves level 255 white.
bool ThresholdInRange(const char* cls, const char* operation, int threshold) {
  if (threshold >= 1 && threshold <= 254) return true;
  Ovk_Message("%s>> the threshold %d doesn't make sense for RR_Image value in [0,255]!",
              Qualified(cls, operation).c_str(), threshold);
  return false;
}

} // namespace

// Makes the store deep enough for rows that will be read a second time. The request is cut to the
// image height, and a store that is already large enough is left alone.
bool RR_Image::HoldRows(int rows) {
  if (m_data == nullptr) return false;
  rows = std::min(rows, m_height);
  if (m_data->GetBufHeight() >= rows) return true;
  return m_data->ReAllocRAMBuffer(m_width, rows) != 0;
}

// Counts one value per pixel over rows 0 to rows - 1. The counts are added to hist, which the
// caller must have zeroed, and are partial after a failed read. values is left sized for one row,
// ready for the caller's own pass.
bool RR_Image::CountRowValues(const std::string& operation, int rows, PixelValuesOf valuesOf,
                              std::vector<unsigned char>& values, long* hist) {
  if (!HoldRows(rows)) {
    Ovk_Message("%s>> failed ReAllocRAMBuffer", operation.c_str());
    return false;
  }
  values.assign(static_cast<size_t>(std::max(m_width, 1)), 0);
  for (int y = 0; y < rows; ++y) {
    const unsigned char* row = GetInputRowPointer(y);
    if (row == nullptr) {
      Ovk_Message("%s>> failed GetInputRowPointer at row %d", operation.c_str(), y);
      return false;
    }
    valuesOf(row, m_width, values.data());
    CountValues(values.data(), m_width, hist);
  }
  return true;
}

// The histogram of the values is built while the rows are converted: the
// threshold of row y is the criterion of every row up to y (or of the
// window, for the rows inside it). Rows of the window are read twice.
SmartPtr<RR_Image> RR_Image::ThresholdByCriterion(const char* cls, int wHeight,
                                                  RR_ImageWriter* writer, PixelValuesOf valuesOf) {
  const std::string operation = Qualified(cls, "KIThresholding");
  // A height of zero, below zero or beyond the image means the whole image: with 300 rows, wHeight
  // 0 or 400 gives a window of 300 and a single threshold for all rows.
  const int window = wHeight > 0 && wHeight <= m_height ? wHeight : m_height;
  std::vector<unsigned char> values;
  long hist[256] = {};
  if (!CountRowValues(operation, window, valuesOf, values, hist)) return SmartPtr<RR_Image>();
  int threshold = KIThreshold(hist);
  int y = 0;
  // The result is a grey image whatever the source class. The lambda works on this function's
  // locals by reference, and its row counter needs the rows in order from the top, each passed
  // once.
  return ConvertRows(operation.c_str(), "RR_GRAYImage", Make<RR_GRAYImage>, writer,
                     [&](const unsigned char* in, unsigned char* out, int width) {
                       valuesOf(in, width, values.data());
                       // Rows inside the window were counted beforehand and must not be counted
                       // twice. With a window of 100, rows 0 to 99 share one threshold; row 100 is
                       // added first and then split by the threshold of rows 0 to 100.
                       if (y++ >= window) {
                         CountValues(values.data(), width, hist);
                         threshold = KIThreshold(hist);
                       }
                       for (int x = 0; x < width; ++x) out[x] = values[x] > threshold ? 255 : 0;
                     });
}

// Needs two passes, since the table depends on the counts of the whole image. For RGB the counts
// come from luminance, yet ApplyTable puts the one table on red, green and blue alike.
SmartPtr<RR_Image> RR_Image::EqualiseHistogram(RR_ImageWriter* writer, PixelValuesOf valuesOf) {
  const std::string operation = Qualified(ClassName(m_type), "HistogramEq");
  std::vector<unsigned char> values;
  long hist[256] = {};
  if (!CountRowValues(operation, m_height, valuesOf, values, hist)) return SmartPtr<RR_Image>();
  unsigned char lut[256];
  MakeHistogramEqLUT(hist, lut);
  return ApplyTable("HistogramEq", lut, writer);
}

// Any value other than the three named is taken as lightness-hue-chroma, as in TableRule and
// FactoryOf. The three switches must agree, or the name, row rule and image type of a class would
// no longer fit together.
const char* RR_Image::ClassName(int color) {
  switch (color) {
  case Ovk_RGB: return "RR_RGBImage";
  case Ovk_GRAY: return "RR_GRAYImage";
  case Ovk_CMYK: return "RR_CMYKImage";
  default: return "RR_LHCImage";
  }
}

// Sets the area to the whole image, then narrows it to the rectangle, whose right and bottom are
// exclusive. In an image 100 wide, left 90 and right 120 give a width of 10. Returns -1 on
// refusal; a negative compIndex passes, and the callers answer it with -2.
int RR_Image::StatisticsArea(tagRECT* pRect, int compIndex, const char* prefix, int& top,
                             int& left, int& width, int& height) {
  top = 0;
  left = 0;
  width = m_width;
  height = m_height;
  if (compIndex >= GetSamplesPerPixel()) return -1;
  if (pRect != nullptr) {
    const tagRECT r = *pRect;
    // A rectangle cut to nothing is refused as well: it has no statistics.
    if (r.top < 0 || r.top >= r.bottom || r.left < 0 || r.left >= r.right ||
        std::min(r.right, m_width) - r.left <= 0 || std::min(r.bottom, m_height) - r.top <= 0) {
      Ovk_Message("%sInvalid rectangle spec: (%d,%d,%d,%d)", prefix, r.top, r.left, r.bottom,
                  r.right);
      return -1;
    }
    top = r.top;
    left = r.left;
    width = std::min(r.right, m_width) - left;
    height = std::min(r.bottom, m_height) - top;
  }
  return 0;
}

// Returns 0 on success, -1 for a refused area or too large a component, -2 for a negative
// component and -3 for an unreadable row, which leaves partial counts in hist.
int RR_Image::GetHistogram(tagRECT* pRect, int* hist, int compIndex) {
  int top, left, width, height;
  if (StatisticsArea(pRect, compIndex, "RR_Image::GetHistogram >> ", top, left, width, height) != 0)
    return -1;
  if (compIndex < 0) return -2;
  // Cleared after the checks, so a refused call leaves the caller's counts as they were.
  std::fill(hist, hist + 256, 0);
  const int samples = GetSamplesPerPixel();
  for (int y = top; y < top + height; ++y) {
    const unsigned char* row = GetInputRowPointer(y);
    if (row == nullptr) {
      Ovk_Message("RR_Image::GetHistogram >> failed GetInputRowPointer at row %d", y);
      return -3;
    }
    // Starts at the wanted component of the area's first pixel, then steps a whole pixel at a
    // time: left 10 and component 2 of 3 samples start at byte 32.
    const unsigned char* p = row + static_cast<size_t>(left) * samples + compIndex;
    for (int x = 0; x < width; ++x, p += samples) ++hist[*p];
  }
  return 0;
}

// The sums are 64-bit: a bright channel of a camera-sized photo passes
// 2^31.
int RR_Image::GetCompStatistics(tagRECT* pRect, int compIndex, double& aver, double& dev,
                                int& shadow, int& highlight, double clipRate) {
  int top, left, width, height;
  if (StatisticsArea(pRect, compIndex, "RR_Image::GetCompStatistics>> ", top, left, width,
                     height) != 0)
    return -1;
  if (compIndex < 0) return -2;
  int64_t hist[256] = {};
  int64_t sum = 0;
  double squares = 0;
  const int samples = GetSamplesPerPixel();
  for (int y = top; y < top + height; ++y) {
    const unsigned char* row = GetInputRowPointer(y);
    if (row == nullptr) {
      Ovk_Message("RR_Image::GetCompStatistics>> failed GetInputRowPointer at row %d", y);
      return -3;
    }
    const unsigned char* p = row + static_cast<size_t>(left) * samples + compIndex;
    for (int x = 0; x < width; ++x, p += samples) {
      ++hist[*p];
      sum += *p;
      squares += static_cast<double>(*p) * *p;
    }
  }
  aver = static_cast<double>(sum) / height / width;
  // The root of the mean square less the squared mean: samples 10 and 20 have mean 15 and mean
  // square 250, so the deviation is 5.
  dev = std::sqrt(squares / height / width - aver * aver);
  const double n = static_cast<double>(width) * height;
  // The counts to reach are truncated to whole pixels: 1000 pixels at a clipRate of 0.25 give 250
  // and 750. At 0.005, fewer than 200 pixels give a shadow count of 0, which level 0 meets even
  // when it is empty.
  const int64_t shadowCount = static_cast<int64_t>(clipRate * n);
  const int64_t highlightCount = static_cast<int64_t>(n * (1 - clipRate));
  shadow = highlight = -1;
  int64_t accumulated = 0;
  for (int level = 0; level < 256; ++level) {
    accumulated += hist[level];
    // The highlight search begins one level after the shadow is found. An area with every sample
    // at 100 therefore gets shadow 100 and highlight 101, not two equal levels.
    if (shadow == -1) {
      if (accumulated >= shadowCount) shadow = level;
    } else if (highlight == -1 && accumulated >= highlightCount) {
      highlight = level;
    }
  }
  // With clipRate in 0..1 this happens when the shadow was not met before level 255, which leaves
  // no level for the highlight.
  if (highlight == -1) highlight = shadow;
  return 0;
}

// Writes into an image the caller supplies and returns 1, or 0 on failure. The threshold is not
// limited here: -1 turns every sample to 255, and 255 turns every sample to 0. Rows written before
// a failure are not undone.
int RR_Image::DoManualTH(int threshold, RR_Image* out) {
  if (out == nullptr) {
    Ovk_Message("RR_Image::DoManualTH>> NULL output RR_Image pointer encountered!");
    return 0;
  }
  const RowConversion apply = ThresholdBytes(threshold, GetSamplesPerPixel());
  for (int y = 0; y < m_height; ++y) {
    const unsigned char* in = GetInputRowPointer(y);
    if (in == nullptr) {
      Ovk_Message("RR_Image::DoManualTH>> failed GetInputRowPointer at row %d", y);
      return 0;
    }
    unsigned char* target = out->GetOutputRowPointer(y);
    // The row pointer is tested first, so out's buffer is not consulted without a row. Equal
    // sample counts and enough width keep apply from writing past the target row.
    if (target == nullptr || out->m_data->GetSamplesPerPixel() != GetSamplesPerPixel() ||
        out->m_data->GetBufWidth() < m_width) {
      Ovk_Message("RR_Image::DoManualTH>> failed GetOutputRowPointer at row %d", y);
      return 0;
    }
    apply(in, target, m_width);
    if (!out->m_data->FlashOutputRow()) {
      Ovk_Message("RR_Image::DoManualTH>> failed GetOutputRowPointer at row %d", y);
      return 0;
    }
  }
  return 1;
}

namespace {

// The class's rule for applying a table: every byte of RGB and grey, CMYK
// through RGB, the lightness code of lightness-hue-chroma.
RR_Image::RowConversion TableRule(int color, const unsigned char* lut) {
  switch (color) {
  case Ovk_RGB: return EveryByte(lut, 3);
  case Ovk_GRAY: return EveryByte(lut, 1);
  case Ovk_CMYK: return CmykThroughRgb(lut);
  default: return LightnessByte(lut);
  }
}

} // namespace

RR_Image::SizedFactory RR_Image::FactoryOf(int color) {
  switch (color) {
  case Ovk_RGB: return Make<RR_RGBImage>;
  case Ovk_GRAY: return Make<RR_GRAYImage>;
  case Ovk_CMYK: return Make<RR_CMYKImage>;
  default: return Make<RR_LHCImage>;
  }
}

// Runs the class's row rule through ConvertRows into a new image of the same class. The temporary
// name lives until the return statement ends, which covers the call.
SmartPtr<RR_Image> RR_Image::ApplyTable(const char* operation, const unsigned char* lut,
                                        RR_ImageWriter* writer) {
  return ConvertRows(Qualified(ClassName(m_type), operation).c_str(), ClassName(m_type),
                     FactoryOf(m_type), writer, TableRule(m_type, lut));
}

// Splits each sample by itself and keeps the class, where KIThresholding makes a grey image: with
// a threshold of 128 an RGB pixel (200, 100, 50) becomes (255, 0, 0).
SmartPtr<RR_Image> RR_Image::ManualThresholding(int threshold, RR_ImageWriter* writer) {
  if (!ThresholdInRange(ClassName(m_type), "ManualThresholding", threshold))
    return SmartPtr<RR_Image>();
  return ConvertRows(Qualified(ClassName(m_type), "ManualThresholding").c_str(),
                     ClassName(m_type), FactoryOf(m_type), writer,
                     ThresholdBytes(threshold, SamplesOfColor(m_type)));
}

// The table is a local whose address goes into the row rule, so the conversion has to finish
// before this returns.
SmartPtr<RR_Image> RR_Image::ToneAdj(double gamma, double cgamma, int shadow, int highlight,
                                     RR_ImageWriter* writer) {
  unsigned char lut[256];
  MakeToneLUT(lut, gamma, cgamma, shadow, highlight);
  return ApplyTable("ToneAdj", lut, writer);
}

SmartPtr<RR_Image> RR_Image::BrightContrastAdj(int bright, int contrast, RR_ImageWriter* writer) {
  unsigned char lut[256];
  MakeBrightContrastLUT(lut, bright, contrast);
  return ApplyTable("BrightContrastAdj", lut, writer);
}

// RGB.

SmartPtr<RR_Image> RR_RGBImage::KIThresholding(int wHeight, RR_ImageWriter* writer) {
  return ThresholdByCriterion("RR_RGBImage", wHeight, writer, LuminanceValues);
}

SmartPtr<RR_Image> RR_RGBImage::HistogramEq(RR_ImageWriter* writer) {
  return EqualiseHistogram(writer, LuminanceValues);
}

// Stretches lightness in place of the three channels. The two intermediate images are made without
// a writer; the caller's writer takes part in the last conversion alone.
SmartPtr<RR_Image> RR_RGBImage::AutoContrastAdj(RR_ImageWriter* writer) {
  SmartPtr<RR_Image> lhc = ToLHC(nullptr);
  if (lhc == nullptr) {
    Ovk_Message("RR_RGBImage::AutoContrastAdj>>failed converting the RR_Image to LHC space");
    return SmartPtr<RR_Image>();
  }
  SmartPtr<RR_Image> stretched = lhc->AutoContrastAdj(nullptr);
  if (stretched == nullptr) return SmartPtr<RR_Image>();
  // Gives up this reference to the unstretched image, so it is not held here while the RGB result
  // is made.
  lhc = nullptr;
  return stretched->ToRGB(writer);
}

// The statistics read every row before the stretch reads them again: a
// store of fewer rows is enlarged first.
SmartPtr<RR_Image> RR_RGBImage::AutoLevelAdj(RR_ImageWriter* writer, int compIndex) {
  if (!HoldRows(m_height)) {
    Ovk_Message("RR_RGBImage::AutoLevelAdj>> failed ReAllocRAMBuffer");
    return SmartPtr<RR_Image>();
  }
  unsigned char luts[3][256];
  for (int k = 0; k < 3; ++k) {
    for (int i = 0; i < 256; ++i) luts[k][i] = static_cast<unsigned char>(i);
    // Channels not asked for keep the identity table; -1 asks for all three, and a compIndex of 3
    // or more changes none.
    if (compIndex != -1 && compIndex != k) continue;
    double aver, dev;
    int shadow, highlight;
    // A mean of 1.0 or less, a nearly black channel, ends the call with no image, even if the
    // other channels could be stretched.
    if (GetCompStatistics(nullptr, k, aver, dev, shadow, highlight, 0.005) != 0 || aver <= 1.0)
      return SmartPtr<RR_Image>();
    MakeToneLUT(luts[k], 1.0, 1.0, shadow, highlight);
  }
  return ConvertRows("RR_RGBImage::AutoLevelAdj", "RR_RGBImage", Make<RR_RGBImage>, writer,
                     [&luts](const unsigned char* in, unsigned char* out, int width) {
                       for (int x = 0; x < width; ++x, in += 3, out += 3) {
                         out[0] = luts[0][in[0]];
                         out[1] = luts[1][in[1]];
                         out[2] = luts[2][in[2]];
                       }
                     });
}

// Grey.

SmartPtr<RR_Image> RR_GRAYImage::KIThresholding(int wHeight, RR_ImageWriter* writer) {
  return ThresholdByCriterion("RR_GRAYImage", wHeight, writer, GreyValues);
}

SmartPtr<RR_Image> RR_GRAYImage::HistogramEq(RR_ImageWriter* writer) {
  return EqualiseHistogram(writer, GreyValues);
}

// CMYK.

// Lightness, hue and chroma.

SmartPtr<RR_Image> RR_LHCImage::KIThresholding(int wHeight, RR_ImageWriter* writer) {
  return ThresholdByCriterion("RR_LHCImage", wHeight, writer, LightnessValues);
}

SmartPtr<RR_Image> RR_LHCImage::HistogramEq(RR_ImageWriter* writer) {
  return EqualiseHistogram(writer, LightnessValues);
}

// Stretches component 0 between the levels that cut off about 0.5 % of the samples at each end.
// The rows are read for the statistics and again by ApplyTable, hence HoldRows first. A mean
// lightness of 1.0 or less gives a null image, which RR_RGBImage::AutoContrastAdj passes on.
SmartPtr<RR_Image> RR_LHCImage::AutoContrastAdj(RR_ImageWriter* writer) {
  if (!HoldRows(m_height)) {
    Ovk_Message("RR_LHCImage::AutoContrastAdj>> failed ReAllocRAMBuffer");
    return SmartPtr<RR_Image>();
  }
  double aver, dev;
  int shadow, highlight;
  if (GetCompStatistics(nullptr, 0, aver, dev, shadow, highlight, 0.005) != 0 || aver <= 1.0)
    return SmartPtr<RR_Image>();
  unsigned char lut[256];
  MakeToneLUT(lut, 1.0, 1.0, shadow, highlight);
  return ApplyTable("AutoContrastAdj", lut, writer);
}

} // namespace redeyeimage
} // namespace tessal
