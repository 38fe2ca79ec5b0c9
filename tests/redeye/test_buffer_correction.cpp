// The buffer correction as the host calls it from the loaded plug-in: its
// result codes, the recolouring of a pupil, the catchlight rule, and the
// row-sum feathering checked against the plain disc-by-disc form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "bundle/Bundle.h"
#include "redeye/BufferCorrection.h"

namespace tessal {
namespace redeye {
namespace {

using Correct = int (*)(unsigned char*, unsigned char*, int, int, int, int, int, int, int);

// Loads the plug-in anew for each test. A fatal failure in SetUp keeps the test body from running,
// so the bodies call both pointers without checking them.
class BufferCorrection : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(plugin_.IsLoaded()) << plugin_.Error();
    rgb_ = plugin_.ResolveAs<Correct>("ccmCorrectBufferRGB");
    rgba_ = plugin_.ResolveAs<Correct>("ccmCorrectBufferRGBA");
    ASSERT_TRUE(rgb_ && rgba_);
  }
  platform::Bundle plugin_{TESSAL_PLUGIN_PATH};
  Correct rgb_ = nullptr;
  Correct rgba_ = nullptr;
};

// The plain form of the feathering: every disc position tested one by one.
std::vector<unsigned char> FeatherDirect(std::vector<unsigned char> mask, int w, int h, int feather,
                                         bool adaptive) {
  // The centre is the mean position of the marked pixels, cut to whole pixels. An empty mask has
  // no mean, so the centre falls back to 0, 0 instead of dividing by zero.
  long long sx = 0, sy = 0, n = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (mask[y * w + x]) sx += x, sy += y, ++n;
  const int cx = n ? static_cast<int>(sx / n) : 0, cy = n ? static_cast<int>(sy / n) : 0;
  const int R = feather / 2;
  // Counts the positions of a full disc once: 1 for R = 0, 5 for R = 1.
  int area = 0;
  for (int dy = -R; dy <= R; ++dy)
    for (int dx = -R; dx <= R; ++dx) area += std::sqrt(double(dx * dx + dy * dy)) <= R;
  // The weights go to a second buffer, because each disc has to read the membership bits as they
  // were before feathering.
  std::vector<unsigned char> out = mask;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int r = R;
      if (adaptive) {
        // The adaptive radius grows with the square of the distance from the centre and reaches R
        // at distance R. With R = 10 and distance 5, d is 0.5 and r is 0.25 * 10, cut to 2. The
        // tests on R avoid a division by zero when the feather is 0 or 1.
        const double d = R ? std::sqrt(double((x - cx) * (x - cx) + (y - cy) * (y - cy))) / R : 0;
        r = R ? static_cast<int>(std::min(1.0, d * d) * R) : 0;
      }
      int set = 0, count = 0;
      for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx) {
          const int xx = x + dx, yy = y + dy;
          // Positions outside the mask add to neither count. The adaptive form divides by count,
          // so the border does not lower its weights; the fixed form divides by the full area, so
          // there it does.
          if (xx < 0 || yy < 0 || xx >= w || yy >= h || std::sqrt(double(dx * dx + dy * dy)) > r) continue;
          ++count;
          set += mask[yy * w + xx] & 1;
        }
      // Bit 0 keeps the membership and the upper seven bits carry the weight. One marked position
      // out of 5 gives 51, stored as 51 for a member and 50 for a non-member; full coverage gives
      // 255 or 254. The disc's own centre is counted, so count is at least 1.
      const int weight = static_cast<int>(double(set) / (adaptive ? count : area) * 255);
      out[y * w + x] = static_cast<unsigned char>((weight & ~1) | (mask[y * w + x] & 1));
    }
  return out;
}

std::vector<unsigned char> Blob(int w, int h, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<unsigned char> mask(static_cast<size_t>(w) * h);
  const double cx = w * 0.45, cy = h * 0.55, rx = w * 0.35, ry = h * 0.3;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double e = (x - cx) * (x - cx) / (rx * rx) + (y - cy) * (y - cy) / (ry * ry);
      // Stores 1 or 0, so membership is already in bit 0, where the shape functions read it. The
      // random draw happens only outside the ellipse, and the fixed seed repeats the same specks.
      mask[y * w + x] = e < 1 || random() % 11 == 0; // a pupil and scattered specks
    }
  return mask;
}

TEST(MaskFeathering, RowSumsGiveTheBytesOfTheDiscByDiscForm) {
  // The feathers give radii 0, 1, 5, 10, 10 and 1. In the 9 by 40 mask a full disc, 21 pixels
  // across, is wider than the mask, so its rows are cut on both sides.
  struct Case {
    int w, h, feather;
  } cases[] = {{1, 1, 0}, {7, 5, 3}, {23, 17, 11}, {40, 31, 20}, {9, 40, 20}, {33, 33, 2}};
  for (const Case& c : cases) {
    for (bool adaptive : {true, false}) {
      std::vector<unsigned char> mask = Blob(c.w, c.h, c.w * 31 + c.h);
      // The expected bytes are worked out first, because the functions under test overwrite the
      // mask in place.
      const std::vector<unsigned char> want = FeatherDirect(mask, c.w, c.h, c.feather, adaptive);
      ASSERT_TRUE(adaptive ? ccmShapeFeatherMaskAdaptive(mask.data(), c.w, c.h, c.feather)
                           : ccmShapeFeatherMask(mask.data(), c.w, c.h, c.feather));
      EXPECT_EQ(mask, want) << c.w << "x" << c.h << " feather " << c.feather << (adaptive ? " adaptive" : " fixed");
    }
  }
}

TEST(MaskFeathering, FeatherMaskTakesAnyNonZeroByteAsMember) {
  std::vector<unsigned char> mask = Blob(21, 19, 5), marked = mask;
  // The value 0x82 is a member only if the whole byte is tested. ccmFeatherMask must bring such
  // bytes to the bit 0 form before it feathers to match the adaptive result.
  for (unsigned char& m : marked) m = m ? 0x80 | 0x2 : 0; // non-zero, bit 0 clear
  ASSERT_TRUE(ccmShapeFeatherMaskAdaptive(mask.data(), 21, 19, 9));
  ASSERT_TRUE(ccmFeatherMask(marked.data(), 21, 19, 9));
  EXPECT_EQ(marked, mask);
}

TEST(MaskFeathering, DefaultFeatherIsTheRadiusOfADiscOfTheMasksArea) {
  struct Case {
    // The radius is the square root of marked / pi, rounded to nearest: 7 gives 1.49 and so 1, 8
    // gives 1.60 and so 2.
    int marked, feather;
  } cases[] = {{0, 0}, {1, 1}, {7, 1}, {8, 2}, {314, 10}, {1000, 18}};
  for (const Case& c : cases) {
    std::vector<unsigned char> mask(1000, 0);
    std::fill(mask.begin(), mask.begin() + c.marked, 3);
    EXPECT_EQ(ccmEstimateFeather(mask.data(), 40, 25), c.feather) << c.marked;
  }
}

// What one pixel becomes, with its feathered mask byte m and the gain.
void Recoloured(const unsigned char* in, unsigned char m, double gain, unsigned char* out) {
  const double R = in[0], G = in[1], B = in[2];
  // A mask byte of 255 makes alpha 0, which removes the chroma and applies the full gain; 0 makes
  // alpha 1 and leaves luma and chroma as they were.
  const double alpha = 1 - m / 255.0;
  const double y = 65.481 * R + 128.553 * G + 24.966 * B + 4080;
  const double cb = (-37.797 * R - 74.203 * G + 112 * B) * alpha;
  const double cr = (112 * R - 93.786 * G - 18.214 * B) * alpha;
  // The gain works on y with its offset of 4080 included, and the offset comes off only
  // afterwards. Taking it off first would give a different brightness.
  const double L = ((1 - alpha) * gain + alpha) * y - 4080;
  const double v[3] = {L * 0.00456621 + 0.00625893 * cr, L * 0.00456621 - 0.00153632 * cb - 0.00318811 * cr,
                       L * 0.00456621 + 0.00791071 * cb};
  // The limits are applied before the cast, since converting a double outside the byte range is
  // undefined. The cast then drops the fraction.
  for (int i = 0; i < 3; ++i) out[i] = v[i] > 255 ? 255 : v[i] < 0 ? 0 : static_cast<unsigned char>(v[i]);
}

TEST_F(BufferCorrection, RefusesBadArgumentsInOrderAndChangesNothing) {
  struct Case {
    // Several rows break more than one rule, and the expected code shows which check comes first:
    // image, then rectangle, then feather. The row with INT32_MIN and INT32_MAX spans more columns
    // than an int can count, so subtracting the two would overflow.
    int w, h, firstCol, firstRow, lastCol, lastRow, feather, result;
  } cases[] = {
      {0, 4, 0, 0, 0, 0, 0, kCcmBadImage},          // empty image, before the rectangle is looked at
      {4, 0, 9, 9, -9, -9, -1, kCcmBadImage},
      {32768, 1, 0, 0, 0, 0, 0, kCcmBadImage},      // beyond the detector's 16-bit sides
      {4, 4, 0, 0, 4, 3, 0, kCcmBadMaskRect},       // last column at the width
      {4, 4, 0, 0, 3, 4, 0, kCcmBadMaskRect},
      {4, 4, 2, 0, 1, 3, 0, kCcmBadMaskRect},       // empty rectangle
      {4, 4, -1, 0, 2, 3, 0, kCcmBadMaskRect},
      {4, 4, 0, -1, 3, 2, 0, kCcmBadMaskRect},
      {4, 4, INT32_MIN, 0, INT32_MAX, 3, 0, kCcmBadMaskRect},
      {4, 4, 0, 0, 3, 3, -1, kCcmBadFeather},
      {4, 4, 0, 0, 3, 3, 3, kCcmBadFeather},        // more than half the longer side
      {6, 4, 0, 0, 5, 1, 4, kCcmBadFeather},
      {4, 4, 0, 0, 3, 3, 2, kCcmDone},              // the whole image, the largest feather
      {6, 4, 0, 0, 5, 1, 3, kCcmDone},
  };
  for (const Case& c : cases) {
    // An empty or oversized image gets a one-pixel buffer, which is enough because a refused call
    // must not touch it.
    const size_t pixels = c.w > 0 && c.h > 0 && c.w <= 64 ? static_cast<size_t>(c.w) * c.h : 1;
    std::vector<unsigned char> image(pixels * 4, 0), mask(pixels, 0);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<unsigned char>(40 + i * 7);
    mask[0] = 1;
    const std::vector<unsigned char> image0 = image, mask0 = mask;
    for (Correct correct : {rgb_, rgba_}) {
      EXPECT_EQ(correct(image.data(), mask.data(), c.w, c.h, c.firstCol, c.firstRow, c.lastCol, c.lastRow,
                        c.feather),
                c.result)
          << c.w << "x" << c.h << " [" << c.firstCol << "," << c.lastCol << "]x[" << c.firstRow << ","
          << c.lastRow << "] feather " << c.feather;
      if (c.result != kCcmDone) {
        EXPECT_EQ(image, image0);
        EXPECT_EQ(mask, mask0);
      }
      // Restores both buffers so that the RGBA call starts from the same bytes as the RGB call.
      image = image0, mask = mask0;
    }
  }
  unsigned char mask = 1;
  EXPECT_EQ(rgb_(nullptr, &mask, 1, 1, 0, 0, 0, 0, 0), kCcmBadImage);
  unsigned char pixel[3] = {1, 2, 3};
  EXPECT_EQ(rgb_(pixel, nullptr, 1, 1, 0, 0, 0, 0, 0), kCcmBadMaskRect);
}

TEST_F(BufferCorrection, AnEmptyMaskChangesNeitherBuffer) {
  std::vector<unsigned char> image(5 * 5 * 3, 200), mask(3 * 3, 0);
  // No marked pixel means no mean luma to derive a gain from, yet the call reports success, not an
  // error.
  EXPECT_EQ(rgb_(image.data(), mask.data(), 5, 5, 1, 1, 3, 3, 1), kCcmDone);
  EXPECT_EQ(image, std::vector<unsigned char>(5 * 5 * 3, 200));
  EXPECT_EQ(mask, std::vector<unsigned char>(9, 0));
}

TEST_F(BufferCorrection, OnePixelTurnsGreyAtTheTargetLuma) {
  unsigned char pixel[3] = {200, 40, 50}, mask = 9, want[3];
  const double y = 65.481 * 200 + 128.553 * 40 + 24.966 * 50 + 4080;
  // Here y / 255 is 92.4, cut to 92, so the gain is 30 / 92. With full weight the three channels
  // all come out as 16.
  const double gain = 30.0 / static_cast<unsigned char>(y / 255.0);
  Recoloured(pixel, 255, gain, want);
  EXPECT_EQ(rgb_(pixel, &mask, 1, 1, 0, 0, 0, 0, 0), kCcmDone);
  EXPECT_EQ(mask, 255); // weight 254, member
  EXPECT_EQ(std::vector<unsigned char>(pixel, pixel + 3), std::vector<unsigned char>(want, want + 3));
  EXPECT_EQ(pixel[0], pixel[1]);
  EXPECT_EQ(pixel[1], pixel[2]);
}

TEST_F(BufferCorrection, SmallMasksKeepHardEdgesAndEveryPixelFollowsItsWeight) {
  // 7 marked pixels: default feather 1, radius 0.
  const int w = 6, h = 5;
  std::vector<unsigned char> image(w * h * 4);
  std::mt19937 random(3);
  for (unsigned char& b : image) b = static_cast<unsigned char>(random());
  const std::vector<unsigned char> image0 = image;
  std::vector<unsigned char> mask(4 * 3, 0);
  // The marker 200 has bit 0 clear, so this also shows that the correction accepts any non-zero
  // byte as a member.
  for (int i : {1, 2, 4, 5, 6, 9, 10}) mask[i] = 200;
  const std::vector<unsigned char> mask0 = mask;
  ASSERT_EQ(rgba_(image.data(), mask.data(), w, h, 1, 1, 4, 3, 0), kCcmDone);
  double sum = 0;
  // Mask index i maps to image row 1 + i / 4 and column 1 + i % 4, as the rectangle starts at 1,
  // 1. Index 6 is row 2, column 3.
  for (int i = 0; i < 12; ++i)
    if (mask0[i]) sum += 65.481 * image0[((1 + i / 4) * w + 1 + i % 4) * 4] +
                         128.553 * image0[((1 + i / 4) * w + 1 + i % 4) * 4 + 1] +
                         24.966 * image0[((1 + i / 4) * w + 1 + i % 4) * 4 + 2] + 4080;
  const double gain = 30.0 / static_cast<unsigned char>(sum / (255.0 * 7));
  // At radius 0 a disc is just its own pixel, so the weight is either full or zero.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(mask[i], mask0[i] ? 255 : 0) << i;
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      const unsigned char* before = &image0[(r * w + c) * 4];
      const unsigned char* after = &image[(r * w + c) * 4];
      EXPECT_EQ(after[3], before[3]) << "alpha is never touched";
      const bool inRect = r >= 1 && r <= 3 && c >= 1 && c <= 4;
      if (!inRect) {
        EXPECT_TRUE(std::equal(before, before + 4, after)) << r << "," << c;
        continue;
      }
      unsigned char want[3];
      Recoloured(before, mask[(r - 1) * 4 + c - 1], gain, want);
      EXPECT_TRUE(std::equal(want, want + 3, after)) << r << "," << c;
      // An unmarked pixel has weight 0 but still goes through the conversion and back, where
      // dropping the fraction can cost one step.
      if (!mask0[(r - 1) * 4 + c - 1]) {
        for (int k = 0; k < 3; ++k) EXPECT_LE(std::abs(after[k] - before[k]), 1) << "a near round trip";
      }
    }
}

TEST_F(BufferCorrection, ACatchlightInsideThePupilKeepsItsLumaAndLosesChromaByItsWeight) {
  const int n = 21;
  std::vector<unsigned char> image(n * n * 3), mask(n * n, 0);
  for (int i = 0; i < n * n; ++i) {
    const int y = i / n - 10, x = i % n - 10;
    // Marks a disc of radius 9 around the centre, except for one hole five columns to the right of
    // it.
    mask[i] = x * x + y * y <= 81 && (x != 5 || y != 0);
    image[i * 3] = 190, image[i * 3 + 1] = 40, image[i * 3 + 2] = 40;
  }
  unsigned char* spot = &image[(10 * n + 15) * 3];
  spot[0] = 230, spot[1] = 220, spot[2] = 200; // bright and unsaturated, left out of the mask, off the centre
  const double y = 65.481 * 230 + 128.553 * 220 + 24.966 * 200 + 4080;
  ASSERT_EQ(rgb_(image.data(), mask.data(), n, n, 0, 0, n - 1, n - 1, 6), kCcmDone);
  const unsigned char m = mask[10 * n + 15];
  // Feather 6 gives radius 3, a disc of 29 positions. Only the spot itself is unmarked, so the
  // plain form gives 28 / 29 * 255, cut to 246.
  ASSERT_GE(m, 128);
  EXPECT_EQ(m & 1, 0);
  const double after = 65.481 * spot[0] + 128.553 * spot[1] + 24.966 * spot[2] + 4080;
  EXPECT_NEAR(after, y, 3 * 255.0) << "luma kept (within the truncation of each byte)";
  // Red and blue start 30 apart. At weight 246 about 1 of that is left, and the 2 allows for the
  // dropped fractions.
  EXPECT_LT(spot[0] - spot[2], 30 * (1 - m / 255.0) + 2) << "chroma scaled by the weight";
  // The marked pixels around it turned dark grey.
  const unsigned char* pupil = &image[(10 * n + 6) * 3];
  // This pixel lies four columns left of the centre and has no unmarked pixel within radius 3, so
  // it takes the full correction.
  EXPECT_LT(pupil[0], 60);
  EXPECT_LE(std::abs(pupil[0] - pupil[1]), 3);
  for (int i = 0; i < n * n; ++i) {
    const int y2 = i / n - 10, x2 = i % n - 10;
    EXPECT_EQ(mask[i] & 1, x2 * x2 + y2 * y2 <= 81 && (x2 != 5 || y2 != 0)) << "bit 0 holds the membership";
  }
}

} // namespace
} // namespace redeye
} // namespace tessal
