// Border fills and reflections.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SrTest.h"

namespace tessal {
namespace superresolution {
namespace {

using test::ByteImage;
using test::FloatImage;
using test::Take;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// Lets the case tables use plain numbers, including ones the library must refuse.
VP_BORDERTYPE Kind(int k) { return static_cast<VP_BORDERTYPE>(k); }

// What one border kind makes of a four-pixel line. The same cases serve the horizontal float fill
// and the vertical byte fill, where left means above and right means below.
struct LineCase {
  int kind;
  std::vector<float> left;  // pixels -2, -1
  std::vector<float> right; // pixels w, w + 1
  // Differs from the source row just for kind 2, which replaces both end pixels by their mean, (10
  // + 40) / 2 = 25. The line then repeats with period w - 1 = 3, so pixel -1 equals pixel 2 and
  // pixel 4 equals pixel 1.
  std::vector<float> inside;
};

// The row [10, 20, 30, 40] with a border of 2.
const LineCase kRowCases[] = {
    {1, {30, 20}, {30, 20}, {10, 20, 30, 40}}, {2, {20, 30}, {20, 30}, {25, 20, 30, 25}},
    {3, {10, 10}, {40, 40}, {10, 20, 30, 40}}, {4, {-10, 0}, {50, 60}, {10, 20, 30, 40}},
    {5, {0, 0}, {0, 0}, {10, 20, 30, 40}},     {6, {30, 40}, {10, 20}, {10, 20, 30, 40}},
    {7, {20, 10}, {40, 30}, {10, 20, 30, 40}}, {9, {10, 10}, {40, 40}, {10, 20, 30, 40}},
};

TEST(BorderFill, EveryKindOnARow) {
  for (const LineCase& c : kRowCases) {
    SCOPED_TRACE(c.kind);
    // The border is allocated one pixel wider than the fill asks for, so that column -3 can show a
    // write that goes too far.
    FloatImage img({{10, 20, 30, 40}}, 3);
    // Fill covers the interior as well as the border, which is why the row has to be written again
    // afterwards.
    img.Fill(-1);
    for (int x = 0; x < 4; ++x) img.at(x, 0) = 10.0f * (x + 1);
    EXPECT_OK(vp_border_hor_f(img.get(), 2, Kind(c.kind)));
    EXPECT_EQ(img.Row(0, -2, -1), c.left);
    EXPECT_EQ(img.Row(0, 4, 5), c.right);
    EXPECT_EQ(img.Row(0), c.inside);
    EXPECT_EQ(img.at(-3, 0), -1) << "only the width asked for";
    EXPECT_EQ(img->border_type_hor, c.kind);
    EXPECT_EQ(img->border_init_hor, 2);
    // The horizontal fill records its kind in the horizontal field and leaves the vertical one at
    // its initial 0.
    EXPECT_EQ(img->border_type_vert, 0);
  }
}

TEST(BorderFill, EveryKindOnAColumnOfBytes) {
  for (const LineCase& c : kRowCases) {
    if (c.kind == 4) continue; // bytes clamp: below
    SCOPED_TRACE(c.kind);
    // Four rows of one pixel: the row of the cases turned into a column.
    ByteImage img({{10}, {20}, {30}, {40}}, 2);
    EXPECT_OK(vp_border_vert_b(img.get(), 2, Kind(c.kind)));
    const std::vector<int> column = {img.at(0, -2), img.at(0, -1), img.at(0, 0), img.at(0, 1),
                                     img.at(0, 2),  img.at(0, 3),  img.at(0, 4), img.at(0, 5)};
    std::vector<int> expected;
    for (float v : c.left) expected.push_back(static_cast<int>(v));
    for (float v : c.inside) expected.push_back(static_cast<int>(v));
    for (float v : c.right) expected.push_back(static_cast<int>(v));
    // Each border row takes the nearest image row of the same parity: -2 copies row 0, -1 copies
    // row 1, 4 copies row 2 and 5 copies row 3.
    if (c.kind == 9) expected = {10, 20, 10, 20, 30, 40, 30, 40}; // alternating in a vertical fill
    EXPECT_EQ(column, expected);
    EXPECT_EQ(img->border_type_vert, c.kind);
    EXPECT_EQ(img->border_init_vert, 2);
  }
}

TEST(BorderFill, ByteArithmeticClampsAndHalves) {
  ByteImage diff({{10, 200}, {250, 10}}, 1);
  EXPECT_OK(vp_border_hor_b(diff.get(), 1, VP_BORDER_ODDDIFF));
  // The continuation is 2 * end - neighbour: 2 * 10 - 200 = -180 clamps to 0 and 2 * 200 - 10 =
  // 390 clamps to 255. The second row meets the two limits on the opposite sides.
  EXPECT_EQ(diff.Row(0, -1, 2), (std::vector<int>{0, 10, 200, 255}));
  EXPECT_EQ(diff.Row(1, -1, 2), (std::vector<int>{255, 250, 10, 0}));
  ByteImage taper({{3, 9, 4}}, 1);
  EXPECT_OK(vp_border_hor_b(taper.get(), 1, VP_BORDER_WRAPAROUNDTAPER));
  // The mean of the ends, (3 + 4) / 2 = 3.5, is truncated to 3 in bytes. With period 2, both
  // border pixels take the middle value 9.
  EXPECT_EQ(taper.Row(0, -1, 3), (std::vector<int>{9, 3, 9, 3, 9}));
}

// These kinds normally look at a neighbour or at the opposite end, which a single pixel doesn't
// have. They must fall back to the pixel itself, in the corners too, instead of reading outside
// the line.
TEST(BorderFill, OnePixelLines) {
  for (int kind : {1, 2, 4, 6, 7}) {
    FloatImage img({{5}}, 2);
    EXPECT_OK(vp_border_f(img.get(), 2, Kind(kind)));
    for (int y = -2; y <= 2; ++y) EXPECT_EQ(img.Row(y, -2, 2), std::vector<float>(5, 5.0f)) << kind;
  }
}

TEST(BorderFill, TwoDimensionalFillCoversTheCorners) {
  FloatImage img({{1, 2, 3}, {4, 5, 6}}, 2);
  EXPECT_OK(vp_border_f(img.get(), 2, VP_BORDER_REPEAT));
  EXPECT_EQ(img.Row(-2, -2, 4), (std::vector<float>{1, 1, 1, 2, 3, 3, 3}));
  EXPECT_EQ(img.Row(3, -2, 4), (std::vector<float>{4, 4, 4, 5, 6, 6, 6}));
  EXPECT_EQ(img->border_type_hor, 3);
  EXPECT_EQ(img->border_type_vert, 3);
  EXPECT_EQ(img->border_init_vert, 2);
  // The corners have been filled, yet their own bookkeeping field stays 0; don't use it to tell
  // whether they hold data.
  EXPECT_EQ(img->border_init_cor, 0);

  // The corners take the vertical rule over the horizontal border, and the
  // taper's mean runs over the bordered width.
  FloatImage taper({{1, 2, 4}, {8, 16, 32}, {64, 128, 256}}, 1);
  EXPECT_OK(vp_border_f(taper.get(), 1, VP_BORDER_WRAPAROUNDTAPER));
  EXPECT_EQ(taper.Row(-1, -1, 3), (std::vector<float>{16, 20, 16, 20, 16}));
  // The horizontal pass turns row 0 into 2, 2.5, 2, 2.5, 2 and row 2 into 128, 160, 128, 160, 128.
  // The vertical pass then averages these two rows: (2 + 128) / 2 = 65 and (2.5 + 160) / 2 =
  // 81.25.
  EXPECT_EQ(taper.Row(0, -1, 3), (std::vector<float>{65, 81.25f, 65, 81.25f, 65}));
  EXPECT_EQ(taper.Row(1, -1, 3), (std::vector<float>{16, 20, 16, 20, 16}));
  EXPECT_EQ(taper.Row(2, -1, 3), taper.Row(0, -1, 3));
  EXPECT_EQ(taper.Row(3, -1, 3), taper.Row(-1, -1, 3));
}

TEST(BorderFill, AlternatingRepeatOnlyInTheVerticalFill) {
  std::vector<std::vector<float>> rows;
  for (int y = 0; y < 5; ++y) rows.push_back({static_cast<float>(y)});
  FloatImage vert(rows, 3);
  EXPECT_OK(vp_border_vert_f(vert.get(), 3, VP_BORDER_REPEATST));
  const std::vector<float> column = {vert.at(0, -3), vert.at(0, -2), vert.at(0, -1),
                                     vert.at(0, 5),  vert.at(0, 6),  vert.at(0, 7)};
  // Parity decides again: rows -3 and -1 copy row 1, row -2 copies row 0, rows 5 and 7 copy row 3
  // and row 6 copies row 4.
  EXPECT_EQ(column, (std::vector<float>{1, 0, 1, 3, 4, 3}));

  FloatImage both(rows, 3);
  EXPECT_OK(vp_border_f(both.get(), 3, VP_BORDER_REPEATST));
  // In the two-dimensional fill the same kind acts as a plain repeat: row -3 would be 1 if it
  // alternated, and row 7 would be 3.
  EXPECT_EQ(both.at(0, -3), 0);
  EXPECT_EQ(both.at(0, 7), 4);

  // With one row there is no second row to alternate with, so the only row is used on both sides.
  FloatImage single({{8}}, 2);
  EXPECT_OK(vp_border_vert_f(single.get(), 2, VP_BORDER_REPEATST));
  EXPECT_EQ(single.at(0, -2), 8);
  EXPECT_EQ(single.at(0, 2), 8);
}

TEST(BorderFill, WidthZeroAndKindZero) {
  FloatImage img({{10, 20, 30, 40}}, 2);
  // A marker in the border, to show which of the calls below write there.
  img.at(-1, 0) = -5;
  EXPECT_OK(vp_border_hor_f(img.get(), 0, VP_BORDER_REFLECTODD));
  EXPECT_EQ(img.at(-1, 0), -5);
  EXPECT_EQ(img->border_type_hor, 1);
  EXPECT_EQ(img->border_init_hor, 0);
  EXPECT_OK(vp_border_hor_f(img.get(), 0, VP_BORDER_WRAPAROUNDTAPER));
  // The taper changes the image's end pixels even when no border is asked for: width 0 is not a
  // no-op for this kind.
  EXPECT_EQ(img.Row(0), (std::vector<float>{25, 20, 30, 25}));
  EXPECT_OK(vp_border_hor_f(img.get(), 2, VP_BORDER_UNINIT));
  EXPECT_EQ(img.at(-1, 0), -5);
  EXPECT_EQ(img->border_type_hor, 0);
  // Kind 0 writes no pixels but is still recorded together with the requested width.
  EXPECT_EQ(img->border_init_hor, 2);
}

TEST(BorderFill, EmptyLinesGetNothing) {
  // Width 0: the rows have no pixel to copy from.
  FloatImage img(0, 3, 2);
  img.Fill(4);
  EXPECT_OK(vp_border_hor_f(img.get(), 2, VP_BORDER_WRAPAROUNDTAPER));
  // The row consists of its four border columns alone, and they keep the fill value. The record is
  // updated all the same, as for a normal fill.
  EXPECT_EQ(img.Row(1, -2, 1), std::vector<float>(4, 4.0f));
  EXPECT_EQ(img->border_init_hor, 2);
  EXPECT_EQ(img->border_type_hor, 2);
  ByteImage none(5, 0, 1);
  EXPECT_OK(vp_border_vert_b(none.get(), 1, VP_BORDER_REFLECTEVEN));
}

TEST(BorderFill, RefusalsChangeNothing) {
  // The pair {3, 8} is wrong in both respects and fixes the order of the checks: the width against
  // the allocated border first, then the kind.
  const struct {
    int border;
    int kind;
    const char* text;
  } cases[] = {
      {3, 1, "Allocated image border too small."},  {3, 8, "Allocated image border too small."},
      {-1, 1, "Cannot have negative border size."}, {1, 8, "Invalid border handling type."},
      {1, 10, "Invalid border handling type."},     {1, -1, "Invalid border handling type."},
  };
  for (const auto& c : cases) {
    FloatImage img({{1, 2}, {3, 4}}, 2);
    img.SetBorderFields(0);
    const std::vector<float> before = img.Block();
    // The three fills share one signature, so each refusal is tried on all of them against the
    // same image and the same snapshot.
    for (VP_ERROR* (*fill)(VP_STRUCT_FIMG*, int, VP_BORDERTYPE) :
         {vp_border_hor_f, vp_border_vert_f, vp_border_f}) {
      const test::Failure f = Take(fill(img.get(), c.border, Kind(c.kind)));
      EXPECT_EQ(f.code(), VP_ERR_OTHER);
      EXPECT_EQ(f.text(), c.text) << c.border << " " << c.kind;
    }
    EXPECT_EQ(img.Block(), before);
    EXPECT_EQ(img.BorderFields(), 0);
  }
  ByteImage bytes(2, 2, 1);
  EXPECT_EQ(Take(vp_border_b(bytes.get(), 1, VP_BORDER_MIRROR)).text(), "Invalid border handling type.");
}

TEST(Reflection, FillsWithoutTouchingTheRecord) {
  FloatImage img({{10, 20, 30, 40}}, 2);
  img.SetBorderFields(0);
  vp_hor_reflect(*img, 2, VP_BORDER_REFLECTEVEN);
  EXPECT_EQ(img.Row(0, -2, 5), (std::vector<float>{20, 10, 10, 20, 30, 40, 40, 30}));
  EXPECT_EQ(img.BorderFields(), 0);
  vp_hor_reflect(*img, 2, VP_BORDER_MIRROR);
  // The mirror is the odd reflection with its sign changed: pixel -1 is -20, pixel -2 is -30, and
  // the end pixels themselves are not repeated.
  EXPECT_EQ(img.Row(0, -2, 5), (std::vector<float>{-30, -20, 10, 20, 30, 40, -30, -20}));

  // In two dimensions the mirror's corners are negated twice.
  FloatImage both({{1, 2}, {3, 4}}, 1);
  vp_reflect(*both, 1, VP_BORDER_MIRROR);
  // The horizontal pass makes row 1 into -4, 3, 4, -3; row -1 is that row negated, which turns the
  // corners positive again.
  EXPECT_EQ(both.Row(-1, -1, 2), (std::vector<float>{4, -3, -4, 3}));
  EXPECT_EQ(both.Row(0, -1, 2), (std::vector<float>{-2, 1, 2, -1}));

  ByteImage bytes({{10, 20, 30, 40}}, 2);
  vp_hor_breflect(*bytes.get(), 2, VP_BORDER_ODDDIFF);
  // Bytes clamp here as in the fills: 2 * 10 - 30 = -10 becomes 0, while 50 and 60 on the right
  // fit.
  EXPECT_EQ(bytes.Row(0, -2, 5), (std::vector<int>{0, 0, 10, 20, 30, 40, 50, 60}));
  vp_ver_breflect(*bytes.get(), 2, VP_BORDER_REPEAT);
  EXPECT_EQ(bytes.at(2, -2), 30);
}

// Each reflection with a kind it refuses: the report, then the unwinding.
TEST(Reflection, RefusedKindsUnwindWithTheReport) {
  FloatImage img(3, 3, 2);
  ByteImage bytes(3, 3, 2);
  const struct {
    const char* name;
    // Lambdas without captures convert to this plain function pointer, which gives calls on float
    // and byte images one form; each ignores the image it doesn't need.
    void (*call)(FloatImage&, ByteImage&, int);
    // The refused kinds are not the same for each function: 7 is listed for vp_reflect but not for
    // the separate horizontal and vertical float calls.
    std::vector<int> refused;
  } cases[] = {
      {"vp_reflect", [](FloatImage& f, ByteImage&, int k) { vp_reflect(*f, 1, k); }, {0, 7, 9, -1}},
      {"vp_hor_reflect", [](FloatImage& f, ByteImage&, int k) { vp_hor_reflect(*f, 1, k); }, {0, 9}},
      {"vp_ver_reflect", [](FloatImage& f, ByteImage&, int k) { vp_ver_reflect(*f, 1, k); }, {0, 9}},
      {"vp_dp_reflect", [](FloatImage& f, ByteImage&, int k) { vp_dp_reflect(*f, 1, k); }, {2, 3, 7}},
      {"vp_dn_reflect", [](FloatImage& f, ByteImage&, int k) { vp_dn_reflect(*f, 1, k); }, {5, 6}},
      {"vp_breflect", [](FloatImage&, ByteImage& b, int k) { vp_breflect(*b.get(), 1, k); }, {7, 8}},
      {"vp_hor_breflect", [](FloatImage&, ByteImage& b, int k) { vp_hor_breflect(*b.get(), 1, k); }, {8, 0}},
      {"vp_ver_breflect", [](FloatImage&, ByteImage& b, int k) { vp_ver_breflect(*b.get(), 1, k); }, {8, 32}},
  };
  for (const auto& c : cases) {
    for (int kind : c.refused) {
      // The exception is caught inside the loop so that each capture is closed before the next one
      // starts. A call that returns normally leaves status at 0 and fails the check for -1.
      CaptureStderr();
      int status = 0;
      try {
        c.call(img, bytes, kind);
      } catch (const FatalError& e) {
        status = e.exitStatus();
        // The report has gone to stderr; the exception carries no error list that would have to be
        // released.
        EXPECT_EQ(e.errors(), nullptr);
      }
      EXPECT_EQ(GetCapturedStderr(), "reflect: Invalid reflection type " + std::to_string(kind) + "\n")
          << c.name;
      EXPECT_EQ(status, -1) << c.name << " " << kind;
    }
  }
}

// The kind is one that vp_reflect does not list as refused above, so the width alone causes the
// exception.
TEST(Reflection, WidthBeyondTheAllocatedBorderUnwinds) {
  FloatImage img(3, 3, 1);
  CaptureStderr();
  EXPECT_THROW(vp_reflect(*img, 2, VP_BORDER_REPEAT), FatalError);
  EXPECT_EQ(GetCapturedStderr(), "reflect: Border width 2 outside the allocated border 1\n");
}

TEST(Reflection, AlongTheDiagonals) {
  FloatImage img({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, 1);
  // Fill also clears the interior, so the values 1 to 9 are written again below.
  img.Fill(0);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) img.at(x, y) = static_cast<float>(1 + x + 3 * y);
  // The main diagonal 1, 5, 9 reflects oddly about its ends.
  vp_dp_reflect(*img, 1, VP_BORDER_REFLECTODD);
  EXPECT_EQ(img.at(-1, -1), 5);
  EXPECT_EQ(img.at(3, 3), 5);
  // This diagonal starts at (1, 0) with 2 and goes on to (2, 1) with 6. The pixel before its start
  // takes the 6, and the pixel after its end, (3, 2), takes the 2.
  EXPECT_EQ(img.at(0, -1), 6); // the diagonal 2, 6
  EXPECT_EQ(img.at(3, 2), 2);
  EXPECT_EQ(img.at(1, -1), 3); // the one-pixel diagonal 3
  vp_dn_reflect(*img, 1, VP_BORDER_ODDDIFF);
  // The anti-diagonal 7, 5, 3 runs up from (0, 2): 2·7 − 5 before, 2·3 − 5 after.
  EXPECT_EQ(img.at(-1, 3), 9);
  EXPECT_EQ(img.at(3, -1), 1);
  vp_dp_reflect(*img, 1, VP_BORDER_MIRROR);
  // The corner is written again by this call: the 5 of the odd reflection, negated.
  EXPECT_EQ(img.at(-1, -1), -5);
}

} // namespace
} // namespace superresolution
} // namespace tessal
