// Colour stripping, histogram equalisation, binarisation (at a given
// threshold or at one a histogram rule chooses) and the levels and
// brightness-contrast tables, per colour class.
#include <cstdio>
#include <vector>

#include "dustremoval/ColorRules.h"
#include "dustremoval/Histogram.h"
#include "dustremoval/Image.h"

namespace tessal {
namespace dustremoval {
namespace {

// Must hold before PixelCount or ForEachPixel is called, since both follow the store pointer
// unchecked.
bool HasPixels(const ImageData* store) { return store != nullptr && store->data != nullptr; }

// Both sides are widened before the product: 50000 x 50000 is 2,500,000,000, beyond a 32-bit int.
size_t PixelCount(const ImageData* store) {
  return static_cast<size_t>(store->m_width) * static_cast<size_t>(store->m_height);
}

// `visit(pixel)` for every pixel of the store.
template <class Visit>
void ForEachPixel(ImageData* store, Visit visit) {
  // Walks the store as one run of pixels, which relies on rows following each other without
  // padding.
  const size_t n = PixelCount(store), spp = static_cast<size_t>(store->m_samplesPerPixel);
  unsigned char* p = store->data;
  for (size_t i = 0; i < n; ++i, p += spp) visit(p);
}

// `visit(pixel)` for every pixel inside the rectangle; nothing when the
// rectangle does not lie inside the image.
template <class Visit>
void ForEachPixelIn(ImageData* store, const common::tagRECT& roi, Visit visit) {
  // Right and bottom are exclusive, so right == m_width is still inside. A rectangle that sticks
  // out is skipped whole, not clipped.
  if (!HasPixels(store) || !(roi.right > roi.left) || !(roi.bottom > roi.top) || roi.left < 0 ||
      roi.right > store->m_width || roi.top < 0 || roi.bottom > store->m_height)
    return;
  const size_t spp = static_cast<size_t>(store->m_samplesPerPixel);
  for (int r = roi.top; r < roi.bottom; ++r) {
    // With width 100, 3 samples, row 2 and left 5, the first byte is (200 + 5) * 3 = 615.
    unsigned char* p = store->data + (static_cast<size_t>(r) * store->m_width + roi.left) * spp;
    for (int c = roi.left; c < roi.right; ++c, p += spp) visit(p);
  }
}

// The key functions reduce a pixel to one value from 0 to 255, so the histogram code below serves
// every colour class.
unsigned char KeyOfRgb(const unsigned char* p) { return GreyOf(p[0], p[1], p[2]); }
unsigned char KeyOfGray(const unsigned char* p) { return p[0]; }
unsigned char KeyOfCmyk(const unsigned char* p) { return GreyOfCmyk(p); }
unsigned char KeyOfLhc(const unsigned char* p) { return p[0]; }

// The equalising table of the key values: the share of pixels below each
// value, stretched so that the highest value present maps to 255.
bool EqualisingTable(ImageData* store, unsigned char (*key)(const unsigned char*), int* table) {
  // On false the table is left unset, and the callers must not map through it.
  if (!HasPixels(store)) return false;
  std::vector<size_t> count(256, 0);
  ForEachPixel(store, [&](unsigned char* p) { ++count[key(p)]; });
  const double scale = 255.0 / static_cast<double>(PixelCount(store));
  size_t below = 0;
  int last = 0;
  for (int v = 0; v < 256; ++v) {
    // The entry is taken before this value's own pixels are added, so the lowest value present
    // maps to 0. Keys 10, 10, 20, 30 give a scale of 63.75 and the entries 0, 127 and 191.
    table[v] = static_cast<unsigned char>(static_cast<int>(static_cast<double>(below) * scale));
    below += count[static_cast<size_t>(v)];
    if (count[static_cast<size_t>(v)] != 0) last = v;
  }
  const int top = table[last];
  // When only one key value is present its entry is 0; dividing by 255 instead avoids a division
  // by zero and leaves the table unchanged.
  const double d = top == 0 ? 255 : top;
  for (int v = 0; v < 256; ++v) {
    // With a top of 191, entry 127 becomes 169 and 191 becomes 255. Entries above the last value
    // present hold 255 and would reach 340, hence the clamp.
    const int stretched = static_cast<int>(table[v] * 255.0 / d);
    table[v] = stretched < 0 ? 0 : stretched > 255 ? 255 : stretched;
  }
  return true;
}

// Every sample index below `samples` of every pixel through the table.
void MapSamples(ImageData* store, const int* table, int samples) {
  // Does not test for pixels itself; the callers come here only after EqualisingTable has returned
  // true.
  ForEachPixel(store, [&](unsigned char* p) {
    for (int k = 0; k < samples; ++k) p[k] = static_cast<unsigned char>(table[p[k]]);
  });
}

// Makes its own pixel test, so the levels and brightness methods can call it on an empty image.
void MapAllBytes(ImageData* store, const int* table) {
  if (!HasPixels(store)) return;
  unsigned char* p = store->data;
  for (size_t i = 0, n = store->ByteCount(); i < n; ++i) p[i] = static_cast<unsigned char>(table[p[i]]);
}

// The order is shared with the three message arrays and with the numbers 0, 1 and 2 passed to
// ThresholdByLightness; change them together.
enum class Rule { KittlerIllingworth, Entropy2, Factor2 };

// The threshold a rule finds in the histogram of the key values (0 for an
// image without pixels or without histogram memory).
int RuleThreshold(ImageData* store, unsigned char (*key)(const unsigned char*), Rule rule) {
  // Zero bins means the histogram got no memory, which is reported as threshold 0, like an image
  // without pixels.
  Histogram histogram(256);
  if (!HasPixels(store) || histogram.Bins() == 0) return 0;
  ForEachPixel(store, [&](unsigned char* p) { histogram[key(p)] += 1.0; });
  switch (rule) {
  case Rule::KittlerIllingworth: return histogram.KITH();
  case Rule::Entropy2: return histogram.Entropy2TH();
  case Rule::Factor2: return histogram.Factor2TH();
  }
  return 0;
}

// The messages, by rule: the RGB class's, then the spaced ones of the others.
const char* const kRgbMessages[] = {"Threshold by Kittler/Illingworth= %d\n", "Threshold by Entropy2= %d\n",
                                    "Threshold by Factor2= %d\n"};
const char* const kSpacedMessages[] = {"Threshold by Kittler/Illingworth = %d\n",
                                       "Threshold by Entropy2 = %d\n", "Threshold by Factor2 = %d\n"};
// These take a floating-point argument, because the LHC class prints an entry of L_lut instead of
// the integer threshold.
const char* const kLhcMessages[] = {"Threshold by Kittler/Illingworth = %.0f\n",
                                    "Threshold by Entropy2 = %.0f\n", "Threshold by Factor2 = %.0f\n"};

const char* MessageOf(const char* const* messages, Rule rule) { return messages[static_cast<int>(rule)]; }

// Thresholding by a rule for the classes that print the threshold as an
// integer: `apply(pixel, th)` rewrites a pixel.
template <class Apply>
int ThresholdByRule(ImageData* store, unsigned char (*key)(const unsigned char*), Rule rule,
                    const char* const* messages, Apply apply) {
  // Threshold 0 doubles as the failure value: it is still printed, but the pixels stay as they are
  // and the result is 0. This test also keeps ForEachPixel away from a missing store.
  const int th = RuleThreshold(store, key, rule);
  std::printf(MessageOf(messages, rule), th);
  if (th == 0) return 0;
  ForEachPixel(store, [&](unsigned char* p) { apply(p, th); });
  return 1;
}

// Each channel is cut separately, so colours can remain: 200, 90, 40 at threshold 100 becomes 255,
// 0, 0.
void ThresholdRgb(unsigned char* p, int th) {
  for (int k = 0; k < 3; ++k) p[k] = p[k] > th ? 255 : 0;
}

// A sample equal to the threshold turns 0 here, while Binarize turns it 255.
void ThresholdGray(unsigned char* p, int th) { p[0] = p[0] > th ? 255 : 0; }

// One of the eight saturated ink combinations, black carried by K.
void ThresholdCmyk(unsigned char* p, int th) {
  // The cut is made on the RGB equivalent, not on the ink amounts, and the result is converted
  // back over the same pixel.
  int r, g, b;
  CmykToRgb(p, r, g, b);
  RgbToCmyk(r > th ? 255 : 0, g > th ? 255 : 0, b > th ? 255 : 0, p);
}

// The second and third samples get fixed values, so afterwards pixels differ only in the first.
void ThresholdLhc(unsigned char* p, int th) {
  p[0] = p[0] > th ? 255 : 0;
  p[1] = 128;
  p[2] = 0;
}

void Levels(ImageData* store, double gamma, double cgamma, int shadow, int highlight,
            void (*make)(int*, double, double, int, int)) {
  int lut[256];
  make(lut, gamma, cgamma, shadow, highlight);
  MapAllBytes(store, lut);
}

} // namespace

// ---- StripColor ----

void RGBImage::StripColor(common::tagRECT& roi) {
  // The key is worked out from all three samples before the first of them is overwritten.
  ForEachPixelIn(imdata, roi, [](unsigned char* p) { p[0] = p[1] = p[2] = KeyOfRgb(p); });
}

// A grey image has no colour to remove.
void GRAYImage::StripColor(common::tagRECT&) {}

void CMYKImage::StripColor(common::tagRECT& roi) {
  ForEachPixelIn(imdata, roi, [](unsigned char* p) {
    // The key has to be read before the inks are cleared, as it depends on them.
    const unsigned char key = KeyOfCmyk(p);
    p[0] = p[1] = p[2] = 0;
    // Ink runs opposite to lightness: a key of 200 becomes 55 of K.
    p[3] = static_cast<unsigned char>(255 - key);
  });
}

void LHCImage::StripColor(common::tagRECT& roi) {
  // The first sample, the lightness, is kept.
  ForEachPixelIn(imdata, roi, [](unsigned char* p) { p[1] = p[2] = 0; });
}

// ---- HistEq ----

void RGBImage::HistEq() {
  // One table, built from the grey keys, serves all three channels; they are not equalised
  // separately.
  int table[256];
  if (EqualisingTable(imdata, KeyOfRgb, table)) MapSamples(imdata, table, 3);
}

void GRAYImage::HistEq() {
  int table[256];
  if (EqualisingTable(imdata, KeyOfGray, table)) MapSamples(imdata, table, 1);
}

void CMYKImage::HistEq() {
  int table[256];
  if (EqualisingTable(imdata, KeyOfCmyk, table)) MapSamples(imdata, table, 4);
}

void LHCImage::HistEq() {
  // Only the first sample is mapped, so the other two keep the pixel's colour.
  int table[256];
  if (EqualisingTable(imdata, KeyOfLhc, table)) MapSamples(imdata, table, 1);
}

// ---- Binarize ----

int RGBImage::Binarize(int th) {
  // An image without pixels is left alone and still answers 1, unlike the rule-based methods,
  // which answer 0.
  if (HasPixels(imdata))
    ForEachPixel(imdata, [th](unsigned char* p) {
      // A sample equal to the threshold becomes 255; each channel is decided separately.
      for (int k = 0; k < 3; ++k) p[k] = p[k] < th ? 0 : 255;
    });
  return 1;
}

int GRAYImage::Binarize(int th) {
  if (HasPixels(imdata)) ForEachPixel(imdata, [th](unsigned char* p) { p[0] = p[0] < th ? 0 : 255; });
  return 1;
}

// Leaves the image untouched and answers 0.
int CMYKImage::Binarize(int) {
  std::fprintf(stderr, "Not available for CMYK images!\n");
  return 0;
}

int LHCImage::Binarize(int th) {
  if (HasPixels(imdata))
    ForEachPixel(imdata, [th](unsigned char* p) {
      // Here a value equal to the threshold goes to the dark side, unlike the RGB and grey
      // versions. Pixels above it get a first sample of 200 and keep their other two samples.
      if (p[0] <= th)
        p[0] = p[1] = p[2] = 0;
      else
        p[0] = 200;
    });
  return 1;
}

// ---- Thresholding by a rule ----

int RGBImage::KIThresholding() {
  // The threshold comes from the grey keys but is then applied to each channel.
  return ThresholdByRule(imdata, KeyOfRgb, Rule::KittlerIllingworth, kRgbMessages, ThresholdRgb);
}
int RGBImage::Entropy2Thresholding() {
  return ThresholdByRule(imdata, KeyOfRgb, Rule::Entropy2, kRgbMessages, ThresholdRgb);
}
int RGBImage::Factor2Thresholding() {
  return ThresholdByRule(imdata, KeyOfRgb, Rule::Factor2, kRgbMessages, ThresholdRgb);
}

int GRAYImage::KIThresholding() {
  return ThresholdByRule(imdata, KeyOfGray, Rule::KittlerIllingworth, kSpacedMessages, ThresholdGray);
}
int GRAYImage::Entropy2Thresholding() {
  return ThresholdByRule(imdata, KeyOfGray, Rule::Entropy2, kSpacedMessages, ThresholdGray);
}
int GRAYImage::Factor2Thresholding() {
  return ThresholdByRule(imdata, KeyOfGray, Rule::Factor2, kSpacedMessages, ThresholdGray);
}

int CMYKImage::KIThresholding() {
  return ThresholdByRule(imdata, KeyOfCmyk, Rule::KittlerIllingworth, kSpacedMessages, ThresholdCmyk);
}
int CMYKImage::Entropy2Thresholding() {
  return ThresholdByRule(imdata, KeyOfCmyk, Rule::Entropy2, kSpacedMessages, ThresholdCmyk);
}
int CMYKImage::Factor2Thresholding() {
  return ThresholdByRule(imdata, KeyOfCmyk, Rule::Factor2, kSpacedMessages, ThresholdCmyk);
}

// The LHC class reports the threshold's lightness.
int LHCImage::KIThresholding() { return ThresholdByLightness(0); }
int LHCImage::Entropy2Thresholding() { return ThresholdByLightness(1); }
int LHCImage::Factor2Thresholding() { return ThresholdByLightness(2); }

// Follows the same steps as ThresholdByRule, but prints through L_lut. The rule number must be 0,
// 1 or 2, as it is cast to Rule and indexes the messages.
int LHCImage::ThresholdByLightness(int rule) {
  const Rule which = static_cast<Rule>(rule);
  const int th = RuleThreshold(imdata, KeyOfLhc, which);
  std::printf(MessageOf(kLhcMessages, which), L_lut[th]);
  // The pixels are cut at the raw threshold, not at the printed lightness.
  if (th == 0) return 0;
  ForEachPixel(imdata, [th](unsigned char* p) { ThresholdLhc(p, th); });
  return 1;
}

// ---- Levels and brightness-contrast ----

void RGBImage::AdjLevels(double gamma, double cgamma, int shadow, int highlight) {
  // The table is built first and then applied to every byte; without pixels it is simply dropped.
  Levels(imdata, gamma, cgamma, shadow, highlight, MakeLevelsLUT);
}
void GRAYImage::AdjLevels(double gamma, double cgamma, int shadow, int highlight) {
  Levels(imdata, gamma, cgamma, shadow, highlight, MakeLevelsLUT);
}
void CMYKImage::AdjLevels(double gamma, double cgamma, int shadow, int highlight) {
  Levels(imdata, gamma, cgamma, shadow, highlight, MakeLevelsLUT);
}
// Levels have no effect on LHC images, and the caller is not told.
void LHCImage::AdjLevels(double, double, int, int) {}

void RGBImage::AdjBrightContrast(int bright, int contrast) {
  int lut[256];
  MakeBrightContrastLUT(lut, bright, contrast);
  MapAllBytes(imdata, lut);
}
void GRAYImage::AdjBrightContrast(int bright, int contrast) {
  int lut[256];
  MakeBrightContrastLUT(lut, bright, contrast);
  MapAllBytes(imdata, lut);
}
// All four inks go through the same table.
void CMYKImage::AdjBrightContrast(int bright, int contrast) {
  int lut[256];
  MakeBrightContrastLUT(lut, bright, contrast);
  MapAllBytes(imdata, lut);
}
// Leaves LHC images unchanged, as AdjLevels does.
void LHCImage::AdjBrightContrast(int, int) {}

} // namespace dustremoval
} // namespace tessal
