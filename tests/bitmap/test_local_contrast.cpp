// Local adaptive contrast and soft glow: the tables and the generator, and
// every operation against a plain, pixel-by-pixel rendering of its steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "OperationCases.h"
#include "bitmap/LocalContrast.h"
#include "bitmap/Tessal_Win32.h"
#include "support/TestBitmap.h"

namespace tessal {
namespace bitmap {
namespace {

using test::PhotoBitmap;
using test::Rgb;
using test::TestBitmap;
// Compares the local contrast operations with slow reference versions that can be followed step by
// step. PlainLaceIvro and PlainLaceKesk each build a mask, the first from random neighbours and
// the second through PlainBoxBlur, and hand it to ApplyPlainCurve, which raises the colour
// channels to a power set by the mask. Even the random mask can be compared byte for byte, because
// both sides start from the same seed and take the numbers in the same order: 6 x 780 for the
// shuffle, then 50 per pixel, row by row. One draw more or less would shift all that follow.
typedef CWindowsTessal T;

TEST(LaceTables, ToneSurfaceEntries) {
  // The columns are the three arguments and the expected entry. With 128 first and 4 last, a
  // second argument of 0 lifts the entry to 214 and 255 lowers it to 16, while 128 leaves it at
  // 128.
  const int golden[][4] = {{0, 0, 0, 0},     {255, 255, 4, 255}, {128, 128, 0, 128},
                           {128, 128, 4, 128}, {64, 64, 2, 78},   {200, 200, 3, 170},
                           {10, 10, 4, 88},    {128, 0, 4, 214},  {128, 255, 4, 16}};
  for (const auto& g : golden)
    EXPECT_EQ(ToneSurfaceEntry(g[0], g[1], g[2]), g[3]) << g[0] << " " << g[1] << " " << g[2];
}

TEST(LaceTables, CurveIsTheIdentityAtTheMidtoneAndKeepsTheEnds) {
  // The table is indexed by value * 256 + mask, so a row holds one channel value under all 256
  // mask levels. Each later call overwrites the whole table in place.
  std::vector<BYTE> curve(65536);
  BuildLaceCurve(192, 192, curve.data());
  EXPECT_EQ(curve[128 * 256 + 0], 220);   // dark surroundings: power 0.2079
  EXPECT_EQ(curve[128 * 256 + 255], 80);  // bright surroundings: power 1.6743
  // Where the mask equals the midtone the power is 2^0 = 1, so column 192 must return the value
  // itself.
  for (int i = 0; i < 256; ++i) EXPECT_EQ(curve[i * 256 + 192], i);
  for (int j = 0; j < 256; ++j) {
    EXPECT_EQ(curve[j], 0);
    EXPECT_EQ(curve[255 * 256 + j], 255);
  }
  BuildLaceCurve(128, 192, curve.data());
  // Worked through: the slope is 128 * 5.94e-5 + 0.0003974 = 0.0080006, the power 2^((50 - 192) *
  // 0.0080006) = 0.455, and 255 * (100 / 255)^0.455 = 166.6, which is rounded down.
  EXPECT_EQ(curve[100 * 256 + 50], 166);
  BuildLaceCurve(32, 192, curve.data());
  EXPECT_EQ(curve[200 * 256 + 250], 195);
  BuildLaceCurve(96, 192, curve.data());
  EXPECT_EQ(curve[1 * 256 + 0], 21);
  BuildLaceCurve(128, INT32_MIN, curve.data()); // no overflow in j - midtone
  // Such a midtone makes the power infinite, but 1 raised to any power is 1, so the entry for 255
  // has a defined result to check.
  EXPECT_EQ(curve[255 * 256 + 7], 255);
}

TEST(LaceTables, OffsetTableCounts) {
  // The counts add up to 2 * (20 + 30 + 40 + 50 + 60 + 70 + 80) + 80 = 780.
  int table[780];
  BuildOffsetTable(table);
  std::map<int, int> counts;
  for (int v : table) ++counts[v];
  const std::map<int, int> expected = {{-7, 20}, {7, 20}, {-6, 30}, {6, 30}, {-5, 40}, {5, 40},
                                       {-4, 50}, {4, 50}, {-3, 60}, {3, 60}, {-2, 70}, {2, 70},
                                       {-1, 80}, {1, 80}, {0, 80}};
  EXPECT_EQ(counts, expected);
  // The order matters as well as the counts: the shuffle swaps by position with a fixed seed, so
  // another starting order would give another mask.
  EXPECT_EQ(table[0], -7);
  EXPECT_EQ(table[20], 7);
  EXPECT_EQ(table[779], 0);
}

// The filter sums a window of 64 slots. After 32 values the other half still counts as zero, which
// is what dims the top and left edges of the box blur.
TEST(LaceTables, RunningSumCountsMissingSlotsAsZero) {
  CKeskSumFilter filter;
  for (int i = 0; i < 32; ++i) filter.Add(200);
  EXPECT_EQ(filter.Sum(), 32 * 200);
  for (int i = 0; i < 64; ++i) filter.Add(i);
  EXPECT_EQ(filter.Sum(), 63 * 64 / 2); // only the last 64 values count
  filter.Reset();
  EXPECT_EQ(filter.Sum(), 0);
  filter.Add(5);
  EXPECT_EQ(filter.Sum(), 5);
}

// The draws of the generator against minstd_rand0 and the double formula.
TEST(LaceRandom, DrawsAreThoseOfMinstdSeededWith1969) {
  std::minstd_rand0 reference(1969);
  // The generator returns 1 to 2147483646, so the fraction stays strictly between 0 and 1 and the
  // index runs from 0 to n - 1.
  auto referenceIndex = [&reference](int n) {
    return static_cast<int>(n * (reference() / 2147483647.0));
  };
  LaceRandom random;
  // These are as many draws as the shuffle takes, so the batches below start where a mask's first
  // pixel would.
  for (int i = 0; i < 6 * 780; ++i) ASSERT_EQ(random.NextIndex(779), referenceIndex(779)) << i;
  // Stored by draw first and pixel second, though the sequence runs through all the draws of one
  // pixel before the next. The loops below therefore step k inside g.
  int32_t batch[LaceRandom::kDrawsPerPixel][LaceRandom::kBatchPixels];
  for (int b = 0; b < 20000; ++b) {
    random.NextBatch(batch);
    for (int g = 0; g < LaceRandom::kBatchPixels; ++g)
      for (int k = 0; k < LaceRandom::kDrawsPerPixel; ++k)
        ASSERT_EQ(batch[k][g], referenceIndex(778)) << "batch " << b << " pixel " << g << " draw " << k;
  }
}

// The wide batches pack the indices of each pixel's draws in pairs.
TEST(LaceRandom, WideBatchesAreTheSameDraws) {
  if (!MaskKernelRuns(MaskKernel::Avx2)) GTEST_SKIP() << "no AVX2 and FMA on this processor";
  std::minstd_rand0 reference(1969);
  auto referenceIndex = [&reference](int n) {
    return static_cast<uint32_t>(n * (reference() / 2147483647.0));
  };
  LaceRandom random;
  for (int i = 0; i < 780; ++i) ASSERT_EQ(random.NextIndex(779), static_cast<int>(referenceIndex(779)));
  uint32_t pairs[LaceRandom::kPairsPerPixel][LaceRandom::kWideBatchPixels];
  for (int b = 0; b < 10000; ++b) {
    random.NextWideBatch(pairs);
    for (int g = 0; g < LaceRandom::kWideBatchPixels; ++g)
      for (int n = 0; n < LaceRandom::kPairsPerPixel; ++n) {
        // The column takes the earlier draw; the two declarators are evaluated from left to right,
        // so the order is fixed.
        const uint32_t column = referenceIndex(778), row = referenceIndex(778);
        // The column sits in the low 16 bits and the row in the high ones: column 3 and row 5 give
        // 3 + 5 * 65536 = 327683. Both are below 778, so they cannot overlap.
        ASSERT_EQ(pairs[n][g], column | row << 16) << "batch " << b << " pixel " << g << " pair " << n;
      }
  }
}

TEST(LaceRandom, ScaledIndexEqualsTheDoubleFormula) {
  const uint32_t draws[] = {1, 2, 2760063, 1073741823, 1073741824, 2147483645, 2147483646};
  for (uint32_t d : draws)
    for (int n : {778, 779, 1, 1000})
      EXPECT_EQ(LaceRandom::ScaledIndex(d, n), static_cast<int>(n * (d / 2147483647.0))) << d;
  // The draws nearest each multiple of the modulus / 778, from both sides.
  for (int q = 1; q < 778; ++q) {
    // This is q * 2147483647 / 778 rounded up, the first draw whose index is q. For q = 1 it is
    // 2760262, so 2760261 must still give 0. The product needs 64 bits.
    const uint64_t boundary = (static_cast<uint64_t>(q) * 2147483647 + 777) / 778;
    for (uint64_t d = boundary - 2; d <= boundary + 1; ++d)
      EXPECT_EQ(LaceRandom::ScaledIndex(static_cast<uint32_t>(d), 778),
                static_cast<int>(778 * (static_cast<double>(d) / 2147483647.0)))
          << d;
  }
}

// --- Plain renderings of the operations -------------------------------------

Rgb PixelOf(COLORREF c) {
  // Red comes from bits 16 to 23 and blue from the low byte, the reverse of the usual Windows
  // COLORREF order. Packed below must use the same order.
  return Rgb{static_cast<BYTE>(c >> 16), static_cast<BYTE>(c >> 8), static_cast<BYTE>(c)};
}
// The parts are not masked, so each must already lie in 0 to 255 or it would spill into its
// neighbour.
COLORREF Packed(int r, int g, int b) { return static_cast<COLORREF>(r << 16 | g << 8 | b); }

// Reads one mask byte per pixel and applies its power to all three channels. The mask may hold one
// byte per pixel or be laid out like the image; in the second case its first byte is the one used,
// so the mask has to be grey by then.
void ApplyPlainCurve(int strength, int midtone, TestBitmap* image, const std::vector<BYTE>& mask,
                     DWORD maskStride, int maskBytesPerPixel) {
  // The slope is not zero at strength 0, so this formula would still change pixels there.
  const double s = strength * 5.94e-5 + 0.0003974;
  auto curve = [&](int i, int j) {
    return static_cast<int>(std::floor(255 * std::pow(i / 255.0, std::pow(2.0, (j - midtone) * s))));
  };
  const DWORD stride = image->info()->bmiHeader.biClrImportant;
  for (int y = 0; y < image->height(); ++y)
    for (int x = 0; x < image->width(); ++x) {
      const Rgb c = PixelOf(T::GetPixel(x, y, image->data(), image->info(), stride));
      const int k = mask[y * maskStride + x * maskBytesPerPixel];
      T::SetPixel(Packed(curve(c.r, k), curve(c.g, k), curve(c.b, k)), x, y, image->data(),
                  image->info(), stride);
    }
}

// The stochastic mask step by step: rand-like draws from minstd_rand0 with
// the double fraction, the mask in a second image, made grey, then mapped.
void PlainLaceIvro(int strength, int midtone, TestBitmap* image) {
  const int W = image->width(), H = image->height();
  BITMAPINFO* info = image->info();
  const DWORD stride = info->bmiHeader.biClrImportant;
  std::minstd_rand0 generator(1969);
  auto fraction = [&generator] { return generator() / 2147483647.0; };
  // Built in the same order as BuildOffsetTable, each negative block before its positive one and
  // the zeros last.
  std::vector<int> table;
  const int counts[] = {20, 30, 40, 50, 60, 70, 80};
  for (int q = -7; q <= -1; ++q) {
    table.insert(table.end(), counts[q + 7], q);
    table.insert(table.end(), counts[q + 7], -q);
  }
  table.insert(table.end(), 80, 0);
  // The index drawn is at most 778, so the limit of 779 does not come into play; the last entry
  // moves when p reaches it. Each swap uses one draw.
  for (int pass = 0; pass < 6; ++pass)
    for (int p = 0; p < 780; ++p) std::swap(table[std::min(779, static_cast<int>(779 * fraction()))], table[p]);

  // The mask has the image's own size, so the same header and stride address both. It must be
  // separate, since later pixels still read unchanged neighbours from the image.
  std::vector<BYTE> mask(info->bmiHeader.biSizeImage);
  // Mirrors coordinates back into the image. For size 10, -3 becomes 3, without repeating the
  // edge, while 10 becomes 9 and 12 becomes 7, with the edge repeated. In images smaller than the
  // reach the mirrored value can still fall outside: for size 3, 7 gives -2, which is clamped to
  // 0.
  auto reflect = [](int i, int size) {
    i = std::abs(i);
    if (i >= size) i = 2 * size - i - 1;
    return std::max(0, std::min(i, size - 1));
  };
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const Rgb c = PixelOf(T::GetPixel(x, y, image->data(), info, stride));
      // The centre counts once, so the divisor is 26 to 101 and cannot be zero.
      int sr = c.r, sg = c.g, sb = c.b, count = 1;
      for (int n = 0; n < 25; ++n) {
        // dx is drawn before dy, and swapping the two lines would change the mask. The index stops
        // at 777, so the last two entries of the shuffled table go unused.
        const int dx = table[static_cast<int>(778 * fraction())];
        const int dy = table[static_cast<int>(778 * fraction())];
        const Rgb p = PixelOf(T::GetPixel(reflect(x + dx, W), reflect(y + dy, H), image->data(), info, stride));
        // A neighbour counts four times if all three channels lie within 39 of the centre. Flat
        // areas are smoothed this way while pixels across an edge weigh less.
        const int weight =
            std::abs(p.r - c.r) < 40 && std::abs(p.g - c.g) < 40 && std::abs(p.b - c.b) < 40 ? 4 : 1;
        sr += weight * p.r;
        sg += weight * p.g;
        sb += weight * p.b;
        count += weight;
      }
      const int r1 = sr / count, g1 = sg / count, b1 = sb / count;
      // w depends on r1 + b1 - g1: from about 235 up it is 1 and the colour stays, from about 190
      // down it is 0 and the mean m replaces it. Grey 128 gives 0; 200, 100, 200 gives 1.
      const double w = std::max(0.0, std::min(1.0, 7.1111 - 0.02222 * (g1 - r1 - b1 + 510)));
      const int m = (r1 + g1 + b1) / 3;
      auto mix = [&](int v) { return static_cast<int>(std::floor(v * w + m * (1 - w))) % 256; };
      T::SetPixel(Packed(mix(r1), mix(g1), mix(b1)), x, y, mask.data(), info, stride);
    }
  // The mix rounds each channel down and this mean rounds down again. Folding the two steps into
  // one could move the mask by a level.
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const Rgb p = PixelOf(T::GetPixel(x, y, mask.data(), info, stride));
      const int grey = (p.r + p.g + p.b) / 3;
      T::SetPixel(Packed(grey, grey, grey), x, y, mask.data(), info, stride);
    }
  ApplyPlainCurve(strength, midtone, image, mask, stride, image->bytesPerPixel());
}

// The box blur as written: one running sum per column, then one per row.
std::vector<BYTE> PlainBoxBlur(TestBitmap* image) {
  const int W = image->width(), H = image->height();
  const DWORD stride = image->info()->bmiHeader.biClrImportant;
  auto luminance = [&](int x, int y) {
    const Rgb p = PixelOf(T::GetPixel(x, y, image->data(), image->info(), stride));
    // The weights add up to 256, so the shift keeps the result in 0 to 255 and a grey pixel keeps
    // its value.
    return (64 * p.r + 160 * p.g + 32 * p.b) >> 8;
  };
  std::vector<BYTE> blur(static_cast<size_t>(W) * H);
  CKeskSumFilter filter;
  for (int x = 0; x < W; ++x) {
    filter.Reset();
    int last = 0;
    // Rows 0 to 31 go in before the first output. In a shorter image the last luminance is
    // repeated.
    for (int y = 0; y < 32; ++y) {
      if (y < H) last = luminance(x, y);
      filter.Add(last);
    }
    blur[x] = static_cast<BYTE>(filter.Sum() / 64);
    for (int y = 1; y < H; ++y) {
      // Row y takes in row y + 31, so from row 32 on the window spans y - 32 to y + 31. It reaches
      // one row further up than down.
      if (y + 31 < H) last = luminance(x, y + 31);
      filter.Add(last);
      blur[y * W + x] = static_cast<BYTE>(filter.Sum() / 64);
    }
  }
  for (int y = 0; y < H; ++y) {
    // The second pass works in place. That is possible because row[x + 31] is read long before it
    // is overwritten, so the filter takes in values from the column pass alone.
    BYTE* row = &blur[y * W];
    filter.Reset();
    int last = 0;
    for (int x = 0; x < 32; ++x) {
      if (x < W) last = row[x];
      filter.Add(last);
    }
    row[0] = static_cast<BYTE>(filter.Sum() / 64);
    for (int x = 1; x < W; ++x) {
      if (x + 31 < W) last = row[x + 31];
      filter.Add(last);
      row[x] = static_cast<BYTE>(filter.Sum() / 64);
    }
  }
  return blur;
}

// The blur is packed at one byte per pixel with no row padding, hence the image width as mask
// stride. Inverting the mask makes bright surroundings lift a pixel instead of darkening it.
void PlainLaceKesk(int strength, int midtone, TestBitmap* image, bool invert) {
  std::vector<BYTE> blur = PlainBoxBlur(image);
  if (invert)
    for (BYTE& v : blur) v = static_cast<BYTE>(255 - v);
  ApplyPlainCurve(strength, midtone, image, blur, image->width(), 1);
}

// Sizes across the 7-pixel reach of the neighbours and the 32-pixel reach
// of the box blur, both depths, with and without extra row padding.
struct Shape {
  int width, height, bytesPerPixel, extraStride;
};
const Shape kShapes[] = {{7, 7, 3, 0},  {23, 17, 3, 5}, {40, 9, 4, 0},  {15, 70, 4, 4},
                         {70, 45, 3, 0}, {3, 5, 3, 0},  {1, 1, 4, 0},   {100, 2, 3, 1}};

TEST(ApplyLACE_Ivro, MatchesThePlainSteps) {
  for (const Shape& s : kShapes)
    for (int strength : {32, 128}) {
      TestBitmap image = test::Texture(s.width, s.height, s.bytesPerPixel, s.extraStride);
      TestBitmap expected = image;
      PlainLaceIvro(strength, 192, &expected);
      ASSERT_TRUE(T::ApplyLACE_Ivro(strength, 192, image.data(), image.info()));
      EXPECT_EQ(image.pixels(), expected.pixels())
          << s.width << "x" << s.height << "x" << s.bytesPerPixel << " strength " << strength;
    }
}

// Most neighbours in a photo are similar to their centre. At 32 bits the
// interior pixels compare whole words, whose fourth byte must not count:
// it is filled with noise here.
TEST(ApplyLACE_Ivro, MatchesThePlainStepsOnAPhoto) {
  for (int bytesPerPixel : {3, 4}) {
    TestBitmap photo = PhotoBitmap(bytesPerPixel);
    std::minstd_rand noise(7);
    if (bytesPerPixel == 4)
      for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x) photo.PixelAt(x, y)[3] = static_cast<BYTE>(noise());
    // Copied after the noise goes in, so both images start with the same fourth bytes.
    TestBitmap expected = photo;
    PlainLaceIvro(96, 192, &expected);
    ASSERT_TRUE(T::ApplyLACE_Ivro(96, 192, photo.data(), photo.info()));
    EXPECT_EQ(photo.pixels(), expected.pixels()) << bytesPerPixel * 8 << " bits";
  }
}

// Follows the order the generator needs: the shuffle draws first, then the same generator
// continues into the mask. The mask is packed, width * height bytes.
std::vector<BYTE> StochasticMask(TestBitmap* image, MaskKernel kernel) {
  BitmapLayout layout;
  // EXPECT is used because ASSERT returns without a value, which a function returning a vector
  // cannot do.
  EXPECT_EQ(DescribeBitmap(image->data(), image->info(), &layout), BitmapCheck::Valid);
  int offsets[kLaceOffsets];
  BuildOffsetTable(offsets);
  LaceRandom random;
  ShuffleOffsets(offsets, &random);
  std::vector<BYTE> mask(layout.width * layout.height);
  BuildStochasticMask(image->data(), layout, offsets, &random, mask.data(), kernel);
  return mask;
}

// The kernels split the pixels into runs of a row differently (and take
// 16 or 32 pixels' draws at a time): widths and heights around those runs
// and the neighbours' reach, both depths, padded rows, and real photos.
TEST(BuildStochasticMask, BothKernelsGiveTheSameMask) {
  if (!MaskKernelRuns(MaskKernel::Avx2)) GTEST_SKIP() << "no AVX2 and FMA on this processor";
  std::vector<TestBitmap> images;
  // Without the seven pixels at either side, width 31 leaves 17 and width 47 leaves 33, one more
  // than 16 and 32.
  const Shape shapes[] = {{7, 7, 3, 0},   {16, 16, 4, 0},  {23, 17, 3, 5}, {24, 30, 3, 1},
                          {31, 15, 4, 4}, {33, 21, 3, 0},  {40, 9, 4, 0},  {47, 40, 4, 2},
                          {70, 45, 3, 0}, {255, 19, 3, 3}, {3, 5, 3, 0},   {1, 1, 4, 0}};
  for (const Shape& s : shapes) images.push_back(test::Texture(s.width, s.height, s.bytesPerPixel, s.extraStride));
  for (const char* name : {"coffee.png", "chelsea.png"}) {
    const test::Photo photo = test::LoadPhoto(name);
    images.push_back(TestBitmap::FromRgb(photo.rgb, photo.width, photo.height, 3, 1));
    images.push_back(TestBitmap::FromRgb(photo.rgb, photo.width, photo.height, 4, 0));
  }
  for (TestBitmap& image : images) {
    const std::vector<BYTE> baseline = StochasticMask(&image, MaskKernel::Baseline);
    EXPECT_EQ(StochasticMask(&image, MaskKernel::Avx2), baseline)
        << image.width() << "x" << image.height() << "x" << image.bytesPerPixel();
  }
}

// Every row of the streamed blur, one after the other.
std::vector<BYTE> StreamedBlur(TestBitmap* image) {
  BitmapLayout layout;
  EXPECT_EQ(DescribeBitmap(image->data(), image->info(), &layout), BitmapCheck::Valid);
  BoxBlurRows rows(image->data(), layout);
  EXPECT_TRUE(rows.Ready());
  std::vector<BYTE> blur;
  for (int y = 0; y < image->height(); ++y) {
    const BYTE* row = rows.NextRow();
    // The row is copied before the next one is requested, so nothing here relies on earlier rows
    // staying in place.
    blur.insert(blur.end(), row, row + image->width());
  }
  return blur;
}

TEST(BoxBlurRows, UniformImage) {
  TestBitmap b(80, 50, 3);
  b.Fill(Rgb{200, 200, 200});
  const std::vector<BYTE> blur = StreamedBlur(&b);
  EXPECT_EQ(blur[0], 50);            // 32 of 64 slots down, then 32 of 64 along
  EXPECT_EQ(blur[40], 100);          // row 0: half weight down only
  EXPECT_EQ(blur[32 * 80], 100);     // column 0: half weight along only
  // Index 32 is the first with a full window, 32 values primed and 32 added. At 31 there are 63,
  // and 63 * 200 / 64 would give 196.
  EXPECT_EQ(blur[32 * 80 + 32], 200);
  EXPECT_EQ(blur[49 * 80 + 79], 200); // the last row and column repeat
}

TEST(BoxBlurRows, MatchOneRunningSumPerColumnAndRow) {
  for (const Shape& s : kShapes) {
    TestBitmap image = test::Texture(s.width, s.height, s.bytesPerPixel, s.extraStride);
    EXPECT_EQ(StreamedBlur(&image), PlainBoxBlur(&image)) << s.width << "x" << s.height;
  }
}

TEST(ApplyLACE_Kesk, MatchesThePlainSteps) {
  for (const Shape& s : kShapes) {
    TestBitmap image = test::Texture(s.width, s.height, s.bytesPerPixel, s.extraStride);
    TestBitmap expected = image;
    PlainLaceKesk(64, 192, &expected, false);
    ASSERT_TRUE(T::ApplyLACE_Kesk(64, 192, image.data(), image.info()));
    EXPECT_EQ(image.pixels(), expected.pixels()) << s.width << "x" << s.height;
  }
  TestBitmap photo = PhotoBitmap(4, 2);
  TestBitmap expected = photo;
  PlainLaceKesk(128, 192, &expected, false);
  ASSERT_TRUE(T::ApplyLACE_Kesk(128, 192, photo.data(), photo.info()));
  EXPECT_EQ(photo.pixels(), expected.pixels());
}

TEST(ApplySoftGlow, MatchesThePlainStepsWithAnInvertedMask) {
  for (const Shape& s : kShapes) {
    TestBitmap image = test::Texture(s.width, s.height, s.bytesPerPixel, s.extraStride);
    TestBitmap expected = image;
    // ApplySoftGlow takes no strength or midtone, so the reference supplies what it must match:
    // 192 for both, with the mask inverted.
    PlainLaceKesk(192, 192, &expected, true);
    ASSERT_TRUE(T::ApplySoftGlow(image.data(), image.info()));
    EXPECT_EQ(image.pixels(), expected.pixels()) << s.width << "x" << s.height;
  }
}

TEST(ApplySoftGlow, UniformImageDarkensTowardTheTopAndLeftEdges) {
  TestBitmap b(70, 60, 3);
  b.Fill(Rgb{120, 120, 120});
  ASSERT_TRUE(T::ApplySoftGlow(b.data(), b.info()));
  // Here the blur is 120 and the inverted mask 135, below the midtone, so 120 rises to 158. At (0,
  // 40) the blur is halved to 60, the mask becomes 195 and the result is 117.
  const Rgb inner = b.Get(32, 32);
  EXPECT_NE(inner, (Rgb{120, 120, 120}));
  for (int y = 32; y < 60; ++y)
    for (int x = 32; x < 70; ++x) ASSERT_EQ(b.Get(x, y), inner) << x << ", " << y;
  EXPECT_LT(b.Get(0, 0).r, b.Get(0, 40).r);
  EXPECT_LT(b.Get(0, 40).r, inner.r);
  EXPECT_LT(b.Get(10, 40).r, inner.r);
}

// The curve formula alone would not leave the image unchanged at strength 0, so the operations
// have to treat that value separately.
TEST(LACE, StrengthZeroChangesNothing) {
  TestBitmap b = test::Texture(20, 20, 3);
  const std::vector<BYTE> before = b.pixels();
  EXPECT_TRUE(T::ApplyLACE_Ivro(0, 192, b.data(), b.info()));
  EXPECT_TRUE(T::ApplyLACE_Kesk(0, 192, b.data(), b.info()));
  EXPECT_EQ(b.pixels(), before);
  // Null arguments fail even at strength 0, so they must be checked before any early return for
  // it.
  EXPECT_FALSE(T::ApplyLACE_Ivro(0, 192, nullptr, b.info()));
  EXPECT_FALSE(T::ApplyLACE_Kesk(0, 192, b.data(), nullptr));
}

// The estimate written out with the whole histogram table hist[v][h].
int PlainStrengthEstimate(TestBitmap* image) {
  const int W = image->width(), H = image->height();
  int surface[256][5];
  for (int c = 0; c < 256; ++c)
    for (int h = 0; h < 5; ++h) surface[c][h] = ToneSurfaceEntry(c, c, h);
  int hist[256][5] = {};
  for (int y = 0; y < H; y += 2)
    for (int x = 0; x < W; x += 2) {
      const BYTE* p = image->PixelAt(x, y);
      for (int h = 0; h < 5; ++h) ++hist[(surface[p[0]][h] + surface[p[1]][h] + surface[p[2]][h]) / 3][h];
    }
  double best = 10000.0;
  int chosen = 0;
  for (int h = 0; h < 5; ++h) {
    double cumulative[256];
    int running = 0;
    for (int v = 0; v < 256; ++v) {
      running += hist[v][h];
      // Samples are taken at even coordinates, but the divisor rounds the halves down, so odd
      // sizes can end above 1. A side of one pixel divides by zero; the length is then infinite or
      // not a number, the comparison below fails, and 0 stays chosen.
      cumulative[v] = static_cast<double>(running) / ((W / 2) * (H / 2));
    }
    // Measures the cumulative histogram as a path with steps of 1/256 across. An even spread comes
    // close to the diagonal, about 1.41, while a single jump costs about 2, so the shortest path
    // marks the most even histogram.
    double length = std::fabs(cumulative[0]);
    for (int v = 0; v < 255; ++v)
      length += std::sqrt((1.0 / 256) * (1.0 / 256) +
                          (cumulative[v] - cumulative[v + 1]) * (cumulative[v] - cumulative[v + 1]));
    // The strict comparison keeps the lowest h on a tie.
    if (length < best) {
      best = length;
      chosen = h;
    }
  }
  return 32 * chosen;
}

TEST(EstimateLACE_Ivro, PicksTheShortestPathAndMidtone192) {
  // A dark, low-contrast ramp wants strong enhancement; the photo, a
  // uniform image and a 1-pixel-high one are also measured.
  TestBitmap dark(64, 48, 3);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) {
      // The ramp covers 20 to 40, leaving most of the tonal range empty.
      const BYTE v = static_cast<BYTE>(20 + x / 4 + y / 8);
      dark.Set(x, y, Rgb{v, v, static_cast<BYTE>(v + 5)});
    }
  TestBitmap uniform(10, 10, 4);
  uniform.Fill(Rgb{90, 90, 90});
  TestBitmap photo = PhotoBitmap(3);
  for (TestBitmap* b : {&dark, &uniform, &photo}) {
    // Starting at -1 shows up an output that was not written.
    int strength = -1, midtone = -1;
    ASSERT_TRUE(T::EstimateLACE_Ivro(&strength, &midtone, b->data(), b->info()));
    EXPECT_EQ(strength, PlainStrengthEstimate(b)) << b->width() << "x" << b->height();
    EXPECT_EQ(midtone, 192);
  }
  int strength = -1, midtone = -1;
  ASSERT_TRUE(T::EstimateLACE_Ivro(&strength, &midtone, dark.data(), dark.info()));
  EXPECT_GT(strength, 0);
  EXPECT_EQ(strength % 32, 0);
  ASSERT_TRUE(T::EstimateLACE_Ivro(&strength, &midtone, uniform.data(), uniform.info()));
  EXPECT_EQ(strength, 0); // every strength gives the same path: ties keep 0
}

// With a side of one pixel, half of it rounds down to zero and there are no samples to divide by.
// The call still succeeds, with strength 0.
TEST(EstimateLACE_Ivro, ImagesWithoutASampleGridGetStrengthZero) {
  for (const Shape& s : {Shape{1, 9, 3, 0}, Shape{9, 1, 4, 0}, Shape{1, 1, 3, 0}}) {
    TestBitmap b = test::Texture(s.width, s.height, s.bytesPerPixel);
    int strength = -1, midtone = -1;
    ASSERT_TRUE(T::EstimateLACE_Ivro(&strength, &midtone, b.data(), b.info()));
    EXPECT_EQ(strength, 0);
    EXPECT_EQ(midtone, 192);
  }
  TestBitmap b = test::Texture(9, 9, 3);
  // An unsupported depth also succeeds with strength 0, whereas a null output pointer makes the
  // call fail.
  b.info()->bmiHeader.biBitCount = 8;
  int strength = -1, midtone = -1;
  ASSERT_TRUE(T::EstimateLACE_Ivro(&strength, &midtone, b.data(), b.info()));
  EXPECT_EQ(strength, 0);
  EXPECT_FALSE(T::EstimateLACE_Ivro(nullptr, &midtone, b.data(), b.info()));
  EXPECT_FALSE(T::EstimateLACE_Ivro(&strength, nullptr, b.data(), b.info()));
}

} // namespace
} // namespace bitmap
} // namespace tessal
