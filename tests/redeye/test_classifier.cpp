// The boosted classifier: the built-in tables' fixed values and layout,
// the bins at their edges, the early decisions, the parameter and boundary
// files (also refused ones), and the decision on real photos: painted red
// pupils in a portrait are accepted, photos without red eyes give nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "redeye/CandidateFeatures.h"
#include "redeye/CandidateLabelling.h"
#include "redeye/Classifier.h"
#include "support/Photos.h"
#include "support/TempFiles.h"

namespace tessal {
namespace redeye {
namespace {

// Ids count from 1, so id 4 reads vector index 3. The position in this list is the learner's place
// in the chain; an id may come back, as 32 and 30 do.
const int kFeatureOrder[35] = {4,  32, 25, 12, 14, 30, 49, 50, 34, 51, 29, 45, 32, 31, 15, 2,  36, 7,
                               41, 44, 31, 11, 13, 20, 37, 33, 26, 48, 27, 49, 33, 51, 23, 45, 30};
const double kFirstEdges[9] = {0.059971, 0.113751, 0.190835, 0.253578, 0.30915,
                               0.346796, 0.436428, 0.506342, 0.51889};
const double kFirstOutputs[8] = {-2.181057, -1.112875, -0.506492, 0.164373, 0.566296, 0.859738, 1.175312, 0.598128};

TEST(Classifier, BuiltInTablesKeepTheFixedValuesAndLayout) {
  EXPECT_EQ(cinit[0], 35);
  EXPECT_EQ(cinit[1], 0.35);
  // Two header values come first, then a 19-value record per learner: bin count, feature id, 9
  // edges, 8 outputs. The walk therefore ends at 2 + 35 * 19 = 667.
  const double* learner = cinit + 2;
  for (int i = 0; i < 35; ++i, learner += 19) {
    EXPECT_EQ(learner[0], 8) << i;
    EXPECT_EQ(learner[1], kFeatureOrder[i]) << i;
    for (int e = 1; e < 9; ++e) EXPECT_LE(learner[2 + e - 1], learner[2 + e]) << i << " edge " << e;
    for (int o = 0; o < 8; ++o) EXPECT_TRUE(std::isfinite(learner[11 + o])) << i;
  }
  EXPECT_EQ(learner, cinit + 667);
  EXPECT_EQ(cinit[667], 0);
  for (int e = 0; e < 9; ++e) EXPECT_EQ(cinit[4 + e], kFirstEdges[e]);
  for (int o = 0; o < 8; ++o) EXPECT_EQ(cinit[13 + o], kFirstOutputs[o]);
  // Pairs of pos_min and neg_max, one per learner, fill indices 0 to 69; the two entries after
  // them are zero.
  EXPECT_EQ(boundary_init[0], -2.181057);
  EXPECT_EQ(boundary_init[1], 1.175312);
  EXPECT_EQ(boundary_init[70], 0);
  EXPECT_EQ(boundary_init[71], 0);

  RealClassifier cf;
  ASSERT_EQ(InitialClassifier(&cf), 1);
  EXPECT_EQ(cf.unitNum, 35);
  EXPECT_EQ(cf.thrhd, 0.35);
  EXPECT_EQ(cf.uClassifier[7].featureId, 50);
  EXPECT_EQ(cf.uClassifier[9].featureId, 51);
  // No decision can follow the first learner: its outputs lie within the
  // first bound pair.
  for (double out : kFirstOutputs) {
    // Both comparisons have to be strict: the lowest and the highest output equal the bounds
    // exactly, so with >= the first learner could already decide.
    EXPECT_FALSE(out > cf.neg_max[0]) << out;
    EXPECT_FALSE(cf.pos_min[0] > out) << out;
  }
}

TEST(Classifier, FirstLearnerBinsAtItsEdges) {
  RealClassifier cf;
  ASSERT_EQ(InitialClassifier(&cf), 1);
  const UnitClassifier& first = cf.uClassifier[0];
  // A bin excludes its lower edge and includes its upper one: 0.113751 is still bin 0, the next
  // double above it is bin 1. Values beyond the outer edges fall into the end bins, and NaN goes
  // to bin 0.
  struct Case {
    double feature;
    int bin;
  } cases[] = {
      {-1.0, 0},        {kFirstEdges[0], 0}, {kFirstEdges[1], 0},  {std::nextafter(kFirstEdges[1], 1.0), 1},
      {kFirstEdges[2], 1}, {kFirstEdges[4], 3}, {kFirstEdges[7], 6}, {std::nextafter(kFirstEdges[7], 1.0), 7},
      {kFirstEdges[8], 7}, {5.0, 7},
      {std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(first.hypos(c.feature), kFirstOutputs[c.bin]) << c.feature;
  double vec[51] = {};
  // 0.253578 is the upper edge of bin 2, hence output 2. The other entries are 0 and would give
  // output 0 if a wrong index were read.
  vec[3] = kFirstEdges[3];
  EXPECT_EQ(first.hypos(vec, -1), kFirstOutputs[2]) << "feature 4 is vector index 3";
}

// A block of learners with 2 bins each: edges {0, 1, 2}, outputs given.
std::vector<double> Block(const std::vector<std::vector<double>>& outputs, double threshold, int featureId = 1) {
  std::vector<double> block = {static_cast<double>(outputs.size()), threshold};
  for (const auto& out : outputs) block.insert(block.end(), {2, double(featureId), 0, 1, 2, out[0], out[1]});
  return block;
}

TEST(Classifier, EarlyDecisionsAndTheFinalThreshold) {
  // Feature 1 (index 0) at 0.5 is in bin 0 of every learner.
  const std::vector<double> block = Block({{1.0, 0}, {1.0, 0}, {1.0, 0}}, 3.0);
  const double f[1] = {0.5};
  struct Case {
    // After each learner a score above neg_max accepts and one below pos_min rejects. In the
    // second row 1.0 > 0.5 ends the run at once; in the last, 3.0 > 2.9 accepts although the
    // threshold alone would reject.
    std::vector<double> bounds; // pos_min, neg_max per learner
    int result;
    double weight;
  } cases[] = {
      {{1.0, 1.0, 2.0, 2.0, 3.0, 3.0}, 0, 3.0},   // equal to either bound: go on; equal to thrhd: reject
      {{0.0, 0.5, 0.0, 9.0, 0.0, 9.0}, 1, 1.0},   // accepted at once with the partial score
      {{0.0, 9.0, 2.5, 9.0, 0.0, 9.0}, 0, 2.0},   // rejected after the second learner
      {{-9.0, 9.0, -9.0, 9.0, -9.0, 2.9}, 1, 3.0}, // the last bound still decides
  };
  for (const Case& c : cases) {
    RealClassifier cf;
    ASSERT_EQ(cf.Init(block.data(), c.bounds.data()), 1);
    // Starts at a value no row expects, so a decision that left the score unwritten would show.
    double weight = -1;
    EXPECT_EQ(cf.Do(f, -1, weight), c.result) << c.bounds[1];
    EXPECT_EQ(weight, c.weight) << c.bounds[1];
  }
  RealClassifier cf;
  ASSERT_EQ(cf.Init(block.data()), 1);
  double weight = 0;
  EXPECT_EQ(cf.Do(f, -1, weight), 0) << "no bounds: the full score 3 is not above 3";
  EXPECT_EQ(weight, 3.0);
  // The caller's 2.9 stands in for the stored 3.0, and the score stays readable in conf.
  EXPECT_EQ(cf.Threshold(f, -1, 2.9), 1);
  EXPECT_EQ(cf.conf, 3.0);
  const double low[1] = {1.5};
  EXPECT_EQ(cf.GetWeight(low, -1), 0.0);
  EXPECT_EQ(cf.Do(f, -1), 0);

  RealClassifier empty;
  // weight still holds 3.0 here, so an empty classifier must overwrite the score as well as
  // reject.
  EXPECT_EQ(empty.Do(f, -1, weight), 0);
  EXPECT_EQ(weight, 0);
}

TEST(Classifier, BlocksWithImpossibleLearnersAreRefused) {
  const double bounds[6] = {-9, 9, -9, 9, -9, 9};
  struct Case {
    double bins, feature;
  } cases[] = {{0, 1}, {65, 1}, {2, 0}, {2, 52}, {std::numeric_limits<double>::quiet_NaN(), 1}};
  for (const Case& c : cases) {
    std::vector<double> block = Block({{1, 0}}, 0.5);
    // Only the record's header changes; the block stays nine values long. A count of 65 must be
    // refused before the edges are read, or the read would run past the vector.
    block[2] = c.bins, block[3] = c.feature;
    RealClassifier cf;
    // A good Init comes first, so that the refused one has learners and bounds to drop.
    ASSERT_EQ(cf.Init(Block({{1, 0}}, 0.5).data(), bounds), 1);
    EXPECT_EQ(cf.Init(block.data()), 0) << c.bins << " " << c.feature;
    EXPECT_EQ(cf.unitNum, 0);
    EXPECT_EQ(cf.pos_min, nullptr);
  }
  RealClassifier cf;
  const std::vector<double> none = {0, 0.5};
  EXPECT_EQ(cf.Init(none.data(), bounds), 0) << "no learners for the bounds";
  ASSERT_EQ(cf.Init(Block({{1, 0}}, 0.5).data(), bounds), 1);
  // One bound pair cannot serve two learners; keeping it would send the second learner past its
  // end.
  ASSERT_EQ(cf.Init(Block({{1, 0}, {1, 0}}, 0.5).data()), 1);
  EXPECT_EQ(cf.pos_min, nullptr) << "bounds of another learner count are dropped";
}

// ASSERT_TRUE needs a void function, and a failure leaves only this helper: the calling test goes
// on.
void Write(const std::string& path, const std::string& text) { ASSERT_TRUE(test::WriteText(path, text)); }

TEST(Classifier, ParameterAndBoundaryFiles) {
  test::TempFolder dir;
  const std::string params = dir.path() + "/cf.txt", bounds = dir.path() + "/bounds.txt";
  Write(params, "2 1.5\n2 1\n0 1 2\n1 -1\n"
                "2 3 0 0.5 1\n+2.5 -0.25\n");
  Write(bounds, "-5 5\n-4 4.5\n");
  RealClassifier cf;
  // Parameters go first, because the learner count sets how many pairs the boundary file must
  // hold.
  ASSERT_EQ(cf.Load(params.c_str()), 1);
  ASSERT_EQ(cf.LoadBoundaries(bounds.c_str()), 1);
  EXPECT_EQ(cf.unitNum, 2);
  EXPECT_EQ(cf.thrhd, 1.5);
  EXPECT_EQ(cf.uClassifier[1].featureId, 3);
  EXPECT_EQ(cf.uClassifier[1].hf[0], 2.5);
  EXPECT_EQ(cf.neg_max[1], 4.5);
  // 0.5 for feature 1 gives 1 and 0.2 for feature 3 gives 2.5. The sum 3.5 stays between -4 and
  // 4.5, so the final threshold 1.5 accepts it.
  const double f[3] = {0.5, 0, 0.2};
  double weight = 0;
  EXPECT_EQ(cf.Do(f, -1, weight), 1);
  EXPECT_EQ(weight, 3.5);

  const char* refused[] = {
      "0 0.5\n",                      // no learners
      "1 0.5\n0 1\n0\n",              // no bins
      "1 0.5\n65 1\n",                // more bins than a learner holds
      "1 0.5\n2 52\n0 1 2\n1 -1\n",   // a feature past the vector
      "2 0.5\n2 1\n0 1 2\n1 -1\n",    // a learner short
      "1 0.5\n2 1\n0 1 2\n1\n",       // an output short
      "1 0,5\n2 1\n0 1 2\n1 -1\n",    // not a number in the C form
      "1 x\n",
  };
  for (const char* text : refused) {
    Write(params, text);
    RealClassifier loaded;
    ASSERT_EQ(InitialClassifier(&loaded), 1);
    EXPECT_EQ(loaded.Load(params.c_str()), 0) << text;
    EXPECT_EQ(loaded.unitNum, 0) << text;
    EXPECT_EQ(loaded.neg_max, nullptr) << text;
  }
  EXPECT_EQ(cf.Load((dir.path() + "/missing.txt").c_str()), 0);
  EXPECT_EQ(cf.Load(""), 0);
  RealClassifier none;
  EXPECT_EQ(none.LoadBoundaries(bounds.c_str()), 0) << "no learners";
  RealClassifier shortBounds;
  ASSERT_EQ(InitialClassifier(&shortBounds), 1);
  EXPECT_EQ(shortBounds.LoadBoundaries(bounds.c_str()), 0) << "two pairs for 35 learners";
  // A refused boundary file drops the learners too, so the classifier must be loaded again before
  // use.
  EXPECT_EQ(shortBounds.unitNum, 0);
}

// The automatic road up to the classifier: the accepted rectangles.
std::vector<SRECT> Accepted(const test::Photo& photo, RealClassifier& cf) {
  const int w = photo.width, h = photo.height;
  const unsigned char* rgb = photo.rgb.data();
  const int maxDim = std::max(w, h);
  const int minHeight = maxDim <= 400 ? 1 : maxDim <= 640 ? 2 : maxDim <= 1200 ? 3 : 4;
  const int maxSize = maxDim <= 400 ? 32 : maxDim <= 640 ? 48 : maxDim <= 1200 ? 64 : 128;
  cImage marks(h, w, static_cast<unsigned char>(0));
  CRectLink link;
  IntegralValue *redness = nullptr, *a = nullptr;
  EXPECT_EQ(MarkAndLabelCandidates(rgb, w, h, &marks, &link, minHeight, maxSize, ContrastMarking::SemiMode, redness, a),
            1);
  // The arrays come back as raw pointers. Owning them here keeps them alive for
  // SingleEyeFastVerify in the loop and frees them on return.
  std::unique_ptr<IntegralValue[]> integralRedness(redness), integralA(a);
  std::vector<SRECT> accepted;
  // The && keeps the classifier from candidates the fast check refused. Rectangles are copied out,
  // so they outlive link.
  for (CRectComp* c = link.GetHeader(); c; c = c->next)
    if (SingleEyeFastVerify(c, rgb, w, h, redness, a) &&
        cf.Do(c->pFeatureVec, -1, c->weight))
      accepted.push_back(c->rect);
  return accepted;
}

// A flat red disc with a small catchlight.
void PaintPupil(test::Photo& photo, double cx, double cy, double radius) {
  // Nothing is clipped: the box reaches a pixel beyond the radius, so a disc must lie at least
  // that far inside the photo.
  for (int y = static_cast<int>(cy - radius - 1); y <= cy + radius + 1; ++y)
    for (int x = static_cast<int>(cx - radius - 1); x <= cx + radius + 1; ++x) {
      const double d = std::hypot(x - cx, y - cy);
      uint8_t* p = &photo.rgb[3 * (static_cast<size_t>(y) * photo.width + x)];
      if (d <= radius * 0.3 && x < cx && y < cy)
        p[0] = 250, p[1] = 245, p[2] = 240;
      else if (d <= radius)
        p[0] = 210, p[1] = 25, p[2] = 30;
    }
}

TEST(Classifier, PaintedPupilsAreAcceptedAndPhotosWithoutRedEyesGiveNothing) {
  RealClassifier cf;
  ASSERT_EQ(InitialClassifier(&cf), 1);
  for (const char* name : {"grace_hopper.jpg", "coffee.png", "chelsea.png", "rocket.jpg"}) {
    const test::Photo photo = test::LoadPhoto(name);
    // An empty photo must stop the test, since finding no rectangles in it would prove nothing.
    ASSERT_FALSE(photo.rgb.empty()) << name;
    EXPECT_TRUE(Accepted(photo, cf).empty()) << name;
  }
  test::Photo portrait = test::LoadPhoto("grace_hopper.jpg");
  // PaintPupil takes the column before the row, IsInside below the row before the column: (221.5,
  // 190) is looked up as (190, 221).
  PaintPupil(portrait, 221.5, 190, 3);
  PaintPupil(portrait, 303.5, 187.5, 2.8);
  const std::vector<SRECT> accepted = Accepted(portrait, cf);
  EXPECT_EQ(accepted.size(), 2u);
  for (const SRECT& r : accepted)
    EXPECT_TRUE(IsInside(190, 221, r) || IsInside(187, 303, r)) << r.left << ".." << r.right << " x " << r.top;
}

} // namespace
} // namespace redeye
} // namespace tessal
