// Artistic effects: golden pixels, the one-pass compositions against their
// two steps, and what every in-place operation leaves alone.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "OperationCases.h"
#include "bitmap/Tessal_Win32.h"
#include "support/TestBitmap.h"

namespace tessal {
namespace bitmap {
namespace {

using test::InPlaceOperation;
using test::OnOnePixel;
using test::PhotoBitmap;
using test::Rgb;
using test::TestBitmap;
typedef CWindowsTessal T;

// Each row runs on a one-pixel bitmap at 24 and 32 bits. OnOnePixel drops the operation's BOOL, so
// the resulting pixel is all that is checked here. The antique row {200, 100, 50} shows the
// integer steps: halving the saturation gives {200, 150, 125}, and moving 10 % toward {200, 200,
// 0} adds 50 * 10 / 100 = 5 to green and takes 125 * 10 / 100 = 12 from blue, which makes {200,
// 155, 113}.
TEST(ArtisticEffects, GoldenPixels) {
  struct Case {
    const char* what;
    BOOL (*effect)(BYTE*, BITMAPINFO*);
    Rgb in, out;
  } cases[] = {
      {"sepia", T::ApplySepia, {100, 150, 200}, {176, 150, 123}}, // grey 150, weight 106, k 25
      {"sepia of black", T::ApplySepia, {0, 0, 0}, {0, 0, 0}},
      {"antique", T::ApplyAntique, {200, 100, 50}, {200, 155, 113}},
      {"antique", T::ApplyAntique, {30, 60, 90}, {62, 76, 81}},
      {"antique of grey", T::ApplyAntique, {120, 120, 120}, {120, 120, 108}}, // blue falls a tenth
      {"antique of grey", T::ApplyAntique, {9, 9, 9}, {9, 9, 9}},
      {"posterize red", T::ApplyPosterize, {255, 0, 0}, {255, 21, 0}}, // hue 0 to 5
      {"posterize", T::ApplyPosterize, {200, 100, 50}, {198, 111, 49}},
      {"posterize", T::ApplyPosterize, {10, 20, 255}, {9, 30, 255}},
      {"posterize 359", T::ApplyPosterize, {201, 0, 3}, {198, 0, 16}}, // hue 355, value 0.78
      {"posterize grey", T::ApplyPosterize, {128, 128, 128}, {127, 127, 127}},
      {"metallic 42", T::ApplyMetallic, {40, 42, 44}, {252, 252, 252}},
      {"metallic 43", T::ApplyMetallic, {43, 43, 43}, {255, 255, 255}},
      {"metallic 85", T::ApplyMetallic, {85, 85, 85}, {3, 3, 3}},
      {"metallic 86", T::ApplyMetallic, {86, 86, 87}, {0, 0, 0}},
      {"metallic 255", T::ApplyMetallic, {255, 255, 255}, {255, 255, 255}},
      {"metallic 254", T::ApplyMetallic, {254, 254, 254}, {21, 21, 21}}, // 254 mod 86 = 82
      {"solarize", T::ApplySolarize, {127, 128, 255}, {127, 127, 0}},
      {"litho 95", T::ApplyLitho, {95, 95, 95}, {0, 0, 0}},
      {"litho 96", T::ApplyLitho, {96, 96, 96}, {255, 255, 255}},
      {"litho blue", T::ApplyLitho, {0, 0, 255}, {0, 0, 0}}, // grey 85
  };
  for (const Case& c : cases)
    for (int bytesPerPixel : {3, 4})
      EXPECT_EQ(OnOnePixel(c.effect, c.in, bytesPerPixel), c.out) << c.what << " on " << c.in;
}

TEST(ArtisticEffects, OnePassCompositionsEqualTheirTwoSteps) {
  for (int bytesPerPixel : {3, 4}) {
    TestBitmap sepia = PhotoBitmap(bytesPerPixel, 2);
    // The copy has to be taken before the effect runs, because both routes work in place and must
    // start from the same photo.
    TestBitmap steps = sepia;
    ASSERT_TRUE(T::ApplySepia(sepia.data(), sepia.info()));
    ASSERT_TRUE(T::ConvertToGrayscale(steps.data(), steps.info()));
    // The shift follows the grey conversion because its weight is taken from the grey level; 64 is
    // the setting that corresponds to k = 25 in the sepia formula.
    ASSERT_TRUE(T::ApplyColorTemperatureShift(64.0, steps.data(), steps.info()));
    EXPECT_EQ(sepia.pixels(), steps.pixels());

    TestBitmap antique = PhotoBitmap(bytesPerPixel, 2);
    steps = antique;
    ASSERT_TRUE(T::ApplyAntique(antique.data(), antique.info()));
    // Saturation comes first and the tint second. Both steps round to bytes, so the one-pass
    // version has to reproduce the intermediate rounding as well to match exactly.
    ASSERT_TRUE(T::ApplyColorSaturationShift(-0.5, steps.data(), steps.info()));
    ASSERT_TRUE(T::ApplyColorHueShift(60.0, 0.1, steps.data(), steps.info()));
    EXPECT_EQ(antique.pixels(), steps.pixels());
  }
}

// The HSV operations run four pixels at a time and the pixels left over at
// the end of a row one by one. A one-pixel-wide image takes the single-pixel
// path only; a wide one takes the four-pixel path. Every red and green with a
// spread of blues must come out the same both ways.
TEST(HsvOperations, FourPixelAndSinglePixelPathsAgree) {
  // Ten blues with 65536 red and green pairs make 655360 colours, exactly 640 rows of 1024. If the
  // number of blues changes, the total must stay divisible by 1024, or the integer division drops
  // the last colours from the test.
  const BYTE blues[] = {0, 1, 2, 37, 99, 128, 200, 253, 254, 255};
  std::vector<Rgb> colours;
  for (int r = 0; r < 256; ++r)
    for (int g = 0; g < 256; ++g)
      for (BYTE b : blues) colours.push_back(Rgb{static_cast<BYTE>(r), static_cast<BYTE>(g), b});
  const int wide = 1024, rows = static_cast<int>(colours.size()) / wide;
  // The saturation factors cover the awkward divisors of the formula s / (1.01 - f). At 1.01 the
  // divisor is zero, so grey gives 0 / 0 and other colours give infinity; at 3 it is negative, and
  // the result is clamped to 0.
  const std::pair<const char*, test::InPlaceOperation> operations[] = {
      {"saturation 0.5", [](BYTE* d, BITMAPINFO* i) { return T::ApplyColorSaturationShift(0.5, d, i); }},
      {"saturation -0.5", [](BYTE* d, BITMAPINFO* i) { return T::ApplyColorSaturationShift(-0.5, d, i); }},
      {"saturation 1.01", [](BYTE* d, BITMAPINFO* i) { return T::ApplyColorSaturationShift(1.01, d, i); }},
      {"saturation 3", [](BYTE* d, BITMAPINFO* i) { return T::ApplyColorSaturationShift(3, d, i); }},
      {"posterize", T::ApplyPosterize},
      {"antique", T::ApplyAntique},
  };
  for (const auto& op : operations) {
    TestBitmap single(1, wide * rows, 3);
    // The width is a multiple of four, so no pixels are left over at a row's end. This bitmap has
    // 32 bits and the narrow one 24, so the comparison also covers agreement between the two
    // depths.
    TestBitmap quads(wide, rows, 4);
    for (int i = 0; i < wide * rows; ++i) {
      single.Set(0, i, colours[i]);
      quads.Set(i % wide, i / wide, colours[i]);
    }
    ASSERT_TRUE(op.second(single.data(), single.info()));
    ASSERT_TRUE(op.second(quads.data(), quads.info()));
    for (int i = 0; i < wide * rows; ++i)
      ASSERT_EQ(quads.Get(i % wide, i / wide), single.Get(0, i)) << op.first << " on " << colours[i];
  }
}

// Posterize written out per pixel, all in single precision.
Rgb ReferencePosterize(Rgb p) {
  float h, s, v;
  T::RGBtoHSV(p.r, p.g, p.b, &h, &s, &v);
  // Hue snaps to the middle of its ten-degree bin: 359 becomes 350 + 5 = 355, and pure red moves
  // from 0 to 5, which is why it gains a little green.
  h = std::floor(h / 10.0f) * 10.0f + 5.0f;
  // Value is cut down to whole hundredths: 128 / 255 = 0.502 becomes 0.50, and 0.50 * 255 = 127.5
  // is then truncated to 127.
  v = std::floor(v * 100.0f) / 100.0f;
  float r, g, b;
  T::HSVtoRGB(&r, &g, &b, h, s, v);
  return Rgb{static_cast<BYTE>(static_cast<int>(r) % 256), static_cast<BYTE>(static_cast<int>(g) % 256),
             static_cast<BYTE>(static_cast<int>(b) % 256)};
}

TEST(ApplyPosterize, EveryColourMatchesThePerPixelFormula) {
  test::ExpectEveryColour("posterize", T::ApplyPosterize, ReferencePosterize, 3);
  test::ExpectEveryColour("posterize", T::ApplyPosterize, ReferencePosterize, 4);
}

TEST(ApplyAntique, EveryColourMatchesItsTwoStepsWrittenOut) {
  // The inner call returns bytes, so the tint starts from rounded channels just as it does when
  // the two operations run one after the other.
  auto antique = [](Rgb p) { return test::ReferenceTint(test::ReferenceSaturation(p, -0.5), 60, 0.1); };
  test::ExpectEveryColour("antique", T::ApplyAntique, antique, 3);
  test::ExpectEveryColour("antique", T::ApplyAntique, antique, 4);
}

// The grey-level effects against their formulas, for every colour.
TEST(ArtisticEffects, GreyLevelEffectsOfEveryColourMatchTheFormulas) {
  auto grey = [](Rgb p) { return (p.r + p.g + p.b) / 3; };
  auto same = [](int v) { return Rgb{static_cast<BYTE>(v), static_cast<BYTE>(v), static_cast<BYTE>(v)}; };
  test::ExpectEveryColour("sepia", T::ApplySepia, [&](Rgb p) {
    // The weight peaks at grey 128 and falls to 0 at black and 1 at white, which keeps red and
    // blue within 0 to 255 so the byte casts do not wrap. Grey 128 gives red (12800 + 3200) / 100
    // = 160 and blue 96.
    const int g = grey(p), w = g <= 128 ? g : 256 - g; // temperature shift 64: k = 25
    return Rgb{static_cast<BYTE>((100 * g + w * 25) / 100), static_cast<BYTE>(g),
               static_cast<BYTE>((100 * g - w * 25) / 100)};
  });
  test::ExpectEveryColour("metallic", T::ApplyMetallic, [&](Rgb p) {
    const int g = grey(p), k = g % 86;
    // Each 86-level cycle climbs from 0 to 252, then drops from 255 to 3. White needs its own
    // case: 255 % 86 = 83 would otherwise give 255 - 6 * 40 = 15.
    return same(g == 255 ? 255 : k < 43 ? 6 * k : 255 - 6 * (k - 43));
  });
  test::ExpectEveryColour("litho", T::ApplyLitho, [&](Rgb p) { return same(grey(p) < 96 ? 0 : 255); });
  auto solarized = [](BYTE c) { return static_cast<BYTE>(c >= 128 ? 255 - c : c); };
  test::ExpectEveryColour(
      "solarize", T::ApplySolarize, [&](Rgb p) { return Rgb{solarized(p.r), solarized(p.g), solarized(p.b)}; }, 4);
}

// These four must return FALSE and leave the buffer untouched, so a caller can tell that no effect
// was applied.
TEST(ArtisticEffects, PlaceholdersChangeNothing) {
  for (BOOL (*placeholder)(BYTE*, BITMAPINFO*) :
       {T::ApplyWatercolor, T::ApplyOilify, T::ApplySketch, T::ApplyVivid}) {
    TestBitmap b = test::Texture(5, 3, 4);
    const std::vector<BYTE> before = b.pixels();
    EXPECT_FALSE(placeholder(b.data(), b.info()));
    EXPECT_EQ(b.pixels(), before);
  }
}

// Every operation that rewrites pixels in place, with its settings.
struct NamedOperation {
  const char* name;
  InPlaceOperation run;
};

// Both tests below loop over this list, so an operation added here must meet both contracts,
// including visibly changing the 40 x 36 texture. Lambdas fix the settings and also pick between
// the two ConvertToGrayscale overloads, whose bare name would be ambiguous.
std::vector<NamedOperation> InPlaceOperations() {
  return {
      {"hue", [](BYTE* d, BITMAPINFO* i) { return T::ApplyColorHueShift(128, 0.5, d, i); }},
      {"saturation", [](BYTE* d, BITMAPINFO* i) { return T::ApplyColorSaturationShift(0.5, d, i); }},
      {"temperature", [](BYTE* d, BITMAPINFO* i) { return T::ApplyColorTemperatureShift(128, d, i); }},
      {"fade", T::AutoApplyFadeRestore},
      {"grey filters", [](BYTE* d, BITMAPINFO* i) { return T::ConvertToGrayscale(0x102030, 0x302010, d, i); }},
      {"grey", [](BYTE* d, BITMAPINFO* i) { return T::ConvertToGrayscale(d, i); }},
      {"sepia", T::ApplySepia},
      {"antique", T::ApplyAntique},
      {"posterize", T::ApplyPosterize},
      {"metallic", T::ApplyMetallic},
      {"solarize", T::ApplySolarize},
      {"litho", T::ApplyLitho},
      {"lace ivro", [](BYTE* d, BITMAPINFO* i) { return T::ApplyLACE_Ivro(96, 192, d, i); }},
      {"lace kesk", [](BYTE* d, BITMAPINFO* i) { return T::ApplyLACE_Kesk(96, 192, d, i); }},
      {"soft glow", T::ApplySoftGlow},
  };
}

TEST(InPlaceOperations, LeaveTheFourthByteAndRowPaddingAlone) {
  for (const NamedOperation& op : InPlaceOperations()) {
    TestBitmap b = test::Texture(40, 36, 4, 7);
    // The pattern varies along and across rows, so a fourth byte that is overwritten or copied
    // from a neighbour shows up. Values above 255 wrap in the cast, and the check below uses the
    // same expression.
    for (int y = 0; y < b.height(); ++y)
      for (int x = 0; x < b.width(); ++x) b.PixelAt(x, y)[3] = static_cast<BYTE>(x * 7 + y);
    // Pixels take 40 * 4 = 160 bytes of a row; the seven padding bytes follow directly.
    for (int y = 0; y < b.height(); ++y) std::memset(b.PixelAt(0, y) + 40 * 4, 0xA5, 7);
    TestBitmap before = b;
    ASSERT_TRUE(op.run(b.data(), b.info())) << op.name;
    // Without this flag an operation that did nothing at all would pass the preservation checks.
    bool changed = false;
    for (int y = 0; y < b.height(); ++y) {
      for (int x = 0; x < b.width(); ++x) {
        ASSERT_EQ(b.PixelAt(x, y)[3], static_cast<BYTE>(x * 7 + y)) << op.name;
        changed |= b.Get(x, y) != before.Get(x, y);
      }
      for (int k = 0; k < 7; ++k) ASSERT_EQ(b.PixelAt(0, y)[40 * 4 + k], 0xA5) << op.name;
    }
    EXPECT_TRUE(changed) << op.name;
  }
}

TEST(InPlaceOperations, OtherDepthsAreLeftAsTheyAreAndRefusedHeadersFail) {
  for (const NamedOperation& op : InPlaceOperations()) {
    for (WORD bitCount : {8, 16, 48}) {
      TestBitmap b = test::Texture(9, 8, 3);
      // Just the header changes; the buffer keeps its 24-bit layout. An unsupported depth counts
      // as success with nothing done, even at 48 bits, where nine pixels would need 54 bytes a row
      // instead of 27.
      b.info()->bmiHeader.biBitCount = bitCount;
      const std::vector<BYTE> before = b.pixels();
      EXPECT_TRUE(op.run(b.data(), b.info())) << op.name << " at " << bitCount << " bits";
      EXPECT_EQ(b.pixels(), before) << op.name;
    }
    TestBitmap b = test::Texture(9, 8, 3);
    const std::vector<BYTE> before = b.pixels();
    EXPECT_FALSE(op.run(nullptr, b.info())) << op.name;
    EXPECT_FALSE(op.run(b.data(), nullptr)) << op.name;
    const DWORD size = b.info()->bmiHeader.biSizeImage;
    // Seven full strides plus 27 bytes is the least that holds eight rows, as the last one needs
    // no padding. One byte less must be refused.
    b.info()->bmiHeader.biSizeImage = static_cast<DWORD>(b.stride() * 7 + 9 * 3 - 1); // last row short
    EXPECT_FALSE(op.run(b.data(), b.info())) << op.name;
    // The size is restored so that the width alone is the reason for the next refusal.
    b.info()->bmiHeader.biSizeImage = size;
    // INT_MIN has no positive counterpart in an int, so negating it to get a width would overflow.
    b.info()->bmiHeader.biWidth = INT_MIN;
    EXPECT_FALSE(op.run(b.data(), b.info())) << op.name;
    // One comparison after all the refusals is enough, since a write by any of them would remain
    // in the buffer.
    EXPECT_EQ(b.pixels(), before) << op.name;
  }
}

} // namespace
} // namespace bitmap
} // namespace tessal
