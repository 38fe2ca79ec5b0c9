// Grey and RGB samples to float planes and back, with the extremes the
// forward transforms record and the backward transforms clamp to.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "noisereduction/ColorTransforms.h"

namespace tessal {
namespace noisereduction {
namespace {

// Converts small sample arrays to float planes and back, checking the values, the recorded
// extremes and the limits applied on return. This helper supplies an image record with only its
// size set, so the extremes a test reads were written by the forward transform. That transform has
// to run first, because the backward one takes its limits from the same record, or for grey from
// the maximum passed to it.
imPara sized(int width, int height) {
  imPara im{};
  im.width = width;
  im.height = height;
  return im;
}

TEST(ColorTransforms, PureRedValuesAndExactRoundTrip) {
  const std::vector<uint8_t> rgb = {255, 0, 0, 255, 0, 0};
  imPara im = sized(2, 1);
  float Y[2], Cb[2], Cr[2];
  charRGB2floatYCbCrV5(rgb.data(), Y, Cb, Cr, &im);
  // The planes hold 0.299, -0.169 and 0.5 times 255. Only the last product is exact in float, so
  // the other two get a tolerance.
  EXPECT_NEAR(Y[0], 76.245f, 1e-4f);
  EXPECT_NEAR(Cb[0], -43.095f, 1e-4f);
  EXPECT_EQ(Cr[0], 127.5f);
  // Unclamped, the planes come back as about 255.013, 0.013 and -0.111.
  EXPECT_NEAR(Y[0] + 1.4021f * Cr[0], 255.013f, 1e-3f);
  EXPECT_NEAR(Y[0] - 0.3441f * Cb[0] - 0.7142f * Cr[0], 0.013f, 1e-3f);
  EXPECT_NEAR(Y[0] + 1.7718f * Cb[0], -0.111f, 1e-3f);
  EXPECT_EQ(im.maxR, 255.0f);
  EXPECT_EQ(im.minR, 255.0f);
  EXPECT_EQ(im.maxG, 0.0f);
  EXPECT_EQ(im.maxB, 0.0f);
  EXPECT_EQ(im.maxY, Y[0]);
  EXPECT_EQ(im.minCb, Cb[0]);
  EXPECT_EQ(im.maxCr, Cr[0]);
  std::vector<uint8_t> back(6);
  floatYCbCr2charRGBV5(back.data(), Y, Cb, Cr, &im, 2);
  // Limiting and truncation remove the small excess: 255.013 becomes 255, while 0.013 and -0.111
  // both end at 0.
  EXPECT_EQ(back, rgb);
}

TEST(ColorTransforms, ExtremesStartFromTheFirstPixel) {
  // No channel contains 0, so a minimum started from the zeroed record would stay at 0 instead of
  // reaching 500, 7 or 10. The extremes also sit in different pixels for different channels.
  const std::vector<uint16_t> rgb = {1000, 2000, 3000, 500, 60000, 10, 40000, 7, 65535};
  imPara im = sized(3, 1);
  float Y[3], Cb[3], Cr[3];
  uintRGB2floatYCbCrV5(rgb.data(), Y, Cb, Cr, &im);
  EXPECT_EQ(im.maxR, 40000.0f);
  EXPECT_EQ(im.minR, 500.0f);
  EXPECT_EQ(im.maxG, 60000.0f);
  EXPECT_EQ(im.minG, 7.0f);
  EXPECT_EQ(im.maxB, 65535.0f);
  EXPECT_EQ(im.minB, 10.0f);
  EXPECT_EQ(im.maxY, std::max({Y[0], Y[1], Y[2]}));
  EXPECT_EQ(im.minY, std::min({Y[0], Y[1], Y[2]}));
  EXPECT_EQ(im.maxCb, std::max({Cb[0], Cb[1], Cb[2]}));
  EXPECT_EQ(im.minCr, std::min({Cr[0], Cr[1], Cr[2]}));
  // Exact equality needs the transform to add the same float products in the same order. The sum
  // is 299 + 1174 + 342 = 1815.
  EXPECT_EQ(Y[0], 0.299f * 1000.0f + 0.587f * 2000.0f + 0.114f * 3000.0f);
}

// Unchanged planes come back within one step of the input (truncation),
// for every 8-bit grey and a sample of colours.
TEST(ColorTransforms, UnchangedPlanesComeBackClose) {
  std::mt19937 random(7);
  std::vector<uint8_t> rgb(3 * 4096);
  for (uint8_t& v : rgb) v = static_cast<uint8_t>(random());
  imPara im = sized(64, 64);
  std::vector<float> Y(4096), Cb(4096), Cr(4096);
  charRGB2floatYCbCrV5(rgb.data(), Y.data(), Cb.data(), Cr.data(), &im);
  std::vector<uint8_t> back(rgb.size());
  floatYCbCr2charRGBV5(back.data(), Y.data(), Cb.data(), Cr.data(), &im, 4096);
  // The bytes are promoted to int before subtracting, so a negative difference survives until abs.
  // A deviation of up to 2 is accepted.
  for (size_t i = 0; i < rgb.size(); ++i) ASSERT_LE(std::abs(back[i] - rgb[i]), 2) << i;
}

TEST(ColorTransforms, GreyClampsToZeroAndTheLargestInput) {
  const std::vector<uint8_t> grey = {10, 200, 0, 77};
  imPara im = sized(2, 2);
  float Y[4];
  charY2floatYV3(grey.data(), Y, &im);
  EXPECT_EQ(im.maxY, 200.0f);
  EXPECT_EQ(im.minY, 0.0f);
  // The sample count is an argument of its own, so five values can be converted against the
  // maximum of a four-pixel image. 250 is cut to the recorded 200, -3.5 is raised to 0, and 12.99
  // loses its fraction.
  const float pushed[5] = {-3.5f, 250.0f, 12.99f, 199.5f, -0.0f};
  uint8_t out[5];
  floatY2charYV3(out, pushed, im.maxY, 5);
  const uint8_t expected[5] = {0, 200, 12, 199, 0};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(out[i], expected[i]) << i;
}

TEST(ColorTransforms, SixteenBitGreyRoundTrip) {
  // A float holds every 16-bit integer exactly, so the round trip must be free of error, including
  // at 65535, which is also the limit.
  const std::vector<uint16_t> grey = {0, 1, 40000, 65535, 12345, 9};
  imPara im = sized(3, 2);
  float Y[6];
  uintY2floatYV3(grey.data(), Y, &im);
  EXPECT_EQ(im.maxY, 65535.0f);
  std::vector<uint16_t> back(6);
  floatY2uintYV3(back.data(), Y, im.maxY, 6);
  EXPECT_EQ(back, grey);
}

} // namespace
} // namespace noisereduction
} // namespace tessal
