// Geometry and filters of the dust store: quarter turns of every shape,
// enlargement, nearest-neighbour resizing, the sliding median against the
// sorting one, mirrored windows, and both convolutions.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "dustremoval/WindowEdges.h"

namespace tessal {
namespace dustremoval {
namespace {

using test::Bytes;
using test::MakeImage;
using test::PixelsOf;

Bytes Random(size_t n, unsigned seed, int spread = 256) {
  // The standard fixes the output of mt19937 for a given seed, and the plain remainder avoids the
  // library distributions, whose results may differ between implementations. A small spread yields
  // many equal values: 2 gives only 0 and 1.
  std::mt19937 gen(seed);
  Bytes b(n);
  for (auto& v : b) v = static_cast<uint8_t>(gen() % spread);
  return b;
}

// Output (r, c) of a turn, from the input of width W and height H.
Bytes Turned(const Bytes& in, int W, int H, int spp, bool clockwise) {
  Bytes out(in.size());
  for (int r = 0; r < W; ++r)
    for (int c = 0; c < H; ++c) {
      // For the 3 x 2 picture a clockwise turn fills output (0, 0) from y = 1, x = 0, the 'd', and
      // the other turn fills it from y = 0, x = 2, the 'c'. The output has W rows of H pixels,
      // hence the stride H on the left and W on the right.
      const int y = clockwise ? H - 1 - c : c, x = clockwise ? r : W - 1 - r;
      for (int k = 0; k < spp; ++k)
        out[(static_cast<size_t>(r) * H + c) * spp + k] = in[(static_cast<size_t>(y) * W + x) * spp + k];
    }
  return out;
}

TEST(Rotate, ThreeByTwoTurnsBothWays) {
  // a b c / d e f
  auto image = MakeImage<GRAYImage>(3, 2, 1, {'a', 'b', 'c', 'd', 'e', 'f'});
  ASSERT_EQ(image->Rotate(90), 1);
  EXPECT_EQ(image->GetWidth(), 2);
  EXPECT_EQ(image->GetHeight(), 3);
  EXPECT_EQ(PixelsOf(*image), (Bytes{'d', 'a', 'e', 'b', 'f', 'c'}));
  // The first turn back restores the original and the second goes a quarter further, so the result
  // is one anticlockwise turn of the starting picture. The refused angles after it must leave
  // exactly this state.
  ASSERT_EQ(image->Rotate(-90), 1);
  ASSERT_EQ(image->Rotate(-90), 1);
  EXPECT_EQ(PixelsOf(*image), (Bytes{'c', 'f', 'b', 'e', 'a', 'd'}));
  EXPECT_EQ(image->Rotate(45), 0);
  EXPECT_EQ(image->Rotate(180), 0);
  EXPECT_EQ(PixelsOf(*image), (Bytes{'c', 'f', 'b', 'e', 'a', 'd'}));
}

TEST(Rotate, EveryShapeAndSampleCountMatchesTheTurnWrittenOut) {
  // Squares, wide and tall shapes, and single rows and columns are all included, since a turn
  // exchanges width and height and only a square keeps its row length.
  const int shapes[][2] = {{1, 1}, {5, 5}, {7, 3}, {3, 7}, {1, 6}, {6, 1}, {16, 9}, {9, 16}};
  for (const auto& shape : shapes)
    for (int spp : {1, 3, 4})
      for (bool clockwise : {true, false}) {
        const int W = shape[0], H = shape[1];
        // The seed comes from the shape, so a failing case gets the same pixels on the next run.
        const Bytes in = Random(static_cast<size_t>(W) * H * spp, W * 100 + H);
        const std::unique_ptr<Image> image = test::MakeImageWithSamples(W, H, spp, in);
        ASSERT_EQ(image->Rotate(clockwise ? 90.0f : -90.0f), 1);
        EXPECT_EQ(image->GetWidth(), H);
        EXPECT_EQ(PixelsOf(*image), Turned(in, W, H, spp, clockwise)) << W << "x" << H << " spp " << spp;
      }
}

TEST(Interpolate, ReplicationAndBilinearAtThePixelCentres) {
  auto one = MakeImage<GRAYImage>(1, 1, 1, {77});
  // The arguments are the horizontal factor, the vertical factor and the method, where 1
  // replicates pixels and 2 is bilinear.
  ASSERT_EQ(one->Interpolate(2, 2, 2), 1);
  EXPECT_EQ(PixelsOf(*one), (Bytes{77, 77, 77, 77}));
  auto pair = MakeImage<GRAYImage>(2, 1, 1, {0, 255});
  ASSERT_EQ(pair->Interpolate(2, 2, 2), 1);
  // Doubling puts the new centres a quarter pixel either side of the old ones: (3 * 0 + 255) / 4 =
  // 63 and (0 + 3 * 255) / 4 = 191, both cut down. The last pixel has no right neighbour and
  // stands in for it, so it stays 255. The single row is its own lower neighbour, so both output
  // rows agree.
  EXPECT_EQ(PixelsOf(*pair), (Bytes{63, 191, 255, 255, 63, 191, 255, 255}));
  auto rgb = MakeImage<RGBImage>(2, 2, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  ASSERT_EQ(rgb->Interpolate(3, 2, 1), 1);
  EXPECT_EQ(rgb->GetWidth(), 6);
  EXPECT_EQ(rgb->GetHeight(), 4);
  const Bytes out = PixelsOf(*rgb);
  const Bytes row0 = {1, 2, 3, 1, 2, 3, 1, 2, 3, 4, 5, 6, 4, 5, 6, 4, 5, 6};
  const Bytes row2 = {7, 8, 9, 7, 8, 9, 7, 8, 9, 10, 11, 12, 10, 11, 12, 10, 11, 12};
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 18), row0);
  EXPECT_EQ(Bytes(out.begin() + 18, out.begin() + 36), row0);
  EXPECT_EQ(Bytes(out.begin() + 36, out.begin() + 54), row2);
  // An unknown method and a zero factor both return 0, and the width checked afterwards shows that
  // the image kept its size.
  EXPECT_EQ(rgb->Interpolate(2, 2, 3), 0);
  EXPECT_EQ(rgb->Interpolate(0, 2, 1), 0);
  EXPECT_EQ(rgb->GetWidth(), 6);
}

TEST(Interpolate, BilinearOfATallImageMatchesTheFormula) {
  const int W = 5, H = 7, V = 3, Hs = 2;
  const Bytes in = Random(W * H, 3);
  auto image = MakeImage<GRAYImage>(W, H, 1, in);
  ASSERT_EQ(image->Interpolate(Hs, V, 2), 1);
  const Bytes out = PixelsOf(*image);
  for (int y = 0; y < H; ++y)
    for (int m = 0; m < V; ++m)
      for (int x = 0; x < W; ++x)
        for (int n = 0; n < Hs; ++n) {
          // Neighbours beyond the last row or column are clamped to it, so the border is repeated.
          const int y1 = std::min(y + 1, H - 1), x1 = std::min(x + 1, W - 1);
          const int p = in[y * W + x], pr = in[y * W + x1], q = in[y1 * W + x], qr = in[y1 * W + x1];
          // The four weights add up to 4 * V * Hs, here 24. For the first copy, m = n = 0, they
          // are 15 for the pixel, 5 for the right one, 1 for the diagonal and 3 for the one below.
          // The division cuts the fraction, and the comparison is exact.
          const int expected = (p * (2 * V - 2 * m - 1) * (2 * Hs - 2 * n - 1) + pr * (2 * V - 2 * m - 1) * (2 * n + 1) +
                                qr * (2 * m + 1) * (2 * n + 1) + q * (2 * m + 1) * (2 * Hs - 2 * n - 1)) /
                               (4 * V * Hs);
          ASSERT_EQ(out[static_cast<size_t>(y * V + m) * W * Hs + x * Hs + n], expected);
        }
}

TEST(Resize, NearestNeighbourAndTheRefusedBilinear) {
  auto image = MakeImage<GRAYImage>(4, 2, 1, {1, 2, 3, 4, 5, 6, 7, 8});
  // Half of 4 x 2 is 2 x 1, taken from source columns 0 and 2 of row 0.
  ASSERT_EQ(image->Resize(0.5, 0.5, 1), 1);
  EXPECT_EQ(PixelsOf(*image), (Bytes{1, 3}));
  // Whole-number arguments are a target size, here 3 x 2, whereas fractional ones are scale
  // factors. The type of the literals therefore matters: columns 0, 1 and 2 read source columns 0,
  // 0 and 1.
  ASSERT_EQ(image->Resize(3, 2, 1), 1);
  EXPECT_EQ(PixelsOf(*image), (Bytes{1, 1, 3, 1, 1, 3}));
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(image->Resize(2.0, 2.0, 2), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "ImgScale: bilinear resizeing not yet implemented!\n");
  EXPECT_EQ(image->Resize(0.01, 0.01, 1), 0); // nothing would be left
  EXPECT_EQ(image->GetWidth(), 3);
}

TEST(Mirror, EdgesRepeatAndLargeWindowsKeepReflecting) {
  // The edge pixel itself is repeated, so index -1 reads 0 and not 1.
  EXPECT_EQ(MirrorIndex(-1, 5), 0);
  EXPECT_EQ(MirrorIndex(-2, 5), 1);
  EXPECT_EQ(MirrorIndex(5, 5), 4);
  EXPECT_EQ(MirrorIndex(6, 5), 3);
  // With three pixels an index of -40 has to be reflected many times. The filters need this when
  // the window is larger than the image: a window of 9 on a 3 x 3 image reaches four pixels past
  // the edge.
  for (int i = -40; i < 40; ++i) {
    EXPECT_GE(MirrorIndex(i, 3), 0);
    EXPECT_LT(MirrorIndex(i, 3), 3);
    EXPECT_EQ(MirrorIndex(i, 1), 0);
  }
}

// The median written out over the mirrored windows of the unfiltered image.
Bytes Medians(const Bytes& in, int w, int h, int spp, int wsize) {
  const int half = wsize / 2;
  Bytes out(in.size());
  std::vector<uint8_t> window;
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c)
      for (int k = 0; k < spp; ++k) {
        window.clear();
        for (int i = -half; i <= half; ++i)
          for (int j = -half; j <= half; ++j)
            window.push_back(in[(static_cast<size_t>(MirrorIndex(r + i, h)) * w + MirrorIndex(c + j, w)) * spp + k]);
        std::sort(window.begin(), window.end());
        // An odd window size gives an odd number of values, so this is the exact middle, for
        // example index 4 of 9. Results go to a separate buffer, so filtered pixels never enter a
        // later window.
        out[(static_cast<size_t>(r) * w + c) * spp + k] = window[(window.size() - 1) / 2];
      }
  return out;
}

TEST(MedianFilter, TheSlidingFormGivesTheSortingFormsResult) {
  struct Case {
    // The spreads of 4 and 2 fill the windows with ties, and the last three cases have windows
    // larger than the image in at least one direction.
    int width, height, spp, wsize, spread;
  } cases[] = {{31, 17, 1, 3, 256}, {31, 17, 1, 5, 256}, {23, 29, 3, 9, 256}, {40, 12, 4, 7, 4},
               {8, 8, 1, 5, 2},     {3, 3, 3, 9, 256},   {2, 9, 1, 11, 256}, {1, 1, 1, 3, 256}};
  for (const Case& c : cases) {
    const Bytes in = Random(static_cast<size_t>(c.width) * c.height * c.spp, c.width + c.wsize, c.spread);
    const std::unique_ptr<Image> fast = test::MakeImageWithSamples(c.width, c.height, c.spp, in);
    // The copy is taken before either filter runs, because both work in place. Comparing with
    // Medians as well catches a mistake that the two filters might share.
    const std::unique_ptr<Image> plain(fast->Duplicate(nullptr));
    ASSERT_EQ(fast->MedianFilt(c.wsize), 1);
    ASSERT_EQ(plain->MedianFiltOld(c.wsize), 1);
    EXPECT_EQ(PixelsOf(*fast), PixelsOf(*plain)) << c.width << "x" << c.height << " window " << c.wsize;
    EXPECT_EQ(PixelsOf(*fast), Medians(in, c.width, c.height, c.spp, c.wsize)) << c.width << "x" << c.height;
  }
}

TEST(MedianFilter, ABrightPixelGoesAndBordersReadMirroredRows) {
  Bytes flat(25, 10);
  // Index 12 is the centre of the 5 x 5 image. A 3 x 3 window holds the bright value at most once
  // among nine, so the median stays 10.
  flat[12] = 200;
  auto image = MakeImage<GRAYImage>(5, 5, 1, flat);
  ASSERT_EQ(image->MedianFilt(3), 1);
  EXPECT_EQ(PixelsOf(*image), Bytes(25, 10));
  // Corner window of a 3 x 3 image: rows -1, 0, 1 read rows 0, 0, 1.
  auto corner = MakeImage<GRAYImage>(3, 3, 1, {9, 9, 0, 9, 0, 0, 0, 0, 0});
  ASSERT_EQ(corner->MedianFilt(3), 1);
  // Eight of the nine values are 9. If the outside were read as zeros, only three would be, and
  // the median would be 0.
  EXPECT_EQ(PixelsOf(*corner)[0], 9); // 9 9 9 / 9 9 9 / 9 9 0 around (0, 0)
}

TEST(MedianFilter, EvenOrNonPositiveWindowsAreRefused) {
  // The value -3 is odd but still refused, with the same message. Each of the two forms prints it
  // once, hence the doubled text.
  for (int wsize : {4, 0, -3}) {
    auto image = MakeImage<GRAYImage>(4, 4, 1, Random(16, 1));
    const Bytes before = PixelsOf(*image);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(image->MedianFilt(wsize), 0);
    EXPECT_EQ(image->MedianFiltOld(wsize), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "window size must be an odd number!\nwindow size must be an odd number!\n");
    EXPECT_EQ(PixelsOf(*image), before);
  }
  auto image = MakeImage<GRAYImage>(4, 4, 1, Random(16, 1));
  const Bytes before = PixelsOf(*image);
  // A window of 1 is valid and changes nothing, since the median of one value is that value.
  EXPECT_EQ(image->MedianFilt(1), 1);
  EXPECT_EQ(PixelsOf(*image), before);
}

// The convolution written out: float sums in mask order over the mirrored
// window, from the unfiltered image.
std::vector<float> Sums(const Bytes& in, int w, int h, int spp, const std::vector<float>& mask, int msize) {
  const int half = msize / 2;
  std::vector<float> out(in.size());
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c)
      for (int k = 0; k < spp; ++k) {
        float sum = 0;
        // The mask is not flipped: mask[0] weighs the pixel up and to the left of the centre.
        for (int i = 0, m = 0; i < msize; ++i)
          for (int j = 0; j < msize; ++j, ++m)
            sum += mask[m] * static_cast<float>(in[(static_cast<size_t>(MirrorIndex(r + i - half, h)) * w +
                                                    MirrorIndex(c + j - half, w)) * spp + k]);
        out[(static_cast<size_t>(r) * w + c) * spp + k] = sum;
      }
  return out;
}

TEST(Convolution, ClippedSumsOfTheUnfilteredImage) {
  const int w = 13, h = 11;
  const Bytes in = Random(w * h * 3, 9);
  // The taps add up to 1.5, so flat areas above 170 clip at 255, and a dark pixel among bright
  // ones goes below 0.
  std::vector<float> mask = {-1, -1, -1, -1, 9.5f, -1, -1, -1, -1};
  auto image = MakeImage<RGBImage>(w, h, 3, in);
  ASSERT_EQ(image->Convolv(mask.data(), 3), 1);
  const std::vector<float> sums = Sums(in, w, h, 3, mask, 3);
  const Bytes out = PixelsOf(*image);
  for (size_t i = 0; i < out.size(); ++i) {
    const float s = sums[i];
    // The fraction is cut, not rounded, and the limits are applied before the conversion, as a
    // float outside the range of a byte has no defined result there.
    ASSERT_EQ(out[i], s < 0 ? 0 : s > 255 ? 255 : static_cast<uint8_t>(s)) << i;
  }
}

TEST(Convolution, ScaledSumsSpanTheWholeRange) {
  const int w = 17, h = 15;
  const Bytes in = Random(w * h, 4);
  std::vector<float> mask(25, 0.0f);
  // Index 12 is the centre of the 5 x 5 mask, 0 its top left and 24 its bottom right. The two
  // corners differ, so a flipped mask would change the sums.
  mask[12] = 2.0f;
  mask[0] = -1.0f;
  mask[24] = 0.5f;
  auto image = MakeImage<GRAYImage>(w, h, 1, in);
  ASSERT_EQ(image->ConvolvAndScale(mask.data(), 5), 1);
  const std::vector<float> sums = Sums(in, w, h, 1, mask, 5);
  const float lo = *std::min_element(sums.begin(), sums.end()), hi = *std::max_element(sums.begin(), sums.end());
  const Bytes out = PixelsOf(*image);
  EXPECT_EQ(*std::min_element(out.begin(), out.end()), 0);
  EXPECT_EQ(*std::max_element(out.begin(), out.end()), 255);
  // The smallest sum maps to 0 and the largest to 255. Those two ends are checked exactly, while
  // the levels between may be off by about two.
  for (size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], (sums[i] - lo) * 255 / (hi - lo), 2.01) << i;
  // A mask of one tap stretches over the whole image directly.
  float one = 1.0f;
  auto plain = MakeImage<GRAYImage>(3, 1, 1, {10, 20, 30});
  ASSERT_EQ(plain->ConvolvAndScale(&one, 1), 1);
  // The middle value is (20 - 10) * 255 / 20 = 127.5, cut to 127.
  EXPECT_EQ(PixelsOf(*plain), (Bytes{0, 127, 255}));
  // Equal sums everywhere leave the image alone.
  auto flat = MakeImage<GRAYImage>(6, 6, 1, Bytes(36, 90));
  std::vector<float> box(9, 1.0f / 9);
  // All sums being equal makes the range hi - lo zero, which the scaling cannot divide by. The
  // call still counts as a success and keeps level 90.
  ASSERT_EQ(flat->ConvolvAndScale(box.data(), 3), 1);
  EXPECT_EQ(PixelsOf(*flat), Bytes(36, 90));
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(flat->Convolv(box.data(), 2), 0);
  // A 4 x 4 mask would take 16 taps from an array of 9, so the size has to be refused before the
  // mask is read.
  EXPECT_EQ(flat->ConvolvAndScale(box.data(), 4), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "window size must be an odd number!\nwindow size must be an odd number!\n");
}

} // namespace
} // namespace dustremoval
} // namespace tessal
