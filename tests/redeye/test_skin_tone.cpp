// Skin colour: the two pixel tests on known colours, the skin maps, the
// ring test around candidates in skin, at the border and in sky, the face
// region beside an eye pair, and the buffer cutting through the row scaler.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "redeye/SkinTone.h"

namespace tessal {
namespace redeye {
namespace {

using Pixel = std::array<unsigned char, 3>;

constexpr Pixel kSkin{200, 150, 120};
constexpr Pixel kSky{100, 150, 220};
constexpr Pixel kRed{255, 0, 0};

struct Colour {
  Pixel rgb;
  bool myIsSkin;
  double isSkin;
} const kColours[] = {
    {kSkin, true, 1.0},          // inside the wedge
    {{140, 90, 70}, true, 1.0},  // darker skin
    {{0, 0, 0}, false, 0.0},     // black fails the wedge (32 Cr < 64) and the bands (Y < 50)
    {kRed, false, 0.0},          // 6 Cr above 220 - Cb; Cb below -33
    {{255, 255, 255}, false, 0.0}, // no chroma; the Cr width near white is negative
    {kSky, false, 0.0},
};

TEST(SkinPixel, KnownColours) {
  for (const Colour& c : kColours) {
    EXPECT_EQ(MyIsSkinPixel(c.rgb[0], c.rgb[1], c.rgb[2]), c.myIsSkin) << int(c.rgb[0]) << "," << int(c.rgb[1]);
    EXPECT_EQ(IsSkinPixel(c.rgb[0], c.rgb[1], c.rgb[2]), c.isSkin) << int(c.rgb[0]) << "," << int(c.rgb[1]);
  }
}

TEST(SkinPixel, IntegerChannelsRoundDown) {
  struct Case {
    int r, g, b, y, cb, cr;
  } cases[] = {{200, 150, 120, 161, -24, 27}, {255, 0, 0, 76, -43, 127}, {0, 0, 255, 28, 127, -20}, {0, 0, 0, 0, 0, 0}};
  for (const Case& k : cases) {
    int y, cb, cr;
    rgb2ycbcr(k.r, k.g, k.b, y, cb, cr);
    EXPECT_EQ(y, k.y);
    EXPECT_EQ(cb, k.cb);
    EXPECT_EQ(cr, k.cr);
  }
}

struct Photo {
  int w, h;
  std::vector<unsigned char> rgb;
  Photo(int width, int height, Pixel fill) : w(width), h(height), rgb(size_t(width) * height * 3) {
    Fill(0, 0, w, h, fill);
  }
  void Fill(int left, int top, int width, int height, Pixel px) {
    for (int r = top; r < top + height; ++r)
      for (int c = left; c < left + width; ++c) std::memcpy(&rgb[3 * (size_t(r) * w + c)], px.data(), 3);
  }
};

CRectComp* Candidate(int left, int top, int side) {
  CRectComp* c = new CRectComp;
  c->rect.left = short(left), c->rect.top = short(top);
  c->rect.right = short(left + side - 1), c->rect.bottom = short(top + side - 1);
  return c;
}

TEST(SkinMaps, MarkSkinInsideTheWindowOnly) {
  Photo p(6, 4, kSky);
  p.Fill(1, 1, 2, 2, kSkin);
  std::unique_ptr<cImage> map(ComputeSkinMap(p.rgb.data(), 6, 4, 1, 0, 3, 3));
  ASSERT_TRUE(map);
  const unsigned char expected[9] = {0, 0, 0, 1, 1, 0, 1, 1, 0};
  EXPECT_EQ(std::vector<unsigned char>(map->p, map->p + 9), std::vector<unsigned char>(expected, expected + 9));
  EXPECT_FALSE(ComputeSkinMap(p.rgb.data(), 6, 4, 4, 0, 3, 3));
  EXPECT_FALSE(ComputeSkinMap(p.rgb.data(), 6, 4, -1, 0, 3, 3));
  EXPECT_FALSE(ComputeSkinMap(p.rgb.data(), 6, 4, 0, 2, 3, 3));
  cImage whole(4, 6, static_cast<unsigned char>(7));
  ComputeSkin(p.rgb.data(), 6, 4, &whole);
  EXPECT_EQ(whole.p[7], 255);
  EXPECT_EQ(whole.p[0], 0);
}

TEST(SkinToneVerify, WantsARingOfSkinAroundTheCandidate) {
  struct Case {
    const char* name;
    Pixel background;
    int left, top;
    int verified, feature;
  } cases[] = {
      {"red pupil in a face", kSkin, 48, 48, 1, 1},
      {"red spot in the sky", kSky, 48, 48, 0, 1},
      // At the corner every eye box leaves the image, and the 3 x 3 boxes
      // around the largest one do not fit.
      {"in the corner", kSkin, 0, 0, 0, 0},
      // Within five sides of the border: the feature needs the whole window.
      {"near the edge", kSkin, 10, 48, 1, 0},
  };
  for (const Case& k : cases) {
    Photo p(100, 100, k.background);
    p.Fill(k.left, k.top, 4, 4, kRed);
    std::unique_ptr<CRectComp> c(Candidate(k.left, k.top, 4));
    EXPECT_EQ(SkinToneVerify(p.rgb.data(), 100, 100, c.get()), k.verified) << k.name;
    double features[4] = {-7, -7, -7, -7};
    EXPECT_EQ(ComputeSkinToneFeature(1, p.rgb.data(), 100, 100, c.get(), features), k.feature) << k.name;
    if (k.feature) {
      const double expected = k.background == kSkin ? 1.0 : 0.0;
      EXPECT_EQ(features[1], expected) << k.name;
      EXPECT_EQ(features[2], expected) << k.name;
    } else {
      EXPECT_EQ(features[1], -7);
    }
    EXPECT_EQ(features[0], -7);
    EXPECT_EQ(features[3], -7);
  }
}

TEST(SkinToneVerify, HalfAFaceIsNotEnough) {
  // Skin only on the rows above the eye box (rows 55 to 63): the best arc
  // of five holds the three blocks above and two without skin.
  Photo p(120, 120, kSky);
  p.Fill(0, 0, 120, 55, kSkin);
  p.Fill(58, 58, 4, 4, kRed);
  std::unique_ptr<CRectComp> c(Candidate(58, 58, 4));
  EXPECT_EQ(SkinToneVerify(p.rgb.data(), 120, 120, c.get()), 0);
  // Skin to the left as well: five blocks of skin in a row.
  p.Fill(0, 55, 55, 65, kSkin);
  EXPECT_EQ(SkinToneVerify(p.rgb.data(), 120, 120, c.get()), 1);
}

// Skin whose tone changes from row to row, so that a patch and its flip
// differ.
Photo ShadedFace() {
  Photo p(120, 120, kSkin);
  for (int r = 0; r < 120; ++r) p.Fill(0, r, 120, 1, {static_cast<unsigned char>(170 + r / 4), 140, 110});
  return p;
}

TEST(IsSkinRegion, SamplesTheFaceBesideTheEyes) {
  Photo face = ShadedFace();
  struct Case {
    const char* name;
    int r1, c1, r2, c2;
  } cases[] = {{"level", 40, 40, 40, 70}, {"upright", 30, 50, 60, 50}, {"tilted", 40, 45, 55, 70}, {"tilted the other way", 55, 45, 40, 70}};
  for (const Case& k : cases) {
    std::unique_ptr<unsigned char[]> below(IsSkinRegion(k.r1, k.c1, k.r2, k.c2, face.rgb.data(), 120, 120, 1));
    std::unique_ptr<unsigned char[]> above(IsSkinRegion(k.r1, k.c1, k.r2, k.c2, face.rgb.data(), 120, 120, 0));
    std::unique_ptr<unsigned char[]> flipped(IsSkinRegion(k.r1, k.c1, k.r2, k.c2, face.rgb.data(), 120, 120, -1));
    ASSERT_TRUE(below && above && flipped) << k.name;
    ASSERT_EQ(FlipBuffer(above.get(), kFacePatchSide, kFacePatchSide, 3), 1);
    EXPECT_EQ(0, std::memcmp(above.get(), flipped.get(), kFacePatchBytes)) << k.name;
  }
  Photo sky(120, 120, kSky);
  EXPECT_FALSE(IsSkinRegion(40, 40, 40, 70, sky.rgb.data(), 120, 120, 1));
  // The region below eyes near the bottom leaves the image.
  EXPECT_FALSE(IsSkinRegion(110, 40, 110, 70, face.rgb.data(), 120, 120, 1));
  EXPECT_TRUE(std::unique_ptr<unsigned char[]>(IsSkinRegion(110, 40, 110, 70, face.rgb.data(), 120, 120, 0)));
}

TEST(IsSkinRegion, NeedsSkinInTheFirstRowsOfThePatch) {
  // Level eyes at row 40, columns 40 and 70 (h = 15): the region below
  // spans rows 32 to 77, 2.19 rows to a patch row. Sky over the first seven
  // patch rows (to row 47) leaves too few skin pixels there; sky over one
  // patch row does not.
  Photo p = ShadedFace();
  p.Fill(0, 0, 120, 48, kSky);
  EXPECT_FALSE(IsSkinRegion(40, 40, 40, 70, p.rgb.data(), 120, 120, 1));
  Photo q = ShadedFace();
  q.Fill(0, 0, 120, 34, kSky);
  EXPECT_TRUE(std::unique_ptr<unsigned char[]>(IsSkinRegion(40, 40, 40, 70, q.rgb.data(), 120, 120, 1)));
}

TEST(CropImageBuffer, ResamplesTheWindowLikeTheMapScaler) {
  // One byte a pixel: the same job as the 8-bit image's area scaler.
  cImage grey(7, 9, static_cast<const unsigned char*>(nullptr));
  for (int i = 0; i < 63; ++i) grey.p[i] = static_cast<unsigned char>(i * 37 % 251);
  std::unique_ptr<cImage> window(grey.copy(2, 1, 6, 5));
  std::unique_ptr<cImage> expected(window->FastScale2Size(2, 4, -1));
  std::unique_ptr<unsigned char[]> got(CropImageBuffer(grey.p, 9, 7, 2, 1, 6, 5, 1, 4, 2));
  ASSERT_TRUE(got && expected);
  EXPECT_EQ(0, std::memcmp(got.get(), expected->p, 8));
  // Same size: a copy of the window, three bytes a pixel.
  Photo p(5, 4, kSky);
  p.Fill(1, 1, 2, 2, kSkin);
  std::unique_ptr<unsigned char[]> same(CropImageBuffer(p.rgb.data(), 5, 4, 1, 1, 2, 2, 3, 2, 2));
  ASSERT_TRUE(same);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(0, std::memcmp(same.get() + 3 * i, kSkin.data(), 3));
  EXPECT_FALSE(CropImageBuffer(p.rgb.data(), 5, 4, 4, 1, 2, 2, 3, 2, 2));
  EXPECT_FALSE(CropImageBuffer(p.rgb.data(), 5, 4, 0, 0, 2, 2, 3, 0, 2));
}

TEST(FlipBuffer, ReversesTheRows) {
  unsigned char rows[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  ASSERT_EQ(FlipBuffer(rows, 1, 5, 3), 1);
  const unsigned char expected[] = {13, 14, 15, 10, 11, 12, 7, 8, 9, 4, 5, 6, 1, 2, 3};
  EXPECT_EQ(0, std::memcmp(rows, expected, sizeof rows));
}

} // namespace
} // namespace redeye
} // namespace tessal
