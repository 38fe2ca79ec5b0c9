// Multi-scale detection: the byte scalers on small rows, rectangle mapping
// and merging, and the three size tiers told apart by where a red disc is
// found.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "redeye/Classifier.h"
#include "redeye/DetectionDrivers.h"
#include "redeye/MultiScaleDetection.h"
#include "support/RedEyePortrait.h"

namespace tessal {
namespace redeye {
namespace {

std::vector<unsigned char> Row(std::initializer_list<int> reds) {
  std::vector<unsigned char> row;
  for (int r : reds) row.insert(row.end(), {static_cast<unsigned char>(r), 1, 2});
  return row;
}

std::vector<int> Reds(const std::vector<unsigned char>& rgb) {
  std::vector<int> reds;
  for (size_t i = 0; i < rgb.size(); i += 3) reds.push_back(rgb[i]);
  return reds;
}

TEST(ByteScalers, AverageWhenShrinkingAndRepeatWhenEnlarging) {
  struct Case {
    std::vector<int> source;
    int target;
    std::vector<int> expected;
  } cases[] = {
      {{10, 20, 30, 41}, 2, {15, 35}},
      {{0, 90, 180}, 2, {45, 180}}, // columns 0-1, then 2
      {{0, 1, 2}, 4, {0, 1, 1, 2}}, // the last column's second copy is dropped
      {{7, 9}, 3, {7, 7, 9}},
      {{5, 6, 7}, 3, {5, 6, 7}},
      {{1, 2, 3, 4, 5, 6, 7}, 3, {1, 4, 6}}, // 0-1, 2-4, 5-6
  };
  for (const Case& k : cases) {
    std::vector<unsigned char> source;
    for (int v : k.source) source.insert(source.end(), {static_cast<unsigned char>(v), 1, 2});
    const int n = static_cast<int>(k.source.size());
    std::vector<unsigned char> cols(size_t(k.target) * 3), rows(size_t(k.target) * 3), both(size_t(k.target) * 3);
    ASSERT_EQ(Scale2Col(source.data(), 1, n, cols.data(), k.target), 1);
    EXPECT_EQ(Reds(cols), k.expected);
    // The same along a column of pixels.
    ASSERT_EQ(Scale2Row(source.data(), n, 1, rows.data(), k.target), 1);
    EXPECT_EQ(Reds(rows), k.expected);
    ASSERT_EQ(Scale2Size(source.data(), n, 1, both.data(), k.target, 1), 1);
    EXPECT_EQ(both, rows);
    EXPECT_EQ(cols[1], 1);
    EXPECT_EQ(cols[2], 2);
  }
  std::vector<unsigned char> any = Row({1, 2});
  EXPECT_EQ(Scale2Col(any.data(), 1, 2, any.data(), 0), 0);
  EXPECT_EQ(Scale2Row(any.data(), 1, 2, any.data(), 0), 0);
  EXPECT_EQ(Scale2Size(any.data(), 1, 2, any.data(), 1, 0), 0);
}

TEST(ByteScalers, SizeScalesRowsThenColumns) {
  // 2 x 4 to 1 x 2: each target pixel the mean of a 2 x 2 block (rows
  // first, truncated at each step).
  const std::vector<unsigned char> source = [] {
    std::vector<unsigned char> s = Row({10, 21, 30, 40});
    std::vector<unsigned char> second = Row({11, 20, 33, 45});
    s.insert(s.end(), second.begin(), second.end());
    return s;
  }();
  std::vector<unsigned char> target(6);
  ASSERT_EQ(Scale2Size(source.data(), 2, 4, target.data(), 1, 2), 1);
  // Rows: 10, 20, 31, 42; then columns: 15, 36.
  EXPECT_EQ(Reds(target), (std::vector<int>{15, 36}));
}

// The scaling rule of one axis written out plainly: the line of s
// samples (3 channels each, `stride` bytes apart) scaled to t.
void ReferenceLine(const unsigned char* in, size_t stride, int s, unsigned char* out, size_t outStride, int t) {
  if (s == t) {
    for (int i = 0; i < s; ++i)
      for (int c = 0; c < 3; ++c) out[i * outStride + c] = in[i * stride + c];
    return;
  }
  if (t < s) {
    const double step = static_cast<double>(s) / t;
    for (int k = 0; k < t; ++k) {
      const int first = static_cast<int>(k * step + 0.5);
      const int last = std::min(s, static_cast<int>((k + 1) * step + 0.5));
      for (int c = 0; c < 3; ++c) {
        int sum = 0;
        for (int i = first; i < last; ++i) sum += in[i * stride + c];
        out[k * outStride + c] = static_cast<unsigned char>(sum / (last - first));
      }
    }
    return;
  }
  const double step = static_cast<double>(t) / s;
  for (int i = 0; i < s; ++i) {
    int copies = 0;
    for (int k = static_cast<int>(i * step); k < (i + 1) * step; ++k) ++copies;
    const int first = static_cast<int>(i * step + 0.5);
    for (int k = first; k < first + copies && k < t; ++k)
      for (int c = 0; c < 3; ++c) out[k * outStride + c] = in[i * stride + c];
  }
}

std::vector<unsigned char> Noise(size_t bytes, unsigned seed) {
  std::mt19937 generator(seed);
  std::vector<unsigned char> v(bytes);
  for (unsigned char& b : v) b = static_cast<unsigned char>(generator());
  return v;
}

TEST(ByteScalers, FollowThePlainRuleOnEverySmallSizeAndOnPhotoSizes) {
  std::vector<std::pair<int, int>> sizes;
  for (int s = 1; s <= 24; ++s)
    for (int t = 1; t <= 24; ++t) sizes.push_back({s, t});
  // A 24-megapixel photo's sides reduced to about 1920000 and 333312
  // pixels, and back.
  for (auto st : {std::pair<int, int>{6000, 1697}, {4000, 1131}, {6000, 707}, {1697, 6000}, {1131, 4000}, {3, 4001}})
    sizes.push_back(st);
  for (const auto& st : sizes) {
    const int s = st.first, t = st.second;
    const int across = 2; // the other side
    const std::vector<unsigned char> source = Noise(size_t(s) * across * 3, unsigned(s * 1000 + t));
    std::vector<unsigned char> expected(size_t(t) * across * 3), rows(expected.size(), 0xAB),
        cols(expected.size(), 0xAB);
    // Along the columns of an across x s image, and along the rows of an
    // s x across one.
    for (int r = 0; r < across; ++r)
      ReferenceLine(source.data() + size_t(r) * s * 3, 3, s, expected.data() + size_t(r) * t * 3, 3, t);
    ASSERT_EQ(Scale2Col(source.data(), across, s, cols.data(), t), 1);
    ASSERT_EQ(cols, expected) << s << " to " << t << " columns";
    std::vector<unsigned char> expectedRows(expected.size());
    for (int c = 0; c < across; ++c)
      ReferenceLine(source.data() + c * 3, size_t(across) * 3, s, expectedRows.data() + c * 3, size_t(across) * 3, t);
    ASSERT_EQ(Scale2Row(source.data(), s, across, rows.data(), t), 1);
    ASSERT_EQ(rows, expectedRows) << s << " to " << t << " rows";
  }
}

TEST(ByteScalers, SizeIsRowsThenColumnsAndRefusesEmptySides) {
  const int s_h = 37, s_w = 53;
  const std::vector<unsigned char> source = Noise(size_t(s_h) * s_w * 3, 7);
  for (auto target : {std::pair<int, int>{11, 80}, {90, 20}, {37, 9}, {5, 53}, {37, 53}}) {
    const int t_h = target.first, t_w = target.second;
    std::vector<unsigned char> rows(size_t(t_h) * s_w * 3), twoSteps(size_t(t_h) * t_w * 3), size(twoSteps.size());
    ASSERT_EQ(Scale2Row(source.data(), s_h, s_w, rows.data(), t_h), 1);
    ASSERT_EQ(Scale2Col(rows.data(), t_h, s_w, twoSteps.data(), t_w), 1);
    ASSERT_EQ(Scale2Size(source.data(), s_h, s_w, size.data(), t_h, t_w), 1);
    EXPECT_EQ(size, twoSteps) << t_h << " x " << t_w;
  }
  // A source without pixels is refused, not reported as scaled with the
  // target left as it was.
  std::vector<unsigned char> target(12, 0xAB);
  EXPECT_EQ(Scale2Row(source.data(), 0, 2, target.data(), 2), 0);
  EXPECT_EQ(Scale2Col(source.data(), 2, 0, target.data(), 2), 0);
  EXPECT_EQ(Scale2Size(source.data(), -1, 2, target.data(), 2, 2), 0);
  EXPECT_EQ(target, std::vector<unsigned char>(12, 0xAB));
}

TEST(MapRect, ScalesEdgesAsPixelBoundaries) {
  struct Case {
    int left, right, top, bottom;
    double q;
    int mLeft, mRight, mTop, mBottom;
  } cases[] = {{3, 4, 0, 0, 2, 6, 9, 0, 1}, {10, 19, 5, 5, 0.5, 5, 9, 2, 2}, {1, 1, 2, 3, 1.5, 1, 2, 3, 5}};
  for (const Case& k : cases) {
    SRECT r;
    r.left = short(k.left), r.right = short(k.right), r.top = short(k.top), r.bottom = short(k.bottom);
    MapRect(r, k.q);
    EXPECT_EQ(r.left, k.mLeft);
    EXPECT_EQ(r.right, k.mRight);
    EXPECT_EQ(r.top, k.mTop);
    EXPECT_EQ(r.bottom, k.mBottom);
  }
}

CRectComp* Comp(int left, int top, int side) {
  CRectComp* c = new CRectComp;
  c->rect.left = short(left), c->rect.top = short(top);
  c->rect.right = short(left + side - 1), c->rect.bottom = short(top + side - 1);
  c->grayRect = c->rect;
  return c;
}

TEST(MapRects, MovesEveryCandidateIntoALargerContainer) {
  CRectContainer* small = new CRectContainer(50);
  small->AddRect(Comp(10, 20, 4));
  small->AddRect(Comp(30, 5, 2));
  OwnedContainer big(MapRects(small, 2.0));
  ASSERT_TRUE(big);
  EXPECT_EQ(big->rowRange, 100);
  ASSERT_EQ(big->rectNum, 2);
  const CRectComp* first = big->GetHeader();
  EXPECT_EQ(first->rect.left, 60); // sorted by centre row: (30, 5) first
  EXPECT_EQ(first->rect.bottom, 13);
  EXPECT_EQ(first->grayRect.right, 63);
  EXPECT_EQ(first->next->rect.top, 40);
}

TEST(CombineResults, KeepsNewCandidatesThatOverlapNothing) {
  CRectContainer into(100);
  CRectComp* kept = Comp(10, 10, 5);
  kept->textColor = 1;
  into.AddRect(kept);
  CRectComp* unmarked = Comp(80, 80, 5); // an old candidate without a mark goes
  into.AddRect(unmarked);
  CRectContainer from(100);
  from.AddRect(Comp(12, 12, 5)); // overlaps the kept one: goes
  from.AddRect(Comp(50, 50, 5)); // alone: stays
  CombineResults(&into, &from);
  EXPECT_EQ(from.rectNum, 0);
  ASSERT_EQ(into.rectNum, 2);
  EXPECT_EQ(into.GetHeader(), kept);
  EXPECT_EQ(into.GetHeader()->next->rect.left, 50);
  EXPECT_EQ(into.GetHeader()->next->textColor, 2);
  into.DeleteRects();
}

struct Found {
  int count;
  std::vector<SRECT> rects;
};

Found Search(bool multi, const test::Photo& p) {
  cImage map(p.height, p.width, static_cast<unsigned char>(0));
  int n = -2;
  OwnedContainer c(multi ? MultiDetectRedeyes(nullptr, p.rgb.data(), p.width, p.height, n, &map)
                         : DetectRedeyes(nullptr, p.rgb.data(), p.width, p.height, n, &map));
  EXPECT_TRUE(c);
  Found f{n, {}};
  if (c)
    for (const CRectComp* r = c->GetHeader(); r; r = r->next) f.rects.push_back(r->rect);
  EXPECT_EQ(f.count, static_cast<int>(f.rects.size()));
  return f;
}

bool SameRects(const Found& a, const Found& b) {
  if (a.rects.size() != b.rects.size()) return false;
  for (size_t i = 0; i < a.rects.size(); ++i)
    if (a.rects[i].left != b.rects[i].left || a.rects[i].right != b.rects[i].right ||
        a.rects[i].top != b.rects[i].top || a.rects[i].bottom != b.rects[i].bottom)
      return false;
  return true;
}

TEST(MultiDetectRedeyes, SearchesAtFullSizeUpTo333312Pixels) {
  const test::Photo p = test::SkinWithRedPupils(512, 651, {{300, 250}}, 12);
  const Found direct = Search(false, p), multi = Search(true, p);
  ASSERT_GE(direct.count, 1);
  EXPECT_TRUE(SameRects(direct, multi));
}

TEST(MultiDetectRedeyes, ReducesWhenTheFullSizeFindsNothingUpTo1920000Pixels) {
  // At 1600 x 1200 a disc of 140 is larger than any eye the full-size
  // search takes; reduced to 666 x 500 it is 58 across and found.
  const test::Photo big = test::SkinWithRedPupils(1600, 1200, {{600, 700}}, 140);
  const Found direct = Search(false, big), multi = Search(true, big);
  EXPECT_EQ(direct.count, 0);
  ASSERT_GE(multi.count, 1);
  for (const SRECT& r : multi.rects) {
    EXPECT_GE(r.right, 630);
    EXPECT_LE(r.left, 770);
  }
  // A disc the full-size search finds is taken from it.
  const test::Photo small = test::SkinWithRedPupils(1600, 1200, {{600, 700}}, 24);
  EXPECT_TRUE(SameRects(Search(false, small), Search(true, small)));
}

TEST(MultiDetectRedeyes, ReducesLargerImagesToAbout1920000Pixels) {
  // One column more: reduced by 0.9997, so the large disc is still too
  // large; nothing found is an empty result, not a failure.
  const test::Photo big = test::SkinWithRedPupils(1601, 1200, {{600, 700}}, 140);
  const Found multi = Search(true, big);
  EXPECT_EQ(multi.count, 0);
  // A small disc is found on the reduced image and mapped back.
  const test::Photo small = test::SkinWithRedPupils(2400, 1800, {{900, 1000}}, 24);
  const Found found = Search(true, small);
  ASSERT_GE(found.count, 1);
  EXPECT_LE(found.rects[0].left, 1000);
  EXPECT_GE(found.rects[0].right, 1000);
}

TEST(MultiDetectRedeyes, WithTheClassifierFindsNothingOffThePaintedPupilsAtAnyTier) {
  // The portrait at 307200, 1228800 and 2764800 pixels: the skin-tone and
  // eye-pair tests run on the full-size and on the reduced images. At twice
  // the size, 10-pixel pupils cannot be paired at full size but are at the
  // reduced size, and come back on the pupils.
  RealClassifier classifier;
  ASSERT_EQ(InitialClassifier(&classifier), 1);
  for (double scale : {1.0, 2.0, 3.0})
    for (double diameter : {5.0, 6.0}) {
      const test::RedEyePortrait portrait = test::MakeRedEyePortrait(scale, diameter * scale);
      const test::Photo& p = portrait.photo;
      cImage map(p.height, p.width, static_cast<unsigned char>(0));
      int n = -2;
      OwnedContainer found(MultiDetectRedeyes(&classifier, p.rgb.data(), p.width, p.height, n, &map));
      ASSERT_TRUE(found) << scale;
      EXPECT_EQ(n, found->rectNum);
      std::vector<bool> pupilFound(portrait.pupils.size());
      for (const CRectComp* r = found->GetHeader(); r; r = r->next) {
        bool onPupil = false;
        for (size_t e = 0; e < portrait.pupils.size(); ++e) {
          const test::PupilBox& b = portrait.pupils[e];
          if (r->rect.left <= b.right && r->rect.right >= b.left && r->rect.top <= b.bottom && r->rect.bottom >= b.top)
            onPupil = pupilFound[e] = true;
        }
        EXPECT_TRUE(onPupil) << "scale " << scale << ": " << r->rect.left << "," << r->rect.top;
      }
      if (scale == 2.0 && diameter == 5.0) {
        EXPECT_EQ(pupilFound, std::vector<bool>(2, true));
      }
    }
  // A map of another size than the image is refused.
  const test::RedEyePortrait portrait = test::MakeRedEyePortrait(1.0, 5.0);
  cImage small(2, 2, static_cast<unsigned char>(0));
  int n = 0;
  EXPECT_EQ(MultiDetectRedeyes(&classifier, portrait.photo.rgb.data(), portrait.photo.width, portrait.photo.height, n,
                               &small),
            nullptr);
  EXPECT_EQ(n, -1);
}

} // namespace
} // namespace redeye
} // namespace tessal
