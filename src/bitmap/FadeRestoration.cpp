// Fade restoration: the automatic contrast curve, then a grey balance per
// tone class. Pixels whose three channels are all bright are highlights,
// all dark shadows, the rest midtones; in each class red and blue are
// pulled toward the class's green mean, most at the class's extreme.
//
// Two passes over the pixels: the first applies the contrast curve to a
// row and sums its tone classes while the row is still in cache; the
// second puts red and blue through their class's tables.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "bitmap/AutoContrast.h"
#include "bitmap/BitmapLayout.h"
#include "bitmap/PixelQuads.h"
#include "bitmap/ToneCurve.h"

namespace tessal {
namespace bitmap {
namespace {

// Full weight at 128, falling to 0 at 0 and to 1 at 255: keeps a shifted
// channel inside 0..255.
int TriangleWeight(int c) { return c <= 128 ? c : 256 - c; }

enum ToneClass { kHighlight, kMidtone, kShadow, kToneClasses };

ToneClass ClassOf(const BYTE* p) {
  if (p[0] >= 193 && p[1] >= 193 && p[2] >= 193) return kHighlight;
  if (p[0] < 96 && p[1] < 96 && p[2] < 96) return kShadow;
  return kMidtone;
}

struct ToneClassSums {
  uint64_t channel[3] = {0, 0, 0};
  uint64_t count = 0;
};

// Shift that pulls a channel's class mean onto the green mean, truncated.
int BalanceShift(const ToneClassSums& sums, int c) {
  if (sums.count == 0) return 0;
  const double count = static_cast<double>(sums.count);
  const double green = static_cast<double>(sums.channel[1]) / count;
  return static_cast<int>(green - static_cast<double>(sums.channel[c]) / count);
}

// The offset of value c in a class, before halving: full at the class's
// extreme, fading toward its edges.
int ClassOffset(ToneClass toneClass, int c, int shift) {
  switch (toneClass) {
  case kHighlight: return (c - 192) * shift / 63;
  case kShadow: return (96 - c) * shift / 96;
  default: return TriangleWeight(c) * shift / 128;
  }
}

// Half the offset, held so that the channel stays within 0..255.
BYTE BalancedValue(int c, int offset) {
  offset /= 2;
  if (offset > 255 - c) offset = 255 - c;
  if (offset < -c) offset = -c;
  return static_cast<BYTE>(c + offset);
}

// One table per class for red and one for blue; green is kept.
struct FadeBalance {
  BYTE red[kToneClasses][256];
  BYTE blue[kToneClasses][256];
};

FadeBalance BalanceOf(const ToneClassSums sums[kToneClasses]) {
  FadeBalance balance;
  for (int k = 0; k < kToneClasses; ++k) {
    const ToneClass toneClass = static_cast<ToneClass>(k);
    const int shiftR = BalanceShift(sums[k], 0), shiftB = BalanceShift(sums[k], 2);
    for (int c = 0; c < 256; ++c) {
      balance.red[k][c] = BalancedValue(c, ClassOffset(toneClass, c, shiftR));
      balance.blue[k][c] = BalancedValue(c, ClassOffset(toneClass, c, shiftB));
    }
  }
  return balance;
}

typedef uint8_t Bytes16 __attribute__((vector_size(16)));

TESSAL_VECTOR_INLINE Words4 LowestOf(Words4 a, Words4 b) {
  const Bytes16 x = reinterpret_cast<Bytes16>(a), y = reinterpret_cast<Bytes16>(b);
  return reinterpret_cast<Words4>(x < y ? x : y);
}

TESSAL_VECTOR_INLINE Words4 HighestOf(Words4 a, Words4 b) {
  const Bytes16 x = reinterpret_cast<Bytes16>(a), y = reinterpret_cast<Bytes16>(b);
  return reinterpret_cast<Words4>(x > y ? x : y);
}

// The tone classes of four pixels without a branch: all-ones lanes where
// the pixel is a highlight (its darkest channel at least 193), and where it
// is a shadow (its brightest below 96). The extremes come from byte-wise
// minima and maxima of each lane with itself moved down by one and two
// channels.
struct ToneClassQuad {
  Ints4 highlight, shadow;

  TESSAL_VECTOR_INLINE explicit ToneClassQuad(Words4 pixels) {
    const Words4 green = pixels >> 8, blue = pixels >> 16;
    const Ints4 darkest = reinterpret_cast<Ints4>(LowestOf(LowestOf(pixels, green), blue) & 255u);
    const Ints4 brightest = reinterpret_cast<Ints4>(HighestOf(HighestOf(pixels, green), blue) & 255u);
    highlight = darkest >= 193;
    shadow = brightest < 96;
  }

  // kHighlight, kMidtone or kShadow per lane, times 256.
  TESSAL_VECTOR_INLINE Ints4 TableOffsets() const { return (1 + highlight - shadow) << 8; }
};

// The sums of every pixel and of the highlights and the shadows of up to
// kMostQuads quads, with the midtones what is left. Each 32-bit lane holds
// two 16-bit sums: red and blue in one word, green and the highlight or
// shadow count in another, so that six vectors hold them all. A plain
// value, so that the sums stay in registers while the quads are added.
struct ToneClassLanes {
  static constexpr size_t kMostQuads = 256; // 255 x 256 < 2^16

  Words4 allRedBlue = {}, allGreen = {}, highlightRedBlue = {}, highlightGreen = {}, shadowRedBlue = {},
         shadowGreen = {};

  TESSAL_VECTOR_INLINE void Add(Words4 pixels, const ToneClassQuad& q) {
    const Words4 redBlue = pixels & 0x00FF00FFu, green = (pixels >> 8) & 0xFFu;
    const Words4 highlight = reinterpret_cast<Words4>(q.highlight), shadow = reinterpret_cast<Words4>(q.shadow);
    allRedBlue += redBlue;
    allGreen += green;
    highlightRedBlue += redBlue & highlight;
    // The count in the upper half: 1 << 16 where the lane is a highlight.
    highlightGreen += (green | 0x10000u) & highlight;
    shadowRedBlue += redBlue & shadow;
    shadowGreen += (green | 0x10000u) & shadow;
  }

  // Adds what the lanes hold, over `quads` quads, to the class sums.
  void AddTo(ToneClassSums sums[kToneClasses], uint64_t quads) const {
    const uint64_t all[3] = {Low(allRedBlue), Low(allGreen), High(allRedBlue)};
    const uint64_t highlight[3] = {Low(highlightRedBlue), Low(highlightGreen), High(highlightRedBlue)};
    const uint64_t shadow[3] = {Low(shadowRedBlue), Low(shadowGreen), High(shadowRedBlue)};
    for (int c = 0; c < 3; ++c) {
      sums[kHighlight].channel[c] += highlight[c];
      sums[kShadow].channel[c] += shadow[c];
      sums[kMidtone].channel[c] += all[c] - highlight[c] - shadow[c];
    }
    const uint64_t highlights = High(highlightGreen), shadows = High(shadowGreen);
    sums[kHighlight].count += highlights;
    sums[kShadow].count += shadows;
    sums[kMidtone].count += 4 * quads - highlights - shadows;
  }

private:
  static uint64_t Low(Words4 v) { return uint64_t{v[0] & 0xFFFFu} + (v[1] & 0xFFFFu) + (v[2] & 0xFFFFu) + (v[3] & 0xFFFFu); }
  static uint64_t High(Words4 v) { return uint64_t{v[0] >> 16} + (v[1] >> 16) + (v[2] >> 16) + (v[3] >> 16); }
};

// Quads in a row of `width` pixels: a 24-bit quad reads the first byte of
// the pixel after it, so the last pixel of a row is never in one; the
// pixels after the quads are taken one by one.
template <size_t kBytesPerPixel>
size_t QuadsInRow(size_t width) {
  constexpr size_t kReach = kBytesPerPixel == 3 ? 5 : 4;
  return width < kReach ? 0 : (width - kReach) / 4 + 1;
}

template <size_t kBytesPerPixel>
void SumToneClassesOfRow(const BYTE* row, size_t width, ToneClassSums sums[kToneClasses]) {
  const size_t quads = QuadsInRow<kBytesPerPixel>(width);
  const BYTE* p = row;
  for (size_t done = 0; done < quads;) {
    const size_t n = std::min(quads - done, ToneClassLanes::kMostQuads);
    ToneClassLanes lanes;
    for (size_t i = 0; i < n; ++i, p += 4 * kBytesPerPixel) {
      const Words4 pixels = LoadQuad<kBytesPerPixel>(p);
      lanes.Add(pixels, ToneClassQuad(pixels));
    }
    lanes.AddTo(sums, n);
    done += n;
  }
  for (size_t x = 4 * quads; x < width; ++x, p += kBytesPerPixel) {
    ToneClassSums& s = sums[ClassOf(p)];
    s.channel[0] += p[0];
    s.channel[1] += p[1];
    s.channel[2] += p[2];
    ++s.count;
  }
}

// The first pass: the contrast curve (when there is one) and the class
// sums of what it gives, row by row.
template <size_t kBytesPerPixel>
FadeBalance ContrastAndMeasure(BYTE* pImageData, const BitmapLayout& layout, const ToneCurve* contrast) {
  ToneClassSums sums[kToneClasses];
  for (size_t y = 0; y < layout.height; ++y) {
    BYTE* row = layout.Row(pImageData, y);
    if (contrast != nullptr) contrast->MapRow(row, layout.width, kBytesPerPixel);
    SumToneClassesOfRow<kBytesPerPixel>(row, layout.width, sums);
  }
  return BalanceOf(sums);
}

// Red and blue of a quad's four pixels, replaced by their values in
// `lanes` (red in bits 0..7 of each lane, blue in 16..23), green and byte 3
// kept; written as the quad was read, in 64- and 32-bit words.
template <size_t kBytesPerPixel>
TESSAL_VECTOR_INLINE void StoreRedBlue(BYTE* p, const uint32_t lanes[4]) {
  if (kBytesPerPixel == 4) {
    uint64_t first, second;
    std::memcpy(&first, p, 8);
    std::memcpy(&second, p + 8, 8);
    first = (first & 0xFF00FF00FF00FF00u) | lanes[0] | uint64_t{lanes[1]} << 32;
    second = (second & 0xFF00FF00FF00FF00u) | lanes[2] | uint64_t{lanes[3]} << 32;
    std::memcpy(p, &first, 8);
    std::memcpy(p + 8, &second, 8);
    return;
  }
  // Bytes 0..7: r0 g0 b0 r1 g1 b1 r2 g2; bytes 8..11: b2 r3 g3 b3.
  uint64_t low;
  uint32_t high;
  std::memcpy(&low, p, 8);
  std::memcpy(&high, p + 8, 4);
  low = (low & 0xFF0000FF0000FF00u) | lanes[0] | uint64_t{lanes[1]} << 24 | uint64_t{lanes[2]} << 48;
  high = (high & 0x00FF0000u) | lanes[2] >> 16 | lanes[3] << 8;
  std::memcpy(p, &low, 8);
  std::memcpy(p + 8, &high, 4);
}

// The second pass: red and blue through their class's tables. A quad's
// table indices are worked out in one vector, red's in the low half of each
// lane and blue's in the high; the lookups run one by one and the new bytes
// go into the quad's words in registers.
template <size_t kBytesPerPixel>
void ApplyFadeBalance(BYTE* pImageData, const BitmapLayout& layout, const FadeBalance& balance) {
  const BYTE* red = reinterpret_cast<const BYTE*>(balance.red);
  const BYTE* blue = reinterpret_cast<const BYTE*>(balance.blue);
  const size_t quads = QuadsInRow<kBytesPerPixel>(layout.width);
  for (size_t y = 0; y < layout.height; ++y) {
    BYTE* p = layout.Row(pImageData, y);
    for (size_t i = 0; i < quads; ++i, p += 4 * kBytesPerPixel) {
      const Words4 pixels = LoadQuad<kBytesPerPixel>(p);
      const Words4 offsets = reinterpret_cast<Words4>(ToneClassQuad(pixels).TableOffsets());
      const Words4 indices = (pixels & 0x00FF00FFu) + (offsets | offsets << 16);
      uint32_t lanes[4];
#pragma GCC unroll 4
      for (int k = 0; k < 4; ++k) lanes[k] = red[indices[k] & 0xFFFFu] | blue[indices[k] >> 16] << 16;
      StoreRedBlue<kBytesPerPixel>(p, lanes);
    }
    for (size_t x = 4 * quads; x < layout.width; ++x, p += kBytesPerPixel) {
      const ToneClass toneClass = ClassOf(p);
      p[0] = balance.red[toneClass][p[0]];
      p[2] = balance.blue[toneClass][p[2]];
    }
  }
}

template <size_t kBytesPerPixel>
void RestoreFade(BYTE* pImageData, const BitmapLayout& layout, const ToneCurve* contrast) {
  const FadeBalance balance = ContrastAndMeasure<kBytesPerPixel>(pImageData, layout, contrast);
  ApplyFadeBalance<kBytesPerPixel>(pImageData, layout, balance);
}

} // namespace

BOOL CWindowsTessal::AutoApplyFadeRestore(BYTE* pImageData, BITMAPINFO* pBMI) {
  // The contrast step's own result does not count: without a curve the
  // balance works on the pixels as they are.
  return RunOnBitmap(pImageData, pBMI, [&](const BitmapLayout& layout) {
    ToneCurve curve;
    const ToneCurve* contrast = AutomaticACECurve(pImageData, pBMI, &curve) ? &curve : nullptr;
    if (layout.bytesPerPixel == 3)
      RestoreFade<3>(pImageData, layout, contrast);
    else
      RestoreFade<4>(pImageData, layout, contrast);
  });
}

} // namespace bitmap
} // namespace tessal
