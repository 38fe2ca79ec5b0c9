// Eye pairs: the pair score over its bands, the pair filter with its ring
// of distances and the face test from five candidates on, the eye pattern
// of the portrait's real eyes and the model that judges it.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "redeye/EyePairs.h"
#include "support/Photos.h"

namespace tessal {
namespace redeye {
namespace {

// The portrait's pupil centres (row, column).
constexpr int kLeftRow = 189, kLeftCol = 222, kRightRow = 186, kRightCol = 305;

SRECT Centred(int row, int col, int w, int h) {
  SRECT r;
  r.left = short(col - (w - 1) / 2), r.right = short(r.left + w - 1);
  r.top = short(row - (h - 1) / 2), r.bottom = short(r.top + h - 1);
  return r;
}

// A candidate of w x h (grey square gw x gh) centred at (row, col).
CRectComp* Eye(int row, int col, int w, int h, int gw = 0, int gh = 0, double red = 0) {
  CRectComp* c = new CRectComp;
  c->rect = Centred(row, col, w, h);
  c->grayRect = Centred(row, col, gw ? gw : w, gh ? gh : h);
  c->centerRed = red;
  return c;
}

TEST(IsPairMatch, ScoresAreaDistanceGreySquaresAndRedness) {
  struct Case {
    const char* name;
    int w2, h2, distance, gw2, gh2;
    double red2;
    int maxDistance, expected;
  } cases[] = {
      // Equal 5 x 5 eyes 35 apart: f1 = 7; 5 + 5 + 4 + 4.
      {"alike", 5, 5, 35, 0, 0, 0, 200, 1},
      {"beyond maxDistance", 5, 5, 35, 0, 0, 0, 34, 0},
      {"area ratio exactly 5 is scored", 5, 25, 35, 0, 0, 0, 200, 1},
      {"area ratio above 5", 7, 19, 35, 0, 0, 0, 200, 0},
      {"distance feature exactly 3 earns nothing", 5, 5, 15, 0, 0, 0, 200, 1},
      {"distance feature below 3", 5, 5, 14, 0, 0, 0, 200, 0},
      {"distance feature above 20", 5, 5, 105, 0, 0, 0, 200, 0},
      // f0 = 3 (0), f1 = 3.6 (2), f2 = 3 (1), f9 = 2/3 (0): 3.
      {"unlike", 5, 15, 18, 5, 15, 20, 200, 0},
      // f0 = 2.6 (2), f1 = 7 (5), f2 = 2.6 (2), f9 = 2/3 (0): 9.
      {"redness differs, the rest alike", 5, 13, 35, 0, 0, 20, 200, 1},
      // f0 = 3 (0), f1 = 7 (5), f2 = 3 (1), f9 = 0.18 (2): 8.
      {"just enough", 5, 15, 35, 5, 15, 12, 200, 1},
      // As above with f9 = 0.22 (1): 7.
      {"just too little", 5, 15, 35, 5, 15, 12.5, 200, 0},
  };
  for (const Case& k : cases) {
    std::unique_ptr<CRectComp> a(Eye(100, 50, 5, 5, 5, 5, 10));
    std::unique_ptr<CRectComp> b(Eye(100, 50 + k.distance, k.w2, k.h2, k.gw2, k.gh2, k.red2 ? k.red2 : 10));
    EXPECT_EQ(IsPairMatch(a.get(), b.get(), k.maxDistance), k.expected) << k.name;
  }
}

struct Candidates {
  std::vector<unsigned char> rgb = std::vector<unsigned char>(300 * 300 * 3, 128); // grey: no skin anywhere
  CRectContainer container{300};

  ~Candidates() { container.DeleteRects(); }
  void Add(int row, int col) { container.AddRect(Eye(row, col, 5, 5, 5, 5, 10)); }
  int Filter() {
    container.CreateRowIndex();
    PairMatch(&container, 150, rgb.data(), 300, 300);
    return container.rectNum;
  }
};

TEST(PairMatch, KeepsOnlyCandidatesThatPair) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> eyes;
    int kept;
  } cases[] = {
      {"one alone", {{100, 100}}, 0},
      {"a pair", {{100, 100}, {100, 135}}, 2},
      {"too close to pair", {{100, 100}, {100, 113}}, 0},
      // 90 apart: the score would pair them, but the second lies beyond the
      // outer box (14 x 6 pixels around the first).
      {"beyond the outer box", {{100, 100}, {100, 190}}, 0},
      {"a pair and a stray", {{100, 100}, {100, 135}, {250, 40}}, 2},
      {"two pairs: no face test below five", {{100, 100}, {100, 135}, {200, 100}, {200, 135}}, 4},
      // Five candidates: every pair needs a face, and grey has no skin.
      {"two pairs and a stray", {{100, 100}, {100, 135}, {200, 100}, {200, 135}, {20, 250}}, 0},
  };
  for (const Case& k : cases) {
    Candidates c;
    for (const auto& e : k.eyes) c.Add(e.first, e.second);
    EXPECT_EQ(c.Filter(), k.kept) << k.name;
  }
}

TEST(EyePattern, OfThePortraitsEyesIsEyeLike) {
  const test::Photo photo = test::LoadPhoto("grace_hopper.jpg");
  ASSERT_EQ(photo.width, 512);
  for (int option : {1, 0}) {
    std::unique_ptr<cImage> pattern(
        GetEyePattern(kLeftRow, kLeftCol, kRightRow, kRightCol, photo.rgb.data(), 512, 600, option));
    ASSERT_TRUE(pattern);
    EXPECT_EQ(pattern->w, kEyePatternCols);
    EXPECT_EQ(pattern->h, kEyePatternRows);
    EXPECT_EQ(ApplyModel(pattern.get()), 1) << option;
    // The same eyes in the order right, left give the same band.
    std::unique_ptr<cImage> swapped(
        GetEyePattern(kRightRow, kRightCol, kLeftRow, kLeftCol, photo.rgb.data(), 512, 600, option));
    EXPECT_EQ(std::vector<unsigned char>(pattern->p, pattern->p + 147),
              std::vector<unsigned char>(swapped->p, swapped->p + 147));
  }
  // A scale the model was not made from.
  const test::Photo smaller = test::ScalePhoto(photo, 486, 570);
  std::unique_ptr<cImage> pattern(GetEyePattern(180, 211, 177, 290, smaller.rgb.data(), 486, 570, 1));
  ASSERT_TRUE(pattern);
  EXPECT_EQ(ApplyModel(pattern.get()), 1);
  // The mouth and the chin are not eyes.
  std::unique_ptr<cImage> mouth(GetEyePattern(275, 225, 275, 300, photo.rgb.data(), 512, 600, 1));
  ASSERT_TRUE(mouth);
  EXPECT_EQ(ApplyModel(mouth.get()), 0);
}

TEST(EyePattern, RefusesBandsOutsideTheImageAndDegeneratePairs) {
  const std::vector<unsigned char> rgb(100 * 80 * 3, 90);
  EXPECT_FALSE(GetEyePattern(10, 10, 10, 10, rgb.data(), 100, 80, 1)); // one centre
  EXPECT_FALSE(GetEyePattern(2, 20, 2, 60, rgb.data(), 100, 80, 1));   // band above the top
  EXPECT_FALSE(GetEyePattern(40, 2, 70, 2, rgb.data(), 100, 80, 0));   // upright, left of the image
  EXPECT_FALSE(GetEyePattern(40, 90, 60, 99, rgb.data(), 100, 80, 1)); // tilted, past the right
  for (const auto& eyes : {std::vector<int>{40, 30, 40, 60}, {20, 50, 50, 50}, {30, 30, 45, 60}}) {
    std::unique_ptr<cImage> p(GetEyePattern(eyes[0], eyes[1], eyes[2], eyes[3], rgb.data(), 100, 80, 1));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->size(), 147u);
  }
}

TEST(EyePatternModel, IsUnitDirectionsWithAscendingVariances) {
  for (int v = 0; v < kEyePatternModes; ++v) {
    for (int u = 0; u <= v; ++u) {
      double dot = 0;
      for (int i = 0; i < kEyePatternSize; ++i) dot += gl_vec_buf[v][i] * gl_vec_buf[u][i];
      EXPECT_NEAR(dot, u == v ? 1.0 : 0.0, 1e-9) << u << "," << v;
    }
    if (v > 0) {
      EXPECT_LT(gl_ev[v - 1], gl_ev[v]);
    }
  }
  EXPECT_GT(gl_ev[0], 0);
  for (double m : gl_ave) {
    EXPECT_GE(m, 0);
    EXPECT_LE(m, 255);
  }
}

TEST(ApplyModel, JudgesOnlyPatternsOfTheModelsSize) {
  cImage wrong(7, 20, static_cast<unsigned char>(100));
  EXPECT_EQ(ApplyModel(&wrong), 0);
  cImage mean(7, 21, static_cast<const unsigned char*>(nullptr));
  for (int i = 0; i < kEyePatternSize; ++i) mean.p[i] = static_cast<unsigned char>(std::lround(gl_ave[i]));
  EXPECT_EQ(ApplyModel(&mean), 1);
  const EyePatternDistances atMean = EyePatternDistance(mean.p);
  EXPECT_LT(atMean.inModel, 1);
  // Far along the weakest direction: in the model's span, but eight
  // deviations away.
  cImage along(7, 21, static_cast<const unsigned char*>(nullptr));
  const double sd = std::sqrt(gl_ev[0]);
  for (int i = 0; i < kEyePatternSize; ++i) {
    const double v = gl_ave[i] + 8 * sd * gl_vec_buf[0][i];
    along.p[i] = static_cast<unsigned char>(std::lround(std::fmin(255, std::fmax(0, v))));
  }
  EXPECT_GE(EyePatternDistance(along.p).inModel, 35);
  EXPECT_EQ(ApplyModel(&along), 0);
  cImage flat(7, 21, static_cast<unsigned char>(128));
  EXPECT_EQ(ApplyModel(&flat), 0);
}

} // namespace
} // namespace redeye
} // namespace tessal
