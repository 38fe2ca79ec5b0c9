// Colour shifts, fade restoration, greyscale, the estimators and the
// colour-space conversions: golden values worked out from the formulas, and
// the table-driven passes against the formulas written out per pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "OperationCases.h"
#include "bitmap/AutoContrast.h"
#include "bitmap/ChannelTables.h"
#include "bitmap/ColorAdjustments.h"
#include "bitmap/Tessal_Win32.h"
#include "support/TestBitmap.h"

namespace tessal {
namespace bitmap {
namespace {

using test::OnOnePixel;
using test::PhotoBitmap;
using test::ReferenceTint;
using test::Rgb;
using test::TestBitmap;
// Checks the colour operations against fixed values and against the same formulas written plainly
// for one pixel. Small cases go through a one-pixel bitmap, which pins rounding, wrapping and
// clamping by hand. The optimised passes then run over photos, ramps or every colour and are
// compared with the plain formula, at 24 and 32 bits where depth matters. Fade restoration builds
// on the contrast step, so its reference calls that step first and tests the balancing after it.
// The estimators, the conversions and their lookup tables are checked directly, without a
// reference pass.
typedef CWindowsTessal T;

const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(Hsv, KnownColoursBothWays) {
  struct Case {
    float r, g, b, h, s, v;
  } cases[] = {
      {255, 0, 0, 0, 1, 1},        {0, 255, 0, 120, 1, 1}, {0, 0, 255, 240, 1, 1},
      {255, 0, 255, 300, 1, 1},    {0, 0, 0, 0, 0, 0},     {255, 255, 0, 60, 1, 1},
      {255, 255, 255, 0, 0, 1},
  };
  for (const Case& c : cases) {
    // The outputs start at -1, a value no case expects, so an output left unwritten is noticed.
    float h = -1, s = -1, v = -1;
    T::RGBtoHSV(c.r, c.g, c.b, &h, &s, &v);
    EXPECT_EQ(h, c.h) << c.r << " " << c.g << " " << c.b;
    // Saturation and value run from 0 to 1 while the channels run from 0 to 255. Black and greys
    // have no hue and must report 0 for it.
    EXPECT_EQ(s, c.s) << c.r << " " << c.g << " " << c.b;
    EXPECT_EQ(v, c.v) << c.r << " " << c.g << " " << c.b;
    float r = -1, g = -1, b = -1;
    T::HSVtoRGB(&r, &g, &b, c.h, c.s, c.v);
    EXPECT_EQ(r, c.r) << "hue " << c.h;
    EXPECT_EQ(g, c.g) << "hue " << c.h;
    EXPECT_EQ(b, c.b) << "hue " << c.h;
  }
}

TEST(Hsv, HueIsReducedIntoOneTurnFirst) {
  struct Case {
    float hue;
    float r, g, b;
  } cases[] = {
      {360, 255, 0, 0},  // red again, not the last sector's magenta
      {720, 255, 0, 0},  {-120, 0, 0, 255}, {600, 0, 0, 255},
      {-0.0f, 255, 0, 0}, {1e30f, -1, -1, -1}, // huge: any colour, but at once
      {std::numeric_limits<float>::quiet_NaN(), 255, 0, 0},
      {std::numeric_limits<float>::infinity(), 255, 0, 0},
  };
  for (const Case& c : cases) {
    float r, g, b;
    // Hues differing by whole turns must agree: -120 and 600 both reduce to 240, blue. NaN and
    // infinity cannot be reduced and count as hue 0.
    T::HSVtoRGB(&r, &g, &b, c.hue, 1, 1);
    // A negative expected channel marks a case without a fixed colour. At 1e30 a float no longer
    // resolves single degrees, so the test asks just for channels in range.
    if (c.r < 0) {
      EXPECT_TRUE(r >= 0 && r <= 255 && g >= 0 && g <= 255 && b >= 0 && b <= 255) << c.hue;
      continue;
    }
    EXPECT_EQ(r, c.r) << "hue " << c.hue;
    EXPECT_EQ(g, c.g) << "hue " << c.hue;
    EXPECT_EQ(b, c.b) << "hue " << c.hue;
  }
}

TEST(Hsv, GreyRoundTripKeepsEveryValue) {
  for (int c = 0; c < 256; ++c) {
    float h, s, v, r, g, b;
    T::RGBtoHSV(c, c, c, &h, &s, &v);
    T::HSVtoRGB(&r, &g, &b, h, s, v);
    // The cast truncates, so a round trip that came back a hair below c would show up as c - 1.
    EXPECT_EQ(static_cast<int>(r), c);
    EXPECT_EQ(static_cast<int>(g), c);
    EXPECT_EQ(static_cast<int>(b), c);
  }
}

TEST(ColorHueShift, GoldenPixels) {
  struct Case {
    double angle, magnitude;
    Rgb in, out;
  } cases[] = {
      {128, 0.5, {200, 200, 200}, {100, 200, 113}}, // half-way to (0, 200, 26)
      {128, 1.0, {200, 200, 200}, {0, 200, 26}},
      {128 + 720, 0.5, {200, 200, 200}, {100, 200, 113}},
      {-232, 0.5, {200, 200, 200}, {100, 200, 113}},
      {128, -1.0, {200, 200, 200}, {144, 200, 118}}, // 400 and 374, modulo 256
      {60, 0.1, {120, 120, 120}, {120, 120, 108}},
      {0, 0.25, {0, 0, 0}, {0, 0, 0}},
      {240, 0.0, {10, 20, 30}, {10, 20, 30}},
  };
  for (const Case& c : cases) {
    auto op = [&c](BYTE* d, BITMAPINFO* i) { return T::ApplyColorHueShift(c.angle, c.magnitude, d, i); };
    // The tint colour has the full saturation of the angle and the brightness of the pixel: at 128
    // degrees and value 200 it is (0, 200, 26). The magnitude blends toward it, so 0.5 gives blue
    // (200 + 26) / 2 = 113. A negative magnitude moves away from it, 2 * 200 - 0 = 400, and the
    // byte keeps 400 - 256 = 144.
    EXPECT_EQ(OnOnePixel(op, c.in), c.out) << c.angle << " " << c.magnitude;
    EXPECT_EQ(OnOnePixel(op, c.in, 4), c.out) << c.angle << " " << c.magnitude;
  }
}

TEST(ColorHueShift, MatchesThePerPixelFormulaOnAPhoto) {
  for (double angle : {0.0, 128.0, 300.5}) {
    // 2.5 and -0.3 lie outside the blend range 0 to 1 and make channels leave 0 to 255, so the
    // wrapping of bytes is compared as well.
    for (double magnitude : {0.5, 0.07, 2.5, -0.3}) {
      TestBitmap b = PhotoBitmap(3, 1);
      // The name holds for the result; the pixels are the untouched input, which the formula maps
      // one at a time in the loop.
      TestBitmap expected = b;
      ASSERT_TRUE(T::ApplyColorHueShift(angle, magnitude, b.data(), b.info()));
      for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
          ASSERT_EQ(b.Get(x, y), ReferenceTint(expected.Get(x, y), angle, magnitude))
              << angle << " " << magnitude << " at " << x << ", " << y;
    }
  }
}

// The tables of the tint against the formula, for every colour.
TEST(ColorHueShift, EveryColourMatchesThePerPixelFormula) {
  const struct {
    double angle, magnitude;
    int bytesPerPixel;
  } cases[] = {{128, 0.5, 3}, {60, 0.1, 4}, {300.5, -0.3, 3}};
  for (const auto& c : cases)
    test::ExpectEveryColour(
        "tint", [&c](BYTE* d, BITMAPINFO* i) { return T::ApplyColorHueShift(c.angle, c.magnitude, d, i); },
        [&c](Rgb p) { return ReferenceTint(p, c.angle, c.magnitude); }, c.bytesPerPixel);
}

TEST(ColorSaturationShift, GoldenPixels) {
  struct Case {
    double factor;
    Rgb in, out;
  } cases[] = {
      {0.5, {200, 100, 100}, {200, 3, 3}}, // s 0.5 / 0.51
      {0.5, {10, 200, 60}, {0, 200, 52}},
      {-0.5, {200, 100, 100}, {200, 150, 150}}, // half the saturation
      {-1.0, {200, 100, 100}, {200, 200, 200}},
      {5.0, {200, 100, 100}, {200, 200, 200}}, // negative scale, held at 0
      {1.01, {90, 90, 90}, {90, 90, 90}},      // 0 / 0: a grey pixel stays grey
      {0.0, {200, 100, 100}, {200, 100, 100}},
  };
  for (const Case& c : cases) {
    auto op = [&c](BYTE* d, BITMAPINFO* i) { return T::ApplyColorSaturationShift(c.factor, d, i); };
    // A positive factor divides the saturation by 1.01 - factor, a negative one multiplies it by 1
    // + factor, and the result is held in 0 to 1. For (200, 100, 100) at 0.5, s becomes 0.98 and
    // green 200 * 0.02 = 3.9, cut to 3. Factor 0 has to bypass the division: 0.5 / 1.01 would
    // already change green to 101.
    EXPECT_EQ(OnOnePixel(op, c.in), c.out) << "factor " << c.factor << " on " << c.in;
  }
  for (int v = 0; v < 256; ++v) {
    const BYTE g = static_cast<BYTE>(v);
    for (double factor : {0.5, -0.5}) {
      auto op = [factor](BYTE* d, BITMAPINFO* i) { return T::ApplyColorSaturationShift(factor, d, i); };
      // Zero saturation has to stay zero in both directions, and the value must survive the way
      // through HSV without losing a step.
      EXPECT_EQ(OnOnePixel(op, Rgb{g, g, g}), (Rgb{g, g, g})) << "grey " << v;
    }
  }
}

// The four-pixel vector path and the single pixels at the end of each row
// against the formula, for every colour.
void ExpectSaturationOfEveryColour(double factor, int bytesPerPixel) {
  test::ExpectEveryColour(
      "saturation", [factor](BYTE* d, BITMAPINFO* i) { return T::ApplyColorSaturationShift(factor, d, i); },
      [factor](Rgb p) { return test::ReferenceSaturation(p, factor); }, bytesPerPixel);
}
TEST(ColorSaturationShift, EveryColourMatchesThePerPixelFormulaAtTheEntryPointsFactor) {
  ExpectSaturationOfEveryColour(0.5, 3);
  ExpectSaturationOfEveryColour(0.5, 4);
}
TEST(ColorSaturationShift, EveryColourMatchesThePerPixelFormulaAtOtherFactors) {
  ExpectSaturationOfEveryColour(-0.5, 3);
  // At 1.01 the divisor practically vanishes, so greys meet the 0 / 0 case and all other colours a
  // huge saturation, in the vector path too.
  ExpectSaturationOfEveryColour(1.01, 3);
}

TEST(ColorTemperatureShift, GoldenPixels) {
  struct Case {
    double shift;
    Rgb in, out;
  } cases[] = {
      {128, {128, 100, 128}, {192, 100, 64}}, // k = 50
      {128, {255, 0, 0}, {255, 0, 0}},
      {64, {100, 100, 100}, {125, 100, 75}},  // k = 25
      {300, {100, 50, 100}, {199, 50, 1}},    // held at 255: k = 99
      {-300, {100, 50, 100}, {1, 50, 199}},   // k = -99
      {-128, {200, 7, 60}, {172, 7, 90}},     // weights 56 and 60, k = -50
      {1.9, {100, 50, 100}, {100, 50, 100}},  // k truncates to 0
      {0, {100, 50, 100}, {100, 50, 100}},
  };
  for (const Case& c : cases) {
    auto op = [&c](BYTE* d, BITMAPINFO* i) { return T::ApplyColorTemperatureShift(c.shift, d, i); };
    // Red gains weight * k / 100 and blue loses it, with k the shift in hundredths of 256 and the
    // weight c up to 128, then 256 - c. For red 200 and k = -50 the weight is 56, so 200 - 28 =
    // 172. Green is not touched.
    EXPECT_EQ(OnOnePixel(op, c.in), c.out) << "shift " << c.shift << " on " << c.in;
  }
  EXPECT_EQ(TemperatureStrength(300), 99);
  EXPECT_EQ(TemperatureStrength(-300), -99);
  EXPECT_EQ(TemperatureStrength(128), 50);
}

// The channel tables against the formula, for every value of red and blue.
TEST(ColorTemperatureShift, EveryChannelValueMatchesTheFormula) {
  for (double shift : {128.0, 64.0, -128.0, 300.0, -300.0, 255.9, -0.5, 1.9}) {
    TestBitmap b(256, 1, 3);
    // Red rises while blue falls, so one row of 256 pixels reads both channel tables at every
    // index.
    for (int c = 0; c < 256; ++c) b.Set(c, 0, Rgb{static_cast<BYTE>(c), 7, static_cast<BYTE>(255 - c)});
    ASSERT_TRUE(T::ApplyColorTemperatureShift(shift, b.data(), b.info()));
    // Beyond 255 either way the shift is held at 255 / 256, so 255.9 and 300 give the same k = 99.
    const double m = shift > 255 ? 0.99609375 : shift < -255 ? -0.99609375 : shift / 256;
    const int k = static_cast<int>(100 * m);
    auto weight = [](int c) { return c <= 128 ? c : 256 - c; };
    for (int c = 0; c < 256; ++c) {
      const int blue = 255 - c;
      // The weight is at most c and at most 256 - c, and k stays within 99, so the sums keep
      // inside 0 to 255 and the casts cannot wrap. At c = 128 the largest result is 254.
      ASSERT_EQ(b.Get(c, 0), (Rgb{static_cast<BYTE>((100 * c + weight(c) * k) / 100), 7,
                                  static_cast<BYTE>((100 * blue - weight(blue) * k) / 100)}))
          << "shift " << shift << " at " << c;
    }
  }
}

TEST(ColorShifts, ParametersThatAreNotNumbersAreRefused) {
  TestBitmap b = test::Texture(5, 4, 3);
  const std::vector<BYTE> before = b.pixels();
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(T::ApplyColorHueShift(kNaN, 0.5, b.data(), b.info()));
  EXPECT_FALSE(T::ApplyColorHueShift(inf, 0.5, b.data(), b.info()));
  EXPECT_FALSE(T::ApplyColorHueShift(128, kNaN, b.data(), b.info()));
  // The magnitude is turned into hundredths held in an int: 3e7 * 100 = 3e9 is above 2147483647.
  EXPECT_FALSE(T::ApplyColorHueShift(128, 3e7, b.data(), b.info())); // n beyond an int
  EXPECT_FALSE(T::ApplyColorSaturationShift(kNaN, b.data(), b.info()));
  EXPECT_FALSE(T::ApplyColorTemperatureShift(kNaN, b.data(), b.info()));
  // One comparison after all the calls is enough, since a write by any of them would remain.
  EXPECT_EQ(b.pixels(), before);
}

// Fade restoration written out per pixel after the contrast step.
void ReferenceFadeRestore(TestBitmap* b) {
  // The classes and means are taken from the image after contrast, so this must run before the
  // sums.
  ASSERT_TRUE(T::AutoApplyACE(b->data(), b->info()));
  auto classOf = [](Rgb p) {
    if (p.r >= 193 && p.g >= 193 && p.b >= 193) return 0;
    if (p.r < 96 && p.g < 96 && p.b < 96) return 2;
    return 1;
  };
  // The means of all three classes must be complete before the first pixel is written, or changed
  // pixels would feed back into the shifts.
  double sums[3][3] = {};
  int counts[3] = {};
  for (int y = 0; y < b->height(); ++y)
    for (int x = 0; x < b->width(); ++x) {
      const Rgb p = b->Get(x, y);
      const int k = classOf(p);
      sums[k][0] += p.r;
      sums[k][1] += p.g;
      sums[k][2] += p.b;
      ++counts[k];
    }
  int shiftR[3] = {}, shiftB[3] = {};
  // A class without pixels keeps shift 0; its mean would be 0 / 0. The difference of the means is
  // taken in double and cut toward zero.
  for (int k = 0; k < 3; ++k)
    if (counts[k] > 0) {
      shiftR[k] = static_cast<int>(sums[k][1] / counts[k] - sums[k][0] / counts[k]);
      shiftB[k] = static_cast<int>(sums[k][1] / counts[k] - sums[k][2] / counts[k]);
    }
  auto weight = [](int c) { return c <= 128 ? c : 256 - c; };
  auto balance = [&](int c, int k, int shift) {
    // The pull is strongest at the far end of each class: full at 255 for highlights, full at 0
    // for shadows, and full at 128 in between. A midtone of 100 with shift 20 moves 100 * 20 / 128
    // = 15, halved to 7.
    int offset = k == 0 ? (c - 192) * shift / 63 : k == 2 ? (96 - c) * shift / 96 : weight(c) * shift / 128;
    offset /= 2;
    if (offset > 255 - c) offset = 255 - c;
    if (offset < -c) offset = -c;
    return static_cast<BYTE>(c + offset);
  };
  for (int y = 0; y < b->height(); ++y)
    for (int x = 0; x < b->width(); ++x) {
      const Rgb p = b->Get(x, y);
      // The class comes from the colour before the write, with the limits used for the means.
      // Green is the target and stays as it is.
      const int k = classOf(p);
      b->Set(x, y, Rgb{balance(p.r, k, shiftR[k]), p.g, balance(p.b, k, shiftB[k])});
    }
}

TEST(FadeRestore, MatchesThePerPixelFormula) {
  TestBitmap photo = PhotoBitmap(4, 3);
  // A bluish cast in the midtones and shadows, no highlights at all.
  TestBitmap cast(120, 80, 3);
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 120; ++x)
      cast.Set(x, y, Rgb{static_cast<BYTE>(x / 2 + 10), static_cast<BYTE>(x / 2 + 30),
                         static_cast<BYTE>(y + 60)});
  // Every red and blue value under three green casts: each tone class
  // gets shifts of its own, and its tables are read at every value.
  TestBitmap ramps(256, 768, 3);
  // Red follows the column and blue the row within a band of 256, so each pair of red and blue
  // occurs once under each of the three green casts.
  for (int y = 0; y < 768; ++y)
    for (int x = 0; x < 256; ++x) {
      const int cast = y < 256 ? -30 : y < 512 ? 10 : 45;
      ramps.Set(x, y, Rgb{static_cast<BYTE>(x), static_cast<BYTE>(std::min(255, std::max(0, x + cast))),
                          static_cast<BYTE>(y % 256)});
    }
  for (TestBitmap* b : {&photo, &cast, &ramps}) {
    TestBitmap expected = *b;
    ReferenceFadeRestore(&expected);
    ASSERT_TRUE(T::AutoApplyFadeRestore(b->data(), b->info()));
    EXPECT_EQ(b->pixels(), expected.pixels());
  }
}

// Four pixels at a time with the rest of each row one by one, at both
// depths: every class at every column position, on widths that leave 0 to
// 4 pixels over.
TEST(FadeRestore, EveryDepthAndWidthMatchesThePerPixelFormula) {
  for (int bytesPerPixel : {3, 4})
    for (int width : {1, 5, 123, 1031}) {
      TestBitmap b(width, 40, bytesPerPixel);
      for (int y = 0; y < 40; ++y)
        for (int x = 0; x < width; ++x) {
          const int v = (x * 37 + y * 91) % 256;
          b.Set(x, y, Rgb{static_cast<BYTE>(v), static_cast<BYTE>((v + 7 * y) % 256), static_cast<BYTE>(255 - v)});
          // This diagonal pattern puts bright pixels on every third position, and the next line
          // dark ones on every fifth, which win where both apply. Groups of four thus mix classes
          // instead of holding a single one.
          if ((x + y) % 3 == 0) b.Set(x, y, Rgb{static_cast<BYTE>(200 + y % 50), 230, static_cast<BYTE>(193 + x % 60)});
          if ((x + y) % 5 == 0) b.Set(x, y, Rgb{static_cast<BYTE>(y), static_cast<BYTE>(x % 96), 40});
        }
      TestBitmap expected = b;
      ReferenceFadeRestore(&expected);
      ASSERT_TRUE(T::AutoApplyFadeRestore(b.data(), b.info()));
      EXPECT_EQ(b.pixels(), expected.pixels()) << bytesPerPixel << " bytes, width " << width;
    }
}

TEST(FadeRestore, PullsEachClassHalfWayTowardItsGreenMean) {
  // After the contrast step this image keeps one highlight colour and one
  // shadow colour; each class's red and blue move toward its green.
  TestBitmap b(100, 100, 3);
  // Each half has one colour, so a class mean is the colour itself and the shift is exactly green
  // minus red or blue.
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) b.Set(x, y, x < 50 ? Rgb{10, 40, 70} : Rgb{250, 220, 200});
  ASSERT_TRUE(T::AutoApplyFadeRestore(b.data(), b.info()));
  // A second copy gets the contrast step alone. It shows the colours that the balancing started
  // from, which cannot be read from b any more.
  TestBitmap contrast(100, 100, 3);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) contrast.Set(x, y, x < 50 ? Rgb{10, 40, 70} : Rgb{250, 220, 200});
  ASSERT_TRUE(T::AutoApplyACE(contrast.data(), contrast.info()));
  const Rgb shadow = contrast.Get(0, 0), light = contrast.Get(99, 0);
  // The expected values below use the shadow and highlight formulas, so the test stops if contrast
  // moved a colour into another class.
  ASSERT_TRUE(shadow.r < 96 && shadow.g < 96 && shadow.b < 96) << shadow;
  ASSERT_TRUE(light.r >= 193 && light.g >= 193 && light.b >= 193) << light;
  auto pulled = [](int c, int green, int scale, int weight) {
    // Both divisions cut toward zero, and their order matters. Red 10 under green 40 in a shadow
    // gives 86 * 30 / 96 = 26, half of it 13, so 23.
    return c + (weight * (green - c) / scale) / 2;
  };
  EXPECT_EQ(b.Get(0, 0).r, pulled(shadow.r, shadow.g, 96, 96 - shadow.r));
  EXPECT_EQ(b.Get(0, 0).b, pulled(shadow.b, shadow.g, 96, 96 - shadow.b));
  EXPECT_EQ(b.Get(99, 0).r, pulled(light.r, light.g, 63, light.r - 192));
  EXPECT_EQ(b.Get(99, 0).b, pulled(light.b, light.g, 63, light.b - 192));
  EXPECT_EQ(b.Get(0, 0).g, shadow.g);
  EXPECT_EQ(b.Get(99, 0).g, light.g);
}

// The first channel goes into bits 16 to 23, the reverse of the Win32 RGB macro, which puts red
// into the low byte.
COLORREF Packed(int a, int b, int c) { return static_cast<COLORREF>(a << 16 | b << 8 | c); }

TEST(ConvertToGrayscale, FiltersWeighTheChannels) {
  struct Case {
    COLORREF rgbFilter, cmyFilter;
    Rgb in;
    BYTE grey;
  } cases[] = {
      {0, 0, {10, 20, 40}, 23},                   // (r + g + b) / 3
      {0, 0, {255, 255, 254}, 254},
      {Packed(255, 0, 0), 0, {10, 20, 40}, 10},   // red filter: red alone
      {Packed(0, 255, 0), 0, {10, 20, 40}, 20},
      {0, Packed(255, 0, 0), {10, 20, 40}, 30},   // cyan: green and blue
      {Packed(128, 64, 32), Packed(16, 32, 48), {200, 100, 50}, 128}, // 191, 127, 127
      {Packed(255, 255, 255), 0, {10, 20, 40}, 0}, // no weight left: black
  };
  for (const Case& c : cases) {
    auto op = [&c](BYTE* d, BITMAPINFO* i) { return T::ConvertToGrayscale(c.rgbFilter, c.cmyFilter, d, i); };
    // Each weight is 255 minus the largest filter value that blocks the channel: the other two RGB
    // filters and its own complement. The mixed case gives (200 * 191 + 100 * 127 + 50 * 127) /
    // 445 = 128.6, cut to 128.
    EXPECT_EQ(OnOnePixel(op, c.in), (Rgb{c.grey, c.grey, c.grey})) << std::hex << c.rgbFilter << " " << c.cmyFilter;
    if (c.cmyFilter == 0) {
      // The overload with one filter has to equal the full call with a zero second filter; it is
      // run on 32-bit pixels here.
      auto one = [&c](BYTE* d, BITMAPINFO* i) { return T::ConvertToGrayscale(c.rgbFilter, d, i); };
      EXPECT_EQ(OnOnePixel(one, c.in, 4), (Rgb{c.grey, c.grey, c.grey}));
    }
  }
  auto plain = [](BYTE* d, BITMAPINFO* i) { return T::ConvertToGrayscale(d, i); };
  EXPECT_EQ(OnOnePixel(plain, Rgb{10, 20, 40}), (Rgb{23, 23, 23}));
}

TEST(ConvertToGrayscale, EveryColourMatchesTheFormula) {
  const COLORREF filters[][2] = {{0, 0}, {Packed(128, 64, 32), Packed(16, 32, 48)}, {Packed(0, 255, 0), 0},
                                 {0, Packed(1, 2, 3)}};
  for (const auto& f : filters) {
    const COLORREF rgb = f[0], cmy = f[1];
    auto channel = [](COLORREF c, int shift) { return static_cast<int>((c >> shift) & 255); };
    const int wR = 255 - std::max({channel(rgb, 8), channel(rgb, 0), channel(cmy, 16)});
    const int wG = 255 - std::max({channel(rgb, 16), channel(rgb, 0), channel(cmy, 8)});
    const int wB = 255 - std::max({channel(rgb, 16), channel(rgb, 8), channel(cmy, 0)});
    // None of these filters blocks every channel, so D is above zero and the formula may divide by
    // it. The case with no weight left has a golden value above.
    const int D = wR + wG + wB;
    test::ExpectEveryColour(
        "grey", [rgb, cmy](BYTE* d, BITMAPINFO* i) { return T::ConvertToGrayscale(rgb, cmy, d, i); },
        [=](Rgb p) {
          // Multiplying by 100 and dividing by it again after the cut changes nothing: the result
          // equals the plain integer quotient by D.
          const BYTE grey = static_cast<BYTE>((p.r * wR + p.g * wG + p.b * wB) * 100 / D / 100);
          return Rgb{grey, grey, grey};
        });
  }
}

// The reciprocal quotient against integer division, for every red and
// green and a spread of blues, with weights from 1 to 255.
TEST(ConvertToGrayscale, ReciprocalQuotientIsExact) {
  const int weights[][3] = {{255, 255, 255}, {1, 1, 1}, {191, 127, 127}, {1, 0, 0}, {1, 2, 4}, {0, 0, 7}};
  for (const auto& w : weights) {
    const GreyWeights grey(w[0], w[1], w[2]);
    const int divisor = w[0] + w[1] + w[2];
    for (int r = 0; r < 256; ++r)
      for (int g = 0; g < 256; ++g)
        for (int b = 0; b < 256; b += 51) {
          // The weights apply by byte position: p[0] is multiplied by the first weight, whatever
          // colour is stored there.
          const BYTE p[3] = {static_cast<BYTE>(r), static_cast<BYTE>(g), static_cast<BYTE>(b)};
          const int sum = w[0] * r + w[1] * g + w[2] * b;
          ASSERT_EQ(grey.Of(p), static_cast<unsigned>((sum * 100 / divisor) / 100))
              << w[0] << " " << w[1] << " " << w[2] << " at " << r << " " << g << " " << b;
        }
  }
}

// The four-pixel quotient against the integer one for every divisor 1..765
// (the largest weights first), every red and a spread of greens and blues:
// lane k holds the pixel (r, g + k, b).
TEST(ConvertToGrayscale, QuadQuotientIsTheIntegerQuotientForEveryDivisor) {
  for (int divisor = 1; divisor <= 765; ++divisor) {
    // The divisor is filled up channel by channel, 255 at most in each: 600 becomes 255, 255 and
    // 90.
    const int wR = std::min(divisor, 255), wG = std::min(std::max(divisor - 255, 0), 255),
              wB = std::max(divisor - 510, 0);
    const GreyWeights grey(wR, wG, wB);
    for (int r = 0; r < 256; ++r)
      for (int g = 0; g + 3 < 256; g += 14)
        for (int b = 0; b < 256; b += 51) {
          Words4 quad;
          // The top byte holds a non-zero pattern, so a quotient that let the fourth byte into its
          // sum would fail.
          for (int k = 0; k < 4; ++k) quad[k] = static_cast<uint32_t>(r | (g + k) << 8 | b << 16 | 0xA5000000u);
          const Words4 levels = grey.OfQuad(quad);
          for (int k = 0; k < 4; ++k)
            ASSERT_EQ(levels[k], static_cast<uint32_t>((wR * r + wG * (g + k) + wB * b) / divisor))
                << wR << " " << wG << " " << wB << " at " << r << " " << g + k << " " << b;
        }
  }
}

// MapGrey with each set of vectors the processor runs against the per-pixel
// formula: rows around the 16-pixel groups, padded rows, weights equal and
// not, the identity, one table for all channels and three different ones.
// Byte 3 of a 32-bit pixel and the row padding keep their values.
TEST(MapGrey, EachVectorSetMatchesThePerPixelFormula) {
  const int weights[][3] = {{1, 1, 1}, {255, 255, 255}, {191, 127, 127}, {1, 0, 0}, {0, 0, 7}, {3, 250, 5}};
  BYTE shared[256], mixed[3][256];
  for (int i = 0; i < 256; ++i) {
    shared[i] = static_cast<BYTE>(i * 37 + 11);
    for (int c = 0; c < 3; ++c) mixed[c][i] = static_cast<BYTE>((i + 1) * (c + 3) ^ (c * 85));
  }
  ChannelTables different;
  std::memcpy(different.channel, mixed, sizeof mixed);
  const ChannelTables tables[] = {ChannelTables::Identity(), ChannelTables::Same(shared), different};
  const GreyVectors kinds[] = {GreyVectors::Sse2, GreyVectors::Ssse3};
  for (int bytesPerPixel : {3, 4})
    for (int width : {1, 5, 15, 16, 17, 33, 70}) {
      TestBitmap source(width, 3, bytesPerPixel, 5);
      // Every byte is filled, padding and fourth bytes included, so that a stray write there
      // differs from what was stored.
      for (size_t i = 0; i < source.pixels().size(); ++i) source.pixels()[i] = static_cast<BYTE>(i * 131 + (i >> 3));
      BitmapLayout layout;
      ASSERT_EQ(DescribeBitmap(source.data(), source.info(), &layout), BitmapCheck::Valid);
      for (const auto& w : weights)
        for (const ChannelTables& t : tables) {
          const GreyWeights grey(w[0], w[1], w[2]);
          // Starting from a full copy and changing the three colour bytes makes the comparison
          // below cover the padding as well.
          std::vector<BYTE> expected = source.pixels();
          for (int y = 0; y < 3; ++y)
            for (int x = 0; x < width; ++x) {
              BYTE* p = expected.data() + y * source.stride() + x * bytesPerPixel;
              // The level has to be read before the loop writes to p, because the weights use the
              // same three bytes.
              const unsigned level = grey.Of(p);
              for (int c = 0; c < 3; ++c) p[c] = t.channel[c][level];
            }
          for (GreyVectors vectors : kinds) {
            // SSSE3 instructions would stop the program on a processor without them, so that set
            // is skipped there while SSE2 still runs.
            if (vectors == GreyVectors::Ssse3 && !common::CpuHasSsse3()) continue;
            TestBitmap b = source;
            // b is a copy of source with the same size and depth, so the layout described once
            // serves for it too.
            MapGrey(b.data(), layout, grey, t, vectors);
            ASSERT_EQ(b.pixels(), expected) << "vectors " << static_cast<int>(vectors) << ", width " << width
                                            << " x " << bytesPerPixel << ", weights " << w[0] << " " << w[1]
                                            << " " << w[2];
          }
        }
    }
}

TEST(ColorEstimators, ProposeNoChange) {
  TestBitmap b = test::Texture(4, 3, 3);
  double a = -1, m = -1;
  EXPECT_TRUE(T::EstimateColorTemperatureShift(&a, b.data(), b.info()));
  EXPECT_EQ(a, 0.0);
  // Reset before each call, so that a zero left by the previous estimator cannot pass for a new
  // answer.
  a = -1;
  EXPECT_TRUE(T::EstimateColorSaturationShift(&a, b.data(), b.info()));
  EXPECT_EQ(a, 0.0);
  a = -1;
  EXPECT_TRUE(T::EstimateColorHueShift(&a, &m, b.data(), b.info()));
  EXPECT_EQ(a, 0.0);
  EXPECT_EQ(m, 0.0);
  EXPECT_FALSE(T::EstimateColorTemperatureShift(nullptr, b.data(), b.info()));
  EXPECT_FALSE(T::EstimateColorSaturationShift(&a, nullptr, b.info()));
  EXPECT_FALSE(T::EstimateColorHueShift(&a, nullptr, b.data(), b.info()));
  EXPECT_FALSE(T::EstimateColorHueShift(&a, &m, b.data(), nullptr));
  EXPECT_FALSE(T::EstimateColorHueShift(nullptr, &m, 1, 2, 3));
}

TEST(ColorEstimators, OppositeHueOfOneColour) {
  struct Case {
    int r, g, b;
    double angle, magnitude;
  } cases[] = {
      {255, 0, 0, 180, 1}, {0, 0, 255, 60, 1}, {0, 255, 0, 300, 1}, {90, 90, 90, 180, 0},
      {200, 100, 100, 180, 0.5},
  };
  for (const Case& c : cases) {
    double angle = -1, magnitude = -1;
    // The angle is the hue plus 180 within one turn, so blue at 240 gives 420 - 360 = 60, and the
    // magnitude is the saturation. Grey counts as hue 0 and gets magnitude 0.
    EXPECT_TRUE(T::EstimateColorHueShift(&angle, &magnitude, c.r, c.g, c.b));
    EXPECT_EQ(angle, c.angle) << c.r << " " << c.g << " " << c.b;
    EXPECT_EQ(magnitude, c.magnitude) << c.r << " " << c.g << " " << c.b;
  }
}

TEST(ColorSpaces, YCbCrBothForms) {
  struct Case {
    int r, g, b, y, cb, cr;
  } cases[] = {
      {255, 255, 255, 254, 0, 0}, {0, 0, 255, 28, 127, -20}, // arithmetic shift rounds down
      {255, 0, 0, 76, -43, 127},  {10, 200, 30, 123, -53, -81},
  };
  for (const Case& c : cases) {
    int y, cb, cr;
    // The type of the output pointers picks the overload: this one works in integers, and white
    // loses a step to rounding, 254 for 255.
    T::RGBtoYCbCr(c.r, c.g, c.b, &y, &cb, &cr);
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(cb, c.cb);
    EXPECT_EQ(cr, c.cr);
  }
  double y, cb, cr;
  T::RGBtoYCbCr(255, 0, 0, &y, &cb, &cr);
  EXPECT_DOUBLE_EQ(y, 0.299 * 255);
  // The double form takes Cr as (R - Y) * 0.713 and Cb as (B - Y) * 0.564. With blue at 0 the
  // latter is -Y * 0.564, and nothing is rounded.
  EXPECT_DOUBLE_EQ(cr, (255 - 0.299 * 255) * 0.713);
  EXPECT_DOUBLE_EQ(cb, -0.299 * 255 * 0.564);
  T::RGBtoYCbCr(0, 0, 100, &y, &cb, &cr);
  EXPECT_DOUBLE_EQ(y, 11.2); // 0.112 for blue
}

TEST(ColorSpaces, LabOfKnownColours) {
  struct Case {
    int r, g, b, L, A, B;
  } cases[] = {
      {255, 255, 255, 99, 0, 0}, {0, 0, 0, 1, 0, 0},      {255, 0, 0, 53, 73, 66},
      {0, 0, 255, 32, 69, -108}, {30, 200, 90, 71, -58, 44}, {128, 128, 128, 53, 0, 0},
      {-40, 300, 0, 87, -78, 83}, // channels outside 0..255 are held at the ends
  };
  for (const Case& c : cases) {
    int L, A, B;
    // The integer results are pinned as they come: white reaches L 99 and black stays at 1. The
    // last case must equal pure green (0, 255, 0).
    T::RGBtoLAB(c.r, c.g, c.b, &L, &A, &B);
    EXPECT_EQ(L, c.L) << c.r << " " << c.g << " " << c.b;
    EXPECT_EQ(A, c.A) << c.r << " " << c.g << " " << c.b;
    EXPECT_EQ(B, c.B) << c.r << " " << c.g << " " << c.b;
  }
}

TEST(ColorSpaces, TablesCubeRootsAndClip) {
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(gamma_lut[i], static_cast<int>(std::floor(255 * std::pow(i / 255.0, 2.2) + 0.5))) << i;
    EXPECT_FLOAT_EQ(LUT_POW_1_OVER_3[i], static_cast<float>(std::cbrt(i))) << i;
  }
  EXPECT_EQ(GetPow(0), 0.0);
  // The argument is divided by 8 to index the cube roots, so 8 reads entry 1, 256 entry 32 and
  // 2047 the last entry, 255.
  EXPECT_EQ(GetPow(8), 1.0);
  EXPECT_EQ(GetPow(256), LUT_POW_1_OVER_3[32]);
  EXPECT_EQ(GetPow(2047), LUT_POW_1_OVER_3[255]);
  EXPECT_EQ(GetPow(-5), 0.0);                     // below the table: its first entry
  EXPECT_EQ(GetPow(100000), LUT_POW_1_OVER_3[255]); // above: its last
  const int clips[][4] = {{5, 0, 10, 5}, {-3, 0, 10, 0}, {12, 0, 10, 10}, {7, 9, 3, 9}};
  for (const auto& c : clips) {
    int x = c[0];
    // With the bounds crossed, as in 9 to 3, the lower bound wins: 7 lies outside both and becomes
    // 9.
    clip(&x, c[1], c[2]);
    EXPECT_EQ(x, c[3]) << c[0] << " in " << c[1] << ".." << c[2];
  }
}

} // namespace
} // namespace bitmap
} // namespace tessal
