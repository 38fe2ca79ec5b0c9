// The detection drivers: the size tiers, what each road marks and keeps on
// small scenes, refusals, and the automatic removal in place.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "redeye/Classifier.h"
#include "redeye/DetectionDrivers.h"
#include "support/RedEyePortrait.h"

namespace tessal {
namespace redeye {
namespace {

TEST(SizeLimits, ChangeAtTheTierBoundaries) {
  // The size tiers change after 400, 640 and 1200, but the distance rule changes after 600: half
  // of maxDim up to there, a third above, in whole numbers. So 600 gives 300, 601 gives 200 and
  // 640 gives 213. The relaxed and bright roads leave the distance at 0. Above 640 the relaxed
  // road also accepts lower eyes, 3 against 5 and 4 against 10.
  struct Case {
    int maxDim;
    EyeSizeLimits relaxed, detect, bright;
  } cases[] = {
      {1, {1, 32, 0}, {1, 32, 0}, {1, 32, 0}},
      {400, {1, 32, 0}, {1, 32, 200}, {1, 32, 0}},
      {401, {2, 48, 0}, {2, 48, 200}, {2, 48, 0}},
      {600, {2, 48, 0}, {2, 48, 300}, {2, 48, 0}},
      {601, {2, 48, 0}, {2, 48, 200}, {2, 48, 0}},
      {640, {2, 48, 0}, {2, 48, 213}, {2, 48, 0}},
      {641, {3, 64, 0}, {5, 64, 213}, {5, 64, 0}},
      {1200, {3, 64, 0}, {5, 64, 400}, {5, 64, 0}},
      {1201, {4, 128, 0}, {10, 128, 400}, {10, 128, 0}},
      {6000, {4, 128, 0}, {10, 128, 2000}, {10, 128, 0}},
  };
  // Compares field by field, so a field added to EyeSizeLimits must be added here or its changes
  // go unnoticed.
  const auto same = [](const EyeSizeLimits& a, const EyeSizeLimits& b) {
    return a.minEyeBallHeight == b.minEyeBallHeight && a.maxEyeBallSize == b.maxEyeBallSize &&
           a.maxDistance == b.maxDistance;
  };
  for (const Case& k : cases) {
    EXPECT_TRUE(same(RelaxedSizeLimits(k.maxDim), k.relaxed)) << k.maxDim;
    EXPECT_TRUE(same(DetectSizeLimits(k.maxDim), k.detect)) << k.maxDim;
    EXPECT_TRUE(same(BrightEyeSizeLimits(k.maxDim), k.bright)) << k.maxDim;
  }
}

using Driver = CRectContainer* (*)(RealClassifier*, const unsigned char*, int, int, int&, cImage*);

TEST(Drivers, FindRedDiscsOnSkinWithTheFastVerification) {
  // Pupil centres are given as row, column, the order IsInside takes, while the image size is
  // width before height.
  const test::Photo p = test::SkinWithRedPupils(400, 300, {{150, 150}, {150, 230}}, 10);
  for (Driver driver : {&RelaxedDetectRedeyes, &DetectRedeyes}) {
    cImage map(300, 400, static_cast<unsigned char>(0));
    // -2 is a value the drivers do not report: they write a count, or -1 on refusal. An n left
    // untouched would therefore show.
    int n = -2;
    OwnedContainer found(driver(nullptr, p.rgb.data(), 400, 300, n, &map));
    ASSERT_TRUE(found);
    EXPECT_EQ(n, found->rectNum);
    // Several rectangles may lie on one disc, so the counts have a lower limit only; what matters
    // is that both discs are found and nothing lies elsewhere.
    int onFirst = 0, onSecond = 0;
    for (const CRectComp* r = found->GetHeader(); r; r = r->next) {
      EXPECT_TRUE(IsInside(150, 230, r->rect) || IsInside(150, 150, r->rect));
      onFirst += IsInside(150, 150, r->rect);
      onSecond += IsInside(150, 230, r->rect);
    }
    EXPECT_GE(onFirst, 1);
    EXPECT_GE(onSecond, 1);
    // The map keeps the marks: red, Lab, and the contrast mark on the discs.
    EXPECT_NE(map.p[150 * 400 + 150] & 8, 0);
    EXPECT_NE(map.p[150 * 400 + 150] & 2, 0);
    EXPECT_EQ(map.p[10 * 400 + 10], 0);
  }
}

TEST(Drivers, GiveAnEmptyContainerWithoutRed) {
  const test::Photo p = test::SkinWithRedPupils(300, 200, {}, 0);
  cImage map(200, 300, static_cast<unsigned char>(7));
  int n = -2;
  OwnedContainer relaxed(RelaxedDetectRedeyes(nullptr, p.rgb.data(), 300, 200, n, &map));
  ASSERT_TRUE(relaxed);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(relaxed->rectNum, 0);
  // Even an empty container covers the rows of the image.
  EXPECT_EQ(relaxed->rowRange, 200);
  // The removal works in place, so it gets a copy to compare with the source byte for byte. Its
  // return value 1 means that it ran, not that it found an eye; the number found is in n.
  std::vector<unsigned char> copy = p.rgb;
  RealClassifier classifier;
  ASSERT_EQ(InitialClassifier(&classifier), 1);
  EXPECT_EQ(AutoRedeyeRemove(&classifier, copy.data(), 300, 200, n), 1);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(copy, p.rgb);
}

TEST(Drivers, RefuseImagesTheirGeometryCannotHold) {
  std::vector<unsigned char> rgb(3 * 4, 0);
  cImage map(1, 4, static_cast<unsigned char>(0));
  cImage wrong(2, 4, static_cast<unsigned char>(0));
  int n = 0;
  // The map has two rows for a one-row image. A refusal gives a null container and sets n to -1,
  // which keeps it apart from an empty result with n = 0.
  EXPECT_FALSE(DetectRedeyes(nullptr, rgb.data(), 4, 1, n, &wrong));
  EXPECT_EQ(n, -1);
  // The buffer holds only 12 bytes, so the width must be refused before a pixel is read.
  EXPECT_FALSE(RelaxedDetectRedeyes(nullptr, rgb.data(), 40000, 1, n, &map));
  EXPECT_EQ(n, -1);
  EXPECT_FALSE(RelaxedDetectRedeyes(nullptr, nullptr, 4, 1, n, &map));
  // This driver returns a status instead of a container: 0 for a refusal, here for a width of 0.
  EXPECT_EQ(AutoRedeyeRemove(nullptr, rgb.data(), 0, 1, n), 0);
  EXPECT_EQ(n, -1);
  // A one-row image is fine: nothing to find.
  OwnedContainer one(DetectRedeyes(nullptr, rgb.data(), 4, 1, n, &map));
  ASSERT_TRUE(one);
  EXPECT_EQ(n, 0);
}

TEST(Drivers, WithoutVerifiersHandTheIntegralImagesOver) {
  const test::Photo p = test::SkinWithRedPupils(400, 300, {{150, 150}}, 10);
  int n = -2;
  IntegralValue* redness = nullptr;
  IntegralValue* a = nullptr;
  OwnedContainer found(DetectRedeyesNoVerifiers(p.rgb.data(), 400, 300, n, redness, a));
  ASSERT_TRUE(found);
  // Both arrays pass to the caller, who must release them with delete[]; the array form of
  // unique_ptr does that.
  std::unique_ptr<IntegralValue[]> ownedRedness(redness), ownedA(a);
  ASSERT_TRUE(redness && a);
  EXPECT_GE(n, 1);
  // The redness of the last pixel's sum: 400 x 300 pixels of at least 15.
  EXPECT_GE(redness[400 * 300 - 1], 15u * 400 * 300);
}

TEST(Drivers, BrightEyesKeepEveryLabelledRectangle) {
  // A bright grey spot and a bright red one on a dark background.
  test::Photo p;
  p.width = 200, p.height = 150;
  // The background of 20 lies below each grey and channel limit named in the table, so only the
  // two 6 x 6 spots can pass.
  p.rgb.assign(size_t(200) * 150 * 3, 20);
  for (int r = 70; r < 76; ++r)
    for (int c = 50; c < 56; ++c) p.rgb[3 * (r * 200 + c)] = p.rgb[3 * (r * 200 + c) + 1] = p.rgb[3 * (r * 200 + c) + 2] = 200;
  for (int r = 70; r < 76; ++r)
    for (int c = 120; c < 126; ++c) {
      unsigned char* px = &p.rgb[3 * (r * 200 + c)];
      px[0] = 230, px[1] = 30, px[2] = 30;
    }
  // The red spot separates the roads: its grey of 90 is enough for DetectBrightEyes, but its G of
  // 30 misses 41. Its R of 230 passes 181, and the grey spot passes that too with 200, so the type
  // 4 road keeps both.
  struct Case {
    CRectContainer* (*driver)(const unsigned char*, int, int, int&, cImage*);
    int expected;
  } cases[] = {
      {&DetectBrightEyes, 1},      // grey >= 61 and G >= 41: the grey spot
      {&DetectBrightEyesType4, 2}, // grey >= 51 and R >= 181: both (the red spot's grey is 90)
      {&DetectNonFurColorEyes, 2}, // grey >= 51, R >= 41, local contrast: both
      {&DetectNonFurColorEyesType5, 2}, // the local contrast alone: both
  };
  int index = 0;
  for (const Case& k : cases) {
    // Each driver gets a fresh map, so marks left by the one before cannot add to its result.
    cImage map(150, 200, static_cast<unsigned char>(0));
    int n = -2;
    OwnedContainer found(k.driver(p.rgb.data(), 200, 150, n, &map));
    ASSERT_TRUE(found);
    EXPECT_EQ(n, found->rectNum) << index;
    EXPECT_EQ(n, k.expected) << index;
    ++index;
  }
}

} // namespace
} // namespace redeye
} // namespace tessal
