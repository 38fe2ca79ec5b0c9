// Running-sum box filters.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "SrTest.h"

namespace tessal {
namespace superresolution {
namespace {

using test::FailingAllocation;
using test::FloatImage;
using test::Take;

TEST(Boxcar, WindowSumsOfARow) {
  // For window 5 at x = 0 the odd reflection supplies 3 and 2 on the left: 3 + 2 + 1 + 2 + 3 = 11.
  // An even window reaches one pixel further left than right, so window 4 gives 3 + 2 + 1 + 2 = 8.
  const struct {
    int window;
    std::vector<float> sums;
  } cases[] = {
      {5, {11, 12, 15, 18, 19}}, // border 3, 2 | ... | 4, 3
      {4, {8, 8, 10, 14, 16}},   // offsets -2..1
      {1, {1, 2, 3, 4, 5}},
      {3, {5, 6, 9, 12, 13}},
  };
  for (const auto& c : cases) {
    // window / 2 is the smallest border the filter accepts.
    FloatImage in({{1, 2, 3, 4, 5}}, c.window / 2), out(5, 1, 0);
    out.SetBorderFields(9);
    EXPECT_OK(vp_boxcar_1dh_noscale_f(in.get(), out.get(), c.window));
    EXPECT_EQ(out.Row(0), c.sums) << c.window;
    EXPECT_EQ(out.BorderFields(), 0);
    // The filter fills the border of its input, so the input's record changes even though it is
    // the source; with no kind recorded it chooses the odd reflection.
    EXPECT_EQ(in->border_type_hor, VP_BORDER_REFLECTODD);
  }
}

TEST(Boxcar, ColumnSumsUseTheAccumulatorRow) {
  // The accumulator may be wider than the image: one column uses one of its three entries.
  FloatImage in({{1}, {2}, {3}, {4}, {5}}, 2), out(1, 5, 0), acc(3, 1, 0);
  EXPECT_OK(vp_boxcar_1dv_noscale_f(in.get(), out.get(), 5, acc.get()));
  const std::vector<float> column = {out.at(0, 0), out.at(0, 1), out.at(0, 2), out.at(0, 3), out.at(0, 4)};
  EXPECT_EQ(column, (std::vector<float>{11, 12, 15, 18, 19}));
  // After the call the accumulator still holds the running sum of the last row.
  EXPECT_EQ(acc.at(0, 0), 19);
  // A row narrower than the image has no entry for its column and is refused.
  FloatImage shortRow(0, 1, 0);
  const test::Failure f = Take(vp_boxcar_1dv_noscale_f(in.get(), out.get(), 5, shortRow.get()));
  EXPECT_EQ(f.code(), VP_ERR_SIZES_NOT_IDENTICAL);
}

// The running sums as defined, one pixel at a time.
std::vector<std::vector<float>> ReferenceSums(const std::vector<std::vector<float>>& rows, int fw, int fh) {
  const int h = static_cast<int>(rows.size()), w = static_cast<int>(rows[0].size());
  // Odd reflection, held inside the line when the window reaches past the far end: with n = 2,
  // index -3 gives 1 and index 4 gives 0. With n = 1 the result is 0 throughout.
  auto reflect = [](int i, int n) {
    return i < 0 ? std::min(-i, n - 1) : i >= n ? std::max(2 * (n - 1) - i, 0) : i;
  };
  // Window offsets, both ends included: 4 gives -2 to 1, 5 gives -2 to 2.
  const int loX = -(fw / 2), hiX = fw - fw / 2 - 1, loY = -(fh / 2), hiY = fh - fh / 2 - 1;
  std::vector<std::vector<float>> hor(h, std::vector<float>(w));
  for (int y = 0; y < h; ++y) {
    auto at = [&](int x) { return rows[y][reflect(x, w)]; };
    float s = 0;
    for (int k = loX; k <= hiX; ++k) s = s + at(k);
    hor[y][0] = s;
    for (int x = 1; x < w; ++x) {
      // The leaving value is subtracted before the new one is added; swapping these two steps
      // could change the last bits.
      s = s - at(x - 1 + loX);
      s = s + at(x + hiX);
      hor[y][x] = s;
    }
  }
  std::vector<std::vector<float>> out(h, std::vector<float>(w));
  for (int x = 0; x < w; ++x) {
    auto at = [&](int y) { return hor[reflect(y, h)][x]; };
    float s = 0;
    for (int k = loY; k <= hiY; ++k) s = s + at(k);
    out[0][x] = s;
    for (int y = 1; y < h; ++y) {
      s = s - at(y - 1 + loY);
      s = s + at(y + hiY);
      out[y][x] = s;
    }
  }
  return out;
}

TEST(Boxcar, TwoDimensionalSumsMatchTheDefinition) {
  // Some sizes are smaller than half the window, so the clamped reflection is exercised as well as
  // the ordinary one.
  for (int w : {1, 3, 6, 13}) {
    for (int h : {1, 2, 5, 9}) {
      for (int window : {1, 4, 5}) {
        SCOPED_TRACE(::testing::Message() << w << "x" << h << " window " << window << "x" << window + 2);
        FloatImage in(w, h, 4), out(w, h, 0);
        // FillRandom leaves -777 in the border, so sums that used it without filling it first
        // would be far off.
        in.FillRandom(static_cast<uint32_t>(w * 100 + h), -10, 10);
        std::vector<std::vector<float>> rows;
        for (int y = 0; y < h; ++y) rows.push_back(in.Row(y));
        const auto expected = ReferenceSums(rows, window, window + 2);
        // Null scratch and accumulator arguments make the function provide its own.
        EXPECT_OK(vp_boxcar_2d_noscale_f(in.get(), window, window + 2, nullptr, nullptr, out.get()));
        for (int y = 0; y < h; ++y) ASSERT_EQ(out.Row(y), expected[y]) << y;
      }
    }
  }
}

TEST(Boxcar, MeansAndSumsOfAConstant) {
  // The scratch image needs a border of its own, 3 / 2 = 1, because the vertical pass reads above
  // and below the horizontal sums.
  FloatImage img(7, 6, 2), scratch(7, 6, 1), row(7, 1, 0), out(7, 6, 0);
  vp_set_f(img.get(), 2.5f);
  EXPECT_OK(vp_boxcar_2d_noscale_f(img.get(), 3, 3, scratch.get(), row.get(), out.get()));
  for (int y = 0; y < 6; ++y) EXPECT_EQ(out.Row(y), std::vector<float>(7, 22.5f));
  // In place: the scratch sits between the passes.
  EXPECT_OK(vp_boxcar_2d_f(img.get(), 3, 3, nullptr, nullptr, img.get()));
  for (int y = 0; y < 6; ++y)
    for (float v : img.Row(y)) EXPECT_FLOAT_EQ(v, 2.5f);
  // The mean is the sum 9 * 2.5 times the reciprocal of 9 rounded to float; the comparison is
  // exact.
  EXPECT_EQ(img.at(0, 0), 22.5f * static_cast<float>(1.0 / 9.0f));
}

TEST(Boxcar, RecordedKindOnlyForTheHorizontalPass) {
  FloatImage in({{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}}, 2), out(5, 2, 0);
  EXPECT_OK(vp_border_hor_f(in.get(), 2, VP_BORDER_REPEAT));
  EXPECT_OK(vp_boxcar_2d_noscale_f(in.get(), 5, 3, nullptr, nullptr, out.get()));
  // Rows: 1+1+1+2+3 = 8 and 6+6+6+7+8 = 33 at x = 0; the vertical pass
  // reflects oddly: 33 + 8 + 33 for row 0.
  EXPECT_EQ(out.at(0, 0), 74);
  // Row 1 is the last row, so the row below it is row 0 again.
  EXPECT_EQ(out.at(0, 1), 8 + 33 + 8);
}

TEST(Boxcar, Refusals) {
  // A border of 1 is enough for window 3 but not for 4 or 5, both of which reach two pixels back.
  FloatImage in(5, 4, 1), out(5, 4, 0), wrong(4, 4, 0), acc(5, 1, 0);
  in.Fill(1);
  out.Fill(-2);
  test::Failure f = Take(vp_boxcar_1dh_noscale_f(in.get(), wrong.get(), 3));
  EXPECT_EQ(f.code(), VP_ERR_SIZES_NOT_IDENTICAL);
  EXPECT_EQ(f.text(), "Image sizes do not match.");
  f = Take(vp_boxcar_1dh_noscale_f(in.get(), in.get(), 3));
  EXPECT_EQ(f.code(), VP_ERR_OTHER);
  EXPECT_EQ(f.text(), "Input and output images cannot be the same.");
  f = Take(vp_boxcar_1dh_noscale_f(in.get(), out.get(), 5));
  EXPECT_EQ(f.code(), VP_ERR_INSUFFICIENT_BORDER);
  EXPECT_EQ(f.text(), "Border is too small to filter image.");
  EXPECT_EQ(Take(vp_boxcar_1dv_noscale_f(in.get(), out.get(), 4, acc.get())).code(),
            VP_ERR_INSUFFICIENT_BORDER);
  // None of the refused calls has written any of the 5 * 4 output pixels.
  EXPECT_EQ(out.Block(), std::vector<float>(20, -2.0f));

  // Failures inside the two-dimensional forms say where; the scratch
  // images of the call are released (LeakSanitizer checks).
  f = Take(vp_boxcar_2d_f(in.get(), 5, 5, nullptr, nullptr, out.get()));
  EXPECT_EQ(f.firstText(), "Border is too small to filter image.");
  // Two entries: the cause, and the place it passed through on the way out.
  EXPECT_EQ(f.texts.size(), 2u);
  // Fails the first and then the third allocation, so that one run stops at the start and the
  // other with memory already acquired.
  for (long n : {0, 2}) {
    FailingAllocation failing(n);
    f = Take(vp_boxcar_2d_noscale_f(in.get(), 3, 3, nullptr, nullptr, out.get()));
    EXPECT_EQ(f.firstText(), "Out of memory.");
    EXPECT_NE(f.text().find("boxcar.cpp"), std::string::npos);
  }
}

} // namespace
} // namespace superresolution
} // namespace tessal
