// The super-resolution driver: what it refuses, the colour round trip, the
// top level, both destination sizes, aliasing, and failures that must leave
// the destination untouched.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bitmap/SuperResolution.h"
#include "bitmap/TessalInterface.h"
#include "bundle/Bundle.h"
#include "superresolution/memory.h"
#include "superresolution/superresolution.h"
#include "support/TestBitmap.h"

namespace tessal {
namespace bitmap {
namespace {

using test::Rgb;
using test::TestBitmap;
typedef CWindowsTessal T;

// Colours that stress the conversions: saturated primaries and
// secondaries, black, white and greys, on a smooth gradient.
Rgb Scene(int x, int y, int w, int h) {
  // One swatch band holds ten colours, so at a width of 40 each covers four columns; at 17 a
  // swatch shrinks to one or two columns.
  static const Rgb swatches[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {0, 255, 255},
                                 {255, 0, 255}, {0, 0, 0}, {255, 255, 255}, {128, 128, 128}, {17, 200, 90}};
  // The middle third of the rows carries the swatches. At 40 x 30 that is rows 10 to 19, and x = 2
  // gives index 10 * 2 / 40 = 0, pure red. Callers keep x below w, so the index stays within the
  // ten entries.
  if (y >= h / 3 && y < 2 * h / 3) return swatches[(10 * x / w) % 10];
  // Dividing by w - 1 and h - 1 makes red and green reach 255 in the last column and row, so both
  // sizes must be above 1. Blue is the product x * y wrapped at 256, which adds sharp steps to the
  // ramps once the product passes 255.
  return Rgb{static_cast<BYTE>(255 * x / (w - 1)), static_cast<BYTE>(255 * y / (h - 1)),
             static_cast<BYTE>((x * y) % 256)};
}

// N frames of one header, and the buffer pointers the entry point takes.
class Frames {
public:
  // The pixel function receives the frame index first, then x and y, so one function can describe
  // identical frames by ignoring the index or shifted ones by using it.
  Frames(int n, int w, int h, int bytesPerPixel, const std::function<Rgb(int, int, int)>& pixel) {
    for (int f = 0; f < n; ++f) {
      bitmaps_.emplace_back(w, h, bytesPerPixel, 4);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) bitmaps_.back().Set(x, y, pixel(f, x, y));
    }
    // The pointers are collected in a second pass because the vector may move its elements while
    // it grows. For the same reason no bitmap may be added later, and a copied Frames would still
    // point into the bitmaps of the original.
    for (TestBitmap& b : bitmaps_) pointers_.push_back(b.data());
  }
  static Frames Identical(int n, int w, int h, int bytesPerPixel = 3) {
    return Frames(n, w, h, bytesPerPixel, [w, h](int, int x, int y) { return Scene(x, y, w, h); });
  }
  // This is the stored pointer array itself, not a copy, so a test can null an entry in it without
  // touching the bitmap behind it.
  BYTE** data() { return pointers_.data(); }
  // The header of frame 0 describes the whole set, so a test that edits it changes what the driver
  // is told about all frames while the pixel buffers keep their real size.
  BITMAPINFO* info() { return bitmaps_[0].info(); }
  TestBitmap& operator[](size_t f) { return bitmaps_[f]; }
  int count() const { return static_cast<int>(bitmaps_.size()); }

private:
  std::vector<TestBitmap> bitmaps_;
  std::vector<BYTE*> pointers_;
};

// A destination filled with a pattern, so that any write shows.
TestBitmap Destination(int w, int h, int bytesPerPixel = 3) {
  TestBitmap d(w, h, bytesPerPixel, 8);
  // The pattern depends on the byte index alone, so a second destination of the same size holds
  // the same bytes and can stand in for the state before a call. It starts 3, 10, 17 and repeats
  // after 256 bytes, because 7 is odd.
  for (size_t i = 0; i < d.pixels().size(); ++i) d.pixels()[i] = static_cast<BYTE>(i * 7 + 3);
  return d;
}

// The count is separate from the number of frames held, so that a test can announce a count the
// driver has to refuse.
BOOL ApplyCount(Frames& frames, TestBitmap& destination, int count) {
  BYTE* dst = destination.data();
  return T::ApplySuperResolution(count, frames.data(), frames.info(), &dst, destination.info());
}

BOOL Apply(Frames& frames, TestBitmap& destination) { return ApplyCount(frames, destination, frames.count()); }

// Fields not assigned here stay zero from the braces: the flow's bottom level is 0, and the
// Laplacian and lookup-table switches are off. Both top levels get the same value, and tests then
// change single fields from this starting point.
T::SuperResolutionDovrinParams Defaults(int topLevel) {
  T::SuperResolutionDovrinParams p{};
  p.nTopLevelPyramidGlobal = p.nTopLevelPyramidFlow = topLevel;
  p.nBottomLevelPyramidGlobal = 1;
  p.nIterationGlobal = 3;
  p.nIterationFlow = 5;
  p.nLevelsForFlowBlur = 1;
  p.nImageGradientMethod = 1;
  return p;
}

// The result is the largest difference in any one channel, not a sum or a mean. The loops run over
// b, and each pixel of a is compared with a factor x factor block of it, so b may be at most
// factor times the size of a.
int MaxDifference(TestBitmap& a, TestBitmap& b, int factor = 1) {
  int worst = 0;
  for (int y = 0; y < b.height(); ++y)
    for (int x = 0; x < b.width(); ++x) {
      const Rgb p = a.Get(x / factor, y / factor), q = b.Get(x, y);
      worst = std::max({worst, std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
    }
  return worst;
}

// The cases fit a limit on both sides, in either orientation: level 3 up to 320 x 240, level 4 up
// to 640 x 480, otherwise 5. The square 320 x 320 shows that the longer side alone does not
// decide, and 240 x 641 that the area does not: it has fewer pixels than 640 x 480 but gets a
// higher level.
TEST(SuperResolutionTopLevel, FollowsTheFrameSize) {
  const struct {
    size_t w, h;
    int level;
  } cases[] = {{240, 320, 3}, {320, 240, 3}, {17, 17, 3},  {320, 320, 4}, {640, 480, 4},
               {480, 640, 4}, {641, 480, 5}, {240, 641, 5}, {4000, 3000, 5}};
  for (const auto& c : cases) EXPECT_EQ(SuperResolutionTopLevel(c.w, c.h), c.level) << c.w << " x " << c.h;
}

TEST(SuperResolutionRefusals, LeaveTheDestinationUntouched) {
  const struct {
    const char* what;
    std::function<BOOL(Frames&, TestBitmap&)> call;
  } cases[] = {
      {"an even count", [](Frames& f, TestBitmap& d) { return ApplyCount(f, d, 2); }},
      {"one frame", [](Frames& f, TestBitmap& d) { return ApplyCount(f, d, 1); }},
      {"a negative count", [](Frames& f, TestBitmap& d) { return ApplyCount(f, d, -3); }},
      {"17 frames",
       [](Frames&, TestBitmap& d) {
         // 17 is odd, so this case is about the upper limit on the count and not about the rule
         // against even counts. Real frames back all 17 pointers.
         Frames many = Frames::Identical(17, 24, 24);
         return Apply(many, d);
       }},
      {"a null frame",
       [](Frames& f, TestBitmap& d) {
         // Entry 1 is the middle of the three frames, the one used as the reference.
         f.data()[1] = nullptr;
         return Apply(f, d);
       }},
      {"no frame array",
       [](Frames& f, TestBitmap& d) {
         BYTE* dst = d.data();
         return T::ApplySuperResolution(3, nullptr, f.info(), &dst, d.info());
       }},
      {"no source header",
       [](Frames& f, TestBitmap& d) {
         BYTE* dst = d.data();
         return T::ApplySuperResolution(3, f.data(), nullptr, &dst, d.info());
       }},
      {"no destination pointer",
       [](Frames& f, TestBitmap& d) { return T::ApplySuperResolution(3, f.data(), f.info(), nullptr, d.info()); }},
      {"no destination buffer",
       [](Frames& f, TestBitmap& d) {
         BYTE* dst = nullptr;
         return T::ApplySuperResolution(3, f.data(), f.info(), &dst, d.info());
       }},
      {"no destination header",
       [](Frames& f, TestBitmap& d) {
         BYTE* dst = d.data();
         return T::ApplySuperResolution(3, f.data(), f.info(), &dst, nullptr);
       }},
      {"8-bit frames",
       [](Frames& f, TestBitmap& d) {
         f.info()->bmiHeader.biBitCount = 8;
         return Apply(f, d);
       }},
      {"16-bit frames",
       [](Frames& f, TestBitmap& d) {
         f.info()->bmiHeader.biBitCount = 16;
         return Apply(f, d);
       }},
      {"an 8-bit destination",
       [](Frames& f, TestBitmap& d) {
         d.info()->bmiHeader.biBitCount = 8;
         return Apply(f, d);
       }},
      {"a destination one column wider",
       [](Frames& f, TestBitmap& d) {
         // The width 25 is neither the frame's 24 nor its double, 48, which are the two sizes the
         // driver accepts.
         d.info()->bmiHeader.biWidth = 25;
         return Apply(f, d);
       }},
      {"a destination of half the height",
       [](Frames& f, TestBitmap& d) {
         d.info()->bmiHeader.biHeight = -12;
         return Apply(f, d);
       }},
      {"a destination three times as large",
       [](Frames& f, TestBitmap&) {
         // The buffer really is 72 x 72, so the size ratio is the only thing wrong. The
         // destination handed in by the loop is not used here.
         TestBitmap big = Destination(72, 72);
         const std::vector<BYTE> before = big.pixels();
         const BOOL ok = Apply(f, big);
         // Folding both checks into the result lets the loop's EXPECT_FALSE catch an accepted call
         // as well as a changed pixel in this local bitmap.
         return ok || big.pixels() != before;
       }},
      {"frames narrower than 17 pixels",
       [](Frames&, TestBitmap&) {
         // A width of 16 is one below the smallest that is accepted; the allocation tests further
         // down run at exactly 17.
         Frames narrow = Frames::Identical(3, 16, 24);
         TestBitmap d = Destination(16, 24);
         return Apply(narrow, d);
       }},
      {"a source stride shorter than a row",
       [](Frames& f, TestBitmap& d) {
         // The header carries the row stride in biClrImportant. A row of 24 pixels takes 72 bytes,
         // so 71 is one byte too few.
         f.info()->bmiHeader.biClrImportant = 24 * 3 - 1;
         return Apply(f, d);
       }},
      {"a source buffer shorter than its rows",
       [](Frames& f, TestBitmap& d) {
         // The last row needs its pixels but not its padding, so the smallest valid size is 23
         // strides plus 72 bytes. This is one byte less.
         f.info()->bmiHeader.biSizeImage = f.info()->bmiHeader.biClrImportant * 23 + 24 * 3 - 1;
         return Apply(f, d);
       }},
      {"a destination buffer shorter than its rows",
       [](Frames& f, TestBitmap& d) {
         // 23 strides leave no room at all for the 24th row.
         d.info()->bmiHeader.biSizeImage = d.info()->bmiHeader.biClrImportant * 23;
         return Apply(f, d);
       }},
      {"no parameters",
       [](Frames& f, TestBitmap& d) {
         BYTE* dst = d.data();
         return T::ApplySuperResolution_Dovrin(nullptr, 3, f.data(), f.info(), &dst, d.info());
       }},
      {"a flow starting above level 0",
       [](Frames& f, TestBitmap& d) {
         T::SuperResolutionDovrinParams p = Defaults(3);
         p.nBottomLevelPyramidFlow = 1;
         BYTE* dst = d.data();
         return T::ApplySuperResolution_Dovrin(&p, 3, f.data(), f.info(), &dst, d.info());
       }},
      {"a flow ending below the chain's level 2",
       [](Frames& f, TestBitmap& d) {
         // Defaults sets both top levels, so the global one drops to 1 as well, which equals its
         // bottom level. The flow's top level of 1 is what falls short of level 2.
         T::SuperResolutionDovrinParams p = Defaults(1);
         BYTE* dst = d.data();
         return T::ApplySuperResolution_Dovrin(&p, 3, f.data(), f.info(), &dst, d.info());
       }},
      {"a top level beyond the pyramids",
       [](Frames& f, TestBitmap& d) {
         T::SuperResolutionDovrinParams p = Defaults(3);
         // Only the global top level is raised; the flow keeps its 3.
         p.nTopLevelPyramidGlobal = 10;
         BYTE* dst = d.data();
         return T::ApplySuperResolution_Dovrin(&p, 3, f.data(), f.info(), &dst, d.info());
       }},
  };
  for (const auto& c : cases) {
    // Frames and destination are built anew for each case, because the calls edit headers and null
    // pointers that would otherwise spoil the next case.
    Frames frames = Frames::Identical(3, 24, 24);
    TestBitmap destination = Destination(24, 24);
    const std::vector<BYTE> before = destination.pixels();
    EXPECT_FALSE(c.call(frames, destination)) << c.what;
    EXPECT_EQ(destination.pixels(), before) << c.what;
  }
}

TEST(SuperResolutionColour, IdenticalFramesComeBackWithinOneLevel) {
  for (int n : {3, 5})
    for (int bytesPerPixel : {3, 4}) {
      Frames frames = Frames::Identical(n, 40, 30, bytesPerPixel);
      TestBitmap destination = Destination(40, 30, bytesPerPixel);
      ASSERT_TRUE(Apply(frames, destination)) << n << " frames of " << bytesPerPixel;
      EXPECT_LE(MaxDifference(frames[0], destination), 1) << n << " frames of " << bytesPerPixel;
      // Pure red, which the library's 8-bit YUV alone brings back as (220, 15, 0).
      const Rgb red = destination.Get(2, 15);
      // In a 40 x 30 scene, (2, 15) lies in the swatch band and in its first swatch, (255, 0, 0).
      EXPECT_GE(red.r, 254);
      EXPECT_LE(red.g, 1);
      EXPECT_LE(red.b, 1);
      // The fourth byte of a 32-bit pixel is never written.
      if (bytesPerPixel == 4) {
        // A fresh destination supplies the byte's original value, since the fill pattern is the
        // same each time.
        EXPECT_EQ(destination.PixelAt(5, 5)[3], Destination(40, 30, 4).PixelAt(5, 5)[3]);
      }
    }
}

// 4096 x 4096 pixels hold exactly the 2^24 colours, one each. Only the Y plane value of the
// converted image is used; the chroma comes from the driver's own function.
TEST(SuperResolutionColour, EveryColourSurvivesTheRoundTrip) {
  // Every 8-bit colour through the library's Y and the driver's chroma and
  // back, as identical frames go.
  superresolution::VP_STRUCT_COLORIMG rgb{}, yuv{};
  ASSERT_EQ(superresolution::vp_alloc_colorimg(&rgb, 4096, 4096, 0,
                                               superresolution::VP_IMGTYPE_RGB |
                                                   superresolution::VP_IMGTYPE_UINT8),
            nullptr);
  ASSERT_EQ(superresolution::vp_alloc_colorimg(&yuv, 4096, 4096, 0,
                                               superresolution::VP_IMGTYPE_YUV |
                                                   superresolution::VP_IMGTYPE_UINT8),
            nullptr);
  for (int y = 0; y < 4096; ++y) {
    BYTE* row = static_cast<BYTE*>(rgb.ptr[y]);
    for (int x = 0; x < 4096; ++x) {
      // The pixel's index is the colour: row 4080, column 0 gives 16711680, or 0xFF0000, which
      // splits into (255, 0, 0).
      const int c = y * 4096 + x;
      row[3 * x] = static_cast<BYTE>(c >> 16);
      row[3 * x + 1] = static_cast<BYTE>(c >> 8);
      row[3 * x + 2] = static_cast<BYTE>(c);
    }
  }
  ASSERT_EQ(superresolution::vp_convert_img(&yuv, &rgb), nullptr);
  // The misses are totalled and checked once after the loops, so a failure tells how many colours
  // are off by more than one level.
  long off = 0;
  for (int y = 0; y < 4096; ++y) {
    const BYTE* s = static_cast<BYTE*>(rgb.ptr[y]);
    const BYTE* v = static_cast<BYTE*>(yuv.ptr[y]);
    for (int x = 0; x < 4096; ++x, s += 3, v += 3) {
      const SuperResolutionChroma c = SuperResolutionChromaOf(s[0], s[1], s[2]);
      ASSERT_GE(c.u, 3);
      ASSERT_GE(c.v, 3);
      // The source colour is also passed as the reference, because with identical frames the
      // reference pixel is the colour itself.
      const COLORREF out = SuperResolutionOutputPixel(v[0], c.u, c.v, s[0], s[1], s[2]);
      // Red sits in bits 16 to 23 and blue in the lowest byte, the reverse of the usual COLORREF
      // order. Unpacking it with GetRValue would swap the two.
      const int r = static_cast<int>(out >> 16), g = static_cast<int>((out >> 8) & 0xFF), b = static_cast<int>(out & 0xFF);
      off += std::abs(r - s[0]) > 1 || std::abs(g - s[1]) > 1 || std::abs(b - s[2]) > 1;
    }
  }
  EXPECT_EQ(off, 0);
  // Freeing an image returns an error list of its own, which is released in turn.
  superresolution::vp_free_errstack(superresolution::vp_free_colorimg(&rgb));
  superresolution::vp_free_errstack(superresolution::vp_free_colorimg(&yuv));
}

TEST(SuperResolutionColour, OutputPixelAndTheInversionGuard) {
  // In the second row V is 127 above the neutral 128, which adds 181 to red (436 before the clamp)
  // and takes 92 from green, while blue stays at Y. The last four rows probe the guard: it needs
  // all three reference channels to be bright, so (200, 190, 181) replaces the dark output, but
  // blue at 180 is enough to let the output stand.
  const struct {
    BYTE y, u, v;
    Rgb reference, expected;
  } cases[] = {
      {128, 128, 128, {128, 128, 128}, {128, 128, 128}},
      {255, 128, 255, {255, 255, 255}, {255, 163, 255}}, // R clamped from 436
      {0, 128, 0, {0, 0, 0}, {0, 93, 0}},                 // R and B clamped from below
      {200, 128, 128, {20, 20, 20}, {20, 20, 20}},        // a dark pixel turned bright: the reference
      {150, 128, 128, {20, 20, 20}, {150, 150, 150}},     // not bright enough to count as inverted
      {20, 128, 128, {200, 190, 181}, {200, 190, 181}},   // a bright pixel turned dark
      {20, 128, 128, {200, 190, 180}, {20, 20, 20}},      // blue at 180 is not bright
  };
  for (const auto& c : cases) {
    const COLORREF out =
        SuperResolutionOutputPixel(c.y, c.u, c.v, c.reference.r, c.reference.g, c.reference.b);
    const Rgb got{static_cast<BYTE>(out >> 16), static_cast<BYTE>(out >> 8), static_cast<BYTE>(out)};
    // BYTE would be streamed as a character, hence the casts to int.
    EXPECT_EQ(got, c.expected) << "YUV " << int(c.y) << "," << int(c.u) << "," << int(c.v);
  }
}

TEST(SuperResolutionDoubled, CoversTheWholeEnlargedFrame) {
  // Width and height differ, so exchanging the two anywhere would show.
  Frames frames = Frames::Identical(3, 30, 24);
  TestBitmap destination = Destination(60, 48);
  ASSERT_TRUE(Apply(frames, destination));
  // Even positions are the frames' own pixels; the last column and row
  // repeat the edge instead of a dark green line of fill values.
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 30; ++x) {
      const Rgb p = frames[0].Get(x, y), q = destination.Get(2 * x, 2 * y);
      EXPECT_LE(std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)}), 1) << x << "," << y;
    }
  for (int y = 0; y < 48; ++y) {
    // Neither colour can come from the scene here. The last source column has red 255 outside the
    // swatch band and the swatch (17, 200, 90) inside it, so a match would mean the column was
    // never filled from the frame.
    EXPECT_NE(destination.Get(59, y), (Rgb{0, 124, 0})) << "row " << y;
    EXPECT_NE(destination.Get(59, y), (Rgb{0, 0, 0})) << "row " << y;
  }
  // The last source row has green 255 at each column, so a green of 124 cannot be picture content.
  for (int x = 0; x < 60; ++x) EXPECT_NE(destination.Get(x, 47), (Rgb{0, 124, 0})) << "column " << x;
  const Rgb corner = frames[0].Get(29, 23), last = destination.Get(59, 47);
  // The limit is on the sum over the three channels, which allows one level for each.
  EXPECT_LE(std::abs(corner.r - last.r) + std::abs(corner.g - last.g) + std::abs(corner.b - last.b), 3);
}

TEST(SuperResolutionAliasing, TheDestinationMayBeTheReferenceFrame) {
  // Frames that differ, so the fusion has work to do.
  const auto shifted = [](int f, int x, int y) { return Scene((x + f) % 40, y, 40, 30); };
  // Frame f shows the scene moved f columns to the left; the modulo wraps the columns that leave
  // on one side back in on the other.
  Frames separate(3, 40, 30, 3, shifted);
  TestBitmap destination = Destination(40, 30);
  ASSERT_TRUE(Apply(separate, destination));

  // A second set is built with the same pixels, because this call overwrites its own frame 1.
  Frames aliased(3, 40, 30, 3, shifted);
  // Of three frames, index 1 is the reference. Equality with the separate run below means that
  // writing the output does not disturb pixels that are still to be read.
  BYTE* dst = aliased[1].data();
  ASSERT_TRUE(T::ApplySuperResolution(3, aliased.data(), aliased.info(), &dst, aliased[1].info()));
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) EXPECT_EQ(aliased[1].Get(x, y), destination.Get(x, y)) << x << "," << y;
}

TEST(SuperResolutionParameters, EveryVariantOfTheEstimatorRuns) {
  const struct {
    const char* what;
    // A plain function pointer is enough because none of the lambdas captures anything.
    void (*change)(T::SuperResolutionDovrinParams*);
  } cases[] = {
      {"gradient method 0", [](T::SuperResolutionDovrinParams* p) { p->nImageGradientMethod = 0; }},
      {"gradient method 2", [](T::SuperResolutionDovrinParams* p) { p->nImageGradientMethod = 2; }},
      {"gradient method 7 counts as 1", [](T::SuperResolutionDovrinParams* p) { p->nImageGradientMethod = 7; }},
      {"Laplacian pyramids", [](T::SuperResolutionDovrinParams* p) { p->fUseLaplacian = true; }},
      {"the lookup-table solver", [](T::SuperResolutionDovrinParams* p) { p->fUseLUT = true; }},
      {"Gaussian flow blur", [](T::SuperResolutionDovrinParams* p) { p->nLevelsForFlowBlur = -1; }},
  };
  Frames frames = Frames::Identical(3, 32, 32);
  for (const auto& c : cases) {
    // Each variant starts from fresh defaults, so it differs from them in one field and does not
    // inherit the previous case's change.
    T::SuperResolutionDovrinParams p = Defaults(3);
    c.change(&p);
    TestBitmap destination = Destination(32, 32);
    BYTE* dst = destination.data();
    ASSERT_TRUE(T::ApplySuperResolution_Dovrin(&p, 3, frames.data(), frames.info(), &dst, destination.info()))
        << c.what;
    // With identical frames the right answer is the same for all variants, the source within one
    // level. This shows that a variant runs and does no harm, not how well it estimates motion.
    EXPECT_LE(MaxDifference(frames[0], destination), 1) << c.what;
  }
}

// The fatal report as the library prints it: the banner, the error list
// from the failing call up to the operation that ends the work, and the
// line and file of that operation.
bool IsFatalReport(const std::string& report) {
  const std::string banner = "\n---> FATAL ERROR DETECTED\n";
  // The report must end in a newline, because the loop below collects only lines that are closed
  // by one and would drop an unfinished tail unnoticed.
  if (report.compare(0, banner.size(), banner) != 0 || report.empty() || report.back() != '\n') return false;
  std::vector<std::string> lines;
  size_t start = banner.size();
  for (size_t end; (end = report.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(report.substr(start, end - start));
  // The shortest valid report has one "Code " line and the exit line.
  if (lines.size() < 2) return false;
  for (size_t i = 0; i + 1 < lines.size(); ++i)
    if (lines[i].compare(0, 5, "Code ") != 0) return false;
  int line = 0;
  // The width in %63s leaves the 64th byte for the terminating zero.
  char file[64] = {};
  return std::sscanf(lines.back().c_str(), "Program exited at line %d file %63s", &line, file) == 2 && line > 0 &&
         std::string(file).size() > 4 && std::string(file).substr(std::string(file).size() - 4) == ".cpp";
}

// Makes every allocation of a call fail in turn: each failure must report,
// return false and leave the destination as it was; LeakSanitizer checks
// that everything was released.
void FailEveryAllocation(int count, int factor, long* failures) {
  Frames frames = Frames::Identical(count, 17, 18);
  // There is no fixed upper bound: n grows until the call makes fewer allocations than n reaches
  // and therefore succeeds, which ends the loop.
  for (long n = 0;; ++n) {
    TestBitmap destination = Destination(17 * factor, 18 * factor);
    const std::vector<BYTE> before = destination.pixels();
    ::testing::internal::CaptureStderr();
    // The failure is armed right before the call and disarmed right after it, so that the test's
    // own work, such as building the destination or reading the report, is not hit.
    superresolution::TestFailNthAllocation(n);
    const BOOL ok = Apply(frames, destination);
    superresolution::TestStopFailingAllocations();
    // The capture is closed before the early return below. GoogleTest allows one stderr capture at
    // a time, so leaving it open would break the next one.
    const std::string report = ::testing::internal::GetCapturedStderr();
    if (ok) return;
    // The count goes out through a pointer because ASSERT macros can only be used in functions
    // that return void.
    ++*failures;
    ASSERT_EQ(destination.pixels(), before) << "allocation " << n;
    ASSERT_TRUE(IsFatalReport(report)) << "allocation " << n << ":" << report;
  }
}

TEST(SuperResolutionFailures, EveryFailedAllocationLeavesTheDestinationUntouched) {
  // Five frames also refine chained flows, which start from a reduced
  // starting flow of their own.
  const struct {
    int count, factor;
  } cases[] = {{3, 1}, {3, 2}, {5, 1}};
  for (const auto& c : cases) {
    long failures = 0;
    FailEveryAllocation(c.count, c.factor, &failures);
    // Without this bound the test would pass even if no allocation were ever made to fail: the
    // first call would succeed and the helper would return with zero failures.
    EXPECT_GT(failures, 300) << c.count << " frames, factor " << c.factor;
  }
}

TEST(SuperResolutionEntryPoint, TheLoadedPluginFusesLikeTheClass) {
  platform::Bundle plugin(TESSAL_PLUGIN_PATH);
  auto entry = plugin.ResolveAs<TessalSuperResolutionEntryPoint>("VedirSuperResolution");
  // This has to be an ASSERT, since the test calls through the pointer further down.
  ASSERT_NE(entry, nullptr);
  // Here the shift is vertical, two rows per frame, wrapped at the scene's 30 rows.
  const auto shifted = [](int f, int x, int y) { return Scene(x, (y + 2 * f) % 30, 40, 30); };
  Frames frames(3, 40, 30, 3, shifted);
  // Both destinations start with the same pattern and have the doubled size, so the final
  // comparison covers the enlarging path too.
  TestBitmap expected = Destination(80, 60), result = Destination(80, 60);
  ASSERT_TRUE(Apply(frames, expected));
  BYTE* dst = result.data();
  // The result of this call is not looked at; success shows only in the pixels, which must equal
  // those of the direct call byte for byte.
  entry(3, frames.data(), frames.info(), &dst, result.info());
  EXPECT_EQ(result.pixels(), expected.pixels());
  // A refused call returns without a word and without a change.
  TestBitmap untouched = Destination(80, 60);
  const std::vector<BYTE> before = untouched.pixels();
  dst = untouched.data();
  // The array holds three pointers while the count says four, so the refusal has to come from the
  // even count before a fourth pointer is read.
  entry(4, frames.data(), frames.info(), &dst, untouched.info());
  EXPECT_EQ(untouched.pixels(), before);
}

} // namespace
} // namespace bitmap
} // namespace tessal
