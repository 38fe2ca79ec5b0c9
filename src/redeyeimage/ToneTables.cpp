/*
 * Fills 256-entry byte tables for remapping samples, and derives thresholds and smoothed counts
 * from 256-level histograms. The functions work on arrays the caller owns and share no state, so
 * they can be called in any order. Tone and brightness-contrast curves are passed on to the common
 * library, while the background, equalising and threshold calculations are done here. A table in a
 * text file is read number by number and can fail part way, with the entries read so far already
 * stored.
 */
#include "redeyeimage/ToneTables.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "common/IeeeDivision.h"
#include "common/ToneCurves.h"
#include "redeyeimage/Ovk.h"

namespace tessal {
namespace redeyeimage {

using common::RoundToByte;

void MakeToneLUT(unsigned char* lut, double gamma, double cgamma, int shadow, int highlight) {
  common::FillToneCurve(lut, gamma, cgamma, shadow, highlight);
}

void MakeBrightContrastLUT(unsigned char* lut, int bright, int contrast) {
  common::FillBrightContrastCurve(lut, bright, contrast);
}

void MakeBgrmLUT(unsigned char* lut, int highlight) {
  const double white = highlight + std::pow(255.0 - highlight, 0.75);
  // The first test also covers highlights above 255, where the power of a negative base is NaN and
  // the second test would be false. Highlight 239 gives a white point of 239 + 8 = 247.
  if (highlight > 254 || white >= 255) {
    for (int i = 0; i < 256; ++i) lut[i] = static_cast<unsigned char>(i);
    return;
  }
  const double mid = 0.5 * white;
  const double g = 255 / white;
  for (int i = 0; i < 256; ++i) {
    // Handled apart because white - i would be a negative base for the power below.
    if (i > white) {
      lut[i] = 255;
      continue;
    }
    // Two halves of an S-curve that meet at 127.5 where i equals mid. The power 1/g applied
    // afterwards cancels g in the lower half, which becomes a straight line: with white 247 its
    // slope is about 1.055.
    const double s = i <= mid ? std::pow(common::IeeeDivide<double>(i, mid), g) * 127.5
                              : 255 - std::pow(common::IeeeDivide<double>(white - i, mid), g) * 127.5;
    lut[i] = static_cast<unsigned char>(RoundToByte(std::pow(s / 255, common::IeeeDivide(1.0, g)) * 255));
  }
}

void MakeHistogramEqLUT(long* hist, unsigned char* lut) {
  long total = 0;
  int top = 0;
  for (int i = 0; i < 256; ++i) {
    total += hist[i];
    if (hist[i] != 0) top = i;
  }
  const double step = common::IeeeDivide(255.0, static_cast<double>(total));
  int entry[256];
  long below = 0;
  for (int i = 0; i < 256; ++i) {
    // Takes the count below the level, without its own. Counts of 17, 34 and 204 at levels 50, 100
    // and 200 give entries 0, 17 and 51, which the stretch turns into 0, 85 and 255.
    entry[i] = RoundToByte(static_cast<double>(below) * step);
    below += hist[i];
  }
  // Stretch so that the highest occupied level reaches white.
  const int highest = entry[top] != 0 ? entry[top] : 255;
  // Levels above the highest occupied one can have entries beyond highest, hence the cut to 255.
  for (int i = 0; i < 256; ++i)
    lut[i] = static_cast<unsigned char>(std::min(255, std::max(0, entry[i] * 255 / highest)));
}

namespace {

// The first level, counted from `from` in steps of `step`, at which the
// counts accumulated reach `cut`, raised to 20.
int TailLevel(const long* hist, int from, int step, double cut) {
  double sum = 0;
  int level = from;
  for (int k = 0; k < 256; ++k, level += step) {
    sum += static_cast<double>(hist[level]);
    if (sum >= cut) break;
  }
  // The upper tail is raised to 20 as well: with all counts at level 5, lo and hi are both 20.
  return std::min(255, std::max(20, level));
}

} // namespace

// Kittler and Illingworth's minimum-error criterion with raw counts for the
// class weights and variances in place of deviations; the dust library's
// KITH smooths first and clips its tails at 40, so the two stay apart.
int KIThreshold(long* hist) {
  double n = 0, s1 = 0, s2 = 0;
  for (int i = 0; i < 256; ++i) {
    const double h = static_cast<double>(hist[i]);
    n += h;
    s1 += i * h;
    s2 += static_cast<double>(i) * i * h;
  }
  const double cut = 0.05 * n;
  const int lo = TailLevel(hist, 0, 1, cut);
  const int hi = TailLevel(hist, 255, -1, cut);
  int result = lo;
  double jmin = 0.0;
  double p1 = 0, m1 = 0, m2 = 0;
  for (int t = 0; t < 256; ++t) {
    const double h = static_cast<double>(hist[t]);
    p1 += h;
    m1 += t * h;
    m2 += static_cast<double>(t) * t * h;
    // Comes after the sums are updated, so counts below lo still belong to the lower class.
    if (t < lo) continue;
    if (t > hi) break;
    const double p2 = n - p1;
    if (p1 < 0.001 || p2 < 0.001) continue;
    const double var1 = m2 / p1 - (m1 / p1) * (m1 / p1);
    const double var2 = (s2 - m2) / p2 - ((s1 - m1) / p2) * ((s1 - m1) / p2);
    // The negated comparison skips NaN too. A class holding a single level has no variance, and
    // its logarithm would not be finite.
    if (!(var1 > 0.001) || !(var2 > 0.001)) continue;
    // Two classes of 1000 counts with variance 100 each give 1 + 4000 * ln(0.1), about -9209, well
    // below the starting 0.
    const double j =
        1 + 2 * (p1 * std::log(var1) - p1 * std::log(p1) + p2 * std::log(var2) - p2 * std::log(p2));
    if (j < jmin) {
      jmin = j;
      result = t;
    }
  }
  return result;
}

// Keeps a running sum, adding the level that enters the window and subtracting the one that
// leaves. The averages go to a separate array because the subtraction needs the original counts.
// Division drops fractions: with w = 1, counts 3, 6, 9 start the result with 4, 6.
void hsmooth(long* hist, int w) {
  w = std::min(255, std::max(0, w));
  long smooth[256];
  long sum = 0;
  for (int k = 0; k <= w; ++k) sum += hist[k];
  for (int i = 0; i < 256; ++i) {
    const int first = std::max(0, i - w), last = std::min(255, i + w);
    smooth[i] = sum / (last - first + 1);
    if (i + 1 + w <= 255) sum += hist[i + 1 + w];
    if (i - w >= 0) sum -= hist[i - w];
  }
  std::copy(smooth, smooth + 256, hist);
}

namespace {

// One decimal integer after white space, as fscanf's %d reads it but
// saturating instead of overflowing; false when none comes.
bool ReadDecimal(std::FILE* file, long& value) {
  int c;
  do c = std::getc(file);
  while (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f');
  const bool negative = c == '-';
  if (c == '-' || c == '+') c = std::getc(file);
  if (c < '0' || c > '9') return false;
  long v = 0;
  for (; c >= '0' && c <= '9'; c = std::getc(file)) v = std::min(v * 10 + (c - '0'), long{INT_MAX} + 1);
  // The character after the number goes back to the stream, so the next call sees it; a comma
  // there makes that call fail.
  if (c != EOF) std::ungetc(c, file);
  value = negative ? -v : v;
  return true;
}

} // namespace

// A null or empty name is treated like a file that cannot be opened. Text after the 256th number
// is not looked at.
int ReadLUT(const char* lutFile, unsigned char* lut) {
  std::FILE* file = lutFile != nullptr && *lutFile != '\0' ? std::fopen(lutFile, "r") : nullptr;
  if (file == nullptr) {
    std::fprintf(stderr, "cannot open LUT file <%s> to read!\n", lutFile != nullptr ? lutFile : "");
    return 0;
  }
  for (int i = 0; i < 256; ++i) {
    long value;
    if (!ReadDecimal(file, value)) {
      Ovk_Message("ReadLUT>> error reading LUT file <%s> at index %d!\n", lutFile, i);
      std::fclose(file);
      return 0;
    }
    if (value < 0 || value > 255) {
      Ovk_Message("ReadLUT>> LUT(%s) value %d is outside of the range of [0,255]!\n", lutFile,
                  static_cast<int>(std::max<long>(INT_MIN, std::min<long>(INT_MAX, value))));
      std::fclose(file);
      return 0;
    }
    lut[i] = static_cast<unsigned char>(value);
  }
  std::fclose(file);
  return 1;
}

} // namespace redeyeimage
} // namespace tessal
