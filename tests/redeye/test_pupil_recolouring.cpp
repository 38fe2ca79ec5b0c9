// The pupil recolourings on small hand-made buffers: the automatic ramp and
// corner boxes, the manual blend by neighbour count, the flare family's
// clamp and fill rule, and the debug masks written only into a folder given.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "redeye/BufferCorrection.h"
#include "redeye/PupilRecolouring.h"
#include "support/TempFiles.h"

namespace tessal {
namespace redeye {
namespace {

using Pixel = std::array<int, 3>;

struct Scene {
  int w, h;
  std::vector<unsigned char> rgb;
  cImage map;
  CRectComp comp;

  Scene(int width, int height, Pixel fill) : w(width), h(height), rgb(size_t(width) * height * 3), map(height, width, static_cast<unsigned char>(0)) {
    for (int i = 0; i < w * h; ++i)
      for (int k = 0; k < 3; ++k) rgb[3 * i + k] = static_cast<unsigned char>(fill[k]);
  }
  void Set(int row, int col, Pixel px) {
    for (int k = 0; k < 3; ++k) rgb[3 * (size_t(row) * w + col) + k] = static_cast<unsigned char>(px[k]);
  }
  Pixel At(int row, int col) const {
    const unsigned char* p = &rgb[3 * (size_t(row) * w + col)];
    return {p[0], p[1], p[2]};
  }
  void Mark(int row, int col, int value) { map.p[size_t(row) * w + col] = static_cast<unsigned char>(value); }
  void Rect(int left, int top, int right, int bottom, int edgeIndex) {
    comp.rect.left = short(left), comp.rect.top = short(top), comp.rect.right = short(right),
    comp.rect.bottom = short(bottom);
    comp.edgeIndex = short(edgeIndex);
  }
};

TEST(ColorCorrection, RampsThePupilByGreenAndGreysTheRest) {
  // One row: map 2 2 0 2 2, so two pupil parts of equal size; the first
  // found is the pupil (greens 10 and 20: thresholds 13 and 18).
  Scene s(5, 1, {200, 0, 100});
  const int greens[5] = {10, 20, 30, 40, 50};
  const int marks[5] = {2, 2, 0, 2, 2};
  for (int c = 0; c < 5; ++c) {
    s.Set(0, c, {200, greens[c], 100});
    s.Mark(0, c, marks[c]);
  }
  s.Rect(0, 0, 4, 0, 2);
  EXPECT_EQ(ColorCorrection(s.rgb.data(), &s.map, &s.comp), 1);
  const Pixel expected[5] = {{6, 6, 6}, {20, 20, 20}, {166, 30, 86}, {168, 40, 88}, {170, 50, 90}};
  for (int c = 0; c < 5; ++c) EXPECT_EQ(s.At(0, c), expected[c]) << "column " << c;
}

TEST(ColorCorrection, RampBetweenTheThresholds) {
  // Greens 10..50: thresholds 22 and 42.
  Scene s(5, 1, {0, 0, 0});
  for (int c = 0; c < 5; ++c) {
    s.Set(0, c, {250, 10 + 10 * c, 250});
    s.Mark(0, c, 9);
  }
  s.Rect(0, 0, 4, 0, 8);
  ASSERT_EQ(ColorCorrection(s.rgb.data(), &s.map, &s.comp), 1);
  const int expected[5] = {6, 12, 22, 38, 50};
  for (int c = 0; c < 5; ++c) EXPECT_EQ(s.At(0, c), (Pixel{expected[c], expected[c], expected[c]})) << c;
}

TEST(ColorCorrection, KeepsTheCornerBoxesOfLargerRectangles) {
  struct Case {
    int side, cornerSide;
  } cases[] = {{10, 2}, {5, 1}, {4, 0}};
  for (const Case& k : cases) {
    Scene s(k.side + 2, k.side + 2, {200, 80, 40});
    for (int r = 1; r <= k.side; ++r)
      for (int c = 1; c <= k.side; ++c) s.Mark(r, c, 2);
    s.Rect(1, 1, k.side, k.side, 2);
    ASSERT_EQ(ColorCorrection(s.rgb.data(), &s.map, &s.comp), 1);
    int untouched = 0;
    for (int r = 0; r < s.h; ++r)
      for (int c = 0; c < s.w; ++c) {
        const bool inRect = r >= 1 && r <= k.side && c >= 1 && c <= k.side;
        if (s.At(r, c) == Pixel{200, 80, 40}) {
          if (inRect) ++untouched;
        } else {
          EXPECT_TRUE(inRect) << r << "," << c;
          EXPECT_EQ(s.At(r, c), (Pixel{80, 80, 80})) << "one green level: neutral grey";
        }
      }
    EXPECT_EQ(untouched, 4 * k.cornerSide * k.cornerSide) << k.side;
  }
}

TEST(ColorCorrection, ChangesNothingWithoutAPupilOrInsideTheMap) {
  Scene s(6, 6, {200, 50, 50});
  const std::vector<unsigned char> before = s.rgb;
  s.Rect(1, 1, 3, 3, 2); // map all 0: no pupil
  EXPECT_EQ(ColorCorrection(s.rgb.data(), &s.map, &s.comp), 0);
  s.Rect(4, 4, 6, 6, 0); // leaves the map
  EXPECT_EQ(ColorCorrection(s.rgb.data(), &s.map, &s.comp), 0);
  EXPECT_EQ(FlareReduction(s.rgb.data(), &s.map, &s.comp), 0);
  EXPECT_EQ(KellasColorCorrection(s.rgb.data(), 6, 6, &s.map, &s.comp), 0);
  EXPECT_EQ(s.rgb, before);
}

// A 5 x 5 rectangle whose middle 3 x 3 pixels are masked, red 200, blue 50,
// masked greens 20, 22, ..., 36 in raster order (ramp levels 23 to 33),
// the others green 100.
struct MaskedSquare : Scene {
  MaskedSquare() : Scene(5, 5, {200, 100, 50}) {
    int g = 20;
    for (int r = 1; r <= 3; ++r)
      for (int c = 1; c <= 3; ++c, g += 2) {
        Set(r, c, {200, g, 50});
        Mark(r, c, 1);
      }
  }
};

TEST(KellasReplaceRedeye, BlendsByTheMaskedNeighbours) {
  MaskedSquare s;
  kellas_replace_redeye_24(s.rgb.data(), s.map.p, 5, 5, 0, 0, 4, 4, 0);
  struct Case {
    int row, col;
    Pixel expected;
  } cases[] = {
      {2, 2, {20, 20, 20}},   // 8 masked neighbours, green 28: ramp 8/11
      {1, 1, {137, 17, 37}},  // 3 masked neighbours, green 20 below the ramp: 0.6
      {0, 0, {167, 100, 66}}, // unmasked, 1 masked neighbour
      {0, 2, {167, 100, 66}}, // unmasked, 3
      {1, 2, {74, 16, 25}},   // 5 masked neighbours, green 22: 0.6
      {3, 3, {145, 36, 45}},  // 3, green 36 above the ramp: 1.0
      {2, 0, {167, 100, 66}},
  };
  for (const Case& k : cases) EXPECT_EQ(s.At(k.row, k.col), k.expected) << k.row << "," << k.col;
}

TEST(KellasReplaceRedeye, GreyRingAroundAnUnmaskedCentre) {
  // A ring of one green level: multiplier 0, so masked pixels darken by
  // their neighbour share and the unmasked centre becomes (G, G, G).
  Scene s(3, 3, {0, 0, 0});
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      if (r != 1 || c != 1) {
        s.Set(r, c, {180, 40, 30});
        s.Mark(r, c, 1);
      }
  s.Set(1, 1, {150, 90, 10});
  kellas_replace_redeye_24(s.rgb.data(), s.map.p, 3, 3, 0, 0, 2, 2, 0);
  EXPECT_EQ(s.At(1, 1), (Pixel{90, 90, 90}));
  EXPECT_EQ(s.At(0, 0), (Pixel{120, 26, 20})); // 2 masked neighbours: 0.67 of each byte
  EXPECT_EQ(s.At(0, 1), (Pixel{59, 13, 9}));   // 4: 0.33 of each byte
}

TEST(KellasReplaceRedeye, LeavesPupilsThatAreNotRedderThanGreen) {
  struct Case {
    const char* name;
    std::vector<Pixel> masked;
  } cases[] = {
      {"median red equals green", {{100, 100, 0}, {120, 90, 0}, {80, 30, 0}}},
      // Equal reds: the green of masked pixel n / 2 in raster order decides.
      {"equal reds, greener middle", {{90, 10, 0}, {90, 10, 0}, {90, 95, 0}, {90, 10, 0}}},
      // Redder than green, but without masked neighbours nothing blends.
      {"single isolated pixel", {}},
  };
  for (const Case& k : cases) {
    Scene s(6, 1, {10, 10, 10});
    for (size_t i = 0; i < k.masked.size(); ++i) {
      s.Set(0, int(i), k.masked[i]);
      s.Mark(0, int(i), 1);
    }
    if (k.masked.empty()) {
      s.Set(0, 3, {200, 20, 20});
      s.Mark(0, 3, 1);
    }
    const std::vector<unsigned char> before = s.rgb;
    kellas_replace_redeye_24(s.rgb.data(), s.map.p, 1, 6, 0, 0, 0, 5, 0);
    EXPECT_EQ(s.rgb, before) << k.name;
  }
}

TEST(KellasReplaceRedeye, EvenCountsTakeTheMeanOfTheMiddleReds) {
  // Reds 50, 60, 70, 80 (sorted order), median (60 + 70) / 2 = 65; green at
  // sorted position 2 (red 70) is 64, below it, so the pupil is recoloured;
  // with that green at 65 it is not.
  for (int green : {64, 65}) {
    Scene s(4, 1, {0, 0, 0});
    const Pixel px[4] = {{80, 10, 0}, {70, green, 0}, {50, 10, 0}, {60, 10, 0}};
    for (int c = 0; c < 4; ++c) {
      s.Set(0, c, px[c]);
      s.Mark(0, c, 1);
    }
    const std::vector<unsigned char> before = s.rgb;
    kellas_replace_redeye_24(s.rgb.data(), s.map.p, 1, 4, 0, 0, 0, 3, 0);
    EXPECT_EQ(s.rgb != before, green == 64) << green;
  }
}

TEST(KellasColorCorrection, RecoloursTheThresholdedPatchInPlace) {
  // The map holds edge values; only those at the rectangle's edgeIndex or
  // above are pupil.
  MaskedSquare direct, viaMap;
  Scene big(9, 7, {1, 2, 3});
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 5; ++c) {
      big.Set(r + 1, c + 2, viaMap.At(r, c));
      big.Mark(r + 1, c + 2, viaMap.map.p[r * 5 + c] ? 5 : 3);
    }
  big.Mark(0, 0, 9); // outside the rectangle
  big.Rect(2, 1, 6, 5, 4);
  const std::vector<unsigned char> before = big.rgb;
  ASSERT_EQ(KellasColorCorrection(big.rgb.data(), 9, 7, &big.map, &big.comp), 1);
  kellas_replace_redeye_24(direct.rgb.data(), direct.map.p, 5, 5, 0, 0, 4, 4, 0);
  for (int r = 0; r < 7; ++r)
    for (int c = 0; c < 9; ++c) {
      const bool inRect = r >= 1 && r <= 5 && c >= 2 && c <= 6;
      if (inRect)
        EXPECT_EQ(big.At(r, c), direct.At(r - 1, c - 2)) << r << "," << c;
      else
        EXPECT_EQ(big.At(r, c), (Pixel{before[3 * (r * 9 + c)], before[3 * (r * 9 + c) + 1], before[3 * (r * 9 + c) + 2]}));
    }
}

TEST(CropKellasColorCorrection, ShiftsTheRectangleByTheCropOrigin) {
  MaskedSquare crop;
  crop.Rect(0, 0, 4, 4, 1);
  Scene image(8, 8, {1, 2, 3});
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 5; ++c) image.Set(r + 2, c + 3, crop.At(r, c));
  ASSERT_EQ(CropKellasColorCorrection(image.rgb.data(), 8, 8, &crop.map, &crop.comp, 2, 3), 1);
  kellas_replace_redeye_24(crop.rgb.data(), crop.map.p, 5, 5, 0, 0, 4, 4, 0);
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 5; ++c) EXPECT_EQ(image.At(r + 2, c + 3), crop.At(r, c));
  EXPECT_EQ(image.At(0, 0), (Pixel{1, 2, 3}));
}

TEST(DebugMasks, AreWrittenOnlyIntoAFolderGiven) {
  test::TempFolder folder;
  MaskedSquare s;
  s.Rect(0, 0, 4, 4, 1);
  MaskedSquare copy;
  copy.Rect(0, 0, 4, 4, 1);
  ASSERT_EQ(ccmColorCorrection(s.rgb.data(), 5, 5, &s.map, &s.comp), 1);
  EXPECT_FALSE(test::FileExists("maskFileLeft0.pgm"));
  ASSERT_EQ(ccmColorCorrection(copy.rgb.data(), 5, 5, &copy.map, &copy.comp, folder.path().c_str()), 1);
  EXPECT_EQ(s.rgb, copy.rgb);
  const std::string header = "P5\n#left=0,top=0,right=4,bottom=4,dimtest=1\n5 5\n255\n";
  test::Bytes expected(header.begin(), header.end());
  for (int i = 0; i < 25; ++i) expected.push_back(s.map.p[i] ? 255 : 0);
  EXPECT_EQ(test::ReadBytes(folder.File("maskFileLeft0.pgm")), expected);

  MaskedSquare k;
  k.Rect(0, 0, 4, 4, 1);
  ASSERT_EQ(CropKellasColorCorrection(k.rgb.data(), 5, 5, &k.map, &k.comp, 0, 0), 1);
  EXPECT_FALSE(test::FileExists("CropKellasMask"));
  ASSERT_EQ(CropKellasColorCorrection(k.rgb.data(), 5, 5, &k.map, &k.comp, 0, 0, folder.path().c_str()), 1);
  const std::string pgm = "P5\n5 5\n255\n";
  test::Bytes expectedCrop(pgm.begin(), pgm.end());
  expectedCrop.insert(expectedCrop.end(), expected.end() - 25, expected.end());
  EXPECT_EQ(test::ReadBytes(folder.File("CropKellasMask")), expectedCrop);
}

TEST(CcmColorCorrection, CorrectsUnderTheThresholdedPatchOnly) {
  Scene s(8, 8, {200, 40, 40});
  for (int r = 2; r <= 5; ++r)
    for (int c = 2; c <= 5; ++c) s.Mark(r, c, 6);
  s.Mark(0, 0, 6); // outside the rectangle: never part of the mask
  s.Rect(2, 2, 5, 5, 4);
  std::vector<unsigned char> expected = s.rgb;
  std::vector<unsigned char> mask(16, 255);
  ASSERT_EQ(ccmCorrectBufferRGB(expected.data(), mask.data(), 8, 8, 2, 2, 5, 5, 0), kCcmDone);
  ASSERT_EQ(ccmColorCorrection(s.rgb.data(), 8, 8, &s.map, &s.comp), 1);
  EXPECT_EQ(s.rgb, expected);
  EXPECT_EQ(s.At(0, 0), (Pixel{200, 40, 40}));
}

// One row of nine: the catchlight (bright red and blue) at column 1; the
// far end lies more than twice the blend radius away, where the darkening
// factor exceeds 1.
struct FlareRow : Scene {
  FlareRow() : Scene(9, 1, {200, 100, 100}) {
    Set(0, 1, {255, 100, 255});
    for (int c = 0; c < 9; ++c) Mark(0, c, 2);
    Rect(0, 0, 8, 0, 2);
    comp.size = 9;
  }
};

TEST(FlareReduction, ClampsTheDarkeningFactorAboveOne) {
  FlareRow s;
  ASSERT_EQ(FlareReduction(s.rgb.data(), &s.map, &s.comp), 1);
  EXPECT_EQ(s.At(0, 1), (Pixel{208, 100, 208})); // the catchlight itself: factor 1
  EXPECT_EQ(s.At(0, 8), (Pixel{255, 255, 255}));
  FlareRow t;
  ASSERT_EQ(FlareReductionType5(t.rgb.data(), &t.map, &t.comp), 1);
  EXPECT_EQ(t.rgb, s.rgb);
}

TEST(FlareReduction, Type3DarkensOnlyWellFilledRectangles) {
  FlareRow s;
  s.comp.size = 1; // 1/9 filled: only the feathered blend
  ASSERT_EQ(FlareReductionType3(s.rgb.data(), &s.map, &s.comp), 1);
  EXPECT_EQ(s.At(0, 8), (Pixel{170, 100, 100}));
  EXPECT_EQ(s.At(0, 1), (Pixel{208, 100, 208}));
  FlareRow t, u;
  ASSERT_EQ(FlareReductionType3(t.rgb.data(), &t.map, &t.comp), 1);
  ASSERT_EQ(FlareReduction(u.rgb.data(), &u.map, &u.comp), 1);
  EXPECT_EQ(t.rgb, u.rgb);
}

TEST(BlendWeight, CountsLabelledNeighboursInsideTheMatrix) {
  // 3 x 3 labels, all non-zero except the centre's right neighbour.
  const unsigned short labels[9] = {1, 1, 1, 1, 1, 0, 1, 1, 1};
  EXPECT_DOUBLE_EQ(blend_weight(labels + 4, 3, 3, 0, 0), 0.9); // 7
  EXPECT_DOUBLE_EQ(blend_weight(labels + 1, 3, 3, 0, kFirstLine), 0.6); // 4
  EXPECT_DOUBLE_EQ(blend_weight(labels + 0, 3, 3, kFirstLine, kFirstLine), 0.3); // 3
  EXPECT_DOUBLE_EQ(blend_weight(labels + 4, 1, 1, kFirstLine | kLastLine, kFirstLine | kLastLine), 0.0);
}

} // namespace
} // namespace redeye
} // namespace tessal
