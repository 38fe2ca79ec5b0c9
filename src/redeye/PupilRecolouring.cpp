// The pupil recolouring routines: the pupil component shared by the
// automatic and flare routines, the manual blend of kellas_replace_redeye_24
// and the debug mask files.
#include "redeye/PupilRecolouring.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "redeye/BufferCorrection.h"
#include "redeye/RunLabelling.h"

namespace tessal {
namespace redeye {
namespace {

// Recolours a red pupil in place in an interleaved 3-byte colour buffer, guided by a candidate
// rectangle and the detector's map. The automatic and flare routines label the thresholded map
// patch, take its largest component as the pupil and scale each pixel's green by a factor drawn
// from the pupil's green range. The manual route hands the thresholded patch itself to
// kellas_replace_redeye_24, or to ccmCorrectBufferRGB, without labelling. Mask and label
// coordinates start at the rectangle's top-left pixel, while colour coordinates start at the
// buffer's, so each routine adds the rectangle's origin when it crosses over.
int Width(const SRECT& r) { return static_cast<short>(r.right - r.left + 1); }
int Height(const SRECT& r) { return static_cast<short>(r.bottom - r.top + 1); }

// The map patch under the rectangle, 255 where the map reaches edgeIndex;
// null when the rectangle leaves the map or memory is short.
std::unique_ptr<cImage> PupilMask(const cImage* binMap, const CRectComp* compRect) {
  const SRECT& r = compRect->rect;
  std::unique_ptr<cImage> mask;
  try {
    mask.reset(binMap->copy(r.left, r.top, Width(r), Height(r)));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  if (mask) mask->threshold(compRect->edgeIndex - 1);
  return mask;
}

// The largest 8-connected part of the pupil mask (the first found among
// equals) with its green range over the colour buffer.
struct PupilComponent {
  std::unique_ptr<cImage> mask;
  std::unique_ptr<UShortMatrix> labels;
  int label = 0;
  // The range starts inverted, so the first pupil pixel sets both ends.
  int gmin = 255;
  int gmax = 0;

  // row and col count from the rectangle's corner, not from the image's.
  unsigned short LabelAt(int row, int col) const { return labels->p[static_cast<size_t>(row) * labels->w + col]; }
};

// Fills pupil, or returns false with the colours untouched when the mask, the labelling or a
// component is missing. It only reads the colour buffer, so callers can give up on false with
// nothing to undo.
bool FindPupilComponent(const unsigned char* colorImg, const cImage* binMap, const CRectComp* compRect,
                        PupilComponent& pupil) {
  pupil.mask = PupilMask(binMap, compRect);
  if (!pupil.mask) return false;
  CRectLink* list = nullptr;
  try {
    pupil.labels.reset(ConnectnessLabel(pupil.mask.get(), list, 0, 0));
  } catch (const std::bad_alloc&) {
    // The list is a bare pointer until owned takes it below, so a throw from the labelling has to
    // free it here.
    delete list;
    return false;
  }
  std::unique_ptr<CRectLink> owned(list);
  if (!pupil.labels || !list || !list->phead) return false;
  // Starting at -1 lets the first component win whatever its size, and the strict comparison keeps
  // the earlier of two equals. A component's edgeIndex is the label its pixels carry in the
  // matrix.
  int best = -1;
  for (const CRectComp* c = list->phead; c; c = c->next)
    if (c->size > best) {
      best = c->size;
      pupil.label = c->edgeIndex;
    }
  const SRECT& r = compRect->rect;
  for (int row = 0; row < Height(r); ++row)
    for (int col = 0; col < Width(r); ++col) {
      if (pupil.LabelAt(row, col) != pupil.label) continue;
      // The map's width serves as the row stride of the colour buffer, so both must have the same
      // width. Byte 1 of a pixel is its green.
      const int g = colorImg[3 * (static_cast<size_t>(r.top + row) * binMap->w + r.left + col) + 1];
      pupil.gmin = std::min(pupil.gmin, g);
      pupil.gmax = std::max(pupil.gmax, g);
    }
  return true;
}

// The darkening factor of a pupil pixel of green g between the thresholds.
double GreenRamp(int g, int tLow, int tHigh) {
  // Equal thresholds would divide by zero in the last line. Otherwise the ramp joins both flat
  // parts: with thresholds 50 and 100, a green of 50 gives 0.6, 75 gives 0.8 and 100 gives 1.0.
  if (tLow == tHigh) return 1.0;
  if (g < tLow) return 0.6;
  if (g > tHigh) return 1.0;
  return 0.6 + 0.4 * (g - tLow) / (tHigh - tLow);
}

// The range is tested before the cast because converting a double that does not fit the byte is
// undefined.
unsigned char ClampToByte(double v) {
  if (v <= 0) return 0;
  if (v >= 255) return 255;
  return static_cast<unsigned char>(v);
}

// Writes the mask as a binary greymap under the header, into the folder;
// skipped when the path does not fit or the file cannot be made.
void WriteDebugMask(const char* folder, const char* name, const std::string& header, const cImage& mask) {
  if (!folder || !*folder) return;
  char path[4096];
  const int n = std::snprintf(path, sizeof path, "%s/%s", folder, name);
  if (n < 0 || static_cast<size_t>(n) >= sizeof path) return;
  FILE* file = std::fopen(path, "wb");
  if (!file) return;
  const bool ok = std::fwrite(header.data(), 1, header.size(), file) == header.size() &&
                  std::fwrite(mask.p, 1, mask.size(), file) == mask.size();
  // Buffered bytes may reach the disk only at fclose, so its result counts too; a file that was
  // cut short is removed.
  if (std::fclose(file) != 0 || !ok) std::remove(path);
}

// The format may use up to seven int conversions; printf ignores arguments left over. Text beyond
// 255 characters is cut.
std::string Format(const char* format, int a, int b, int c = 0, int d = 0, int e = 0, int f = 0, int g = 0) {
  char text[256];
  std::snprintf(text, sizeof text, format, a, b, c, d, e, f, g);
  return text;
}

// "Above" refers to the label number, not to the position: PupilAndAbove also darkens components
// whose label is higher than the pupil's.
enum class Darken { PupilOnly, PupilAndAbove };

// The flare family: feathered blend, then darkening around the catchlight.
int FlareReductionWith(unsigned char* colorImg, cImage* binMap, CRectComp* compRect, bool onlyWhenFilled,
                       Darken darken);

} // namespace

int ColorCorrection(unsigned char* colorImg, cImage* binMap, CRectComp* compRect) {
  PupilComponent pupil;
  if (!FindPupilComponent(colorImg, binMap, compRect, pupil)) return 0;
  const SRECT& r = compRect->rect;
  const int w = Width(r), h = Height(r);
  // A pupil with greens 40 .. 140 gets the thresholds 70 and 120: darker pixels are scaled by 0.6,
  // brighter ones keep their green, and those between follow GreenRamp.
  const int tLow = static_cast<int>(pupil.gmin + 0.3 * (pupil.gmax - pupil.gmin));
  const int tHigh = static_cast<int>(pupil.gmin + 0.8 * (pupil.gmax - pupil.gmin));
  // The four corner blocks, a fifth of each side, stay untouched. In a 20 x 20 rectangle these are
  // 4 x 4 pixels each.
  const int dr = static_cast<int>(0.2 * h), dc = static_cast<int>(0.2 * w);
  for (int row = r.top; row <= r.bottom; ++row) {
    const bool cornerRow = row < r.top + dr || row > r.bottom - dr;
    for (int col = r.left; col <= r.right; ++col) {
      if (cornerRow && (col < r.left + dc || col > r.right - dc)) continue;
      unsigned char* px = colorImg + 3 * (static_cast<size_t>(row) * binMap->w + col);
      const int G = px[1];
      if (pupil.LabelAt(row - r.top, col - r.left) != pupil.label) {
        // Surroundings move a fifth of the way to their own green: red 200 with green 100 becomes
        // 180. G was read beforehand, so writing px[1] does not disturb the blue that follows.
        for (int k = 0; k < 3; ++k) px[k] = static_cast<unsigned char>(0.8 * px[k] + 0.2 * G);
      } else {
        const double m = GreenRamp(G, tLow, tHigh);
        px[0] = px[1] = px[2] = static_cast<unsigned char>(m * G);
      }
    }
  }
  return 1;
}

// The rectangle is inclusive on all sides, and mask holds its rows packed without padding. With
// dibflag set, the rows of image_buf are padded to a multiple of 4 bytes and red is the third
// byte, so a width of 5 has a stride of 16 instead of 15. The buffer stays unchanged for an empty
// rectangle, an empty mask or a pupil that does not test as red.
void kellas_replace_redeye_24(unsigned char* image_buf, unsigned char* mask, int /*height*/, int width, short frow,
                              short fcol, short lrow, short lcol, unsigned char dibflag) {
  const int mw = lcol - fcol + 1, mh = lrow - frow + 1;
  if (mw < 1 || mh < 1) return;
  // The stride is worked out in full width, so that wide images do not
  // wrap it.
  const size_t stride = dibflag ? (static_cast<size_t>(width) * 3 + 3) / 4 * 4 : static_cast<size_t>(width) * 3;
  const int redByte = dibflag ? 2 : 0;
  const auto pixel = [&](int mr, int mc) { return image_buf + (frow + mr) * stride + 3 * static_cast<size_t>(fcol + mc); };
  const auto masked = [&](int mr, int mc) { return mask[static_cast<size_t>(mr) * mw + mc] != 0; };

  struct Sample {
    unsigned char red, green;
  };
  std::vector<Sample> samples;
  int gmin = 255, gmax = 0;
  for (int mr = 0; mr < mh; ++mr)
    for (int mc = 0; mc < mw; ++mc)
      if (masked(mr, mc)) {
        const unsigned char* px = pixel(mr, mc);
        samples.push_back({px[redByte], px[1]});
        gmin = std::min<int>(gmin, px[1]);
        gmax = std::max<int>(gmax, px[1]);
      }
  if (samples.empty()) return;
  // The redness test reads the green of the middle sample, so the order among equal reds matters;
  // a stable sort keeps them in scan order.
  std::stable_sort(samples.begin(), samples.end(), [](const Sample& a, const Sample& b) { return a.red < b.red; });
  const size_t n = samples.size(), i = n / 2;
  const unsigned char median =
      n % 2 ? samples[i].red : static_cast<unsigned char>((samples[i - 1].red + samples[i].red) * 0.5);
  // The median red must exceed the green of the sample at n / 2. Four reds 100, 150, 180, 200 give
  // a median of 165, compared with the green that belongs to 180.
  if (median - samples[i].green <= 0) return;

  const int S = gmax - gmin + 1;
  const int initial = static_cast<int>(gmin + 0.2 * S), final = static_cast<int>(gmin + 0.8 * S);
  const int N = final - initial + 1;
  std::vector<float> table(static_cast<size_t>(S));
  for (int g = gmin; g <= gmax; ++g) {
    const int k = g - initial;
    // For greens 50 .. 149, S is 100, the ramp runs from 70 to 130 and N is 61. The factor is 36 /
    // 61, about 0.59, at 70 and 60 / 61, about 0.98, at 130.
    table[g - gmin] = g < initial ? 0.6f : g > final ? 1.0f : (k + 0.6f * (N - 1 - k)) / N;
  }

  for (int mr = 0; mr < mh; ++mr)
    for (int mc = 0; mc < mw; ++mc) {
      int count = 0;
      for (int dr = -1; dr <= 1; ++dr)
        for (int dc = -1; dc <= 1; ++dc) {
          const int nr = mr + dr, nc = mc + dc;
          if ((dr || dc) && nr >= 0 && nr < mh && nc >= 0 && nc < mw && masked(nr, nc)) ++count;
        }
      // The pixel itself is not counted, so a masked pixel without masked neighbours stays as it
      // is, while an unmasked one beside the mask is blended. That feathers the border.
      if (count == 0) continue;
      const float a = count <= 3 ? 0.33f : count <= 6 ? 0.67f : 1.0f;
      const float keep = count <= 3 ? 0.67f : count <= 6 ? 0.33f : 0.0f;
      unsigned char* px = pixel(mr, mc);
      const int G = px[1];
      // Only masked pixels may index the table, which covers gmin .. gmax. Each pixel is written
      // once, after its green is read, so a masked G still lies in that range.
      const float m = masked(mr, mc) ? table[G - gmin] : 1.0f;
      // An unmasked pixel with three masked neighbours, red 200 and green 100 becomes 0.67 * 200 +
      // 0.33 * 100 = 167. Bytes 0 and 2 get the same formula, so the channel order does not matter
      // here.
      px[0] = static_cast<unsigned char>(static_cast<int>(keep * px[0] + a * m * G));
      px[2] = static_cast<unsigned char>(static_cast<int>(keep * px[2] + a * m * G));
      px[1] = static_cast<unsigned char>(static_cast<int>((a * m + keep) * G));
    }
}

int KellasColorCorrection(unsigned char* colorImg, int Width, int Height, cImage* binMap, CRectComp* compRect) {
  return CropKellasColorCorrection(colorImg, Width, Height, binMap, compRect, 0, 0);
}

// The rectangle is in map coordinates; top and left move it to its place in a colour buffer that
// may be larger than the map. The result is 0 only when no mask can be had, and 1 even if the
// blend finds nothing red. The parameters Width and Height hide the helper functions of those
// names.
int CropKellasColorCorrection(unsigned char* colorImg, int Width, int Height, cImage* binMap,
                              CRectComp* compRect, int top, int left, const char* debugFolder) {
  std::unique_ptr<cImage> mask = PupilMask(binMap, compRect);
  if (!mask) return 0;
  if (debugFolder) WriteDebugMask(debugFolder, "CropKellasMask", Format("P5\n%i %i\n255\n", mask->w, mask->h), *mask);
  const SRECT& r = compRect->rect;
  kellas_replace_redeye_24(colorImg, mask->p, Height, Width, static_cast<short>(r.top + top),
                           static_cast<short>(r.left + left), static_cast<short>(r.bottom + top),
                           static_cast<short>(r.right + left), 0);
  return 1;
}

int ccmColorCorrection(unsigned char* colorImg, int Width, int Height, cImage* binMap, CRectComp* compRect,
                       const char* debugFolder) {
  std::unique_ptr<cImage> mask = PupilMask(binMap, compRect);
  // A missing mask counts as done here, unlike in CropKellasColorCorrection, which returns 0 for
  // it.
  if (!mask) return 1;
  const SRECT& r = compRect->rect;
  if (debugFolder) {
    char name[64];
    // The left column goes into the name, so candidates with different left edges write separate
    // files.
    std::snprintf(name, sizeof name, "maskFileLeft%i.pgm", r.left);
    const std::string header = Format("P5\n#left=%i,top=%i,right=%i,bottom=%i,dimtest=%i\n%i %i\n255\n", r.left,
                                      r.top, r.right, r.bottom, mask->w == r.right - r.left + 1, mask->w, mask->h);
    WriteDebugMask(debugFolder, name, header, *mask);
  }
  ccmCorrectBufferRGB(colorImg, mask->p, Width, Height, r.left, r.top, r.right, r.bottom, 0);
  return 1;
}

// pLabel points at the pixel inside its label matrix, and the neighbours are read relative to it.
// The flags must therefore mark each matrix side the pixel touches, or the reads leave the matrix.
// Any non-zero label counts, not just the pupil's, and the weight stops at 0.9, so a tenth of the
// old colour remains.
double blend_weight(const unsigned short* pLabel, int mw, int /*mh*/, unsigned char lrflag, unsigned char tbflag) {
  int count = 0;
  for (int dr = -1; dr <= 1; ++dr) {
    if ((dr < 0 && (tbflag & kFirstLine)) || (dr > 0 && (tbflag & kLastLine))) continue;
    for (int dc = -1; dc <= 1; ++dc) {
      if ((!dr && !dc) || (dc < 0 && (lrflag & kFirstLine)) || (dc > 0 && (lrflag & kLastLine))) continue;
      if (pLabel[static_cast<ptrdiff_t>(dr) * mw + dc] != 0) ++count;
    }
  }
  return count == 0 ? 0 : count <= 3 ? 0.3 : count <= 6 ? 0.6 : 0.9;
}

int FlareReduction(unsigned char* colorImg, cImage* binMap, CRectComp* compRect) {
  return FlareReductionWith(colorImg, binMap, compRect, false, Darken::PupilOnly);
}

// Type 3 stops after the feathered blend unless the candidate fills more than 60% of its
// rectangle.
int FlareReductionType3(unsigned char* colorImg, cImage* binMap, CRectComp* compRect) {
  return FlareReductionWith(colorImg, binMap, compRect, true, Darken::PupilOnly);
}

int FlareReductionType5(unsigned char* colorImg, cImage* binMap, CRectComp* compRect) {
  return FlareReductionWith(colorImg, binMap, compRect, false, Darken::PupilAndAbove);
}

namespace {

// On a side one pixel long, index 0 is also the last, and both flags are set.
unsigned char LineFlags(int index, int last) {
  return static_cast<unsigned char>((index == 0 ? kFirstLine : 0) | (index == last ? kLastLine : 0));
}

// The weights add up to 256, so the shift brings the sum back to 0 .. 255.
int Brightness(const unsigned char* px) { return (77 * px[0] + 150 * px[1] + 29 * px[2]) >> 8; }

struct Point {
  int row, col;
};

// The brightest pixel inside the ellipse inscribed in the rectangle; among
// several of that brightness, the one nearest their mean position.
Point FindCatchlight(const unsigned char* colorImg, int stride, const SRECT& r) {
  const int w = Width(r), h = Height(r);
  const int cr = (r.top + r.bottom) / 2, cc = (r.left + r.right) / 2;
  const long long A = h / 2 - 1, B = w / 2 - 1;
  const auto inside = [&](int row, int col) {
    const long long dc = col - cc, dr = row - cr;
    // The ellipse equation is multiplied out, so it stays in integers and a half-axis of 0 causes
    // no division by zero. The 64-bit operands leave room for the fourth-degree products.
    return dc * dc * A * A + dr * dr * B * B <= A * A * B * B;
  };
  const auto brightness = [&](int row, int col) {
    return Brightness(colorImg + 3 * (static_cast<size_t>(row) * stride + col));
  };
  Point best{cr, cc};
  // In an all-black ellipse nothing exceeds 0, so every pixel in it ties and the choice falls to
  // the one nearest their mean.
  int bestValue = 0;
  for (int row = r.top; row <= r.bottom; ++row)
    for (int col = r.left; col <= r.right; ++col)
      if (inside(row, col) && brightness(row, col) > bestValue) {
        bestValue = brightness(row, col);
        best = {row, col};
      }
  long long rowSum = 0, colSum = 0, count = 0;
  for (int row = r.top; row <= r.bottom; ++row)
    for (int col = r.left; col <= r.right; ++col)
      if (inside(row, col) && brightness(row, col) == bestValue) {
        rowSum += row, colSum += col, ++count;
      }
  if (count <= 1) return best;
  const long long meanRow = rowSum / count, meanCol = colSum / count;
  // This exceeds any squared distance within the rectangle, so the first tied pixel replaces it.
  // Ties in row 10 at columns 4 and 9 have the truncated mean column 6, and column 4 wins with 4
  // against 9.
  long long nearest = static_cast<long long>(w) * w + static_cast<long long>(h) * h;
  for (int row = r.top; row <= r.bottom; ++row)
    for (int col = r.left; col <= r.right; ++col)
      if (inside(row, col) && brightness(row, col) == bestValue) {
        const long long d = (row - meanRow) * (row - meanRow) + (col - meanCol) * (col - meanCol);
        if (d < nearest) {
          nearest = d;
          best = {row, col};
        }
      }
  return best;
}

int FlareReductionWith(unsigned char* colorImg, cImage* binMap, CRectComp* compRect, bool onlyWhenFilled,
                       Darken darken) {
  PupilComponent pupil;
  if (!FindPupilComponent(colorImg, binMap, compRect, pupil)) return 0;
  const SRECT& r = compRect->rect;
  const int w = Width(r), h = Height(r), stride = binMap->w;
  const int tLow = static_cast<int>(pupil.gmin + 0.2 * (pupil.gmax - pupil.gmin + 1));
  const int tHigh = static_cast<int>(pupil.gmin + 0.8 * (pupil.gmax - pupil.gmin + 1));
  for (int mr = 0; mr < h; ++mr)
    for (int mc = 0; mc < w; ++mc) {
      const unsigned short* label = pupil.labels->p + static_cast<size_t>(mr) * w + mc;
      // The weights come from the label matrix, which the loop never changes, so pixels recoloured
      // earlier do not affect later ones. A weight of 0 leaves the pixel as it was.
      const double weight = blend_weight(label, w, h, LineFlags(mc, w - 1), LineFlags(mr, h - 1));
      unsigned char* px = colorImg + 3 * (static_cast<size_t>(r.top + mr) * stride + r.left + mc);
      const int G = px[1];
      const double m = *label == pupil.label ? GreenRamp(G, tLow, tHigh) : 1.0;
      for (int k = 0; k < 3; ++k) px[k] = ClampToByte(px[k] * (1 - weight) + weight * m * G);
    }
  // In a 20 x 20 rectangle a size of 300 leaves 0.25 unfilled and goes on, while 200 leaves 0.5
  // and returns with only the blend applied.
  if (onlyWhenFilled && !(1.0f - static_cast<float>(compRect->size) / (w * h) < 0.4f)) return 1;

  // The search has to follow the blend and precede the darkening, as it compares the brightness of
  // the pixels now in the buffer.
  const Point light = FindCatchlight(colorImg, stride, r);
  const float halfW = 0.5f * w, halfH = 0.5f * h;
  const float R2 = halfW * halfW + halfH * halfH;
  for (int mr = 0; mr < h; ++mr)
    for (int mc = 0; mc < w; ++mc) {
      const int label = pupil.LabelAt(mr, mc);
      if (darken == Darken::PupilOnly ? label != pupil.label : label < pupil.label) continue;
      const long long dr = r.top + mr - light.row, dc = r.left + mc - light.col;
      const double d2 = static_cast<double>(dr * dr + dc * dc);
      // R2 is the squared half-diagonal, 200 for a 20 x 20 rectangle. The catchlight itself keeps
      // factor 1; two pixels away 0.98 to the power 30 gives about 0.68, and ten pixels away the
      // factor is practically 0.3.
      const double factor = 0.3 + 0.7 * std::pow(1 - d2 / R2, 30);
      unsigned char* px = colorImg + 3 * (static_cast<size_t>(r.top + mr) * stride + r.left + mc);
      for (int k = 0; k < 3; ++k) px[k] = ClampToByte(px[k] * factor);
    }
  return 1;
}

} // namespace

} // namespace redeye
} // namespace tessal
