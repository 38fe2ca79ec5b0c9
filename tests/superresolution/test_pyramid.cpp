// Gaussian and Laplacian pyramids and the EXPAND.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "SrTest.h"

namespace tessal {
namespace superresolution {
namespace {

using test::Binomial;
using test::FailingAllocation;
using test::FloatImage;
using test::Take;

// A float pyramid released with the test.
class Pyramid {
public:
  // The range 0 to levels - 1 must match the one the destructor frees, which is why the level
  // count is kept in levels_. w and h are the size of level 0, and the coarser sizes follow from
  // it.
  Pyramid(int levels, int w, int h, int border) : levels_(levels) {
    EXPECT_OK(vp_alloc_fpyr(pyr_, 0, levels - 1, w, h, border));
  }
  ~Pyramid() { EXPECT_OK(vp_free_fpyr(pyr_, 0, levels_ - 1)); }
  VP_STRUCT_FIMG* get() { return pyr_; }
  VP_STRUCT_FIMG& operator[](int l) { return pyr_[l]; }

private:
  // Value-initialized, so levels outside the allocated range keep null pointers and zero sizes.
  VP_FPYR pyr_{};
  int levels_;
};

// A level's side is half the finer one rounded up, (n + 1) / 2: a width of 5 gives 3, 2, 1, and a
// side of 1 stays 1 instead of reaching 0. The border is the same on all levels.
TEST(PyramidAllocation, LevelSizesRoundUp) {
  const struct {
    int w, h, levels;
    std::vector<std::pair<int, int>> sizes;
  } cases[] = {
      {640, 480, 5, {{640, 480}, {320, 240}, {160, 120}, {80, 60}, {40, 30}}},
      {5, 3, 4, {{5, 3}, {3, 2}, {2, 1}, {1, 1}}},
  };
  for (const auto& c : cases) {
    Pyramid pyr(c.levels, c.w, c.h, 4);
    for (int l = 0; l < c.levels; ++l) {
      EXPECT_EQ(pyr[l].w, c.sizes[l].first);
      EXPECT_EQ(pyr[l].h, c.sizes[l].second);
      EXPECT_EQ(pyr[l].border_size, 4);
    }
  }
  VP_BPYR bytes{};
  // The size given belongs to the start level, not to level 0: starting at 2 with 7x7 makes level
  // 2 itself 7x7. Levels below the start are left untouched, so bytes[1] still has its null
  // pointer.
  EXPECT_OK(vp_alloc_bpyr(bytes, 2, 2, 7, 7, 1));
  EXPECT_EQ(bytes[2].w, 7);
  EXPECT_EQ(bytes[1].ptr, nullptr);
  EXPECT_OK(vp_free_bpyr(bytes, 2, 2));
}

TEST(PyramidAllocation, LevelRangesAndFailures) {
  VP_FPYR pyr{};
  EXPECT_EQ(Take(vp_alloc_fpyr(pyr, 3, 2, 8, 8, 1)).text(),
            "Start pyramid level greater than stop pyramid level.");
  EXPECT_EQ(Take(vp_free_fpyr(pyr, 3, 2)).text(), "Start pyramid level greater than stop pyramid level.");
  VP_BPYR bytes{};
  EXPECT_EQ(Take(vp_free_bpyr(bytes, 1, 0)).text(), "Start pyramid level greater than stop pyramid level.");
  EXPECT_EQ(Take(vp_reduce_fpyr_sym(pyr, Binomial(), 1, 0)).text(),
            "Start level cannot be greater than stop level.");

  {
    // Level 2's block is the fifth allocation: levels 0 and 1 go again and
    // the allocation's own error comes back.
    FailingAllocation failing(4);
    const test::Failure f = Take(vp_alloc_fpyr(pyr, 0, 3, 16, 16, 2));
    EXPECT_EQ(f.text(), "Out of memory.");
    // A single text shows that undoing levels 0 and 1 added no error of its own.
    EXPECT_EQ(f.texts.size(), 1u);
  }
  // Levels 0 and 1 were released again, level 2 got no block and level 3 was not reached, so the
  // same pyr can be allocated afresh below.
  for (int l = 0; l < 4; ++l) EXPECT_EQ(pyr[l].ptr, nullptr);

  // A release that fails stops the loop and says where.
  EXPECT_OK(vp_alloc_fpyr(pyr, 0, 1, 4, 4, 1));
  int owner = 0;
  // A level that still carries userdata refuses its release. With level 0 refusing, level 1 must
  // still be allocated afterwards, which shows that the loop stopped there.
  pyr[0].userdata = &owner;
  const test::Failure f = Take(vp_free_fpyr(pyr, 0, 1));
  EXPECT_EQ(f.firstText(), "Userdata pointer is not NULL");
  EXPECT_EQ(f.texts.size(), 2u);
  EXPECT_NE(pyr[1].ptr, nullptr);
  // Level 0 was refused, not half released, so clearing the pointer lets the whole range be freed
  // in a second call.
  pyr[0].userdata = nullptr;
  EXPECT_OK(vp_free_fpyr(pyr, 0, 1));
}

// EXPAND along one direction with the binomial filter: an even fine sample
// is (s[p-1] + 6 s[p] + s[p+1]) / 8, an odd one (4 s[p] + 4 s[p+1]) / 8,
// the coarse row repeated at its ends.
TEST(Expand, GoldenValues) {
  FloatImage src({{8, 16, 24}}, 1), dst(6, 2, 1), odd(5, 2, 0);
  vp_set_f(dst.get(), 0);
  // An arbitrary value that the expand has to leave in place, checked after the call.
  dst->border_type_hor = 5;
  EXPECT_OK(vp_expand_sym_f(src.get(), dst.get(), Binomial(), 1));
  // With s = 8, 16, 24 the first sample is (8 + 6*8 + 16) / 8 = 9, the second (4*8 + 4*16) / 8 =
  // 12 and the fifth (16 + 6*24 + 24) / 8 = 23. The single source row repeats vertically, so both
  // output rows are equal.
  for (int y = 0; y < 2; ++y) EXPECT_EQ(dst.Row(y), (std::vector<float>{9, 12, 16, 20, 23, 24}));
  EXPECT_EQ(dst->border_type_hor, 5);
  EXPECT_EQ(src->border_type_vert, 0) << "src's fields stay";
  // Starting from 1 shows that the expand adds to dst: the results are the ones above plus 1. The
  // odd width of 5 drops the last sample.
  vp_set_f(odd.get(), 1);
  EXPECT_OK(vp_expand_sym_f(src.get(), odd.get(), Binomial(), 1));
  EXPECT_EQ(odd.Row(1), (std::vector<float>{10, 13, 17, 21, 24}));
}

// The definition: zeros between the coarse samples, then the full kernel in
// each direction with gain 2, the vertical pass into an intermediate image
// whose border repeats its edges, added to dst.
std::vector<std::vector<float>> ReferenceExpand(FloatImage& src, int dw, int dh, const VP_FFILTER_SYM& f,
                                                const std::vector<std::vector<float>>& dst0) {
  const int c = f.num_taps / 2, sw = src->w, sh = src->h;
  // Points at the centre tap, so t[i] is the weight at distance i. The filter is symmetric, and
  // the loops read just the half with i >= 0.
  const float* t = f.taps + c;
  // The taps sum to scale, so each pass needs 1 / scale times the gain of 2, which restores the
  // level lost to the inserted zeros. Both passes are folded into one factor, 4 / 256 for a scale
  // of 16.
  const float gain = 4.0f / (f.scale * f.scale);
  auto s = [&](int x, int y) { return src.at(x, std::min(std::max(y, 0), sh - 1)); };
  std::vector<std::vector<float>> tmp(dh, std::vector<float>(sw));
  for (int y = 0; y < dh; ++y)
    for (int x = 0; x < sw; ++x) {
      const int p = y / 2;
      float v;
      // An even row lies on coarse row p, so the even taps meet samples and the odd ones meet
      // zeros: tap 2 reaches p - 1 and p + 1. An odd row lies between p and p + 1: tap 1 reaches
      // those two, tap 3 reaches p - 1 and p + 2.
      if (y % 2 == 0) {
        v = t[0] * s(x, p);
        // The caller compares floats for exact equality, so the order of these additions and the
        // single multiplication by gain at the end are part of the result. Regrouping them can
        // change the last bits.
        for (int i = 2; i <= c; i += 2) v = v + t[i] * (s(x, p - i / 2) + s(x, p + i / 2));
      } else {
        v = 0;
        for (int i = 1; i <= c; i += 2) v = v + t[i] * (s(x, p - (i - 1) / 2) + s(x, p + (i + 1) / 2));
      }
      tmp[y][x] = v;
    }
  std::vector<std::vector<float>> out = dst0;
  for (int y = 0; y < dh; ++y) {
    // The horizontal pass clamps into tmp, not into src: the edge columns repeated here have
    // already been through the vertical pass.
    auto m = [&](int q) { return tmp[y][std::min(std::max(q, 0), sw - 1)]; };
    for (int x = 0; x < dw; ++x) {
      const int q = x / 2;
      float v;
      if (x % 2 == 0) {
        v = t[0] * m(q);
        for (int i = 2; i <= c; i += 2) v = v + t[i] * (m(q - i / 2) + m(q + i / 2));
      } else {
        v = 0;
        for (int i = 1; i <= c; i += 2) v = v + t[i] * (m(q - (i - 1) / 2) + m(q + (i + 1) / 2));
      }
      out[y][x] = out[y][x] + gain * v;
    }
  }
  return out;
}

TEST(Expand, MatchesTheDefinitionAtEverySize) {
  VP_FFILTER_SYM wide{};
  EXPECT_OK(vp_alloc_ffil_sym(&wide, 9));
  // The weights sum to 18, the scale set below. Nine taps reach two coarse samples to either side,
  // so the narrow sources in the loop are smaller than the kernel and edge handling decides their
  // values.
  const float weights[9] = {0.5f, 1, 2, 3, 5, 3, 2, 1, 0.5f};
  std::copy(weights, weights + 9, wide.taps);
  wide.scale = 18;
  for (const VP_FFILTER_SYM* f : {Binomial(), static_cast<const VP_FFILTER_SYM*>(&wide)}) {
    for (int sw = 1; sw <= 12; ++sw) {
      // Covers even and odd output widths, 2 * sw and 2 * sw - 1, down to a single column, along
      // with heights 5 and 4 from three source rows.
      for (int extra : {0, 1}) {
        const int dw = 2 * sw - extra, dh = 5 - extra;
        SCOPED_TRACE(::testing::Message() << f->num_taps << " taps, " << sw << " -> " << dw);
        FloatImage src(sw, 3, 3), dst(dw, dh, 1);
        src.FillRandom(static_cast<uint32_t>(sw), -20, 300);
        dst.FillRandom(static_cast<uint32_t>(sw + 100), -5, 5);
        std::vector<std::vector<float>> before;
        // The expand adds in place, so the old rows must be copied before the call for the
        // reference to start from.
        for (int y = 0; y < dh; ++y) before.push_back(dst.Row(y));
        const auto expected = ReferenceExpand(src, dw, dh, *f, before);
        EXPECT_OK(vp_expand_sym_f(src.get(), dst.get(), f, 1));
        for (int y = 0; y < dh; ++y) ASSERT_EQ(dst.Row(y), expected[y]) << "row " << y;
        EXPECT_EQ(dst.at(-1, 0), -777) << "dst's border is not written";
        // Mode -1 takes away exactly what mode 1 added.
        FloatImage zero(dw, dh, 1);
        // Starting from zero makes the cancellation exact, as 0 + v - v is 0 in floats. A non-zero
        // start could leave a rounding residue.
        vp_set_f(zero.get(), 0);
        EXPECT_OK(vp_expand_sym_f(src.get(), zero.get(), f, 1));
        EXPECT_OK(vp_expand_sym_f(src.get(), zero.get(), f, -1));
        for (int y = 0; y < dh; ++y) ASSERT_EQ(zero.Row(y), std::vector<float>(dw, 0.0f));
      }
    }
  }
  EXPECT_OK(vp_free_ffil_sym(&wide));
}

TEST(Expand, Refusals) {
  // A 3x2 source allows at most 6x4, so 7 columns or 5 rows are one too many. bare has the right
  // size but no border.
  FloatImage src(3, 2, 1), tooWide(7, 4, 0), tooTall(6, 5, 0), bare(3, 2, 0), dst(6, 4, 0);
  test::Failure f = Take(vp_expand_sym_f(src.get(), tooWide.get(), Binomial(), 1));
  EXPECT_EQ(f.code(), VP_ERR_INCOMPATIBLE_SIZES);
  EXPECT_EQ(f.text(), "vp_expand_sym_f: output image too large\n");
  EXPECT_EQ(Take(vp_expand_sym_f(src.get(), tooTall.get(), Binomial(), 1)).code(), VP_ERR_INCOMPATIBLE_SIZES);
  f = Take(vp_expand_sym_f(bare.get(), dst.get(), Binomial(), 1));
  EXPECT_EQ(f.code(), VP_ERR_INSUFFICIENT_BORDER);
  EXPECT_EQ(f.text(), "vp_expand_sym_f: input image border too small\n");
  // Borrows the binomial's taps and owns nothing, so it must not be freed. The even count of 4 is
  // what gets it refused.
  const VP_FFILTER_SYM even{4, Binomial()->taps, 16};
  EXPECT_EQ(Take(vp_expand_sym_f(src.get(), dst.get(), &even, 1)).text(),
            "Symmetric filters must an odd number of filter taps.");
  // Fails the very first allocation from here to the end of the test, so the images have to exist
  // already. The allocator's text comes first and a second one is added further up.
  FailingAllocation failing(0);
  f = Take(vp_expand_sym_f(src.get(), dst.get(), Binomial(), 1));
  EXPECT_EQ(f.firstText(), "Out of memory.");
  EXPECT_EQ(f.texts.size(), 2u);
}

// Odd sizes such as 23, 12, 6, 3 bring the edge handling into play. Exact equality holds because
// 42 times the binomial weights, divided by powers of two, has no rounding in float.
TEST(Pyramid, ConstantImageStaysConstantAndHasNoDetail) {
  Pyramid pyr(4, 23, 17, 4);
  vp_set_f(&pyr[0], 42);
  EXPECT_OK(vp_reduce_fpyr_sym(pyr.get(), Binomial(), 0, 3));
  for (int l = 0; l < 4; ++l)
    for (int y = 0; y < pyr[l].h; ++y)
      for (int x = 0; x < pyr[l].w; ++x) ASSERT_EQ(pyr[l].ptr[y][x], 42) << l;
  EXPECT_OK(vp_expand_fpyr_sym(pyr.get(), Binomial(), 0, 3));
  for (int y = 0; y < pyr[0].h; ++y) ASSERT_EQ(pyr[0].ptr[y][3], 42);

  vp_set_f(&pyr[0], 42);
  // Turns each finer level into its difference from the expanded coarser one, which is 0 for a
  // constant. The coarsest level has nothing above it and keeps 42.
  EXPECT_OK(vp_redexp_fpyr_sym(pyr.get(), Binomial(), Binomial(), 0, 3));
  for (int l = 0; l < 3; ++l)
    for (int y = 0; y < pyr[l].h; ++y)
      for (int x = 0; x < pyr[l].w; ++x) ASSERT_EQ(pyr[l].ptr[y][x], 0) << l;
  EXPECT_EQ(pyr[3].ptr[0][0], 42);
}

TEST(Pyramid, LaplacianCollapsesBackToTheImage) {
  Pyramid pyr(5, 61, 37, 4);
  FloatImage original(61, 37, 0);
  original.FillRandom(11, 0, 1);
  EXPECT_OK(vp_copy_fimg(&pyr[0], original.get()));
  EXPECT_OK(vp_redexp_fpyr_sym(pyr.get(), Binomial(), Binomial(), 0, 4));
  // Collapsing adds back, from the coarsest level down, the same expansions that were subtracted,
  // so they cancel whatever the filter lost. Just the rounding of the float sums remains, hence a
  // tolerance instead of equality.
  EXPECT_OK(vp_expand_add_fpyr_sym(pyr.get(), Binomial(), 0, 4));
  for (int y = 0; y < 37; ++y)
    for (int x = 0; x < 61; ++x) ASSERT_NEAR(pyr[0].ptr[y][x], original.at(x, y), 1e-4) << x << "," << y;
}

TEST(Pyramid, ExpandOverwritesTheFinerLevels) {
  Pyramid pyr(3, 8, 8, 2);
  // The 1000s are stale content: had the expand added to the finer levels instead of replacing
  // them, they would show up in the 2s expected below.
  vp_set_f(&pyr[0], 1000);
  vp_set_f(&pyr[1], 1000);
  vp_set_f(&pyr[2], 2);
  EXPECT_OK(vp_expand_fpyr_sym(pyr.get(), Binomial(), 0, 2));
  EXPECT_EQ(pyr[1].ptr[3][3], 2);
  EXPECT_EQ(pyr[0].ptr[7][7], 2);
  EXPECT_OK(vp_expand_fpyr_sym(pyr.get(), Binomial(), 2, 2)); // nothing to do

  // A failing level stops the walk and says where.
  const VP_FFILTER_SYM even{4, Binomial()->taps, 16};
  // Going from level 2 to level 0 takes two expands, and the even tap count makes the first one
  // fail. The two texts are the filter's refusal and the one naming the source file.
  const test::Failure f = Take(vp_expand_add_fpyr_sym(pyr.get(), &even, 0, 2));
  EXPECT_EQ(f.texts.size(), 2u);
  EXPECT_NE(f.text().find("pyramid.cpp"), std::string::npos);
}

} // namespace
} // namespace superresolution
} // namespace tessal
