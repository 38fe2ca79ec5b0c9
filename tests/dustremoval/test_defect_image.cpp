// DefectImage's steps on their own: the repair weights, the grey planes it
// makes, the patch search against an exhaustive one, the classification
// and the reduced-resolution detection.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "Fixtures.h"
#include "dustremoval/DefectImage.h"

namespace tessal {
namespace dustremoval {
namespace {

using test::Bytes;
using test::MakeImage;
using test::PixelsOf;

// A w x h image of `samples` samples, a smooth ramp with a little noise,
// with bright two-pixel specks at the given places.
Bytes Textured(int w, int h, int samples, unsigned seed, const std::vector<std::pair<int, int>>& specks) {
  // mt19937 gives the same sequence for a given seed on any standard library, so the expected mark
  // counts below hold from run to run. The noise adds 0 to 5 levels to the ramp.
  std::mt19937 gen(seed);
  Bytes b(static_cast<size_t>(w) * h * samples);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c)
      for (int k = 0; k < samples; ++k)
        b[(static_cast<size_t>(r) * w + c) * samples + k] = static_cast<uint8_t>(60 + r + c / 2 + 10 * k + gen() % 6);
  // A speck covers (r, c) and (r, c + 1) in all samples. There is no bounds check, so c must be at
  // most w - 2, or the second pixel lands on the next row.
  for (auto [r, c] : specks)
    for (int d = 0; d < 2; ++d)
      for (int k = 0; k < samples; ++k) b[(static_cast<size_t>(r) * w + c + d) * samples + k] = 250;
  return b;
}

TEST(RepairWeights, PixelAndDifferenceWeights) {
  // Statuses 1 to 3 weigh 1 / (1 + status), so 3 gives 0.25. From 4 on the tested statuses give
  // nothing, except 20, which counts in full like a clean pixel.
  const std::pair<int, double> pixel[] = {{0, 1}, {20, 1}, {1, 0.5}, {2, 1.0 / 3}, {3, 0.25}, {17, 0}, {50, 0}, {4, 0}};
  for (auto [status, weight] : pixel) EXPECT_DOUBLE_EQ(pixelWeight(status), weight) << status;
  // The weight climbs in a straight line from 3 to 30: 16.5 gives (16.5 - 3) / 27 = 0.5. The
  // values just outside check that it is clamped at both ends.
  const std::pair<double, double> diff[] = {{2.9, 0}, {3, 0}, {16.5, 0.5}, {30, 1}, {31, 1}};
  for (auto [d, weight] : diff) EXPECT_DOUBLE_EQ(diffWeight(d), weight) << d;
}

TEST(GreyPlanes, GreenAndGeometricMeanTakeOverTheStore) {
  // After release() no smart pointer frees these two. The test deletes just the planes that the
  // conversions return.
  RGBImage* rgb = MakeImage<RGBImage>(2, 1, 3, {10, 20, 30, 128, 32, 64}).release();
  RGBImage* same = MakeImage<RGBImage>(2, 1, 3, {10, 20, 30, 200, 200, 200}).release();
  DefectImage d(rgb);
  Image* green = d.convert_to_GREEN(rgb);
  ASSERT_NE(green, nullptr);
  EXPECT_EQ(test::ClassOf(green), "GRAY");
  EXPECT_STREQ(green->GetImageDescription(), "8-bit Gray level");
  EXPECT_EQ(PixelsOf(*green), (Bytes{20, 32}));
  // The refused conversion must leave its argument alone, because the test still deletes it
  // afterwards.
  EXPECT_EQ(d.convert_to_GREEN(green), nullptr); // one sample: not a colour image
  delete green;
  Image* prod = d.convert_to_PROD(same);
  ASSERT_NE(prod, nullptr);
  const Bytes p = PixelsOf(*prod);
  // The scaling by 256 cancels out, so this is the cube root of 10 x 20 x 30 = 6000, about 18.2.
  // The tolerance of 1 accepts rounding either way.
  EXPECT_NEAR(p[0], 256 * std::cbrt((10 / 256.0) * (20 / 256.0) * (30 / 256.0)), 1.0);
  EXPECT_NEAR(p[1], 200, 1.0);
  delete prod;
}

// The search as the design states it: every candidate column after
// column, patches touching anything but clean pixels refused, the first
// strictly smallest sum of squared differences kept.
double ExhaustiveSearch(const Bytes& data, const unsigned char* map, int h, int w, int spp, int half, int row, int col,
                        int* mr, int* mc) {
  // The compared patch reaches one pixel beyond the window: half 2 gives R = 3, a patch of 7 x 7,
  // and a radius of 50. The radius stops growing at half 5, where 20 x 5 + 10 = 110 is cut to 100.
  const int R = half + 1, radius = std::min(20 * half + 10, 100);
  double best = (2.0 * half + 3) * (2 * half + 3) * 65536 + 10;
  // The outer loop must run over columns: with the strict comparison below, the first of several
  // equal patches wins, so another order could return a different match at the same cost.
  for (int c = std::max(R, col - radius); c < std::min(w - R, col + radius); ++c)
    for (int r = std::max(R, row - radius); r < std::min(h - R, row + radius); ++r) {
      bool clean = true;
      double cost = 0;
      for (int dr = -R; dr <= R; ++dr)
        for (int dc = -R; dc <= R; ++dc) {
          clean = clean && map[static_cast<size_t>(r + dr) * w + c + dc] == 0;
          // Marked pixels of the patch under repair hold damage, so they add nothing to the cost.
          // Pixels of any other status are still compared.
          if (map[static_cast<size_t>(row + dr) * w + col + dc] == kDefect) continue;
          for (int k = 0; k < spp; ++k) {
            const double d = data[(static_cast<size_t>(r + dr) * w + c + dc) * spp + k] -
                             data[(static_cast<size_t>(row + dr) * w + col + dc) * spp + k];
            cost += d * d;
          }
        }
      // If no patch qualifies, *mr and *mc stay as the caller set them and the starting bound is
      // returned.
      if (clean && cost < best) {
        best = cost;
        *mr = r;
        *mc = c;
      }
    }
  return best;
}

TEST(ContextSearch, FindsTheExhaustiveSearchsMatchForEveryMark) {
  const int w = 90, h = 70;
  for (int samples : {1, 3}) {
    const Bytes pixels = Textured(w, h, samples, 5, {{20, 20}, {21, 40}, {45, 60}, {50, 25}});
    std::unique_ptr<Image> image = test::MakeImageWithSamples(w, h, samples, pixels);
    DefectImage d(image.get());
    ASSERT_EQ(d.detect(LIGHT, 5, 20, -1, -1, 2), 1);
    int marks = 0;
    // The margin of 3 is R for half 2. ExhaustiveSearch reads row and col plus or minus R without
    // a check, so a mark nearer the edge would read outside the image.
    for (int row = 3; row < h - 3; ++row)
      for (int col = 3; col < w - 3; ++col) {
        if (d.map()[static_cast<size_t>(row) * w + col] != kDefect) continue;
        ++marks;
        // The two pairs start from different values, so if neither search finds a patch the
        // comparison fails instead of matching on untouched variables.
        int r1 = -1, c1 = -1, r2 = -2, c2 = -2;
        Bytes data = PixelsOf(*image);
        const double fast = d.search4bestMatch(test::StoreOfImage(*image)->data, h, w, 2, row, col, &r1, &c1);
        const double plain = ExhaustiveSearch(data, d.map(), h, w, samples, 2, row, col, &r2, &c2);
        // Each term is the square of a whole number, so the sums are exact in a double and can be
        // compared without a tolerance.
        EXPECT_EQ(fast, plain);
        EXPECT_EQ(r1, r2);
        EXPECT_EQ(c1, c2);
      }
    EXPECT_EQ(marks, 8) << samples;
  }
}

TEST(ContextRepair, TheFirstMarkTakesThePatchOrWithoutAFittingOneItsMedian) {
  // A smooth ramp has patches within 15 grey levels; wide noise has none.
  const int w = 60, h = 60;
  std::mt19937 gen(3);
  Bytes noise(static_cast<size_t>(w) * h);
  for (auto& v : noise) v = static_cast<uint8_t>(gen() % 256);
  for (int c : {30, 31}) noise[30 * w + c] = 255;
  struct Case {
    Bytes pixels;
    bool fits;
  } cases[] = {{Textured(w, h, 1, 2, {{30, 30}}), true}, {noise, false}};
  for (const Case& c : cases) {
    auto image = MakeImage<GRAYImage>(w, h, 1, c.pixels);
    DefectImage d(image.get());
    ASSERT_EQ(d.detect(LIGHT, 5, 20, -1, -1, 2), 1);
    int row = -1, col = -1;
    // The scan goes down each column in turn to find the mark repaired first. A later mark could
    // have repaired pixels around it, and the values predicted below would no longer hold.
    for (int x = 3; x < w - 3 && row < 0; ++x)
      for (int y = 3; y < h - 3 && row < 0; ++y)
        if (d.map()[static_cast<size_t>(y) * w + x] == kDefect) {
          row = y;
          col = x;
        }
    ASSERT_GE(row, 0);
    unsigned char* data = test::StoreOfImage(*image)->data;
    int nonDef = 0;
    for (int r = row - 3; r <= row + 3; ++r)
      for (int x = col - 3; x <= col + 3; ++x) nonDef += d.map()[static_cast<size_t>(r) * w + x] != kDefect;
    int mr = 0, mc = 0;
    const double best = d.search4bestMatch(data, h, w, 2, row, col, &mr, &mc);
    // This is the root mean square difference per unmarked pixel. With 47 such pixels, a cost of
    // 10575 gives sqrt(225) = 15, which still fits.
    const bool fits = std::sqrt(best / nonDef) <= 15;
    // Both candidate values must be read before reconstruct, which overwrites the pixels in place.
    const uint8_t median = d.medianLocalRecons(data, 2, row, col, w).r;
    const uint8_t source = data[static_cast<size_t>(mr) * w + mc];
    d.reconstruct(CONTEXT, 5);
    EXPECT_EQ(fits, c.fits);
    EXPECT_EQ(data[static_cast<size_t>(row) * w + col], fits ? source : median);
    EXPECT_EQ(d.map()[static_cast<size_t>(row) * w + col], kRepaired);
  }
}

TEST(Classification, GrowsMarksWithoutTakingAnyAway) {
  const int w = 80, h = 60;
  const Bytes pixels = Textured(w, h, 1, 9, {{20, 20}, {30, 50}, {40, 30}});
  auto plain = MakeImage<GRAYImage>(w, h, 1, pixels), grown = MakeImage<GRAYImage>(w, h, 1, pixels);
  DefectImage a(plain.get()), b(grown.get());
  ASSERT_EQ(a.detect(LIGHT, 5, 20, -1, -1, 2), 1);
  ASSERT_EQ(b.detect(LIGHT, 5, 20, -1, -1, 0), 1); // another option: the classification runs
  int before = 0, after = 0;
  for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
    before += a.map()[i] == kDefect;
    after += b.map()[i] == kDefect;
    if (a.map()[i] == kDefect) {
      EXPECT_EQ(b.map()[i], kDefect) << i;
    }
    EXPECT_NE(b.map()[i], kCandidate) << i;
  }
  EXPECT_GT(before, 0);
  EXPECT_GE(after, before);
}

TEST(ReducedDetection, HighResolutionScansAreSearchedAtSixHundredDotsAndMappedBack) {
  // 1200 dots per inch: the plane is halved, the window capped at 9, and
  // the map comes back at full size; the grey image itself keeps its size.
  const int w = 160, h = 120;
  Bytes pixels = Textured(w, h, 1, 4, {});
  // The scratch is 80 x 2 = 160 pixels. It starts on an even row, so halving turns it into one
  // full row of 40 pixels rather than two blended ones.
  for (int c = 40; c < 120; ++c)
    for (int r = 60; r < 62; ++r) pixels[static_cast<size_t>(r) * w + c] = 250;
  auto image = MakeImage<GRAYImage>(w, h, 1, pixels);
  DefectImage d(image.get());
  ASSERT_EQ(d.detect(LIGHT, 11, 20, -1, 1200, 2), 1);
  EXPECT_EQ(image->GetWidth(), w);
  EXPECT_EQ(image->GetHeight(), h);
  EXPECT_EQ(PixelsOf(*image), pixels);
  int onScratch = 0, elsewhere = 0;
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      if (d.map()[static_cast<size_t>(r) * w + c] != kDefect) continue;
      // The classification, at the reduced size and again at full size,
      // may take in the scratch's surroundings.
      (r >= 50 && r <= 71 && c >= 30 && c < 130 ? onScratch : elsewhere)++;
    }
  EXPECT_GT(onScratch, 100);
  EXPECT_EQ(elsewhere, 0);
}

TEST(MapExtensions, DilationsAndNeighbourCounts) {
  const int w = 20, h = 20;
  Bytes flat(static_cast<size_t>(w) * h, 100);
  flat[10 * w + 10] = 250;
  flat[10 * w + 11] = 250;
  struct Case {
    void (DefectImage::*extend)(int, int, int);
    int marks;
  } cases[] = {{&DefectImage::extendDefMapAll, 12}, {&DefectImage::extendDefMap2, 12}, {&DefectImage::extendDefMap, 2}};
  // A one-pixel dilation of two neighbours fills 3 rows x 4 columns = 12 pixels. extendDefMap adds
  // no marks and writes counts into the other 12 - 2 = 10 pixels.
  for (const Case& c : cases) {
    auto image = MakeImage<GRAYImage>(w, h, 1, flat);
    DefectImage d(image.get());
    ASSERT_EQ(d.detect(LIGHT, 3, 20, -1, -1, 2), 1);
    (d.*c.extend)(h, w, 2);
    int marks = 0, counted = 0;
    for (size_t i = 0; i < flat.size(); ++i) {
      marks += d.map()[i] == kDefect;
      counted += d.map()[i] >= 1 && d.map()[i] <= 3;
    }
    EXPECT_EQ(marks, c.marks);
    if (c.extend == &DefectImage::extendDefMap) {
      EXPECT_EQ(counted, 10); // the ring around the pair
    }
  }
}

} // namespace
} // namespace dustremoval
} // namespace tessal
