// Morphology and region labelling of the detector's 8-bit image: the
// direct and separable forms against plain block loops on random
// two-level images, the labelling against a breadth-first fill, the label
// limit, and the moments of small regions written out by hand.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <random>
#include <vector>

#include "redeye/ByteImage.h"
#include "redeye/Morphology.h"

namespace tessal {
namespace redeye {
namespace {

using Pixels = std::vector<unsigned char>;

Pixels Of(const cImage& image) { return Pixels(image.p, image.p + image.size()); }

cImage Make(int h, int w, const Pixels& pixels) { return cImage(h, w, pixels.data()); }

Pixels RandomBinary(int h, int w, double density, uint32_t seed) {
  // The seed makes a run repeatable, but the standard leaves the algorithm of
  // bernoulli_distribution open, so the images may differ between standard libraries. The tests
  // therefore compute their expected results from the same image.
  std::mt19937 generator(seed);
  std::bernoulli_distribution on(density);
  Pixels pixels(static_cast<size_t>(h) * w);
  for (auto& v : pixels) v = on(generator) ? 255 : 0;
  return pixels;
}

// Block loops straight from the definitions: anchors in rows 1 .. h - R and
// columns 1 .. w - C.
Pixels ReferenceExpand(const Pixels& in, int h, int w, int R, int C) {
  // Anchors are read from the untouched input while painting goes to the copy; reading the copy
  // would let freshly painted pixels act as anchors and spread without limit.
  Pixels out = in;
  for (int r = 1; r <= h - R; ++r)
    for (int c = 1; c <= w - C; ++c)
      if (in[r * w + c] == 255)
        for (int i = 0; i < R; ++i)
          for (int j = 0; j < C; ++j) out[(r + i) * w + c + j] = 255;
  return out;
}

Pixels ReferenceShrink(const Pixels& in, int h, int w, int R, int C) {
  // Pixels that are never anchors keep their input value. With h = 5 and R = 2 the anchor rows are
  // 1 to 3, so rows 0 and 4 pass through unchanged.
  Pixels out = in;
  for (int r = 1; r <= h - R; ++r)
    for (int c = 1; c <= w - C; ++c) {
      bool all = true;
      for (int i = 0; i < R; ++i)
        for (int j = 0; j < C; ++j) all = all && in[(r + i) * w + c + j] == 255;
      out[r * w + c] = all ? 255 : 0;
    }
  return out;
}

Pixels ReferenceWithMargins(const Pixels& in, int h, int w, int R, int C, bool opening) {
  // R extra rows below and C extra columns to the right let the last real row and column be
  // anchors, since H - R = h. Nothing is added above or to the left, so row 0 and column 0 still
  // never anchor.
  const int H = h + R, W = w + C;
  Pixels work(static_cast<size_t>(H) * W, 0);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) work[r * W + c] = in[r * w + c];
  work = opening ? ReferenceExpand(ReferenceShrink(work, H, W, R, C), H, W, R, C)
                 : ReferenceShrink(ReferenceExpand(work, H, W, R, C), H, W, R, C);
  Pixels out(in.size());
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) out[r * w + c] = work[r * W + c];
  return out;
}

// Regions of the value `foreground`, 8-connected, numbered in scan order of
// their first pixel; 0 elsewhere.
std::vector<int> ReferenceRegions(const Pixels& in, int h, int w, unsigned char foreground, std::vector<int>* sizes) {
  std::vector<int> label(in.size(), 0);
  int next = 0;
  for (int start = 0; start < h * w; ++start) {
    if (in[start] != foreground || label[start]) continue;
    // A pixel is labelled when it enters the queue, not when it leaves, so it cannot be queued
    // twice and counted twice in the region's size.
    label[start] = ++next;
    int size = 0;
    std::deque<int> queue{start};
    while (!queue.empty()) {
      const int k = queue.front();
      queue.pop_front();
      ++size;
      for (int dr = -1; dr <= 1; ++dr)
        for (int dc = -1; dc <= 1; ++dc) {
          const int r = k / w + dr, c = k % w + dc;
          // The column has to be checked before the index is formed: column -1 would otherwise
          // address the last pixel of the row above and join regions across the image edge.
          if (r < 0 || r >= h || c < 0 || c >= w) continue;
          if (in[r * w + c] == foreground && !label[r * w + c]) {
            label[r * w + c] = next;
            queue.push_back(r * w + c);
          }
        }
    }
    // Sizes are stored in label order from index 0, so the size of region n is at n - 1.
    sizes->push_back(size);
  }
  return label;
}

TEST(Morphology, DirectFormsMatchBlockLoops) {
  struct Case {
    int h, w, R, C;
    double density;
  };
  // The 6 x 5 element is taller than its 5-row image. That is accepted, unlike an element as wide
  // as the image: there is simply no anchor row, and the image stays as it was.
  const Case cases[] = {{9, 11, 2, 3, 0.2}, {16, 13, 3, 3, 0.7}, {12, 12, 1, 1, 0.5}, {7, 20, 5, 2, 0.8},
                        {5, 6, 6, 5, 0.9}, {30, 40, 4, 7, 0.85}};
  uint32_t seed = 1;
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.h << "x" << k.w << " element " << k.R << "x" << k.C);
    const Pixels in = RandomBinary(k.h, k.w, k.density, seed++);
    // The operations work in place, so each one gets its own copy of the input.
    cImage dilated = Make(k.h, k.w, in), eroded = Make(k.h, k.w, in);
    ASSERT_EQ(dilated.expand(k.R, k.C), 1);
    ASSERT_EQ(eroded.shrink(k.R, k.C), 1);
    EXPECT_EQ(Of(dilated), ReferenceExpand(in, k.h, k.w, k.R, k.C));
    EXPECT_EQ(Of(eroded), ReferenceShrink(in, k.h, k.w, k.R, k.C));
    cImage opened = Make(k.h, k.w, in), closed = Make(k.h, k.w, in);
    ASSERT_EQ(opened.open(k.R, k.C), 1);
    ASSERT_EQ(closed.close(k.R, k.C), 1);
    EXPECT_EQ(Of(opened), ReferenceWithMargins(in, k.h, k.w, k.R, k.C, true));
    EXPECT_EQ(Of(closed), ReferenceWithMargins(in, k.h, k.w, k.R, k.C, false));
  }
}

TEST(Morphology, DirectFormsNeverAnchorInRowOrColumnZero) {
  Pixels in(5 * 5, 0);
  in[0 * 5 + 2] = 255; // row 0
  in[3 * 5 + 0] = 255; // column 0
  cImage image = Make(5, 5, in);
  ASSERT_EQ(image.expand(2), 1);
  // Neither pixel grows: the one in row 0 and the one in column 0 lie outside the anchor range,
  // though both keep their own value.
  EXPECT_EQ(Of(image), in);
  in[2 * 5 + 2] = 255;
  cImage grown = Make(5, 5, in);
  ASSERT_EQ(grown.expand(2), 1);
  EXPECT_EQ(grown.p[3 * 5 + 3], 255);
  // The pixel in row 0 would have painted this one had it been an anchor, and the new one at (2,
  // 2) grows only down and to the right.
  EXPECT_EQ(grown.p[1 * 5 + 2], 0);
}

TEST(Morphology, DirectFormsRefuseSidesTheyCannotCount) {
  const Pixels in = RandomBinary(6, 6, 0.5, 7);
  const struct {
    int R, C;
  } refused[] = {{2, 6}, {0, 2}, {2, 0}, {256, 2}, {2, 256}, {-1, 1}};
  for (const auto& k : refused) {
    // One image serves both calls because a refusal must leave the pixels untouched, which the
    // last comparison confirms.
    cImage image = Make(6, 6, in);
    EXPECT_EQ(image.expand(k.R, k.C), 0) << k.R << "x" << k.C;
    EXPECT_EQ(image.shrink(k.R, k.C), 0) << k.R << "x" << k.C;
    EXPECT_EQ(Of(image), in);
  }
  cImage wide(300, 300, static_cast<unsigned char>(255));
  // 255 is the longest side accepted. The next call fails on the side of 256 alone, as the image
  // has 300 rows.
  EXPECT_EQ(wide.expand(255, 255), 1);
  EXPECT_EQ(wide.open(256, 1), 0);
  cImage narrow = Make(6, 6, in);
  EXPECT_EQ(narrow.open(2, 9), 1) << "the margins make room for a wider element";
}

TEST(Morphology, FastFormsMatchTheirBlockDefinitions) {
  const int h = 23, w = 31;
  uint32_t seed = 11;
  for (int r : {1, 2, 3, 5})
    for (int c : {1, 2, 4, 30}) {
      SCOPED_TRACE(testing::Message() << "element " << r << "x" << c);
      // A 30-pixel-wide block is seldom all foreground, so the wide elements get a dense image to
      // leave something after erosion; the narrow ones get a sparse image so that dilation does
      // not fill everything.
      Pixels in = RandomBinary(h, w, c > 4 ? 0.95 : 0.3, seed++);
      in[5] = 7; // a non-zero pixel other than 255 counts as foreground
      cImage dilated = Make(h, w, in), eroded = Make(h, w, in);
      ASSERT_EQ(dilated.FastDilation(r, c), 1);
      ASSERT_EQ(eroded.FastErosion(r, c), 1);
      Pixels grown(in.size()), kept(in.size());
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          // Erosion looks down and right from the pixel and gives 0 where the block would leave
          // the image. Dilation looks up and left and just ignores positions outside. Unlike in
          // the direct forms, row 0 and column 0 take part fully.
          bool any = false, all = y + r <= h && x + c <= w;
          for (int i = 0; i < r; ++i)
            for (int j = 0; j < c; ++j) {
              if (y - i >= 0 && x - j >= 0) any = any || in[(y - i) * w + x - j];
              if (all) all = in[(y + i) * w + x + j] != 0;
            }
          // Dilation keeps a foreground pixel's own value, so the 7 stays 7 and only new pixels
          // become 255. Erosion writes 255 for whatever it keeps.
          grown[y * w + x] = in[y * w + x] ? in[y * w + x] : any ? 255 : 0;
          kept[y * w + x] = all ? 255 : 0;
        }
      EXPECT_EQ(Of(dilated), grown);
      EXPECT_EQ(Of(eroded), kept);
    }
}

TEST(Morphology, FastFormsGoldenAndRefusals) {
  cImage dot(10, 10, static_cast<unsigned char>(0));
  dot.p[5 * 10 + 5] = 255;
  ASSERT_EQ(dot.FastDilation(3, 2), 1);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x)
      EXPECT_EQ(dot.p[y * 10 + x], y >= 5 && y <= 7 && x >= 5 && x <= 6 ? 255 : 0) << y << "," << x;
  cImage square = Make(4, 4, {0, 0, 0, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 0, 0, 0});
  // Only the top-left pixel of the 2 x 2 square has a whole block of foreground below and to its
  // right, so it alone remains.
  ASSERT_EQ(square.FastErosion(2, 2), 1);
  EXPECT_EQ(Of(square), (Pixels{0, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  const Pixels in = RandomBinary(5, 5, 0.5, 3);
  cImage image = Make(5, 5, in);
  // An element as wide as the image is refused; on this image the widest allowed is 4.
  EXPECT_EQ(image.FastDilation(2, 5), 0);
  EXPECT_EQ(image.FastErosion(2, 5), 0);
  EXPECT_EQ(image.FastErosion(0, 2), 0);
  EXPECT_EQ(image.FastOpen(1, 5), 0);
  EXPECT_EQ(image.FastClose(1, 5), 0);
  EXPECT_EQ(Of(image), in);
  cImage opened = Make(5, 5, in), expected = Make(5, 5, in);
  ASSERT_EQ(opened.FastOpen(2, 2), 1);
  expected.FastErosion(2, 2);
  expected.FastDilation(2, 2);
  EXPECT_EQ(Of(opened), Of(expected));
}

TEST(RegionLabelling, LabelsMatchABreadthFirstFill) {
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    const int h = 37, w = 53;
    const Pixels in = RandomBinary(h, w, 0.35 + 0.05 * seed, seed);
    std::vector<int> sizes;
    const std::vector<int> expected = ReferenceRegions(in, h, w, 255, &sizes);
    // Labels share the byte with the foreground value 255, which leaves 1 to 254. With more
    // regions the labelling would stop early and no longer match the reference.
    ASSERT_LE(sizes.size(), 254u);
    cImage image = Make(h, w, in);
    EXPECT_EQ(image.connected_region_label(0), static_cast<int>(sizes.size()));
    EXPECT_EQ(Of(image), Pixels(expected.begin(), expected.end())) << "seed " << seed;

    // With a minimum size the small regions vanish and the kept ones are
    // renumbered in the same order.
    const int minSize = 4;
    // Entry 0 stays 0 for the background. Sizes 5, 2 and 6, for example, give the table 0, 1, 0,
    // 2: the second region vanishes and the third takes its number.
    std::vector<int> renumber(sizes.size() + 1, 0);
    int kept = 0;
    for (size_t k = 0; k < sizes.size(); ++k)
      if (sizes[k] >= minSize) renumber[k + 1] = ++kept;
    Pixels filtered(in.size());
    for (size_t k = 0; k < in.size(); ++k) filtered[k] = static_cast<unsigned char>(renumber[expected[k]]);
    cImage pruned = Make(h, w, in);
    EXPECT_EQ(pruned.connected_region_label(minSize), kept);
    EXPECT_EQ(Of(pruned), filtered) << "seed " << seed;
  }
}

TEST(RegionLabelling, DiagonalNeighboursFormOneRegion) {
  const Pixels in{255, 0, 0, 0, 255, 0, 0, 0, 0};
  cImage image = Make(3, 3, in);
  EXPECT_EQ(image.connected_region_label(0), 1);
  EXPECT_EQ(Of(image), (Pixels{1, 0, 0, 0, 1, 0, 0, 0, 0}));
  cImage small = Make(3, 3, in);
  EXPECT_EQ(small.connected_region_label(3), 0);
  EXPECT_EQ(Of(small), Pixels(9, 0));
}

TEST(RegionLabelling, StopsAtLabel254AndLeavesTheRestForeground) {
  const int h = 20, w = 60; // 300 isolated pixels on every second row and column
  Pixels in(static_cast<size_t>(h) * w, 0);
  // Ten rows of thirty pixels, each with a gap of one to its neighbours, so that even diagonally
  // none of them touch.
  for (int r = 0; r < h; r += 2)
    for (int c = 0; c < w; c += 2) in[r * w + c] = 255;
  cImage image = Make(h, w, in);
  EXPECT_EQ(image.connected_region_label(0), 254);
  int next = 0, foreground = 0;
  for (size_t k = 0; k < in.size(); ++k) {
    if (!in[k]) continue;
    // Labels are handed out in scan order, so the first 254 pixels carry 1 to 254, and the
    // remaining 46 are still 255.
    if (next < 254) {
      EXPECT_EQ(image.p[k], ++next);
    } else {
      EXPECT_EQ(image.p[k], 255);
      ++foreground;
    }
  }
  EXPECT_EQ(foreground, 300 - 254);
}

TEST(RegionLabelling, ErasingARegionAlsoClearsPixelsThatHeldItsLabel) {
  // Pixel value 1 was there before labelling; region 1 is too small.
  cImage image = Make(2, 5, {255, 0, 1, 0, 255, 0, 0, 0, 0, 255});
  // The single pixel at the start takes label 1 and is too small. Erasing it clears every pixel of
  // value 1, including the one in column 2, and frees the label, which the two-pixel region at the
  // right then takes.
  EXPECT_EQ(image.connected_region_label(2), 1);
  EXPECT_EQ(Of(image), (Pixels{0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
}

TEST(RegionLabelling, AreaOpenAndCloseBySize) {
  // A white 3-pixel region and a white 10-pixel region, then a black
  // 2-pixel hole inside a white field.
  Pixels in(8 * 8, 0);
  for (int c = 0; c < 3; ++c) in[0 * 8 + c] = 255;
  for (int c = 0; c < 5; ++c) in[4 * 8 + c] = in[5 * 8 + c] = 255;
  cImage opened = Make(8, 8, in);
  opened.area_open(4);
  Pixels expected = in;
  for (int c = 0; c < 3; ++c) expected[c] = 0;
  EXPECT_EQ(Of(opened), expected);

  Pixels field(6 * 6, 255);
  field[2 * 6 + 2] = field[2 * 6 + 3] = 0;
  cImage closed = Make(6, 6, field);
  // Closing treats the black regions as opening does the white ones: the hole of 2 pixels is below
  // the limit of 4 and is filled.
  closed.area_close(4);
  EXPECT_EQ(Of(closed), Pixels(36, 255));

  cImage image = Make(6, 6, field);
  // With 0 as the second argument the call returns 0 and leaves the field as it was, its small
  // hole included.
  EXPECT_EQ(image.region_label(4, 0), 0);
  EXPECT_EQ(Of(image), field);
}

TEST(RegionLabelling, AreaOpenRenumbersPastTheLabelRange) {
  // 600 isolated pixels and a few larger blobs: far more regions than 253
  // labels, so the kept ones pass through the fold into 254.
  const int h = 40, w = 60;
  Pixels in(static_cast<size_t>(h) * w, 0);
  for (int r = 0; r < h; r += 2)
    for (int c = 0; c < w; c += 2) in[r * w + c] = 255;
  // Each line of 58 pixels touches the isolated pixels in the rows above and below and absorbs all
  // 60 of them, making a region of 118. The three lines leave 420 single pixels, so there are 423
  // regions in all.
  for (int r : {5, 17, 33})
    for (int c = 1; c < 59; c += 1) in[r * w + c] = 255;
  std::vector<int> sizes;
  const std::vector<int> regions = ReferenceRegions(in, h, w, 255, &sizes);
  Pixels expected(in.size());
  // The test for a non-zero label comes first because the background would index the sizes at -1.
  for (size_t k = 0; k < in.size(); ++k) expected[k] = regions[k] && sizes[regions[k] - 1] >= 3 ? 255 : 0;
  cImage image = Make(h, w, in);
  EXPECT_GT(image.area_open(3), 0);
  EXPECT_EQ(Of(image), expected);
}

TEST(RegionLabelling, StripeLabelsOneRun) {
  cImage image = Make(3, 6, {0, 255, 255, 255, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  // From row 0, column 1, stepping right, the run is overwritten with 9 until the first pixel that
  // is not foreground; the result is its length. The separate 255 in column 5 is not reached.
  EXPECT_EQ(stripeLabel(&image, 0, 1, 1, 9), 3);
  EXPECT_EQ(Of(image), (Pixels{0, 9, 9, 9, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(stripeLabel(&image, 0, 0, 1, 9), 0) << "not foreground";
  EXPECT_EQ(stripe_label(&image, 0, 5, 1, 9, 0), 0) << "unknown option";
  EXPECT_EQ(stripe_label(&image, 1, 0, -1, 4, -1), 1) << "foreground 0, run ends at column 0";
  EXPECT_EQ(image.p[6], 4);
}

TEST(RegionMoments, HandWrittenRegions) {
  cImage run = Make(3, 5, {0, 0, 0, 0, 0, 0, 7, 7, 7, 0, 0, 0, 0, 0, 0});
  ObjectFeature f;
  ASSERT_EQ(moment_analysis(&run, 7, f), 1);
  EXPECT_EQ(f.m00, 3);
  EXPECT_EQ(f.m20, 0);
  // Columns 1, 2 and 3 around the centre 2 give 1 + 0 + 1 = 2. Both second moments are plain sums,
  // not divided by the area.
  EXPECT_EQ(f.m02, 2);
  EXPECT_EQ(f.m11, 0);
  EXPECT_EQ(f.angle, 0);
  EXPECT_EQ(f.centerR, 1);
  EXPECT_EQ(f.centerC, 2);
  // The bounds are inclusive: a region in a single row has equal row limits.
  EXPECT_EQ((std::vector<int>{f.rowMin, f.rowMax, f.colMin, f.colMax}), (std::vector<int>{1, 1, 1, 3}));

  cImage square = Make(2, 2, {5, 5, 5, 5});
  ASSERT_EQ(moment_analysis(&square, 5, f), 1);
  EXPECT_EQ(f.m20, f.m02);
  EXPECT_EQ(f.angle, 0.78539815) << "the fixed angle when both second moments agree";

  // A diagonal: centre (1, 1), m20 = m02 = m11 = 2, so the angle would be
  // pi/4 but the fixed constant wins.
  cImage diagonal = Make(3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1});
  ASSERT_EQ(moment_analysis(&diagonal, 1, f), 1);
  // The offsets from the centre are (-1, -1), (0, 0) and (1, 1), so the products add up to 1 + 0 +
  // 1.
  EXPECT_EQ(f.m11, 2);
  EXPECT_EQ(f.angle, 0.78539815);

  // An L: rows {0, 0, 1}, columns {0, 1, 0}; centres truncate to (0, 0).
  cImage corner = Make(2, 2, {3, 3, 3, 0});
  ASSERT_EQ(moment_analysis(&corner, 3, f), 1);
  // The mean row is 1/3, and measured from it the sum would be 2/3. Measured from the truncated
  // centre 0 it is exactly 1.
  EXPECT_EQ(f.m20, 1);
  EXPECT_EQ(f.m02, 1);
  EXPECT_EQ(f.m11, 0);

  ObjectFeature none;
  // The stale area has to be overwritten even though the label does not occur, so a caller that
  // reads m00 after a failed call sees an empty region.
  none.m00 = 9;
  EXPECT_EQ(moment_analysis(&corner, 200, none), 0);
  EXPECT_EQ(none.m00, 0);
}

} // namespace
} // namespace redeye
} // namespace tessal
