// Conversions between the four colour spaces of the red-eye library, and
// its YCbCr converter.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "FakeFiles.h"
#include "Images.h"
#include "Operations.h"
#include "common/LHCModel.h"
#include "redeyeimage/ColorImages.h"
#include "redeyeimage/RGB2YCCTor.h"
#include "redeyeimage/ToneTables.h"

namespace tessal {
namespace redeyeimage {
namespace {

using test::Bytes;

// The order matters: each value plus 1 is the library's colour code, as passed to SamplesOfColor
// and compared with GetImageType().
enum Space { RGB, GRAY, CMYK, LHC };

SmartPtr<RR_Image> Image(Space space, int width, int height, const Bytes& pixels) {
  switch (space) {
  case RGB: return test::MemoryImage<RR_RGBImage>(width, height, pixels);
  case GRAY: return test::MemoryImage<RR_GRAYImage>(width, height, pixels);
  case CMYK: return test::MemoryImage<RR_CMYKImage>(width, height, pixels);
  default: return test::MemoryImage<RR_LHCImage>(width, height, pixels);
  }
}

SmartPtr<RR_Image> Convert(RR_Image& image, Space to, RR_ImageWriter* writer) {
  switch (to) {
  case RGB: return image.ToRGB(writer);
  case GRAY: return image.ToGRAY(writer);
  case CMYK: return image.ToCMYK(writer);
  default: return image.ToLHC(writer);
  }
}

struct Golden {
  Space from, to;
  Bytes in, out;
};

TEST(ColorConversions, GoldenPixels) {
  // Grey is (77 r + 150 g + 29 b) >> 8, so pure red gives 19635 >> 8 = 76. To CMYK, K is 255 less
  // the largest channel and comes off the others: 10, 20, 30 gives K 225 and C 255 - 10 - 225 =
  // 20. Going back, 255 - 200 - 100 is negative and becomes 0.
  const Golden cases[] = {
      {RGB, GRAY, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255}, {76, 149, 28, 255}},
      {RGB, CMYK, {255, 128, 0, 10, 20, 30}, {0, 127, 255, 0, 20, 10, 0, 225}},
      {CMYK, RGB, {0, 0, 0, 255, 200, 0, 0, 100}, {0, 0, 0, 0, 155, 155}},
      {CMYK, GRAY, {0, 0, 0, 255, 200, 0, 0, 100}, {0, (150 * 155 + 29 * 155) >> 8}},
      {GRAY, CMYK, {0, 255, 100}, {0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 155}},
      {GRAY, RGB, {0, 77}, {0, 0, 0, 77, 77, 77}},
  };
  for (const Golden& c : cases) {
    const int width = static_cast<int>(c.out.size() / SamplesOfColor(c.to + 1));
    SmartPtr<RR_Image> source = Image(c.from, width, 1, c.in);
    EXPECT_EQ(test::InMemoryAndStreamed([&](RR_ImageWriter* w) { return Convert(*source, c.to, w); }),
              c.out)
        << c.from << " to " << c.to;
  }
}

TEST(ColorConversions, LightnessHueChromaCodes) {
  // White and black: L code 254 and 0, chroma 0, whatever the hue.
  for (Space from : {RGB, GRAY, CMYK}) {
    const Bytes white = from == RGB ? Bytes{255, 255, 255, 0, 0, 0}
                        : from == GRAY ? Bytes{255, 0}
                                       : Bytes{0, 0, 0, 0, 0, 0, 0, 255};
    SmartPtr<RR_Image> source = Image(from, 2, 1, white);
    const Bytes codes = test::InMemoryAndStreamed([&](RR_ImageWriter* w) { return source->ToLHC(w); });
    ASSERT_EQ(codes.size(), 6u);
    // Lightness 100 is stored as 100 * 2.54 = 254, so 255 isn't reached. The hue bytes, 1 and 4,
    // go unchecked since hue has no meaning at zero chroma.
    EXPECT_EQ(codes[0], 254) << from;
    EXPECT_EQ(codes[2], 0);
    EXPECT_EQ(codes[3], 0);
    EXPECT_EQ(codes[5], 0);
  }
  // Pure blue has the highest hue and chroma codes.
  SmartPtr<RR_Image> blue = Image(RGB, 1, 1, {0, 0, 255});
  const Bytes codes = test::InMemoryAndStreamed([&](RR_ImageWriter* w) { return blue->ToLHC(w); });
  EXPECT_EQ(codes[2], 255);
}

TEST(ColorConversions, LightnessHueChromaRoundTrip) {
  const Bytes rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 128, 64, 32, 200, 200, 200, 0, 0, 0};
  SmartPtr<RR_Image> source = Image(RGB, 6, 1, rgb);
  SmartPtr<RR_Image> lhc = source->ToLHC(nullptr);
  ASSERT_NE(lhc, nullptr);
  const Bytes back = test::InMemoryAndStreamed([&](RR_ImageWriter* w) { return lhc->ToRGB(w); });
  ASSERT_EQ(back.size(), rgb.size());
  // Lightness, hue and chroma are each squeezed into one byte, so the way back is only near the
  // source, within 6 per channel.
  for (size_t i = 0; i < rgb.size(); ++i) EXPECT_NEAR(back[i], rgb[i], 6) << i;
  // Grey and CMYK from lightness-hue-chroma go through that RGB.
  const Bytes grey = test::InMemoryAndStreamed([&](RR_ImageWriter* w) { return lhc->ToGRAY(w); });
  const Bytes cmyk = test::InMemoryAndStreamed([&](RR_ImageWriter* w) { return lhc->ToCMYK(w); });
  for (int x = 0; x < 6; ++x) {
    const int r = back[3 * x], g = back[3 * x + 1], b = back[3 * x + 2];
    EXPECT_EQ(grey[x], (77 * r + 150 * g + 29 * b) >> 8);
    // K takes the whole grey part, which leaves the ink of the largest channel at 0: 128, 64, 32
    // gives K 127 and C, M, Y of 0, 64, 96.
    const int k = 255 - std::max(r, std::max(g, b));
    EXPECT_EQ(cmyk[4 * x + 3], k);
    EXPECT_EQ(cmyk[4 * x], 255 - r - k);
  }
}

TEST(ColorConversions, OutOfGamutCodesAreClampedBeforeEncoding) {
  // Full lightness with full chroma lies outside the RGB cube.
  SmartPtr<RR_Image> lhc = Image(LHC, 1, 1, {254, 0, 255});
  const Bytes rgb = test::InMemoryAndStreamed([&](RR_ImageWriter* w) { return lhc->ToRGB(w); });
  // The expected bytes are rebuilt by hand: decode, clamp, then look up the tone table. The clamp
  // must come before the lookup, as the table has just 256 entries.
  unsigned char gamma[256];
  MakeToneLUT(gamma, 2.2, 1.0, 0, 255);
  int linear[3];
  // The codes scale back to lightness 254 / 2.54 = 100, hue 0 / 40.58 - 3.1416, the lowest angle
  // in radians, and chroma 255 / 1.9057, about 133.8.
  common::LHC2RGB<double, int>(254 / 2.54, 0 / 40.58 - 3.1416, 255 / 1.9057, linear[0], linear[1],
                               linear[2]);
  // Without a channel outside 0 to 255 the test would pass even if nothing were clamped.
  ASSERT_TRUE(linear[0] < 0 || linear[0] > 255 || linear[2] < 0 || linear[2] > 255);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(rgb[i], gamma[std::min(255, std::max(0, linear[i]))]) << i;
}

TEST(ColorConversions, EveryPairKeepsSizeResolutionAndSource) {
  const Bytes pattern = test::RowPattern(5, 3, 4);
  for (Space from : {RGB, GRAY, CMYK, LHC}) {
    // The pattern is long enough for 4 samples a pixel, 60 bytes; grey uses the first 15 and RGB
    // the first 45.
    Bytes pixels(pattern.begin(), pattern.begin() + 5 * 3 * SamplesOfColor(from + 1));
    SmartPtr<RR_Image> source = Image(from, 5, 3, pixels);
    for (Space to : {RGB, GRAY, CMYK, LHC}) {
      SmartPtr<RR_Image> result = Convert(*source, to, nullptr);
      ASSERT_NE(result, nullptr);
      EXPECT_EQ(result->GetImageType(), to + 1);
      EXPECT_EQ(result->GetWidth(), 5);
      EXPECT_EQ(result->GetHeight(), 3);
      EXPECT_EQ(result->GetXResolution(), 72);
      EXPECT_EQ(result->GetYResolution(), 96);
      test::InMemoryAndStreamed([&](RR_ImageWriter* w) { return Convert(*source, to, w); });
      // Neither the in-memory nor the streamed conversion may write into its source, which the
      // next target space reuses.
      EXPECT_EQ(test::PixelsOf(*source), pixels);
    }
  }
}

TEST(ColorConversions, FailuresNameTheOperation) {
  SmartPtr<RR_Image> rgb = Image(RGB, 2, 2, Bytes(12, 9));
  SmartPtr<test::FakeWriter> refusing(new test::FakeWriter);
  refusing->failOpen = 1;
  SmartPtr<RR_Image> result;
  EXPECT_EQ(test::Printed([&] { result = rgb->ToGRAY(refusing); }),
            "RR_RGBImage::ToGRAY>> failed GetOutputRowPointer at row 0\n");
  EXPECT_EQ(result, nullptr);
  SmartPtr<test::FakeWriter> failing(new test::FakeWriter);
  // Row 0 is accepted and row 1, the last, refused; a partly written result still comes back as
  // null.
  failing->failAtRow = 1;
  EXPECT_EQ(test::Printed([&] { result = rgb->ToCMYK(failing); }),
            "RR_RGBImage::ToCMYK>> failed GetOutputRowPointer at row 1\n");
  EXPECT_EQ(result, nullptr);
}

TEST(ColorConversions, YCbCrRowsOfWhiteAndBlack) {
  RR_RGB2YCCTor converter;
  ASSERT_TRUE(converter.Ready());
  unsigned char rgb[] = {255, 255, 255, 0, 0, 0, 255, 0, 0};
  unsigned char ycc[9];
  converter.rgb_ycc_row(rgb, ycc, 3);
  EXPECT_EQ(Bytes(ycc, ycc + 6), (Bytes{255, 128, 128, 0, 128, 128}));
  // Red gives Y = 0.299 * 255, rounded to 76.
  EXPECT_EQ(ycc[6], 76);
  unsigned char back[9];
  converter.ycc_rgb_row(ycc, back, 3);
  EXPECT_EQ(Bytes(back, back + 6), Bytes(rgb, rgb + 6));
  // In place.
  converter.ycc_rgb_row(ycc, ycc, 3);
  EXPECT_EQ(Bytes(ycc, ycc + 9), Bytes(back, back + 9));
}

} // namespace
} // namespace redeyeimage
} // namespace tessal
