// Correlation-weighted fusion of the registered frames and the final
// selection.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "SrTest.h"

namespace tessal {
namespace superresolution {
namespace {

using test::FloatImage;
using test::kNaN;

// Three frames of one row of pixels, one pixel per case.
class Fusion : public ::testing::Test {
protected:
  // Index 0 to 2 is the frame. Frame 1 is the reference, the one whose values come out when no
  // frame can be weighed.
  struct Pixel {
    float y[3], c[3], u[3], v[3];
  };
  // Frees what Build allocated and so repeats its level range and size. Every test of this fixture
  // therefore has to call Build first.
  void TearDown() override { EXPECT_OK(vp_clean_enhstate(&s_, 0, 0, w_, 1)); }

  // Lays the cases side by side in one row, so that column x of every image belongs to pixels[x]
  // and a single fusion call covers them all.
  void Build(const std::vector<Pixel>& pixels) {
    w_ = static_cast<int>(pixels.size());
    EXPECT_OK(vp_init_enhstate(&s_, 0, 0, w_, 1, 1, 3, 2));
    for (int x = 0; x < w_; ++x)
      for (int i = 0; i < 3; ++i) {
        s_.ywarped[i].ptr[0][x] = pixels[x].y[i];
        s_.corrfwarp[i].ptr[0][x] = pixels[x].c[i];
        s_.uwarped[i].ptr[0][x] = pixels[x].u[i];
        s_.vwarped[i].ptr[0][x] = pixels[x].v[i];
      }
    out_.reset(new Outputs(w_));
  }
  struct Outputs {
    explicit Outputs(int w) : y(w, 1, 2), u(w, 1, 2), v(w, 1, 2) {}
    FloatImage y, u, v;
  };
  // Runs the fusion with explicit settings on the state's own correlation masks, for the variants
  // that vp_corr_trimmean gives no way to choose.
  void Fuse(const FusionSettings& settings) {
    CorrTrimmeanWith(&s_, s_.corrfwarp, settings, *out_->y, *out_->u, *out_->v);
  }

  ENHState s_{};
  int w_ = 0;
  std::unique_ptr<Outputs> out_;
};

TEST_F(Fusion, FramesCountWithTheirCorrelationFromTheThreshold) {
  Build({
      {{50, 50, 50}, {1, 1, 1}, {90, 90, 90}, {30, 30, 30}},         // frames agree
      {{10, 50, 90}, {0.74f, 1, 0.74f}, {1, 2, 3}, {4, 5, 6}},       // below the threshold: the reference
      {{10, 50, 50}, {0.75f, 1, 0}, {100, 100, 100}, {7, 7, 7}},     // 0.75 weighs 0.75
      {{40, 50, 60}, {1, 1, 1}, {0, 100, 100}, {100, 100, 0}},       // an exact 0 is missing
      {{0, 0, 0}, {1, 1, 1}, {10, 20, 30}, {40, 50, 60}},            // nothing to weigh: the reference
      {{20, 50, 90}, {1, 1, kNaN}, {1, 1, 1}, {1, 1, 1}},            // a NaN mask gives no weight
      {{20, 50, 80}, {1, 1, 1}, {60, 100, 132}, {5, 5, 5}},          // U 40 off the reference's: left out
      {{20, 50, 80}, {1, 1, 1}, {100, 100, 100}, {5, 40, 72}},       // V 35 off: left out; 32 off counts
  });
  vp_corr_trimmean(&s_, *out_->y, *out_->u, *out_->v, 2);
  // Each row is Y, U, V. In case 3 the zero chroma samples drop out of their own band only: U is
  // (100 + 100) / 2, while Y still averages 40, 50 and 60. In cases 6 and 7 the frame with the
  // stray chroma is lost to every band: Y is (50 + 80) / 2 = 65, not 50, and U in case 6 is (100 +
  // 132) / 2 = 116.
  const float expected[][3] = {{50, 90, 30},   {50, 2, 5}, {(0.75f * 10 + 50) / 1.75f, 100, 7},
                               {50, 100, 100}, {0, 20, 50}, {35, 1, 1},
                               {65, 116, 5},   {65, 100, 56}};
  for (int x = 0; x < w_; ++x) {
    EXPECT_FLOAT_EQ(out_->y.at(x, 0), expected[x][0]) << "case " << x;
    EXPECT_FLOAT_EQ(out_->u.at(x, 0), expected[x][1]) << "case " << x;
    EXPECT_FLOAT_EQ(out_->v.at(x, 0), expected[x][2]) << "case " << x;
  }
}

// Every column of a row holds the same frames: columns 0 to 3 are fused
// together, column 4 alone, and all five must come out with the same bits.
TEST(FusionFourAtOnce, GivesTheOnePixelResults) {
  // The first eight rows repeat the pixels of the test above. The last three add correlations of
  // 0.0001 and less, a negative zero, NaN samples, and correlations below 0 and above 1, where two
  // ways of computing the same pixel part most easily.
  struct Case {
    float y[3], c[3], u[3], v[3];
  } cases[] = {
      {{50, 50, 50}, {1, 1, 1}, {90, 90, 90}, {30, 30, 30}},
      {{10, 50, 90}, {0.74f, 1, 0.74f}, {1, 2, 3}, {4, 5, 6}},
      {{10, 50, 50}, {0.75f, 1, 0}, {100, 100, 100}, {7, 7, 7}},
      {{40, 50, 60}, {1, 1, 1}, {0, 100, 100}, {100, 100, 0}},
      {{0, 0, 0}, {1, 1, 1}, {10, 20, 30}, {40, 50, 60}},
      {{20, 50, 90}, {1, 1, kNaN}, {1, 1, 1}, {1, 1, 1}},
      {{20, 50, 80}, {1, 1, 1}, {60, 100, 132}, {5, 5, 5}},
      {{20, 50, 80}, {1, 1, 1}, {100, 100, 100}, {5, 40, 72}},
      {{0.3f, 0, 254.7f}, {0.00005f, 0.0001f, 0.00004f}, {-0.0f, 128.1f, 160.2f}, {96, 128, 128.5f}},
      {{kNaN, 77.7f, 3.1f}, {0.9f, 0.8f, 2.5f}, {128, kNaN, 127}, {128, 129, 130}},
      {{12.5f, 13.25f, 199.9f}, {-0.5f, 0.76f, 0.999f}, {140, 130, 98}, {150, 118, 0}},
  };
  // Next to the default settings these switch, in turn, the correlation off, uniform weights on
  // and the minimum choice on.
  const FusionSettings variants[] = {kFusionSettings,
                                     {0, 0.75f, false, false, false, 0.618f},
                                     {0, 0.75f, true, false, true, 0.618f},
                                     {0, 0.75f, true, true, false, 0.618f}};
  // Five is the smallest width that gives both a full group of four and a leftover pixel.
  constexpr int kWidth = 5;
  for (const Case& c : cases) {
    for (const FusionSettings& settings : variants) {
      // Fusion can reorder the samples inside the state, as OtherSettings shows, so each run fills
      // a fresh one.
      ENHState s{};
      EXPECT_OK(vp_init_enhstate(&s, 0, 0, kWidth, 1, 1, 3, 2));
      for (int x = 0; x < kWidth; ++x)
        for (int i = 0; i < 3; ++i) {
          s.ywarped[i].ptr[0][x] = c.y[i];
          s.corrfwarp[i].ptr[0][x] = c.c[i];
          s.uwarped[i].ptr[0][x] = c.u[i];
          s.vwarped[i].ptr[0][x] = c.v[i];
        }
      FloatImage y(kWidth, 1, 2), u(kWidth, 1, 2), v(kWidth, 1, 2);
      CorrTrimmeanWith(&s, s.corrfwarp, settings, *y, *u, *v);
      for (int x = 0; x < 4; ++x) {
        for (FloatImage* band : {&y, &u, &v}) {
          const float four = band->at(x, 0), one = band->at(4, 0);
          // Compares bytes, because == would accept 0 for -0 and would reject two identical NaNs.
          EXPECT_EQ(std::memcmp(&four, &one, sizeof four), 0) << "column " << x << ": " << four << " vs " << one;
        }
      }
      EXPECT_OK(vp_clean_enhstate(&s, 0, 0, kWidth, 1));
    }
  }
}

// With 0.5 below the threshold of 0.75, uniform weights leave frames 1 and 2: (90 + 50) / 2 = 70.
// Without correlation all three average to 50. The minimum choice returns the frame of lowest
// correlation alone. Trimming one value at each end of the order 90, 50, 10 leaves 50 and its U of
// 3.
TEST_F(Fusion, OtherSettings) {
  Build({{{10, 90, 50}, {0.5f, 1, 0.9f}, {1, 2, 3}, {4, 5, 6}}});
  const struct {
    const char* what;
    FusionSettings settings;
    float y, u;
  } cases[] = {
      {"without correlation every frame weighs 1", {0, 0.75f, false, false, false, 0.618f}, 50, 2},
      {"uniform weights", {0, 0.75f, true, false, true, 0.618f}, 70, 2.5f},
      {"the minimum choice weighs the bad frame", {0, 0.75f, true, true, false, 0.618f}, 10, 1},
      {"trimmed: the middle value by Y", {1, 0.75f, true, false, false, 0.618f}, 50, 3},
  };
  // The cases share one state, and the checks after the loop read the order left in it. A case
  // added behind the trimmed one would start from reordered frames.
  for (const auto& c : cases) {
    Fuse(c.settings);
    EXPECT_FLOAT_EQ(out_->y.at(0, 0), c.y) << c.what;
    EXPECT_FLOAT_EQ(out_->u.at(0, 0), c.u) << c.what;
  }
  // The ordering moved U and V along with Y inside the state: 90, 50, 10.
  EXPECT_EQ(s_.uwarped[0].ptr[0][0], 2);
  EXPECT_EQ(s_.uwarped[2].ptr[0][0], 1);
  EXPECT_EQ(s_.vwarped[1].ptr[0][0], 6);
}

// The state's own correlations are all 1 and would give 50. The 70 can only come from the separate
// masks, whose 0 removes frame 0: (50 + 90) / 2.
TEST_F(Fusion, TheProjectedFormReadsTheFineGridMasks) {
  Build({{{10, 50, 90}, {1, 1, 1}, {1, 2, 3}, {4, 5, 6}}});
  FloatImage m0(1, 1, 2), m1(1, 1, 2), m2(1, 1, 2);
  m0.at(0, 0) = 0;
  m1.at(0, 0) = 1;
  m2.at(0, 0) = 1;
  VP_STRUCT_FIMG masks[3] = {*m0, *m1, *m2};
  s_.project_corrfwarp = masks;
  vp_corr_trimmean_project(&s_, *out_->y, *out_->u, *out_->v, 2);
  EXPECT_EQ(out_->y.at(0, 0), 70);
  // The masks are local to this test, so the state must not point at them any more when TearDown
  // cleans it.
  s_.project_corrfwarp = nullptr;
  // Masks of another size cannot be read at every pixel.
  FloatImage wide(2, 1, 2);
  VP_STRUCT_FIMG mismatched[3] = {*wide, *wide, *wide};
  s_.project_corrfwarp = mismatched;
  EXPECT_THROW(vp_corr_trimmean_project(&s_, *out_->y, *out_->u, *out_->v, 2), FatalError);
  s_.project_corrfwarp = nullptr;
}

TEST_F(Fusion, SelectionKeepsTheFusedPixelWhereItCorrelates) {
  Build({{{11, 22, 33}, {1, 1, 1}, {44, 55, 66}, {77, 88, 99}},
         {{11, 22, 33}, {1, 1, 1}, {44, 55, 66}, {77, 88, 99}},
         {{11, 22, 33}, {1, 1, 1}, {44, 55, 66}, {77, 88, 99}}});
  // The Y values run past both ends of the byte range and must clamp to 255 and 0. The U values
  // show rounding: 1.49 gives 1 and 2.5 gives 3.
  FloatImage y({{255.6f, 256.2f, -1.5f}}, 2), u({{1.49f, 2.5f, 2.7f}}, 2), v({{4, 5, 6}}, 2);
  const struct {
    float corr;
    // A correlation equal to the threshold of 0.8 keeps the fused pixel. NaN fails the comparison
    // and falls back to the reference frame, 22, 55, 88.
    bool fused;
  } cases[] = {{0.8f, true}, {0.79f, false}, {kNaN, false}, {1, true}};
  for (const auto& c : cases) {
    FloatImage corr(3, 1, 2);
    vp_set_f(corr.get(), c.corr);
    // The selection writes to the three separate planes, so these are allocated and the packed
    // image of the record stays empty.
    VP_STRUCT_YUVIMG out{};
    EXPECT_OK(vp_alloc_bimg(&out.y, 3, 1, 2));
    EXPECT_OK(vp_alloc_bimg(&out.u, 3, 1, 2));
    EXPECT_OK(vp_alloc_bimg(&out.v, 3, 1, 2));
    vp_corr_select(&s_, *y, *u, *v, *corr, out, 1, 0.8f);
    const std::vector<int> expectY = c.fused ? std::vector<int>{255, 255, 0} : std::vector<int>{22, 22, 22};
    const std::vector<int> expectU = c.fused ? std::vector<int>{1, 3, 3} : std::vector<int>{55, 55, 55};
    EXPECT_EQ(std::vector<int>(out.y.ptr[0], out.y.ptr[0] + 3), expectY) << "corr " << c.corr;
    EXPECT_EQ(std::vector<int>(out.u.ptr[0], out.u.ptr[0] + 3), expectU) << "corr " << c.corr;
    EXPECT_EQ(out.v.ptr[0][2], c.fused ? 6 : 88) << "corr " << c.corr;
    EXPECT_OK(ReleaseRecord(&out));
  }
}

} // namespace
} // namespace superresolution
} // namespace tessal
