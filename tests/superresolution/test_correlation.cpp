// Correlation masks: windowed correlation from running sums, at full and
// half resolution.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "SrTest.h"

namespace tessal {
namespace superresolution {
namespace {

using test::Binomial;
using test::FloatImage;
using test::Texture;

// The driver's thresholds.
void Correlate(FloatImage* corr, FloatImage* a, FloatImage* b) {
  // A 3 by 3 window and a border of 10 columns, then the thresholds that the cases below probe
  // from both sides. RefusesWindowsItCannotHold varies the first three numbers.
  vp_correlate_fast(**corr, **a, **b, 3, 3, 10, 100.0f, 16.0f, 0.003f, 9.0f);
}

// ---- Windowed correlation ----------------------------------------------------------

TEST(Correlation, ThresholdsOfTheDriver) {
  const auto flat = [](float v) { return [v](int, int) { return v; }; };
  // Around the centre pixel a 3 by 3 window holds five lo and four hi values. For checker(0, 100)
  // that gives a mean of 44.4 and a variance of about 2469, far above the flatness limit of 16. A
  // ripple has a variance of about 0.99 there.
  const auto checker = [](float lo, float hi) { return [lo, hi](int x, int y) { return (x + y) % 2 ? hi : lo; }; };
  // Variance below 16: flat enough to be compared by the means only.
  const auto ripple = [](float mean) { return [mean](int x, int y) { return mean + ((x + y) % 2 ? 1.0f : -1.0f); }; };
  // The uneven five to four split matters for the means. checker(0, 100) and its inverse average
  // 44.4 and 55.6, 11.1 apart, which is just within 12, so the pair still scores -1. checker(50,
  // 150) averages 94.4 against 99.9 for ripple(100), so that pair is compared by its pattern as
  // well.
  const struct {
    const char* what;
    std::function<float(int, int)> a, b;
    float corr;
  } cases[] = {
      {"uniform 100 and 110", flat(100), flat(110), 1},
      {"uniform 100 and 115", flat(100), flat(115), 0},
      // Nearly flat windows: by the means, within 12 like uniform ones.
      {"ripples 10 apart", ripple(100), ripple(110), 1},
      {"ripples 15 apart", ripple(100), ripple(115), 0},
      {"ripples 30 apart", ripple(100), ripple(130), 0},
      {"identical texture", checker(0, 100), checker(0, 100), 1},
      {"inverted texture", checker(0, 100), checker(100, 0), -1},
      {"texture against a matching ripple", checker(50, 150), ripple(100), 1},
      {"texture against an opposite ripple", checker(50, 150), [](int x, int y) { return 100.0f - ((x + y) % 2 ? 1 : -1); }, -1},
      // Alike textures: by the coefficient while the means lie within 12.
      {"texture 10 levels higher", checker(0, 100), checker(10, 110), 1},
      {"texture 15 levels higher", checker(0, 100), checker(15, 115), 0},
      {"inverted texture far apart", checker(0, 100), checker(255, 155), 0},
      {"texture against a ripple 50 levels off", checker(0, 100), ripple(100), 0},
  };
  for (const auto& c : cases) {
    // The window around (3, 3) covers 2 to 4 in both directions, so the result checked below does
    // not depend on how the border is filled.
    FloatImage a(7, 7, 10), b(7, 7, 10), corr(7, 7, 10);
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 7; ++x) {
        a.at(x, y) = c.a(x, y);
        b.at(x, y) = c.b(x, y);
      }
    Correlate(&corr, &a, &b);
    EXPECT_NEAR(corr.at(3, 3), c.corr, 1e-5f) << c.what;
  }
}

TEST(Correlation, RunningSumsAreTheWindowSums) {
  // The largest possible value is 199, so even eleven squares add up to at most 435611, below the
  // 2^24 up to which a float holds all integers. That is why the sums can be compared with
  // EXPECT_EQ.
  FloatImage a(13, 4, 10), b(13, 4, 10);
  // Small integers keep every sum exact, running or not.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 13; ++x) {
      a.at(x, y) = static_cast<float>((37 * x + 11 * y) % 200);
      b.at(x, y) = static_cast<float>((53 * x + 7 * y) % 150);
    }
  // The 11-wide window reaches five columns past both ends, so the reference loop reads ptr[2][-5]
  // up to ptr[2][17]. The reflection has to come first to give those border pixels integer values
  // too.
  vp_reflect(*a, 10, 3);
  vp_reflect(*b, 10, 3);
  for (int xsize : {1, 3, 5, 11}) {
    std::vector<float> s1(13), s2(13), s11(13), s22(13), s12(13);
    corr_row_moment_sum(*a, *b, 2, xsize, 3, s1.data(), s2.data(), s11.data(), s22.data(), s12.data());
    for (int x = 0; x < 13; ++x) {
      float e1 = 0, e2 = 0, e11 = 0, e22 = 0, e12 = 0;
      // The window is centred on x: a width of 5 runs k from -2 to 2, and a width of 1 leaves just
      // the pixel itself.
      for (int k = -(xsize - 1) / 2; k <= (xsize - 1) / 2; ++k) {
        const float va = a->ptr[2][x + k], vb = b->ptr[2][x + k];
        e1 += va, e2 += vb, e11 += va * va, e22 += vb * vb, e12 += va * vb;
      }
      EXPECT_EQ(s1[x], e1) << xsize << " at " << x;
      EXPECT_EQ(s2[x], e2) << xsize << " at " << x;
      EXPECT_EQ(s11[x], e11) << xsize << " at " << x;
      EXPECT_EQ(s22[x], e22) << xsize << " at " << x;
      EXPECT_EQ(s12[x], e12) << xsize << " at " << x;
    }
  }
}

TEST(Correlation, MayBeWrittenOverItsFirstInput) {
  FloatImage a(20, 15, 10), b(20, 15, 10), corr(20, 15, 10);
  a.FillRandom(1, 0, 255);
  b.FillRandom(2, 0, 255);
  // Mixing half of a into b makes the two images partly alike, so the correlation varies over the
  // image instead of being trivially 1 or 0.
  for (int y = 0; y < 15; ++y)
    for (int x = 0; x < 20; ++x) b.at(x, y) = 0.5f * b.at(x, y) + 0.5f * a.at(x, y);
  // The separate output must be computed first, because the next call replaces the pixels of a.
  Correlate(&corr, &a, &b);
  Correlate(&a, &a, &b);
  for (int y = 0; y < 15; ++y) EXPECT_EQ(a.Row(y), corr.Row(y)) << "row " << y;
}

TEST(Correlation, RefusesWindowsItCannotHold) {
  FloatImage a(8, 8, 10);
  // A width of 13 reaches six columns to either side, which the border of 10 would hold, so here
  // the width itself is refused.
  EXPECT_THROW(vp_correlate_fast(*a, *a, *a, 13, 3, 10, 100, 16, 0.003f, 100), FatalError);
  // An even width has no centre pixel.
  EXPECT_THROW(vp_correlate_fast(*a, *a, *a, 4, 3, 10, 100, 16, 0.003f, 100), FatalError);
  // A 5 by 5 window reaches two pixels out, one more than this border has.
  FloatImage narrow(8, 8, 1);
  EXPECT_THROW(vp_correlate_fast(*narrow, *narrow, *narrow, 5, 5, 1, 100, 16, 0.003f, 100), FatalError);
}

TEST(Correlation, AtHalfResolutionExpandedToFullSize) {
  FloatImage a(30, 20, 10), b(30, 20, 10), corr(30, 20, 10);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) a.at(x, y) = b.at(x, y) = Texture(x, y);
  // The half size, 15 by 10, is passed in, while all three images are 30 by 20. With identical
  // inputs the expanded result must be 1 right up to the edges.
  enh_correlate_L1L0(*a, *b, *corr, 15, 10, 3, 3, 10, Binomial(), 100, 16, 0.003f, 100);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) EXPECT_FLOAT_EQ(corr.at(x, y), 1.0f) << x << "," << y;
  // The correlation may land on the first input.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) b.at(x, y) = 255 - a.at(x, y);
  // Here a is both first input and output, so the check below reads a correlation from it, not a
  // pixel level.
  enh_correlate_L1L0(*a, *b, *a, 15, 10, 3, 3, 10, Binomial(), 100, 16, 0.003f, 100);
  // Textured and far apart in level: no match.
  EXPECT_LE(a.at(15, 10), 0.0f);
}

} // namespace
} // namespace superresolution
} // namespace tessal
