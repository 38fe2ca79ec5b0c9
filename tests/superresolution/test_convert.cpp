// Pixel-type conversions, the general conversion, copies and point
// operations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "SrTest.h"

namespace tessal {
namespace superresolution {
namespace {

using test::ByteImage;
using test::ColourImage;
using test::FailingAllocation;
using test::FloatImage;
using test::Take;
using test::kNaN;

// A packed single-channel image of any sample type, seen through the
// single-channel record of that type.
template <class Record>
class Plane {
public:
  // Has a border of one pixel, whatever the type.
  Plane(int w, int h, VP_IMGTYPE type) : img_(w, h, 1, type) {}
  // Reinterprets the colour record in place, so Record must lay out the fields used here as the
  // colour record does, and the type given to the constructor must match Record's sample type. The
  // pointer is valid as long as this object.
  Record* get() { return reinterpret_cast<Record*>(img_.get()); }
  VP_STRUCT_COLORIMG* colour() { return img_.get(); }
  auto& at(int x, int y) { return get()->ptr[y][x]; }

private:
  ColourImage img_;
};

// Runs one conversion on a single-row image with one pixel per input value. The destination comes
// before the source, in the function's parameters and in the two type numbers alike. out must have
// at least as many elements as in.
template <class DstRecord, class SrcRecord, class In, class Out>
void ExpectConversion(VP_ERROR* (*convert)(DstRecord*, const SrcRecord*), VP_IMGTYPE dstType,
                      VP_IMGTYPE srcType, const std::vector<In>& in, const std::vector<Out>& out) {
  const int n = static_cast<int>(in.size());
  Plane<SrcRecord> src(n, 1, srcType);
  Plane<DstRecord> dst(n, 1, dstType);
  for (int x = 0; x < n; ++x) src.at(x, 0) = in[x];
  EXPECT_OK(convert(dst.get(), src.get()));
  // The unary plus promotes character types to int, so a failure prints a number and not a
  // character.
  for (int x = 0; x < n; ++x) EXPECT_EQ(dst.at(x, 0), out[x]) << "input " << +in[x];
}

TEST(SingleChannelConversion, ClampsTruncatesAndSendsNaNLow) {
  // Fractions are cut off, not rounded: 254.9 gives 254 and 0.99 gives 0. NaN fails every ordered
  // comparison, so where it lands depends on how the clamp is written; the lower limit is the rule
  // in all four float conversions.
  ExpectConversion(vp_convert_fb, 2, 6, std::vector<float>{-0.5f, 254.9f, 255.5f, 300, kNaN, 0.99f},
                   std::vector<unsigned char>{0, 254, 255, 255, 0, 0});
  // -32768.5 is below the range but its truncation is not, and -3.7 becomes -3 because truncation
  // goes towards zero.
  ExpectConversion(vp_convert_fs, 3, 6, std::vector<float>{-40000, 32768, -32768.5f, 32767.9f, -3.7f, kNaN},
                   std::vector<short>{-32768, 32767, -32768, 32767, -3, -32768});
  ExpectConversion(vp_convert_fc, 1, 6, std::vector<float>{-128.7f, 127.9f, 1e9f, -5.5f, kNaN},
                   std::vector<signed char>{-128, 127, 127, -5, -128});
  // 2147483648 is one more than the largest int, and casting it would be undefined, so the limit
  // has to be applied before the cast. 2147483520 is the largest float below it and must pass
  // unchanged. The lowest int is written as -2147483647 - 1 because 2147483648 is no int literal.
  ExpectConversion(vp_convert_fl, 5, 6,
                   std::vector<float>{2147483648.0f, 3e9f, -2147483648.0f, -3e9f, kNaN, 2147483520.0f, -7.9f},
                   std::vector<int>{2147483647, 2147483647, -2147483647 - 1, -2147483647 - 1, -2147483647 - 1,
                                    2147483520, -7});
  ExpectConversion(vp_convert_lb, 2, 5, std::vector<int>{-1, 256, 77},
                   std::vector<unsigned char>{0, 255, 77});
  ExpectConversion(vp_convert_lc, 1, 5, std::vector<int>{-129, 128, -3},
                   std::vector<signed char>{-128, 127, -3});
  ExpectConversion(vp_convert_ls, 3, 5, std::vector<int>{-40000, 40000, 5},
                   std::vector<short>{-32768, 32767, 5});
  // 16777217 is 2^24 + 1, which a float cannot hold; it is rounded to 16777216.
  ExpectConversion(vp_convert_lf, 6, 5, std::vector<int>{16777217, -3},
                   std::vector<float>{16777216.0f, -3.0f});
  ExpectConversion(vp_convert_sb, 2, 3, std::vector<short>{-5, 300, 12},
                   std::vector<unsigned char>{0, 255, 12});
  ExpectConversion(vp_convert_sc, 1, 3, std::vector<short>{-200, 200}, std::vector<signed char>{-128, 127});
  ExpectConversion(vp_convert_sf, 6, 3, std::vector<short>{-32768}, std::vector<float>{-32768.0f});
  ExpectConversion(vp_convert_sl, 5, 3, std::vector<short>{-2}, std::vector<int>{-2});
  // Widening a signed byte keeps its sign, here and in the next two conversions.
  ExpectConversion(vp_convert_cl, 5, 1, std::vector<signed char>{-1}, std::vector<int>{-1});
  ExpectConversion(vp_convert_cs, 3, 1, std::vector<signed char>{-128}, std::vector<short>{-128});
  ExpectConversion(vp_convert_cf, 6, 1, std::vector<signed char>{-7}, std::vector<float>{-7.0f});
  // An unsigned byte widens to 255, where a signed reading would give -1.
  ExpectConversion(vp_convert_bl, 5, 2, std::vector<unsigned char>{0xFF}, std::vector<int>{255});
  ExpectConversion(vp_convert_bs, 3, 2, std::vector<unsigned char>{0xFF}, std::vector<short>{255});
  ExpectConversion(vp_convert_bf, 6, 2, std::vector<unsigned char>{200}, std::vector<float>{200.0f});
}

// The two conversions differ: byte to float clears the destination's border fields, float to short
// leaves them as they were. Callers that rely on a recorded border must know which one they use.
TEST(SingleChannelConversion, SomeResetTheBorderBookkeeping) {
  ByteImage bytes(3, 2, 1);
  FloatImage floats(3, 2, 1);
  floats.SetBorderFields(5);
  EXPECT_OK(vp_convert_bf(floats.get(), bytes.get()));
  EXPECT_EQ(floats.BorderFields(), 0);

  Plane<VP_STRUCT_SIMG> shorts(3, 2, 3);
  shorts.get()->border_type_vert = 7;
  EXPECT_OK(vp_convert_fs(shorts.get(), floats.get()));
  EXPECT_EQ(shorts.get()->border_type_vert, 7);
}

TEST(SingleChannelConversion, DifferentSizesWriteNothing) {
  ByteImage bytes(3, 2, 0);
  FloatImage floats(3, 3, 0);
  floats.Fill(9);
  const test::Failure f = Take(vp_convert_bf(floats.get(), bytes.get()));
  EXPECT_EQ(f.code(), VP_ERR_SIZES_NOT_IDENTICAL);
  EXPECT_EQ(f.text(), "Image sizes not identical.");
  EXPECT_EQ(floats.at(0, 0), 9);
}

// The colour formulas as written, evaluated directly.
int T(double v) { return static_cast<int>(v); }
// Applied after the offset of 128 has been added, so it limits the stored value and not the signed
// colour difference.
int Clamp8(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }
// The colour differences are truncated towards zero before 128 is added. For pure red, U is
// -34.85, cut to -34 and stored as 94; truncating after the addition would give 93.
void ReferenceYuv(int r, int g, int b, int out[3]) {
  out[0] = Clamp8(T(0.301794 * r + 0.592521 * g + 0.105685 * b));
  out[1] = Clamp8(T(-0.136657 * r - 0.268303 * g + 0.404961 * b) + 128);
  out[2] = Clamp8(T(0.6123 * r - 0.519618 * g - 0.092681 * b) + 128);
}
// Here the whole sum including y is truncated at once, unlike the formula in the odd-width test
// below, which truncates the colour term alone. With y = 50 and a term of -7.56 this gives 42, the
// other 43.
void ReferenceRgb(int y, int u, int v, int out[3]) {
  const double uc = u - 128, vc = v - 128;
  out[0] = Clamp8(T(y + 1.1403 * vc));
  out[1] = Clamp8(T(y - 0.3939 * uc - 0.5808 * vc));
  out[2] = Clamp8(T(y + 2.2084 * uc));
}

TEST(ColourConversion, RgbToYuvGoldenPixels) {
  ColourImage rgb(3, 1, 0, 0x42);
  ColourImage yuv(3, 1, 0, 0x82);
  // Red drives V past its upper limit, while black and white are the two ends of the grey axis.
  const int pixels[3][3] = {{255, 0, 0}, {0, 0, 0}, {255, 255, 255}};
  for (int x = 0; x < 3; ++x)
    for (int s = 0; s < 3; ++s) rgb.packed8(x, 0, s) = static_cast<unsigned char>(pixels[x][s]);
  EXPECT_OK(vp_convert_img(yuv.get(), rgb.get()));
  // Y = T(76.96) = 76, U = T(-34.85) + 128, V = T(156.14) + 128 = 284 clamped.
  EXPECT_EQ(yuv.packed8(0, 0, 0), 76);
  EXPECT_EQ(yuv.packed8(0, 0, 1), 94);
  EXPECT_EQ(yuv.packed8(0, 0, 2), 255);
  // Black has no colour difference, so the offset remains.
  EXPECT_EQ(yuv.packed8(1, 0, 1), 128);
  EXPECT_EQ(yuv.packed8(2, 0, 0), 255); // the luminance weights sum to 1
}

// The table-driven 8-bit paths against the formulas, on a sweep of colours.
TEST(ColourConversion, TablesGiveTheFormulasBits) {
  const int w = 256, h = 256;
  // The packed images are read through packed8 and the banded ones, whose type has 0x200 added,
  // through band8.
  ColourImage rgb(w, h, 0, 0x42), yuv(w, h, 0, 0x82), back(w, h, 0, 0x42);
  ColourImage bandedRgb(w, h, 0, 0x242), bandedYuv(w, h, 0, 0x282);
  // Red and green run through all 256 levels as x and y. Blue takes 18 levels from 0 to 255,
  // because 255 is a multiple of 15.
  for (int blue = 0; blue < 256; blue += 15) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        rgb.packed8(x, y, 0) = static_cast<unsigned char>(x);
        rgb.packed8(x, y, 1) = static_cast<unsigned char>(y);
        rgb.packed8(x, y, 2) = static_cast<unsigned char>(blue);
      }
    EXPECT_OK(vp_convert_img(yuv.get(), rgb.get()));
    EXPECT_OK(vp_convert_img(back.get(), yuv.get()));
    EXPECT_OK(vp_convert_img(bandedRgb.get(), rgb.get()));
    // Starts from the banded copy, so both the splitting into bands and the banded conversion have
    // to be right for the comparison below to hold.
    EXPECT_OK(vp_convert_img(bandedYuv.get(), bandedRgb.get()));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        int ref[3], refBack[3];
        ReferenceYuv(x, y, blue, ref);
        // The way back is computed from the already truncated and clamped reference, not from the
        // original colour: the round trip loses information and must lose it in the same way.
        ReferenceRgb(ref[0], ref[1], ref[2], refBack);
        for (int s = 0; s < 3; ++s) {
          // ASSERT ends the test at the first wrong pixel; with over a million colours in the
          // sweep, EXPECT could flood the output.
          ASSERT_EQ(yuv.packed8(x, y, s), ref[s]) << x << " " << y << " " << blue;
          ASSERT_EQ(bandedYuv.band8(s, x, y), ref[s]);
          ASSERT_EQ(back.packed8(x, y, s), refBack[s]);
        }
      }
  }
}

TEST(ColourConversion, GreyPaths) {
  ColourImage rgb(2, 1, 0, 0x42);
  const unsigned char px[2][3] = {{10, 20, 30}, {255, 255, 255}};
  for (int x = 0; x < 2; ++x)
    for (int s = 0; s < 3; ++s) rgb.packed8(x, 0, s) = px[x][s];
  FloatImage grey(2, 1, 1);
  grey.SetBorderFields(4);
  // The float image is passed as a colour record, so the general conversion can choose the path
  // from the type fields of the two records.
  EXPECT_OK(vp_convert_img(AsColorRecord(grey.get()), rgb.get()));
  EXPECT_EQ(grey.Row(0), (std::vector<float>{18, 255})); // (3·10 + 6·20 + 30) / 10
  EXPECT_EQ(grey.BorderFields(), 0);

  ByteImage source({{40, 200}}, 0);
  ColourImage yuv(2, 1, 0, 0x282);
  // Grey becomes the luminance unchanged, and both colour bands get the neutral 128.
  EXPECT_OK(vp_convert_img(yuv.get(), AsColorRecord(source.get())));
  EXPECT_EQ(yuv.band8(0, 1, 0), 200);
  EXPECT_EQ(yuv.band8(1, 0, 0), 128);
  EXPECT_EQ(yuv.band8(2, 1, 0), 128);
  ColourImage abgr(2, 1, 0, 0x22);
  EXPECT_OK(vp_convert_img(abgr.get(), AsColorRecord(source.get())));
  // Sample 0 is the alpha value, set to full; the other three samples take the grey level.
  EXPECT_EQ(abgr.packed8(1, 0, 0), 255);
  EXPECT_EQ(abgr.packed8(1, 0, 3), 200);
  ColourImage bands(2, 1, 0, 0x242);
  EXPECT_OK(vp_convert_img(bands.get(), AsColorRecord(source.get())));
  EXPECT_EQ(bands.band8(2, 0, 0), 40);
  ByteImage luminance(2, 1, 0);
  // Grey from YUV is the luminance band as it stands, without any weighting.
  EXPECT_OK(vp_convert_img(AsColorRecord(luminance.get()), yuv.get()));
  EXPECT_EQ(luminance.at(0, 0), 40);
}

TEST(ColourConversion, ReorderingsOfPackedSamples) {
  ColourImage rgb(1, 1, 0, 0x42), bgr(1, 1, 0, 0x62), abgr(1, 1, 0, 0x22), back(1, 1, 0, 0x42);
  rgb.packed8(0, 0, 0) = 1;
  rgb.packed8(0, 0, 1) = 2;
  rgb.packed8(0, 0, 2) = 3;
  EXPECT_OK(vp_convert_img(bgr.get(), rgb.get()));
  EXPECT_EQ(bgr.packed8(0, 0, 0), 3);
  EXPECT_OK(vp_convert_img(abgr.get(), bgr.get())); // through RGB
  // Alpha comes first, followed by the colours in reverse order. Neither source has an alpha
  // sample, so it is filled with 255.
  const int expected[4] = {255, 3, 2, 1};
  for (int s = 0; s < 4; ++s) EXPECT_EQ(abgr.packed8(0, 0, s), expected[s]);
  // The way back drops alpha and restores 1, 2, 3.
  EXPECT_OK(vp_convert_img(back.get(), abgr.get()));
  for (int s = 0; s < 3; ++s) EXPECT_EQ(back.packed8(0, 0, s), s + 1);
}

TEST(ColourConversion, YcAtAnOddWidthStaysInside) {
  // Columns 0-1 share U = 100, V = 160; column 2 has U = 90 and takes V 160.
  ColourImage yc(3, 1, 1, 0x2A2);
  ColourImage rgb(3, 1, 1, 0x242);
  // The second band alternates between U in even columns and V in odd ones, and two neighbouring
  // columns share a pair. At width 3 the last U has no V beside it inside the image.
  const int lum[3] = {50, 60, 70}, chroma[3] = {100, 160, 90};
  for (int x = 0; x < 3; ++x) {
    yc.band8(0, x, 0) = static_cast<unsigned char>(lum[x]);
    yc.band8(1, x, 0) = static_cast<unsigned char>(chroma[x]);
  }
  yc.band8(1, 3, 0) = 0; // the border column would be V if it were read
  // Marks the destination's border column, to show a conversion that always writes pairs of
  // pixels.
  for (int b = 0; b < 3; ++b) rgb.band8(b, 3, 0) = 77;
  EXPECT_OK(vp_convert_img(rgb.get(), yc.get()));
  for (int x = 0; x < 3; ++x) {
    const int uc = (x < 2 ? 100 : 90) - 128, vc = 160 - 128;
    // The colour term is truncated before the luminance is added: 1.1403 * 32 = 36.49 is cut to
    // 36, so column 0 becomes 86.
    EXPECT_EQ(rgb.band8(0, x, 0), Clamp8(lum[x] + T(1.1403 * vc)));
    // For column 0 the term is 11.03 - 18.59 = -7.56, cut to -7, which gives 43.
    EXPECT_EQ(rgb.band8(1, x, 0), Clamp8(lum[x] + T(-0.3939 * uc - 0.5808 * vc)));
    EXPECT_EQ(rgb.band8(2, x, 0), Clamp8(lum[x] + T(2.2084 * uc)));
  }
  for (int b = 0; b < 3; ++b) EXPECT_EQ(rgb.band8(b, 3, 0), 77);
}

TEST(ColourConversion, SixteenBitPaths) {
  ColourImage packed(2, 1, 0, 0x44), banded(2, 1, 0, 0x244), yuv(2, 1, 0, 0x284), back(2, 1, 0, 0x244);
  const unsigned short px[6] = {65535, 0, 0, 1000, 2000, 3000};
  // The row holds two packed pixels of three samples each, and the six values fill it completely.
  std::memcpy(packed->ptr[0], px, sizeof px);
  EXPECT_OK(vp_convert_img(banded.get(), packed.get()));
  EXPECT_EQ(banded.band16(0, 1, 0), 1000);
  EXPECT_EQ(banded.band16(2, 1, 0), 3000);
  EXPECT_OK(vp_convert_img(yuv.get(), banded.get()));
  // Y = T(0.301794·65535), U = T(-0.136657·65535) + 37678, V clamped.
  EXPECT_EQ(yuv.band16(0, 0, 0), 19778);
  // The product is -8955.8, cut to -8955 before the offset is added, as in the 8-bit formulas.
  EXPECT_EQ(yuv.band16(1, 0, 0), 37678 - 8955);
  EXPECT_EQ(yuv.band16(2, 0, 0), 65535);
  EXPECT_OK(vp_convert_img(back.get(), yuv.get()));
  // Compares the second pixel, since V of the first was clamped and can't be recovered. The
  // tolerance covers the two truncations and the rounded coefficients.
  EXPECT_NEAR(back.band16(1, 1, 0), 2000, 3);

  Plane<VP_STRUCT_USIMG> grey(2, 1, 4);
  Plane<VP_STRUCT_SIMG> signedGrey(2, 1, 3);
  EXPECT_OK(vp_convert_img(grey.colour(), banded.get()));
  EXPECT_OK(vp_convert_img(signedGrey.colour(), banded.get()));
  EXPECT_EQ(grey.at(0, 0), 19778);
  // The signed grey is the same luminance moved down by 32768, so that the full unsigned range
  // fits a short: 19778 becomes -12990.
  EXPECT_EQ(signedGrey.at(0, 0), 19778 - 32768);
  ColourImage repacked(2, 1, 0, 0x44);
  EXPECT_OK(vp_convert_img(repacked.get(), banded.get()));
  // Packed to banded and back must return the same bytes for both pixels.
  EXPECT_EQ(std::memcmp(repacked->ptr[0], px, sizeof px), 0);
}

TEST(ColourConversion, FlippedTypesWriteUpsideDown) {
  ByteImage src({{1, 2}, {3, 4}, {5, 6}}, 1);
  ColourImage dst(2, 3, 1, 2 | VP_IMGTYPE_FLIPPED);
  // Remembers the row pointers: the reversed order must show in the pixels, while the record keeps
  // its rows in their original order.
  void* const rows[3] = {dst->ptr[0], dst->ptr[1], dst->ptr[2]};
  EXPECT_OK(vp_convert_img(dst.get(), AsColorRecord(src.get())));
  EXPECT_EQ(dst.packed8(0, 0, 0), 5);
  // The last destination row holds the first source row, 1 and 2.
  EXPECT_EQ(dst.packed8(1, 2, 0), 2);
  for (int y = 0; y < 3; ++y) EXPECT_EQ(dst->ptr[y], rows[y]);

  // Through a work image, the order is still reversed once.
  ColourImage rgb(2, 3, 0, 0x42);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 2; ++x)
      for (int s = 0; s < 3; ++s) rgb.packed8(x, y, s) = static_cast<unsigned char>(10 * y);
  FloatImage grey(2, 3, 0);
  // The flag is added after the allocation, so just this conversion treats the image as flipped.
  grey->type = VP_IMGTYPE_FLOAT | VP_IMGTYPE_FLIPPED;
  EXPECT_OK(vp_convert_img(AsColorRecord(grey.get()), rgb.get()));
  // Source row 2 has 20 in all three samples and arrives in row 0. Reversing in both steps would
  // cancel out and leave 0 here.
  EXPECT_EQ(grey.at(0, 0), 20);
  EXPECT_EQ(grey->type, VP_IMGTYPE_FLOAT | VP_IMGTYPE_FLIPPED);
}

TEST(ColourConversion, RefusedPairsAndRecords) {
  ByteImage grey(2, 2, 0);
  Plane<VP_STRUCT_CIMG> signedBytes(2, 2, 1);
  // Byte to signed byte is refused, although both are single-channel images of the same size.
  test::Failure f = Take(vp_convert_img(signedBytes.colour(), AsColorRecord(grey.get())));
  EXPECT_EQ(f.code(), VP_ERR_OTHER);
  EXPECT_EQ(f.text(), "conversion 2->1 not supported");

  // A two-step conversion whose second step fails names the outer pair.
  ColourImage yuv(2, 2, 0, 0x282), yc(2, 2, 0, 0x2A2);
  f = Take(vp_convert_img(yc.get(), yuv.get()));
  // The message gives the types in decimal: 642 is 0x282 and 674 is 0x2A2.
  EXPECT_EQ(f.text(), "conversion 642->674 not supported");
  // A single entry: the error of the inner step is not kept beneath the outer one.
  EXPECT_EQ(f.codes.size(), 1u);

  ByteImage small(2, 1, 0);
  f = Take(vp_convert_img(AsColorRecord(small.get()), AsColorRecord(grey.get())));
  EXPECT_EQ(f.code(), VP_ERR_SIZES_NOT_IDENTICAL);
  EXPECT_EQ(f.text(), "Sizes must be the same");
  f = Take(vp_convert_img(nullptr, AsColorRecord(grey.get())));
  EXPECT_EQ(f.code(), VP_ERR_NULL_POINTER);
  EXPECT_EQ(f.text(), "Null pointer specified");
}

TEST(ColourConversion, FailedWorkImageIsTheAllocationsError) {
  ColourImage rgb(4, 4, 0, 0x42), yuv(4, 4, 0, 0x282);
  // Placed after the images, so that the first allocation inside the conversion is the one that
  // fails.
  FailingAllocation failing(0);
  const test::Failure f = Take(vp_convert_img(yuv.get(), rgb.get()));
  EXPECT_EQ(f.text(), "Out of memory.");
  // Unlike a refused pair, a failed allocation is passed on as it is, without a message about the
  // conversion.
  EXPECT_EQ(f.codes.size(), 1u);
}

TEST(Copy, InteriorOnlyAndBandedOnlyIntoBanded) {
  ColourImage a(2, 2, 1, 0x42), b(2, 2, 1, 0x42);
  a.packed8(0, 0, 0) = 5;
  a.packed8(-1, 0, 0) = 6;
  b.packed8(-1, 0, 0) = 0;
  EXPECT_OK(vp_copy_img(b.get(), a.get()));
  EXPECT_EQ(b.packed8(0, 0, 0), 5);
  // The source has 6 in this border column; the destination keeps its own 0.
  EXPECT_EQ(b.packed8(-1, 0, 0), 0);
  // Copying an image onto itself is accepted.
  EXPECT_OK(vp_copy_img(a.get(), a.get()));

  ColourImage banded(2, 2, 0, 0x242);
  EXPECT_EQ(Take(vp_copy_img(a.get(), banded.get())).text(), "both images must be banded.");
  ColourImage other(2, 2, 0, 0x242);
  banded.band8(2, 1, 1) = 42;
  EXPECT_OK(vp_copy_img(other.get(), banded.get()));
  EXPECT_EQ(other.band8(2, 1, 1), 42);

  // Rows of different pixel sizes are not copied byte for byte.
  FloatImage floats(2, 2, 0);
  const test::Failure f = Take(vp_copy_img(AsColorRecord(floats.get()), a.get()));
  // Both images are 2 x 2, but a float pixel has 4 bytes and a packed RGB pixel 3.
  EXPECT_EQ(f.code(), VP_ERR_INCOMPATIBLE_SIZES);
}

TEST(Copy, FloatImages) {
  FloatImage in({{1, 2}, {3, 4}}, 1), out(2, 2, 1);
  out.SetBorderFields(3);
  EXPECT_OK(vp_copy_fimg(out.get(), in.get()));
  EXPECT_EQ(out.Row(1), (std::vector<float>{3, 4}));
  // The copy clears the destination's border record, because the border pixels no longer belong to
  // the new interior.
  EXPECT_EQ(out.BorderFields(), 0);
  EXPECT_EQ(Take(vp_copy_fimg(nullptr, in.get())).text(), "Null image pointer given.");
  FloatImage wide(3, 2, 0);
  const test::Failure f = Take(vp_copy_fimg(wide.get(), in.get()));
  // A size mismatch has the general code here, while the conversions and the scaling by a constant
  // report VP_ERR_SIZES_NOT_IDENTICAL.
  EXPECT_EQ(f.code(), VP_ERR_OTHER);
  EXPECT_EQ(f.text(), "Images must be the same size.");
}

TEST(PointOperations, BoundsScalesAndFills) {
  // NaN is included because it comes out as the bound itself, 0 below and 1 above. Swapping the
  // operands of the comparison could let it through.
  FloatImage img({{-2, 0.5f, 3, kNaN}}, 0);
  FloatImage out(4, 1, 0);
  out.SetBorderFields(2);
  EXPECT_OK(vp_lower_bound_f(out.get(), img.get(), 0));
  EXPECT_EQ(out.Row(0), (std::vector<float>{0, 0.5f, 3, 0}));
  // The bounds leave the border record alone, in contrast to vp_set_f below.
  EXPECT_EQ(out.BorderFields(), 2);
  EXPECT_OK(vp_upper_bound_f(out.get(), img.get(), 1));
  EXPECT_EQ(out.Row(0), (std::vector<float>{-2, 0.5f, 1, 1}));
  // Source and destination may be the same image for the operations with a constant.
  EXPECT_OK(vp_mult_fk(out.get(), out.get(), 4));
  EXPECT_EQ(out.Row(0), (std::vector<float>{-8, 2, 4, 4}));
  EXPECT_OK(vp_divide_fk(out.get(), out.get(), 0));
  // Division by zero is not reported as an error; it follows float arithmetic, so -8 / 0 is minus
  // infinity.
  EXPECT_EQ(out.at(0, 0), -std::numeric_limits<float>::infinity());
  vp_set_f(out.get(), 1.25f);
  EXPECT_EQ(out.Row(0), std::vector<float>(4, 1.25f));
  EXPECT_EQ(out.BorderFields(), 0);
  ByteImage bytes(3, 1, 1);
  bytes->border_type_hor = 3;
  vp_set_b(bytes.get(), 9);
  EXPECT_EQ(bytes.Row(0, 0, 2), std::vector<int>(3, 9));
  EXPECT_EQ(bytes->border_type_hor, 0);

  FloatImage small(2, 1, 0);
  EXPECT_EQ(Take(vp_mult_fk(small.get(), img.get(), 2)).code(), VP_ERR_SIZES_NOT_IDENTICAL);
}

TEST(PointOperations, ProductsSumsAndDifferences) {
  FloatImage a({{1, 2}}, 0), b({{3, 5}}, 0), out(2, 1, 0);
  out.SetBorderFields(1);
  EXPECT_OK(vp_mult_f(a.get(), b.get(), out.get()));
  EXPECT_EQ(out.Row(0), (std::vector<float>{3, 10}));
  EXPECT_EQ(out.BorderFields(), 0);
  EXPECT_OK(vp_add_noscale_f(a.get(), b.get(), out.get()));
  EXPECT_EQ(out.Row(0), (std::vector<float>{4, 7}));
  EXPECT_OK(vp_sub_f(a.get(), b.get(), out.get(), VP_STORAGE_CLIP));
  // The first operand minus the second. Clipping does not cut negative results off at 0 in a float
  // image.
  EXPECT_EQ(out.Row(0), (std::vector<float>{-2, -3}));

  // Resets the output so that the check after the refusals can show that none of them wrote a
  // pixel.
  vp_set_f(out.get(), 0);
  for (VP_STORAGE_METHOD storage : {VP_STORAGE_SHIFT, VP_STORAGE_CLIPSHIFT}) {
    const test::Failure f = Take(vp_sub_f(a.get(), b.get(), out.get(), storage));
    EXPECT_EQ(f.text(), "Cannot shift this accumulator type.");
  }
  EXPECT_EQ(Take(vp_sub_f(a.get(), b.get(), out.get(), static_cast<VP_STORAGE_METHOD>(7))).text(),
            "Invalid storage method.");
  EXPECT_EQ(out.Row(0), (std::vector<float>{0, 0}));

  FloatImage tall(2, 2, 0), small(1, 1, 0);
  // All three calls run while the list is built, before the first check. Each has one image of the
  // wrong size: the second operand in the first call, the output in the other two.
  for (VP_ERROR* err :
       {vp_mult_f(a.get(), tall.get(), out.get()), vp_add_noscale_f(a.get(), b.get(), small.get()),
        vp_sub_f(a.get(), b.get(), tall.get(), VP_STORAGE_CLIP)}) {
    const test::Failure f = Take(err);
    EXPECT_EQ(f.code(), VP_ERR_SIZES_NOT_IDENTICAL);
    EXPECT_EQ(f.text(), "Images must be the same size.");
  }
}

} // namespace
} // namespace superresolution
} // namespace tessal
