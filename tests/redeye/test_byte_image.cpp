// The detector's 8-bit image and label matrix: windows, thresholds, the
// scalers' shared boundary pixels, histograms, turns, padding and the
// conversions, on small images whose results are written out by hand.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "redeye/ByteImage.h"

namespace tessal {
namespace redeye {
namespace {

// Takes the height before the width, with the pixels row by row. A wrong pixel count is recorded
// as a failure but does not stop the test. The vector ends with this function, so the tests rely
// on cImage keeping its own copy of the pixels.
std::unique_ptr<cImage> Image(int h, int w, std::vector<unsigned char> pixels) {
  EXPECT_EQ(pixels.size(), static_cast<size_t>(w) * h);
  return std::unique_ptr<cImage>(new cImage(h, w, pixels.data()));
}

// Null is recorded as a failure and returned as an empty vector, so a refused operation fails its
// comparison and does not crash the run.
std::vector<unsigned char> Pixels(const cImage* image) {
  EXPECT_NE(image, nullptr);
  return image ? std::vector<unsigned char>(image->p, image->p + image->size()) : std::vector<unsigned char>();
}

TEST(ByteImage, WindowsCopiesAndBlocks) {
  auto image = Image(2, 3, {1, 2, 3, 4, 5, 6});
  std::unique_ptr<cImage> whole(image->copy(0, 0, 3, 2));
  EXPECT_EQ(Pixels(whole.get()), Pixels(image.get()));
  // The last two arguments are width and height, the reverse of the constructor's order. A
  // full-size window moved by one no longer fits and gives null; it is not clipped.
  EXPECT_EQ(image->copy(1, 0, 3, 2), nullptr);
  EXPECT_EQ(image->copy(-1, 0, 1, 1), nullptr);
  std::unique_ptr<cImage> window(image->copy(1, 1, 2, 1));
  EXPECT_EQ(Pixels(window.get()), (std::vector<unsigned char>{5, 6}));
  // Rows 0 and 1 of columns 1 and 2: 2, 3 from the first row and 5, 6 from the second.
  const cImage block = image->_(0, 2, 1, 2);
  EXPECT_EQ(Pixels(&block), (std::vector<unsigned char>{2, 3, 5, 6}));
  cImage target(2, 2, static_cast<unsigned char>(9));
  // Source row 0, column 1 goes to target row 1, column 0, as 1 row of 2 columns. Row 0 of the
  // target keeps its 9s.
  EXPECT_EQ(copy(image.get(), 0, 1, &target, 1, 0, 1, 2), 1);
  EXPECT_EQ(Pixels(&target), (std::vector<unsigned char>{9, 9, 2, 3}));
  EXPECT_EQ(copy(image.get(), 0, 2, &target, 0, 0, 1, 2), 0) << "past the source's width";
  cImage other(3, 2, static_cast<unsigned char>(0));
  // A 3 x 2 image does not fit a 2 x 2 one: the member copy returns 0 when the sizes differ.
  EXPECT_EQ(target.copy(&other), 0);
}

TEST(ByteImage, ThresholdMaskAndReplace) {
  auto image = Image(1, 4, {9, 10, 11, 200});
  image->threshold(10);
  EXPECT_EQ(Pixels(image.get()), (std::vector<unsigned char>{0, 0, 255, 255})) << "equal to t stays 0";
  auto mask = Image(1, 4, {0, 1, 0, 1});
  // Pixels whose mask is 0 take the value, the others stay: 0, 0, 255, 255 becomes 7, 0, 7, 255.
  EXPECT_EQ(image->mask_image(mask.get(), 7), 1);
  EXPECT_EQ(Pixels(image.get()), (std::vector<unsigned char>{7, 0, 7, 255}));
  image->replaceValue(7, 3);
  // 256 matches no 8-bit pixel. If it were cut to a byte it would become 0 and turn the second
  // pixel into 1.
  image->replaceValue(256, 1);
  EXPECT_EQ(Pixels(image.get()), (std::vector<unsigned char>{3, 0, 3, 255}));
}

TEST(ByteImage, AxisScalersShareTheirBoundaryPixel) {
  auto wide = Image(1, 4, {10, 20, 30, 41});
  // The third pixel, 30, lies on the boundary and counts in both means. The second mean, 35.5, is
  // cut to 35.
  std::unique_ptr<cImage> narrow(wide->Scale2Col(2));
  EXPECT_EQ(Pixels(narrow.get()), (std::vector<unsigned char>{20, 35})) << "(10+20+30)/3, (30+41)/2";
  auto two = Image(1, 2, {1, 2});
  std::unique_ptr<cImage> four(two->Scale2Col(4));
  EXPECT_EQ(Pixels(four.get()), (std::vector<unsigned char>{1, 1, 2, 2}));
  auto column = Image(2, 1, {1, 2});
  std::unique_ptr<cImage> tall(column->Scale2Row(4));
  EXPECT_EQ(Pixels(tall.get()), (std::vector<unsigned char>{1, 1, 2, 2}));
  EXPECT_EQ(two->Scale2Col(0), nullptr);
  // Both axes at once: the columns are averaged to 20, 35 and the single row is repeated.
  std::unique_ptr<cImage> both(wide->Scale2Size(2, 2));
  EXPECT_EQ(Pixels(both.get()), (std::vector<unsigned char>{20, 35, 20, 35}));
}

TEST(ByteImage, ScalingThroughTheRowScaler) {
  auto image = Image(2, 2, {1, 2, 3, 4});
  std::unique_ptr<cImage> nearest(image->FastScale2Size(4, 4, 0));
  EXPECT_EQ(Pixels(nearest.get()), (std::vector<unsigned char>{1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4}));
  // Averaging equal pixels must give back exactly 77, so any loss through rounding or weights that
  // do not sum to one would show here.
  cImage flat(6, 9, static_cast<unsigned char>(77));
  std::unique_ptr<cImage> averaged(flat.FastScale2Size(2, 3, -1));
  EXPECT_EQ(Pixels(averaged.get()), std::vector<unsigned char>(6, 77));
  EXPECT_EQ(image->FastScale2Size(0, 4, 0), nullptr);
  EXPECT_EQ(image->FastScale2Size(4, 40000, 0), nullptr);
}

TEST(ByteImage, IntegerAndFreeScaling) {
  std::vector<unsigned char> pixels(25);
  for (int i = 0; i < 25; ++i) pixels[i] = static_cast<unsigned char>(i * 4);
  auto image = Image(5, 5, pixels);
  // A negative factor shrinks and a positive one enlarges. 5 is not a multiple of 2, so the fifth
  // row and column are left out.
  std::unique_ptr<cImage> half(image->scale(-2));
  // Means of the top-left 4 x 4 in 2 x 2 blocks: (0+4+20+24)/4 ...
  EXPECT_EQ(Pixels(half.get()), (std::vector<unsigned char>{12, 20, 52, 60}));
  auto small = Image(1, 2, {5, 6});
  std::unique_ptr<cImage> big(small->scale(2));
  EXPECT_EQ(Pixels(big.get()), (std::vector<unsigned char>{5, 5, 6, 6, 5, 5, 6, 6}));
  EXPECT_EQ(small->scale(0), nullptr);
  // Two arguments are the new height and width: 2 rows of 4 pixels.
  std::unique_ptr<cImage> grown(small->scale(2, 4));
  EXPECT_EQ(Pixels(grown.get()), (std::vector<unsigned char>{5, 5, 6, 6, 5, 5, 6, 6}));
  std::unique_ptr<cImage> shrunk(image->scale(1, 1));
  EXPECT_EQ(Pixels(shrunk.get()), (std::vector<unsigned char>{48})) << "mean of all 25";
  EXPECT_EQ(image->scale(6, 4), nullptr) << "one side grows, the other shrinks";
}

TEST(ByteImage, HistogramEqualisationAndSpecification) {
  cImage zeros(3, 3, static_cast<unsigned char>(0));
  zeros.hist_equalize();
  EXPECT_EQ(Pixels(&zeros), std::vector<unsigned char>(9, 0));
  cImage flat(3, 3, static_cast<unsigned char>(77));
  flat.hist_equalize();
  // A single level above 0 goes to 255, whereas an image of zeros stays 0.
  EXPECT_EQ(Pixels(&flat), std::vector<unsigned char>(9, 255));
  auto ramp = Image(1, 4, {0, 1, 2, 3});
  // Each level becomes its cumulative share of 255, cut to a whole number: 2/4 gives 127 and 3/4
  // gives 191. Level 0 is the exception and stays 0, although its share is 1/4.
  ramp->hist_equalize();
  EXPECT_EQ(Pixels(ramp.get()), (std::vector<unsigned char>{0, 127, 191, 255}));
  std::unique_ptr<cHistogram> histogram(ramp->GetHistogram());
  EXPECT_EQ(histogram->binNum, 256);
  EXPECT_EQ(histogram->bin[127], 1);
  // A grey level and not a count: no bin here holds more than 1.
  EXPECT_EQ(histogram->max, 255.0);
  // A target putting everything at 200 maps every value above 0 there.
  std::vector<double> target(256, 0.0);
  target[200] = 1.0;
  auto values = Image(1, 3, {0, 5, 9});
  values->hist_specification(target.data());
  EXPECT_EQ(Pixels(values.get()), (std::vector<unsigned char>{0, 200, 200}));
}

TEST(ByteImage, QuarterTurnsFlipsAndPadding) {
  auto image = Image(2, 3, {1, 2, 3, 4, 5, 6});
  std::unique_ptr<cImage> cw(image->Rotate90(1)), ccw(image->rotate90(-1));
  EXPECT_EQ(cw->h, 3);
  EXPECT_EQ(Pixels(cw.get()), (std::vector<unsigned char>{4, 1, 5, 2, 6, 3}));
  EXPECT_EQ(Pixels(ccw.get()), (std::vector<unsigned char>{3, 6, 2, 5, 1, 4}));
  EXPECT_EQ(image->Rotate90(0), nullptr);
  // Returns 0 although the image has changed, so this 0 does not mean refusal as it does for copy.
  // Flipping both axes reverses the whole buffer.
  EXPECT_EQ(image->flip(1, 1), 0);
  EXPECT_EQ(Pixels(image.get()), (std::vector<unsigned char>{6, 5, 4, 3, 2, 1}));
  std::vector<unsigned char> pixels(30);
  for (int i = 0; i < 30; ++i) pixels[i] = static_cast<unsigned char>(i + 1);
  auto five = Image(5, 6, pixels);
  // Both sides grow to the next multiple of 4, so 5 x 6 becomes 8 x 8. The last argument chooses
  // zeros or repeated edge pixels.
  std::unique_ptr<cImage> zeroPad(pad(five.get(), 4, 0)), edgePad(pad(five.get(), 4, 1));
  ASSERT_EQ(zeroPad->h, 8);
  ASSERT_EQ(zeroPad->w, 8);
  EXPECT_EQ(zeroPad->p[7], 0);
  EXPECT_EQ(zeroPad->p[8 * 5], 0);
  EXPECT_EQ(edgePad->p[7], 6) << "rows continued with their last pixel";
  EXPECT_EQ(edgePad->p[8 * 7 + 7], 30) << "added rows repeat the last row";
  // Row 6 is an added row; column 2 of the last source row, 25 to 30, is 27.
  EXPECT_EQ(edgePad->p[8 * 6 + 2], 27);
}

TEST(ByteImage, GaussianMaskAndSeparableFilter) {
  double mask[5];
  GetGaussianFilter(mask, 1.0);
  EXPECT_NEAR(mask[0] + mask[1] + mask[2] + mask[3] + mask[4], 1.0, 1e-12);
  EXPECT_DOUBLE_EQ(mask[0], mask[4]);
  cImage flat(4, 5, static_cast<unsigned char>(100)), out(4, 5, static_cast<unsigned char>(0));
  // The weights sum to 1. If neighbours beyond the edge counted as 0, an edge pixel would drop
  // from 100 to 75.
  const double box[3] = {0.25, 0.5, 0.25};
  EXPECT_EQ(flat.DoSeConvolv(box, 3, &out), 1);
  EXPECT_EQ(Pixels(&out), std::vector<unsigned char>(20, 100)) << "a flat image stays flat, edges included";
  // A mask of even length has no middle entry and is refused.
  EXPECT_EQ(flat.DoSeConvolv(box, 2, &out), 0);
}

TEST(LabelMatrix, ConversionsToAndFromTheByteImage) {
  UShortMatrix labels(1, 3, static_cast<unsigned short>(0));
  labels.p[0] = 30000, labels.p[1] = 15000;
  cImage image(1, 3, static_cast<unsigned char>(1));
  // Labels too large for a byte are scaled: 30000 becomes 255 and 15000 becomes 127. The second
  // call has 200 as its largest label and keeps the values as they are.
  Convert2Image(&labels, &image);
  EXPECT_EQ(Pixels(&image), (std::vector<unsigned char>{255, 127, 0}));
  labels.p[0] = 200, labels.p[1] = 3;
  Convert2Image(&labels, &image);
  EXPECT_EQ(Pixels(&image), (std::vector<unsigned char>{200, 3, 0}));
  Convert2BinaryImage(&labels, &image);
  EXPECT_EQ(Pixels(&image), (std::vector<unsigned char>{255, 255, 0}));
  Convert2BinaryShortMatrix(&image, &labels, 30000);
  EXPECT_EQ(std::vector<unsigned short>(labels.p, labels.p + 3), (std::vector<unsigned short>{30000, 30000, 0}));
  // Only widens the bytes: 255 stays 255, so the scaling of Convert2Image is not undone.
  Convert2ShortMatrix(&image, &labels);
  EXPECT_EQ(std::vector<unsigned short>(labels.p, labels.p + 3), (std::vector<unsigned short>{255, 255, 0}));
  // Only the low 16 bits are kept.
  labels.setToValue(0x12345);
  EXPECT_EQ(labels.p[2], 0x2345);
}

} // namespace
} // namespace redeye
} // namespace tessal
