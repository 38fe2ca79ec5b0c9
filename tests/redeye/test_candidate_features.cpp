// Candidate features: the contrast group's fixed pattern and its blocks at
// the border, the grey group's ring search and scan rule, the shape and pair
// features, and the fast verification of a drawn red pupil against a red
// patch without an eye around it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "redeye/CandidateFeatures.h"
#include "redeye/CandidateLabelling.h"
#include "support/RedEyePortrait.h"

namespace tessal {
namespace redeye {
namespace {

SRECT Rect(int left, int right, int top, int bottom) {
  SRECT r;
  r.left = static_cast<short>(left), r.right = static_cast<short>(right);
  r.top = static_cast<short>(top), r.bottom = static_cast<short>(bottom);
  return r;
}

struct Photo {
  int w, h;
  std::vector<unsigned char> rgb;
  Photo(int width, int height, unsigned char r, unsigned char g, unsigned char b)
      : w(width), h(height), rgb(static_cast<size_t>(width) * height * 3) {
    for (size_t i = 0; i < rgb.size(); i += 3) rgb[i] = r, rgb[i + 1] = g, rgb[i + 2] = b;
  }
  // An ellipse of radii ry, rx around (row, col).
  void Ellipse(double row, double col, double ry, double rx, unsigned char r, unsigned char g, unsigned char b) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const double dy = (y - row) / ry, dx = (x - col) / rx;
        if (dy * dy + dx * dx > 1) continue;
        unsigned char* p = &rgb[3 * (static_cast<size_t>(y) * w + x)];
        p[0] = r, p[1] = g, p[2] = b;
      }
  }
  // An open eye with a red pupil of the radius given.
  void Eye(double row, double col, double pupil) {
    Ellipse(row, col, pupil * 2, pupil * 4, 235, 228, 220);
    Ellipse(row, col, pupil * 1.9, pupil * 1.9, 95, 70, 50);
    Ellipse(row, col, pupil, pupil, 200, 35, 35);
    Ellipse(row - pupil * 0.3, col + pupil * 0.3, 1, 1, 250, 250, 250);
  }
};

// The automatic road up to the fast verification; the rectangles that pass.
std::vector<SRECT> PassingCandidates(const Photo& photo) {
  cImage marks(photo.h, photo.w, static_cast<unsigned char>(0));
  CRectLink link;
  IntegralValue *redness = nullptr, *a = nullptr;
  EXPECT_EQ(MarkAndLabelCandidates(photo.rgb.data(), photo.w, photo.h, &marks, &link, 1, 32,
                                   ContrastMarking::SemiMode, redness, a),
            1);
  std::unique_ptr<IntegralValue[]> integralRedness(redness), integralA(a);
  std::vector<SRECT> passing;
  for (CRectComp* c = link.GetHeader(); c; c = c->next)
    if (SingleEyeFastVerify(c, photo.rgb.data(), photo.w, photo.h, redness, a)) passing.push_back(c->rect);
  return passing;
}

TEST(CandidateFeatures, RedPupilsPassTheFastVerification) {
  Photo face(320, 240, 205, 160, 135);
  face.Eye(120, 130, 5);
  face.Eye(121, 200, 6);
  int pupils = 0;
  for (const SRECT& r : PassingCandidates(face)) {
    const bool left = IsInside(120, 130, r) && r.GetWidth() <= 14, right = IsInside(121, 200, r) && r.GetWidth() <= 16;
    EXPECT_TRUE(left || right) << r.left << ".." << r.right << " x " << r.top << ".." << r.bottom;
    pupils += left || right;
  }
  EXPECT_GE(pupils, 2);
  EXPECT_TRUE(PassingCandidates(Photo(320, 240, 205, 160, 135)).empty());

  // Sides the 16-bit rectangles cannot hold are refused before any work.
  const unsigned char pixel[3] = {200, 30, 30};
  cImage marks(1, 1, static_cast<unsigned char>(0));
  CRectLink link;
  IntegralValue *redness = nullptr, *a = nullptr;
  EXPECT_EQ(MarkAndLabelCandidates(pixel, kMaxImageSide + 1, 1, &marks, &link, 1, 32, ContrastMarking::SemiMode,
                                   redness, a),
            0);
  EXPECT_EQ(redness, nullptr);
  EXPECT_EQ(MarkAndLabelCandidates(pixel, 1, 0, &marks, &link, 1, 32, ContrastMarking::Ored, redness, a), 0);
}

TEST(CandidateFeatures, ContrastGroupOutsideTheImageIsAFixedPattern) {
  cImage map(40, 40, static_cast<unsigned char>(100));
  std::unique_ptr<IntegralValue[]> integral(GetIntegralImage(&map));
  const SRECT unfit[] = {Rect(10, 12, 0, 2), Rect(0, 2, 10, 12), Rect(31, 35, 10, 12), Rect(36, 38, 10, 12),
                         Rect(10, 12, 36, 38)};
  const double pattern[12] = {0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 0, -1};
  for (const SRECT& r : unfit) {
    CRectComp comp;
    comp.rect = r;
    std::vector<double> f(kFeatureCount, 7.0);
    EXPECT_EQ(ComputeRedContrastFeature(12, integral.get(), 40, 40, &comp, f.data(), 1), 0);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(f[12 + i], pattern[i]) << i;
    EXPECT_EQ(f[11], 7.0);
    EXPECT_EQ(f[24], 7.0);
  }
}

TEST(CandidateFeatures, ContrastBlocksTouchingTheBorderCountAsZero) {
  // A uniform map: away from the border every block equals the centre; a
  // rectangle whose upper blocks start in row 0 sees them as 0.
  cImage map(40, 40, static_cast<unsigned char>(100));
  std::unique_ptr<IntegralValue[]> integral(GetIntegralImage(&map));
  struct Case {
    SRECT rect;
    double pairs, opposite, triples, cross;
  } cases[] = {{Rect(10, 12, 10, 12), 0, 0, 0, 0}, {Rect(10, 12, 3, 5), 0, 0, 0, 100}};
  for (const Case& c : cases) {
    CRectComp comp;
    comp.rect = c.rect;
    std::vector<double> f(kFeatureCount, 0.0);
    ASSERT_EQ(ComputeRedContrastFeature(0, integral.get(), 40, 40, &comp, f.data(), 1), 1);
    EXPECT_EQ(f[0], 0);
    EXPECT_EQ(f[1], 1);
    EXPECT_EQ(f[2], c.pairs);
    EXPECT_EQ(f[4], c.opposite);
    EXPECT_EQ(f[6], c.triples);
    EXPECT_EQ(f[8], f[4]);
    EXPECT_EQ(f[10], c.cross);
    EXPECT_EQ(f[11], -c.cross / 100);
    EXPECT_EQ(comp.centerRed, 100);
    EXPECT_EQ(comp.neighborRed, 100);
  }
}

TEST(CandidateFeatures, ZeroCentreGivesOneForRatiosAndAnIeeeQuotientForTheLast) {
  cImage map(40, 40, static_cast<unsigned char>(0));
  for (int r = 0; r < 40; ++r) map.p[r * 40 + 20] = 90; // a column right of the rectangle
  std::unique_ptr<IntegralValue[]> integral(GetIntegralImage(&map));
  CRectComp comp;
  comp.rect = Rect(16, 18, 16, 18);
  std::vector<double> f(kFeatureCount, 0.0);
  ASSERT_EQ(ComputeRedContrastFeature(0, integral.get(), 40, 40, &comp, f.data(), 0), 1);
  EXPECT_EQ(f[1], 1.0);
  EXPECT_EQ(f[3], 1.0);
  EXPECT_EQ(f[5], 1.0);
  EXPECT_EQ(f[7], 1.0);
  EXPECT_EQ(f[10], 30.0);
  EXPECT_TRUE(std::isinf(f[11]) && f[11] < 0);
  EXPECT_EQ(comp.centerRed, 0) << "option 0 leaves the record";
}

TEST(CandidateFeatures, GreyGroupNeedsContrastAndScansMaximumFirst) {
  Photo flat(60, 60, 120, 120, 120);
  CRectComp comp;
  comp.rect = Rect(28, 31, 28, 31);
  std::vector<double> f(kFeatureCount, 0.0);
  EXPECT_EQ(ComputeGrayscaleFeature(24, flat.rgb.data(), 60, 60, &comp, f.data()), 0);

  // A dark rectangle whose grey rises strictly in scan order: every pixel
  // raises the maximum, so the minimum stays 256.
  Photo rising(60, 60, 200, 200, 200);
  for (int i = 0; i < 16; ++i) {
    unsigned char* p = &rising.rgb[3 * ((28 + i / 4) * 60 + 28 + i % 4)];
    p[0] = p[1] = p[2] = static_cast<unsigned char>(10 + i);
  }
  ASSERT_EQ(ComputeGrayscaleFeature(24, rising.rgb.data(), 60, 60, &comp, f.data()), 1);
  EXPECT_EQ(f[29], 25 - 256);
  EXPECT_EQ(PassGrayscaleThreshold(24, f.data()), 0);
  EXPECT_GT(f[25], 0);
  EXPECT_EQ(comp.grayRect.left, 29 - (comp.grayRect.right - 29));
  EXPECT_EQ(f[27], std::max(f[26], f[25]));
}

TEST(CandidateFeatures, OnePixelRectangleSearchesRingsOfOneAndTwo) {
  // A dark pixel in a light field: the ring of l = 1 has the most contrast.
  Photo spot(30, 30, 180, 180, 180);
  unsigned char* p = &spot.rgb[3 * (15 * 30 + 15)];
  p[0] = p[1] = p[2] = 20;
  CRectComp comp;
  comp.rect = Rect(15, 15, 15, 15);
  std::vector<double> f(kFeatureCount, 0.0);
  ASSERT_EQ(ComputeGrayscaleFeature(24, spot.rgb.data(), 30, 30, &comp, f.data()), 1);
  EXPECT_EQ(comp.grayRect.left, 14);
  EXPECT_EQ(comp.grayRect.right, 16);
  const double inner = (8 * 180 + 20) / 9.0, outer = (24 * 180 + 20) / 25.0, ring = (9 * outer - inner) * 0.125;
  EXPECT_DOUBLE_EQ(f[25], ring - inner);
  // The crop is rows and columns 6..24 (margin 9), every pixel 180 but one.
  EXPECT_EQ(f[24], (19 * 19 * 180 - 160) / (19 * 19));
}

TEST(CandidateFeatures, ShapeAndPairFeatures) {
  CRectComp a, b;
  a.rect = Rect(10, 15, 10, 13); // 6 x 4
  a.size = 18;
  a.aspectRatio = 1.5;
  std::vector<double> f(kFeatureCount, 0.0);
  EXPECT_EQ(ComputeGeneralFeature(49, &a, f.data()), 1);
  EXPECT_EQ(f[49], -1.5);
  EXPECT_EQ(f[50], 18 / 24.0);

  b.rect = Rect(40, 42, 50, 52); // 3 x 3, centre (51, 41); a's centre (11, 12)
  a.grayRect = Rect(10, 14, 10, 14);
  b.grayRect = Rect(40, 42, 50, 52);
  a.centerGray = 50, b.centerGray = 70;
  a.neighborGray = 0, b.neighborGray = 90;
  a.centerRed = 100, b.centerRed = 100;
  a.neighborRed = 30, b.neighborRed = 10;
  const double distance = std::sqrt(40.0 * 40 + 29 * 29);
  double pair[11] = {};
  EXPECT_EQ(ComputeDoubleFeatureVec(&a, &b, pair, static_cast<int>(distance)), 0);
  EXPECT_EQ(pair[0], 24 / 9.0);
  EXPECT_EQ(pair[1], 0);
  ASSERT_EQ(ComputeDoubleFeatureVec(&a, &b, pair, static_cast<int>(distance) + 1), 1);
  EXPECT_DOUBLE_EQ(pair[1], 2 * distance / 10);
  EXPECT_EQ(pair[2], 25 / 9.0);
  EXPECT_EQ(pair[4], WeightDiff(50, 70));
  EXPECT_EQ(pair[5], 0) << "one level is not positive";
  EXPECT_EQ(pair[6], 0);
  EXPECT_EQ(pair[7], WeightDiff(30, 10));
  EXPECT_EQ(pair[10], pair[4] + pair[7]);

  CRectComp c;
  c.rect = Rect(10, 15, 20, 23); // centres exactly 10 rows apart
  EXPECT_EQ(ComputeDoubleFeatureVec(&a, &c, pair, 10), 1);
  EXPECT_EQ(ComputeDoubleFeatureVec(&a, &c, pair, 9), 0);
}

// Every candidate of the painted portrait (red pupils, skin and a flag:
// hundreds of candidates of every size, many near the borders) verified on
// the maps and on the whole integral images: the same answers, features and
// levels.
void ExpectMapVerificationAsWhole(double scale) {
  const test::Photo photo = test::MakeRedEyePortrait(scale, 6 * scale).photo;
  const int w = photo.width, h = photo.height;
  cImage marks[2] = {cImage(h, w, static_cast<unsigned char>(0)), cImage(h, w, static_cast<unsigned char>(0))};
  CRectLink links[2];
  IntegralValue *r = nullptr, *ia = nullptr;
  ASSERT_EQ(MarkAndLabelCandidates(photo.rgb.data(), w, h, &marks[0], &links[0], 1, 128, ContrastMarking::SemiMode,
                                   r, ia),
            1);
  std::unique_ptr<IntegralValue[]> redness(r), a(ia);
  CandidateMaps maps =
      MarkAndLabelMaps(photo.rgb.data(), w, h, &marks[1], &links[1], 1, 128, ContrastMarking::SemiMode);
  ASSERT_TRUE(std::equal(marks[0].p, marks[0].p + marks[0].size(), marks[1].p));
  ASSERT_GT(links[0].GetRectNum(), 100);
  ASSERT_EQ(links[0].GetRectNum(), links[1].GetRectNum());
  MapVerification verification(maps.redness.get(), maps.a.get(), &links[1]);
  int passing = 0;
  for (CRectComp *whole = links[0].GetHeader(), *own = links[1].GetHeader(); whole && own;
       whole = whole->next, own = own->next) {
    const int expected = SingleEyeFastVerify(whole, photo.rgb.data(), w, h, redness.get(), a.get());
    ASSERT_EQ(verification.Verify(own, photo.rgb.data(), w, h), expected);
    passing += expected;
    ASSERT_EQ(std::memcmp(whole->pFeatureVec, own->pFeatureVec, kFeatureCount * sizeof(double)), 0)
        << whole->rect.left << ", " << whole->rect.top;
    ASSERT_EQ(std::memcmp(&whole->centerRed, &own->centerRed, sizeof(double)), 0);
    ASSERT_EQ(std::memcmp(&whole->neighborRed, &own->neighborRed, sizeof(double)), 0);
    ASSERT_EQ(std::memcmp(&whole->redContrast, &own->redContrast, sizeof(double)), 0);
  }
  EXPECT_GT(passing, 0);
}

TEST(CandidateFeatures, VerificationOnTheMapsMatchesTheWholeIntegralImages) {
  ExpectMapVerificationAsWhole(1.5);
  // So small that the candidates' blocks cover more than the maps: the
  // whole integral images are made once.
  ExpectMapVerificationAsWhole(0.3);
}

} // namespace
} // namespace redeye
} // namespace tessal
