// Tone, level and threshold adjustments of the red-eye library, and the
// statistics they are chosen from.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "FakeFiles.h"
#include "Images.h"
#include "Operations.h"
#include "redeyeimage/ColorImages.h"
#include "redeyeimage/ToneTables.h"

namespace tessal {
namespace redeyeimage {
namespace {

using test::Bytes;

// Runs tone, threshold and histogram operations on tiny images whose results can be worked out by
// hand. Samples come from Ramp or from literals, and OfClass wraps a ramp in the class for a
// colour code. Many operations go through InMemoryAndStreamed, whose lambda must pass on the
// writer it receives. Refusals are checked through Printed by their exact text, along with the
// null or error code returned.
Bytes Ramp(int count, int samples) {
  Bytes b(static_cast<size_t>(count) * samples);
  // 37 and 256 share no factor, so the first 256 bytes all differ before the pattern repeats. It
  // begins 0, 37, 74, 111, 148.
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<unsigned char>(i * 37 % 256);
  return b;
}

SmartPtr<RR_Image> OfClass(int color, int width, int height) {
  // The sample count and the switch below must agree on the colour. A code the switch does not
  // list becomes an LHC image.
  const Bytes pixels = Ramp(width * height, SamplesOfColor(color));
  switch (color) {
  case Ovk_RGB: return test::MemoryImage<RR_RGBImage>(width, height, pixels);
  case Ovk_GRAY: return test::MemoryImage<RR_GRAYImage>(width, height, pixels);
  case Ovk_CMYK: return test::MemoryImage<RR_CMYKImage>(width, height, pixels);
  default: return test::MemoryImage<RR_LHCImage>(width, height, pixels);
  }
}

TEST(ToneOperations, NeutralTablesCopyEveryClass) {
  for (int color : {Ovk_RGB, Ovk_GRAY, Ovk_CMYK, Ovk_LHC}) {
    SmartPtr<RR_Image> image = OfClass(color, 7, 5);
    const Bytes source = test::PixelsOf(*image);
    Bytes expected = source;
    if (color == Ovk_CMYK) {
      // Through RGB with full black generation.
      for (size_t i = 0; i < expected.size(); i += 4) {
        int rgb[3];
        // The second ramp pixel, 148, 185, 222, 3, gives rgb 104, 67, 30. Then k is 255 - 104 =
        // 151 and the inks become 0, 37, 74: the part common to all three moves into black. The
        // clamp at 0 covers pixels whose ink and black together exceed 255.
        for (int c = 0; c < 3; ++c) rgb[c] = std::max(0, 255 - source[i + c] - source[i + 3]);
        const int k = 255 - std::max(rgb[0], std::max(rgb[1], rgb[2]));
        for (int c = 0; c < 3; ++c) expected[i + c] = static_cast<unsigned char>(255 - rgb[c] - k);
        expected[i + 3] = static_cast<unsigned char>(k);
      }
    }
    EXPECT_EQ(test::InMemoryAndStreamed([&](RR_ImageWriter* w) { return image->ToneAdj(1, 1, 0, 255, w); }),
              expected) << color;
    EXPECT_EQ(test::InMemoryAndStreamed([&](RR_ImageWriter* w) { return image->BrightContrastAdj(0, 0, w); }),
              expected) << color;
    // Checked after both operations, which share this source and must leave it as it was.
    EXPECT_EQ(test::PixelsOf(*image), source);
  }
}

TEST(ToneOperations, TablesFollowEachClassRule) {
  unsigned char step[256];
  MakeToneLUT(step, 1, 1, 128, 128);
  SmartPtr<RR_Image> grey = test::MemoryImage<RR_GRAYImage>(4, 1, {0, 128, 129, 255});
  // With both ends at 128 the ramp collapses into a step: 128 and below give 0, 129 and above give
  // 255.
  EXPECT_EQ(test::InMemoryAndStreamed([&](RR_ImageWriter* w) { return grey->ToneAdj(1, 1, 128, 128, w); }),
            (Bytes{0, 0, 255, 255}));
  // Lightness only; hue and chroma copied.
  SmartPtr<RR_Image> lhc = test::MemoryImage<RR_LHCImage>(2, 1, {100, 200, 30, 200, 10, 40});
  EXPECT_EQ(test::InMemoryAndStreamed([&](RR_ImageWriter* w) { return lhc->ToneAdj(1, 1, 128, 128, w); }),
            (Bytes{0, 200, 30, 255, 10, 40}));
  unsigned char bright[256];
  MakeBrightContrastLUT(bright, 50, 0);
  SmartPtr<RR_Image> rgb = test::MemoryImage<RR_RGBImage>(1, 1, {10, 100, 200});
  // The expected bytes are looked up in a table built from the same arguments, so this proves that
  // the three samples share one table, not what the table holds.
  EXPECT_EQ(test::InMemoryAndStreamed([&](RR_ImageWriter* w) { return rgb->BrightContrastAdj(50, 0, w); }),
            (Bytes{bright[10], bright[100], bright[200]}));
}

TEST(ToneOperations, ManualThresholding) {
  SmartPtr<RR_Image> rgb = test::MemoryImage<RR_RGBImage>(2, 1, {128, 129, 0, 255, 1, 200});
  // Samples are judged separately, so the pixel 128, 129, 0 becomes 0, 255, 0. A level equal to
  // the threshold goes to 0.
  EXPECT_EQ(test::InMemoryAndStreamed([&](RR_ImageWriter* w) { return rgb->ManualThresholding(128, w); }),
            (Bytes{0, 255, 0, 255, 0, 255}));
  for (int bad : {0, 255, -3}) {
    SmartPtr<RR_Image> result;
    EXPECT_EQ(test::Printed([&] { result = rgb->ManualThresholding(bad, nullptr); }),
              "RR_RGBImage::ManualThresholding>> the threshold " + std::to_string(bad) +
                  " doesn't make sense for RR_Image value in [0,255]!\n");
    EXPECT_EQ(result, nullptr);
  }
  SmartPtr<RR_Image> out(new RR_RGBImage(2, 1, 1, 1, nullptr));
  // This inner step accepts the threshold 0 that ManualThresholding refuses: level 1 now gives 255
  // and 0 stays 0. The caller supplies an output of the source's size; the return is 1 on success
  // and 0 on failure.
  EXPECT_EQ(rgb->DoManualTH(0, out), 1);
  EXPECT_EQ(test::PixelsOf(*out), (Bytes{255, 255, 0, 255, 255, 255}));
  EXPECT_EQ(test::Printed([&] { EXPECT_EQ(rgb->DoManualTH(10, nullptr), 0); }),
            "RR_Image::DoManualTH>> NULL output RR_Image pointer encountered!\n");
}

TEST(ToneOperations, KIThresholdingSplitsTwoModes) {
  // Left half dark, right half bright, with some spread.
  const int w = 20, h = 6;
  Bytes grey(w * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) grey[y * w + x] = static_cast<unsigned char>((x < 10 ? 40 : 200) + (x + y) % 7);
  // Dark samples span 40 to 46 and bright ones 200 to 206, so any threshold in the gap yields the
  // same output and the test need not know which one was chosen. The windows include 0, a negative
  // value and one larger than the page.
  SmartPtr<RR_Image> image = test::MemoryImage<RR_GRAYImage>(w, h, grey);
  for (int window : {0, -1, 3, 100}) {
    const Bytes out =
        test::InMemoryAndStreamed([&](RR_ImageWriter* w2) { return image->KIThresholding(window, w2); });
    ASSERT_EQ(out.size(), grey.size());
    for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], grey[i] > 128 ? 255 : 0) << window << " " << i;
  }
  // RGB thresholds its luminance into grey.
  Bytes rgb;
  for (unsigned char v : grey) rgb.insert(rgb.end(), {v, v, v});
  SmartPtr<RR_Image> colour = test::MemoryImage<RR_RGBImage>(w, h, rgb);
  SmartPtr<RR_Image> result = colour->KIThresholding(0, nullptr);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->GetImageType(), Ovk_GRAY);
  SmartPtr<RR_Image> cmyk = OfClass(Ovk_CMYK, 2, 2);
  EXPECT_EQ(test::Printed([&] { EXPECT_EQ(cmyk->KIThresholding(0, nullptr), nullptr); }),
            "No implementation of KIThresholding on CMYK color space!\n Hint: convert the RR_Image to GRAY or LHC!\n\n");
}

TEST(ToneOperations, HistogramEqualisation) {
  SmartPtr<RR_Image> grey = test::MemoryImage<RR_GRAYImage>(4, 1, {10, 10, 20, 30});
  const Bytes out = test::InMemoryAndStreamed([&](RR_ImageWriter* w) { return grey->HistogramEq(w); });
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[3], 255);
  // Level 20 is merely required to stay below white; the test does not fix its exact position.
  EXPECT_LT(out[2], 255);
  SmartPtr<RR_Image> lhc = test::MemoryImage<RR_LHCImage>(2, 1, {10, 1, 2, 30, 3, 4});
  EXPECT_EQ(test::InMemoryAndStreamed([&](RR_ImageWriter* w) { return lhc->HistogramEq(w); }),
            (Bytes{0, 1, 2, 255, 3, 4}));
}

TEST(ToneOperations, ComponentStatistics) {
  struct Case {
    int pixels;
    unsigned char level;
    int shadow, highlight;
  };
  // The clip share 0.005 is one whole pixel of 200 but half a pixel of 100, which moves the shadow
  // from 77 to 0 and the highlight from 78 to 77. At level 255 the highlight cannot go one higher
  // and stays at 255.
  const Case cases[] = {{200, 77, 77, 78}, {200, 255, 255, 255}, {100, 77, 0, 77}};
  for (const Case& c : cases) {
    SmartPtr<RR_Image> image = test::MemoryImage<RR_GRAYImage>(c.pixels, 1, Bytes(c.pixels, c.level));
    double aver = -1, dev = -1;
    int shadow = -5, highlight = -5;
    ASSERT_EQ(image->GetCompStatistics(nullptr, 0, aver, dev, shadow, highlight, 0.005), 0);
    EXPECT_EQ(aver, c.level);
    EXPECT_EQ(dev, 0);
    EXPECT_EQ(shadow, c.shadow) << c.pixels << " " << int(c.level);
    EXPECT_EQ(highlight, c.highlight) << c.pixels << " " << int(c.level);
  }
  SmartPtr<RR_Image> rgb = test::MemoryImage<RR_RGBImage>(3, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18});
  double aver, dev;
  int shadow, highlight;
  // Clipped to the 3 x 2 image, this leaves columns 1 and 2 of row 1: the pixels 13, 14, 15 and
  // 16, 17, 18. Component 1 therefore averages 14 and 17, and component 2 counts 15 and 18 once
  // each.
  tagRECT pastEdges = {1, 1, 10, 10}; // left, top, right, bottom
  ASSERT_EQ(rgb->GetCompStatistics(&pastEdges, 1, aver, dev, shadow, highlight, 0), 0);
  EXPECT_EQ(aver, (14 + 17) / 2.0);
  int hist[256];
  ASSERT_EQ(rgb->GetHistogram(&pastEdges, hist, 2), 0);
  EXPECT_EQ(hist[15], 1);
  EXPECT_EQ(hist[18], 1);
  // An index past the last component returns -1, a negative one -2.
  EXPECT_EQ(rgb->GetCompStatistics(nullptr, 3, aver, dev, shadow, highlight, 0), -1);
  EXPECT_EQ(rgb->GetCompStatistics(nullptr, -1, aver, dev, shadow, highlight, 0), -2);
  // Starts at column 5 of a 3-column image. The message lists top, left, bottom, right, while the
  // struct is filled left, top, right, bottom.
  tagRECT outside = {5, 0, 9, 2};
  EXPECT_EQ(test::Printed([&] { EXPECT_EQ(rgb->GetCompStatistics(&outside, 0, aver, dev, shadow, highlight, 0), -1); }),
            "RR_Image::GetCompStatistics>> Invalid rectangle spec: (0,5,2,9)\n");
  tagRECT inverted = {0, 2, 3, 1};
  EXPECT_EQ(test::Printed([&] { EXPECT_EQ(rgb->GetHistogram(&inverted, hist, 0), -1); }),
            "RR_Image::GetHistogram >> Invalid rectangle spec: (2,0,1,3)\n");
}

TEST(ToneOperations, AutomaticStretches) {
  // Green spans 50..150; red and blue are left alone with compIndex 1.
  Bytes rgb;
  // Red spans 20 to 219 and blue is constant at 90, so a stretch that touched either would be
  // likely to show in the comparison below.
  for (int i = 0; i < 300; ++i) rgb.insert(rgb.end(), {static_cast<unsigned char>(i % 200 + 20), static_cast<unsigned char>(50 + i % 101), 90});
  SmartPtr<RR_Image> image = test::MemoryImage<RR_RGBImage>(300, 1, rgb);
  const Bytes green = test::InMemoryAndStreamed([&](RR_ImageWriter* w) { return image->AutoLevelAdj(w, 1); });
  ASSERT_EQ(green.size(), rgb.size());
  int lowest = 255, highest = 0;
  for (size_t i = 0; i < rgb.size(); i += 3) {
    EXPECT_EQ(green[i], rgb[i]);
    EXPECT_EQ(green[i + 2], rgb[i + 2]);
    lowest = std::min<int>(lowest, green[i + 1]);
    highest = std::max<int>(highest, green[i + 1]);
  }
  EXPECT_EQ(lowest, 0);
  EXPECT_EQ(highest, 255);
  test::InMemoryAndStreamed([&](RR_ImageWriter* w) { return image->AutoLevelAdj(w, -1); });
  test::InMemoryAndStreamed([&](RR_ImageWriter* w) { return image->AutoContrastAdj(w); });
  // A black channel cannot be stretched.
  SmartPtr<RR_Image> dark = test::MemoryImage<RR_RGBImage>(2, 1, {1, 100, 0, 1, 200, 0});
  EXPECT_EQ(dark->AutoLevelAdj(nullptr, 0), nullptr);
  // Green spans 100 to 200 here, yet -1 still returns null: red is 1 and blue is 0 in both pixels,
  // and they fail the whole call.
  EXPECT_EQ(dark->AutoLevelAdj(nullptr, -1), nullptr);
  SmartPtr<RR_Image> lhc = OfClass(Ovk_LHC, 30, 10);
  // For LHC, index 2 does not single out the third sample; the result must equal the contrast
  // stretch.
  EXPECT_EQ(test::PixelsOf(*lhc->AutoLevelAdj(nullptr, 2)), test::PixelsOf(*lhc->AutoContrastAdj(nullptr)));
}

} // namespace
} // namespace redeyeimage
} // namespace tessal
