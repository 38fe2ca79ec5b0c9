// Convolution, median filtering and enlargement of the red-eye library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>

#include "FakeFiles.h"
#include "Images.h"
#include "Operations.h"
#include "StreamedImages.h"
#include "redeyeimage/ColorImages.h"
#include "redeyeimage/ToneTables.h"

namespace tessal {
namespace redeyeimage {
namespace {

using test::Bytes;

// The column a window reads for column c: mirrored about the edge pixel,
// kept inside the row.
int Mirrored(int c, int width) {
  // The edge pixel itself is repeated: with width 4, column -1 reads 0 and -2 reads 1, while
  // column 4 reads 3 and 5 reads 2.
  const int m = c < 0 ? -c - 1 : c >= width ? 2 * width - 1 - c : c;
  // The mirrored column can still fall outside a row narrower than half the window. With width 1,
  // column -3 mirrors to 2 and is brought back to 0.
  return std::min(width - 1, std::max(0, m));
}

// The window values of sample s of pixel (x, y), row by row.
Bytes WindowOf(const Bytes& pixels, int width, int height, int samples, int size, int x, int y, int s) {
  const int half = (size - 1) / 2;
  Bytes values;
  for (int i = 0; i < size; ++i)
    for (int j = 0; j < size; ++j) {
      // Rows are clamped, not mirrored as the columns are: for a 5-row window at y = 0, rows -2
      // and -1 both read row 0.
      const int r = std::min(height - 1, std::max(0, y - half + i));
      // Values are pushed row by row, so value k belongs to mask weight k = i * size + j. Samples
      // are interleaved, hence the factor samples and the offset s.
      values.push_back(pixels[(static_cast<size_t>(r) * width + Mirrored(x - half + j, width)) * samples + s]);
    }
  return values;
}

// A pixel-by-pixel convolution: single-precision sums in mask order,
// clamped and truncated.
Bytes ReferenceConvolution(const Bytes& pixels, int width, int height, int samples,
                           const std::vector<float>& mask, int size) {
  Bytes out;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int s = 0; s < samples; ++s) {
        const Bytes window = WindowOf(pixels, width, height, samples, size, x, y, s);
        float sum = 0;
        // Float addition depends on its order, so the sum has to run in mask order and in float to
        // agree with the library byte for byte.
        for (size_t k = 0; k < window.size(); ++k) sum += mask[k] * static_cast<float>(window[k]);
        // The clamp comes before the cast, because a value outside 0 to 255 would not survive the
        // conversion to a byte. Fractions are dropped, so 99.9 becomes 99.
        out.push_back(sum < 0 ? 0 : sum > 255 ? 255 : static_cast<unsigned char>(static_cast<int>(sum)));
      }
  return out;
}

Bytes ReferenceMedian(const Bytes& pixels, int width, int height, int samples, int size) {
  Bytes out;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int s = 0; s < samples; ++s) {
        Bytes window = WindowOf(pixels, width, height, samples, size, x, y, s);
        std::sort(window.begin(), window.end());
        // The window sizes are odd, so there is one middle value: index 4 of 9, 12 of 25 or 24 of
        // 49.
        out.push_back(window[(window.size() - 1) / 2]);
      }
  return out;
}

// An image of each class over the same random bytes.
struct ClassCase {
  const char* name;
  // Must agree with the class that make builds, as the pixel buffer is sized as width x height x
  // samples.
  int samples;
  // A plain function pointer is enough, since the MemoryImage instances in the table share this
  // signature.
  SmartPtr<RR_Image> (*make)(int width, int height, const Bytes& pixels);
};
const ClassCase kClasses[] = {
    {"RGB", 3, test::MemoryImage<RR_RGBImage>},
    {"grey", 1, test::MemoryImage<RR_GRAYImage>},
    {"CMYK", 4, test::MemoryImage<RR_CMYKImage>},
    {"LHC", 3, test::MemoryImage<RR_LHCImage>},
};

TEST(Neighbourhood, EveryClassMatchesAPixelByPixelReference) {
  // Sizes narrower and shorter than the half window, and a wide one.
  const int sizes[][2] = {{1, 1}, {2, 3}, {9, 7}, {40, 5}};
  // The fixed seed makes a failure repeatable. The masks are drawn one after another from this
  // generator, so adding a class, size or window changes the masks of the cases after it.
  std::mt19937 random(11);
  // The weights average 0.1, so a 3 x 3 mask sums to about 0.9 and a 7 x 7 one to about 4.9.
  // Negative weights and large sums give both ends of the clamp a chance to be hit.
  std::uniform_real_distribution<float> weight(-0.4f, 0.6f);
  for (const ClassCase& c : kClasses)
    for (const auto& size : sizes)
      for (int msize : {3, 5, 7}) {
        const int w = size[0], h = size[1];
        const Bytes pixels = test::RandomBytes(static_cast<size_t>(w) * h * c.samples, msize * 131u + w);
        std::vector<float> mask(static_cast<size_t>(msize) * msize);
        for (float& m : mask) m = weight(random);
        SmartPtr<RR_Image> image = c.make(w, h, pixels);
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(w) + "x" + std::to_string(h) +
                     " window " + std::to_string(msize));
        // The call is passed as a lambda that takes the writer, so the helper decides where the
        // output goes.
        EXPECT_EQ(test::InMemoryAndStreamed([&](RR_ImageWriter* wr) { return image->Convolv(mask.data(), msize, wr); }),
                  ReferenceConvolution(pixels, w, h, c.samples, mask, msize));
        EXPECT_EQ(test::InMemoryAndStreamed([&](RR_ImageWriter* wr) { return image->MedianFilt(msize, wr); }),
                  ReferenceMedian(pixels, w, h, c.samples, msize));
      }
}

TEST(Neighbourhood, FileSourceIsReadOnceThroughAnEnlargedRing) {
  const test::TempFolder folder;
  const int w = 7, h = 6;
  const Bytes pixels = test::RandomBytes(w * h, 3);
  // Twenty-five weights of 0.04 sum to about 1, which makes this a plain average.
  const std::vector<float> mask(25, 0.04f);
  SmartPtr<RR_Image> source = test::StreamedFromFile(folder, w, h, 1, pixels);
  ASSERT_NE(source, nullptr);
  SmartPtr<RR_Image> convolved = source->Convolv(const_cast<float*>(mask.data()), 5, nullptr);
  ASSERT_NE(convolved, nullptr);
  EXPECT_EQ(test::PixelsOf(*convolved), ReferenceConvolution(pixels, w, h, 1, mask, 5));
  // The row buffer has grown to the window height of 5 and no further. The image has 6 rows, so it
  // was never held whole.
  EXPECT_EQ(source->GetImageData()->GetBufHeight(), 5);
  for (int size : {3, 5}) {
    // Each size needs a new source, because a filter pass has already read the file and enlarged
    // its ring.
    SmartPtr<RR_Image> again = test::StreamedFromFile(folder, w, h, 1, pixels);
    SmartPtr<RR_Image> median = again->MedianFilt(size, nullptr);
    ASSERT_NE(median, nullptr);
    EXPECT_EQ(test::PixelsOf(*median), ReferenceMedian(pixels, w, h, 1, size));
    EXPECT_EQ(again->GetImageData()->GetBufHeight(), size);
  }
}

TEST(Neighbourhood, WorkersRefuseOutputsOfAnotherShape) {
  SmartPtr<RR_Image> rgb = test::MemoryImage<RR_RGBImage>(4, 3, Bytes(36, 9));
  SmartPtr<RR_Image> grey = test::MemoryImage<RR_GRAYImage>(4, 3, Bytes(12, 9));
  SmartPtr<RR_Image> narrow = test::MemoryImage<RR_RGBImage>(3, 3, Bytes(27, 9));
  float mask[9] = {};
  // The inner check covers the return value and the outer one the printed text, both from a single
  // call.
  EXPECT_EQ(test::Printed([&] { EXPECT_EQ(rgb->DoConvolv(mask, 3, grey), 0); }),
            "RR_Image::DoConvolv>> failed GetOutputRowPointer at row 0\n");
  EXPECT_EQ(test::Printed([&] { EXPECT_EQ(rgb->DoMedianFilt(3, narrow), 0); }),
            "RR_Image::DoMedianFilt>> failed GetOutputRowPointer at row 0\n");
  // Factors of 2 and 2 turn the 4 x 3 image into 8 x 6, which a 3 x 3 output cannot take.
  EXPECT_EQ(test::Printed([&] { EXPECT_EQ(rgb->DoInterpolate(2, 2, 1, narrow), 0); }),
            "RR_Image::DoInterpolate>> failed GetOutputRowPointer at row 0\n");
  // A vertical factor of 0 asks for no row.
  SmartPtr<RR_Image> wide = test::MemoryImage<RR_RGBImage>(8, 3, Bytes(72, 9));
  // The worker itself accepts the factor 0 and reports success, while Interpolate refuses it, as
  // RefusedArguments shows. The output still has to be 4 x 2 = 8 pixels wide.
  EXPECT_EQ(rgb->DoInterpolate(2, 0, 2, wide), 1);
  EXPECT_EQ(test::PixelsOf(*wide), Bytes(72, 9));
}

TEST(Neighbourhood, ConvolutionSumsInSinglePrecision) {
  float box[9];
  // As a float, 1/9 is slightly too large, so nine exact products with 255 would add up to just
  // over 255. Rounding after each float addition ends just under it instead, and truncation then
  // gives 254. A change to double sums would therefore break the second level below.
  std::fill(box, box + 9, 1.0f / 9);
  for (unsigned char level : {100, 255}) {
    SmartPtr<RR_Image> image = test::MemoryImage<RR_GRAYImage>(5, 4, Bytes(20, level));
    const Bytes out = test::InMemoryAndStreamed([&](RR_ImageWriter* w) { return image->Convolv(box, 3, w); });
    EXPECT_EQ(out, Bytes(20, level == 100 ? 100 : 254));
  }
  float negative[9];
  // With every weight at -1 no sum can be above 0, so the whole result sits at the lower clamp.
  std::fill(negative, negative + 9, -1.0f);
  SmartPtr<RR_Image> rgb = test::MemoryImage<RR_RGBImage>(3, 3, test::RowPattern(3, 3, 3));
  EXPECT_EQ(test::PixelsOf(*rgb->Convolv(negative, 3, nullptr)), Bytes(27, 0));
}

TEST(Neighbourhood, ConvolutionBordersRepeatRowsAndMirrorColumns) {
  // A mask that picks the pixel two columns left (j = 0 of a 5-wide mask).
  float left2[25] = {};
  // Row 2 is the centre row of the mask and column 0 lies two to the left of its centre. Pixels 2
  // and 3 read columns 0 and 1 directly, which gives the 10 and 20 at the end.
  left2[2 * 5 + 0] = 1;
  SmartPtr<RR_Image> grey = test::MemoryImage<RR_GRAYImage>(4, 1, {10, 20, 30, 40});
  // Column -2 reads column 1, -1 reads column 0.
  EXPECT_EQ(test::PixelsOf(*grey->Convolv(left2, 5, nullptr)), (Bytes{20, 10, 10, 20}));
  float down2[25] = {};
  // Rows past the bottom repeat the last row, so all three pixels read the value 3. Mirrored rows
  // would instead give 2 for the last pixel, as row 4 would then read row 1.
  down2[4 * 5 + 2] = 1; // two rows below
  SmartPtr<RR_Image> column = test::MemoryImage<RR_GRAYImage>(1, 3, {1, 2, 3});
  EXPECT_EQ(test::PixelsOf(*column->Convolv(down2, 5, nullptr)), (Bytes{3, 3, 3}));
}

TEST(Neighbourhood, MedianFilter) {
  Bytes field(25, 10);
  // Index 12 is the centre of the 5 x 5 field. A single outlier among nine values can never be the
  // fifth in order, so the speck disappears.
  field[12] = 250;
  SmartPtr<RR_Image> speck = test::MemoryImage<RR_GRAYImage>(5, 5, field);
  EXPECT_EQ(test::InMemoryAndStreamed([&](RR_ImageWriter* w) { return speck->MedianFilt(3, w); }),
            Bytes(25, 10));
  Bytes edge(25);
  // Columns 0 and 1 are black and the rest 200. A window centred on column 1 holds six zeros and
  // three 200s, one on column 2 the reverse, so the median leaves the edge where it is.
  for (int i = 0; i < 25; ++i) edge[i] = i % 5 < 2 ? 0 : 200;
  SmartPtr<RR_Image> straight = test::MemoryImage<RR_GRAYImage>(5, 5, edge);
  EXPECT_EQ(test::PixelsOf(*straight->MedianFilt(3, nullptr)), edge);
  // The sorting network agrees with a full sort on random colour data.
  std::mt19937 random(7);
  Bytes noise(8 * 6 * 4);
  for (auto& v : noise) v = static_cast<unsigned char>(random());
  SmartPtr<RR_Image> cmyk = test::MemoryImage<RR_CMYKImage>(8, 6, noise);
  const Bytes three = test::InMemoryAndStreamed([&](RR_ImageWriter* w) { return cmyk->MedianFilt(3, w); });
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x)
      for (int s = 0; s < 4; ++s) {
        Bytes window;
        for (int i = -1; i <= 1; ++i)
          for (int j = -1; j <= 1; ++j) {
            const int r = std::min(5, std::max(0, y + i));
            // With one column on each side, clamping and mirroring agree: column -1 reads 0 and
            // column 8 reads 7.
            const int c = x + j < 0 ? 0 : x + j > 7 ? 7 : x + j;
            window.push_back(noise[(r * 8 + c) * 4 + s]);
          }
        std::sort(window.begin(), window.end());
        ASSERT_EQ(three[(y * 8 + x) * 4 + s], window[4]) << x << "," << y;
      }
  // Only the call is exercised here; the values of the 5-wide filter are compared with a reference
  // in the first test of the group.
  test::InMemoryAndStreamed([&](RR_ImageWriter* w) { return cmyk->MedianFilt(5, w); });
}

TEST(Neighbourhood, Enlargement) {
  SmartPtr<RR_Image> pixel = test::MemoryImage<RR_RGBImage>(1, 1, {1, 2, 3});
  // The arguments are the horizontal factor, the vertical factor and the order, where 1 repeats
  // pixels and 2 is bilinear.
  SmartPtr<RR_Image> repeated = pixel->Interpolate(3, 2, 1, nullptr);
  ASSERT_NE(repeated, nullptr);
  EXPECT_EQ(repeated->GetWidth(), 3);
  EXPECT_EQ(repeated->GetHeight(), 2);
  EXPECT_EQ(test::PixelsOf(*repeated), (Bytes{1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3}));
  // With factor 2 the weights are 3/4 and 1/4, then 1/4 and 3/4. The first pixel gives 25 and 75,
  // and the last one, whose right neighbour is itself, gives 100 twice.
  SmartPtr<RR_Image> row = test::MemoryImage<RR_GRAYImage>(2, 1, {0, 100});
  EXPECT_EQ(test::InMemoryAndStreamed([&](RR_ImageWriter* w) { return row->Interpolate(2, 1, 2, w); }),
            (Bytes{25, 75, 100, 100}));
  // Bilinear weights (2k + 1, 2 vscale - 2k - 1) by (2j + 1, 2 hscale - 2j - 1),
  // the last row and column repeated, on every sample.
  const Bytes codes = test::RowPattern(3, 2, 3);
  SmartPtr<RR_Image> lhc = test::MemoryImage<RR_LHCImage>(3, 2, codes);
  Bytes expected;
  // The loops follow the output's raster order: k runs over the 3 output rows made from each
  // source row and j over the 2 output columns made from each source column.
  for (int y = 0; y < 2; ++y)
    for (int k = 0; k < 3; ++k)
      for (int x = 0; x < 3; ++x)
        for (int j = 0; j < 2; ++j)
          for (int s = 0; s < 3; ++s) {
            // Here a + b = 6 and c + d = 4, so the four products add up to 24, the divisor below.
            // For k = 0 and j = 0 they are 15, 5, 3 and 1.
            const int a = 2 * k + 1, b = 6 - a, c = 2 * j + 1, d = 4 - c;
            // Row index 1 and column index 2 are the last ones of the 3 x 2 image, and the clamp
            // repeats them.
            auto p = [&](int r, int q) { return codes[(std::min(r, 1) * 3 + std::min(q, 2)) * 3 + s]; };
            expected.push_back(static_cast<unsigned char>(
                (b * d * p(y, x) + b * c * p(y, x + 1) + a * d * p(y + 1, x) + a * c * p(y + 1, x + 1)) / 24));
          }
  EXPECT_EQ(test::InMemoryAndStreamed([&](RR_ImageWriter* w) { return lhc->Interpolate(2, 3, 2, w); }), expected);
}

TEST(Neighbourhood, RefusedArguments) {
  SmartPtr<RR_Image> rgb = test::MemoryImage<RR_RGBImage>(2, 2, Bytes(12, 5));
  float mask[9] = {};
  struct Case {
    std::function<SmartPtr<RR_Image>()> call;
    std::string message;
  };
  // The prefix shows which check stopped the call. An even mask size is turned down by the
  // odd-number check, while size 1 is odd, passes that and meets the minimum size check. In the
  // last case 2 x 2^30 = 2^31 is one more than a 32-bit int can hold, so no image of that width is
  // created.
  const Case cases[] = {
      {[&] { return rgb->Convolv(nullptr, 3, nullptr); }, "RR_RGBImage::Convolv>> NULL mask was passed!\n"},
      {[&] { return rgb->Convolv(mask, 4, nullptr); }, "RR_RGBImage::Convolv>> mask size (4) not an odd number!\n"},
      {[&] { return rgb->Convolv(mask, 1, nullptr); },
       "RR_Image::DoConvolv>> convolution mask size (1) must be larger than 1\n"},
      {[&] { return rgb->MedianFilt(2, nullptr); }, "RR_RGBImage::MedianFilt>> mask size (2) not an odd number!\n"},
      {[&] { return rgb->MedianFilt(1, nullptr); }, "RR_Image::DoMedianFilt>> window size (1) must be larger than 1\n"},
      {[&] { return rgb->Interpolate(1, 2, 1, nullptr); }, "RR_Image::DoInterpolate>> cannot accept negtive hscale (1)!\n"},
      {[&] { return rgb->Interpolate(2, 0, 1, nullptr); }, "RR_Image::DoInterpolate>> cannot accept negtive vscale (0)!\n"},
      {[&] { return rgb->Interpolate(2, 2, 3, nullptr); },
       "RR_Image::DoInterpolate>> order can only be in [1(pixel repeatition),2(bilinear,default)]!\n\n"},
      {[&] { return rgb->Interpolate(1 << 30, 2, 1, nullptr); }, "RR_RGBImage::Interpolate>> failed creating RR_RGBImage\n"},
  };
  for (const Case& c : cases) {
    SmartPtr<RR_Image> result;
    // The texts are compared whole, down to the spelling and the line ends, so any rewording of a
    // library message has to be repeated in the table.
    EXPECT_EQ(test::Printed([&] { result = c.call(); }), c.message);
    EXPECT_EQ(result, nullptr) << c.message;
  }
}

TEST(Neighbourhood, GaussianMasks) {
  float mask[25];
  double exact[25];
  MakeGaussian(mask, 5, 1.0);
  MakeGaussianMask(exact, 5, 1.0);
  double sum = 0;
  for (int k = 0; k < 25; ++k) {
    sum += exact[k];
    // The float mask must be the double mask rounded value by value, not a separate computation.
    EXPECT_EQ(mask[k], static_cast<float>(exact[k]));
    // The mask is unchanged by a half turn: entry 0 pairs with 24, and the centre, 12, with
    // itself.
    EXPECT_DOUBLE_EQ(exact[k], exact[24 - k]);
    // Swapping row and column must change nothing either: k = 7 is row 1, column 2, and its
    // partner is 2 * 5 + 1 = 11.
    EXPECT_DOUBLE_EQ(exact[k], exact[(k % 5) * 5 + k / 5]);
  }
  EXPECT_NEAR(sum, 1.0, 1e-12);
  // The ratio cancels the scaling that makes the sum 1, leaving only the falloff. The corner is
  // two rows and two columns from the centre, a squared distance of 8, and has to come out at
  // exp(-2).
  EXPECT_NEAR(exact[0] / exact[12], std::exp(-2.0), 1e-12);
}

} // namespace
} // namespace redeyeimage
} // namespace tessal
