// Symmetric filters and the built-in filter tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "SrTest.h"

namespace tessal {
namespace superresolution {
namespace {

using test::Binomial;
using test::FailingAllocation;
using test::FloatImage;
using test::Take;

// Entry 2 of the table is the binomial with zeros between its weights: nine taps, with the weight
// 4 at index 2. StretchedFilterEqualsTheSpreadBinomial relies on this.
const VP_FFILTER_SYM* StretchedBinomial() {
  const VP_FFILTER_SYM* f = nullptr;
  EXPECT_OK(vp_fil_fsym_def(2, &f));
  return f;
}

TEST(FilterTables, LookUps) {
  const VP_FFILTER_SYM* f = Binomial();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->num_taps, 5);
  EXPECT_EQ(f->scale, 16.0f);
  // The weights add up to the scale of 16, so constant areas keep their level.
  EXPECT_EQ(std::vector<float>(f->taps, f->taps + 5), (std::vector<float>{1, 4, 6, 4, 1}));
  EXPECT_EQ(StretchedBinomial()->num_taps, 9);
  EXPECT_EQ(StretchedBinomial()->taps[2], 4.0f);

  const VP_FFILTER_1D* d = nullptr;
  EXPECT_OK(vp_fil_f1d_def(1, &d));
  EXPECT_EQ(d->l, -1);
  EXPECT_EQ(d->r, 1);
  EXPECT_EQ(d->scale, 1.0f);
  EXPECT_EQ(std::vector<float>(d->taps, d->taps + 3), (std::vector<float>{-1, 0, 1}));
  EXPECT_OK(vp_fil_f1d_def(0, &d));
  // Compares pointers, not values: both table entries must refer to one array.
  EXPECT_EQ(d->taps, f->taps) << "the tables share their weights";
  const VP_IFILTER_SYM* is = nullptr;
  EXPECT_OK(vp_fil_isym_def(2, &is));
  EXPECT_EQ(is->scale, 16);
  const VP_IFILTER_1D* id = nullptr;
  EXPECT_OK(vp_fil_i1d_def(2, &id));
  EXPECT_EQ(id->l, -4);

  // Starts out as a known pointer, so that a failed lookup can be seen to leave its output alone.
  const VP_FFILTER_SYM* untouched = f;
  // Entry 1 holds the weights -1, 0, 1, which are not symmetric, so it exists in the
  // one-dimensional tables but not in the symmetric ones.
  const test::Failure undefined = Take(vp_fil_fsym_def(1, &untouched));
  EXPECT_EQ(undefined.code(), VP_ERR_OTHER);
  EXPECT_EQ(undefined.text(), "Default filter not defined with this type.");
  EXPECT_EQ(untouched, f);
  EXPECT_EQ(Take(vp_fil_isym_def(1, &is)).text(), "Default filter not defined with this type.");
  // Valid indices are 0 to 2. Anything else gets a different text from an entry that is merely
  // undefined for the type.
  for (int bad : {3, -1}) {
    EXPECT_EQ(Take(vp_fil_fsym_def(bad, &f)).text(), "Invalid default filter.");
    EXPECT_EQ(Take(vp_fil_i1d_def(bad, &id)).text(), "Invalid default filter.");
  }
}

TEST(FilterTables, AllocatedFilters) {
  VP_FFILTER_SYM f{};
  // The number of taps must be positive and odd, and a refused request leaves the taps pointer
  // null.
  for (int bad : {0, 6, -1})
    EXPECT_EQ(Take(vp_alloc_ffil_sym(&f, bad)).text(), "Invalid number of filter taps.");
  EXPECT_EQ(f.taps, nullptr);
  EXPECT_OK(vp_alloc_ffil_sym(&f, 7));
  EXPECT_EQ(f.num_taps, 7);
  EXPECT_EQ(std::vector<float>(f.taps, f.taps + 7), std::vector<float>(7, 0.0f));
  EXPECT_OK(vp_free_ffil_sym(&f));
  // Freeing a second time succeeds, so callers need not track whether the taps are still held.
  EXPECT_OK(vp_free_ffil_sym(&f));

  FailingAllocation failing(0);
  const test::Failure f2 = Take(vp_alloc_ffil_sym(&f, 3));
  EXPECT_EQ(f2.code(), VP_ERR_MALLOC_FAILED);
  EXPECT_EQ(f2.text(), "Out of memory.");
  // The count of 7 has outlived both frees and the failed request for 3, so num_taps alone does
  // not tell whether taps are allocated.
  EXPECT_EQ(f.num_taps, 7);
}

// The filter formula read straight off the definition, with the border
// index rule of the odd reflection.
float Reference(const std::vector<float>& line, int x, const VP_FFILTER_SYM& f, int spread) {
  // m is the last index of the line and c the centre tap.
  const int n = static_cast<int>(line.size()), m = n - 1, c = f.num_taps / 2;
  // The reflection does not repeat the edge sample: index -1 reads line[1] and m + 1 reads line[m
  // - 1]. The min and max keep short lines in range: with two samples, index -3 reads line[1], and
  // with one sample all indices read line[0].
  auto at = [&](int i) { return line[i < 0 ? std::min(-i, m) : i > m ? std::max(2 * m - i, 0) : i]; };
  float s = f.taps[c] * at(x);
  // Adds the centre first and then the pairs outwards. Float addition depends on order, so the
  // kernels must add in the same order for the exact comparisons to hold. Just the left half of
  // the taps is read, which relies on the filter being symmetric.
  for (int k = 1; k <= c; ++k) s = s + f.taps[c - k] * (at(x - k * spread) + at(x + k * spread));
  return s / f.scale;
}

// Both passes, every decimation and spread the library's users take and a
// few more, against the reference, bit for bit (the kernels run four
// outputs at a time with tails of every length).
TEST(SymmetricFilter, PassesMatchTheDefinition) {
  VP_FFILTER_SYM seven{};
  EXPECT_OK(vp_alloc_ffil_sym(&seven, 7));
  // Fractional weights make rounding visible, so a kernel that adds in another order would differ
  // in the last bits. They sum to the scale of 12.9 set below.
  const float weights[7] = {0.3f, 1.7f, 2.9f, 3.1f, 2.9f, 1.7f, 0.3f};
  std::copy(weights, weights + 7, seven.taps);
  seven.scale = 12.9f;
  const VP_FFILTER_SYM* filters[] = {Binomial(), &seven};
  for (const VP_FFILTER_SYM* filter : filters) {
    for (int dec : {1, 2, 3}) {
      for (int spread : {1, 2}) {
        // The farthest sample read lies half the taps times the spread away: 3 * 2 = 6 for seven
        // taps at spread 2.
        const int border = filter->num_taps / 2 * spread;
        // Runs through 1 to 11, then 15 and 19, so images narrower than the filter are covered as
        // well as tails of different lengths.
        for (int n = 1; n <= 19; n += (n < 11 ? 1 : 4)) {
          SCOPED_TRACE(::testing::Message() << filter->num_taps << " taps, dec " << dec << ", spread "
                                            << spread << ", " << n << " pixels");
          // Rounds up: five pixels at decimation 2 leave three outputs, taken at 0, 2 and 4.
          const int reduced = (n + dec - 1) / dec;
          FloatImage in(n, 3, border), out(reduced, 3, 0);
          in.FillRandom(static_cast<uint32_t>(n * 31 + dec), -50, 200);
          // The reference works on a copy of the plain pixels and applies the border rule itself,
          // so the border filled by the library is checked too.
          std::vector<float> row = in.Row(1);
          EXPECT_OK(vp_reduce_symh_f(in.get(), filter, out.get(), dec, spread));
          for (int o = 0; o < reduced; ++o)
            ASSERT_EQ(out.at(o, 1), Reference(row, o * dec, *filter, spread)) << o;

          // The same check turned by 90 degrees: n is now the height, and column 2 is compared.
          FloatImage tall(3, n, border), down(3, reduced, 0);
          tall.FillRandom(static_cast<uint32_t>(n * 17 + spread), -50, 200);
          std::vector<float> column;
          for (int y = 0; y < n; ++y) column.push_back(tall.at(2, y));
          EXPECT_OK(vp_reduce_symv_f(tall.get(), filter, down.get(), dec, spread));
          for (int o = 0; o < reduced; ++o)
            ASSERT_EQ(down.at(2, o), Reference(column, o * dec, *filter, spread)) << o;
        }
      }
    }
  }
  EXPECT_OK(vp_free_ffil_sym(&seven));
}

// vp_reduce_sym_f passes row by row where the scratch's vertical border
// allows it; it must agree bit for bit with the passes through a whole
// scratch image, for every border kind, and leave the input alike.
TEST(SymmetricFilter, RowByRowReductionMatchesTheScratchPath) {
  VP_FFILTER_SYM seven{};
  EXPECT_OK(vp_alloc_ffil_sym(&seven, 7));
  const float weights[7] = {1, 3, 5, 7, 5, 3, 1};
  std::copy(weights, weights + 7, seven.taps);
  seven.scale = 25;
  // The cast gives both elements the same pointer type, without which the braced list cannot be
  // deduced.
  for (const VP_FFILTER_SYM* filter : {Binomial(), static_cast<const VP_FFILTER_SYM*>(&seven)}) {
    for (int kind : {0, 1, 2, 3, 4, 5, 6, 7, 9}) {
      for (int dec : {1, 2, 3}) {
        for (int spread : {1, 2}) {
          for (int w : {1, 6, 13}) {
            for (int h : {1, 2, 3, 8, 13}) {
              SCOPED_TRACE(::testing::Message() << filter->num_taps << " taps, kind " << kind << ", dec "
                                                << dec << ", spread " << spread << ", " << w << "x" << h);
              const int rw = (w + dec - 1) / dec, rh = (h + dec - 1) / dec;
              // The border of 6 covers the widest case, seven taps at spread 2. The scratch is
              // reduced in width but keeps the full height, because the horizontal pass runs first
              // and the vertical pass reduces the rows.
              FloatImage a(w, h, 6), b(w, h, 6), outA(rw, rh, 1), outB(rw, rh, 1), scratch(rw, h, 6);
              a.FillRandom(static_cast<uint32_t>(w * h + kind), -100, 100);
              // The same seed as for a, so both paths start from identical images.
              b.FillRandom(static_cast<uint32_t>(w * h + kind), -100, 100);
              a->border_type_vert = b->border_type_vert = kind;
              a->border_type_hor = b->border_type_hor = kind == 4 ? 3 : 0;
              EXPECT_OK(vp_reduce_sym_f(a.get(), filter, outA.get(), dec, spread));
              EXPECT_OK(vp_reducei_sym_f(b.get(), filter, scratch.get(), outB.get(), dec, spread));
              for (int y = 0; y < rh; ++y) ASSERT_EQ(outA.Row(y), outB.Row(y)) << "row " << y;
              // Both inputs must end up alike, including what the calls recorded about their
              // borders. The in-place runs below also depend on it, as they start from these
              // images.
              EXPECT_EQ(a.Block(), b.Block());
              EXPECT_EQ(a->border_type_hor, b->border_type_hor);
              EXPECT_EQ(a->border_init_hor, b->border_init_hor);
              EXPECT_EQ(outA.BorderFields(), 0);
              // Output and input have the same size only without decimation, so only then can the
              // result go back into the input.
              if (dec == 1) {
                EXPECT_OK(vp_reduce_sym_f(a.get(), filter, a.get(), 1, spread));
                EXPECT_OK(vp_reducei_sym_f(b.get(), filter, scratch.get(), b.get(), 1, spread));
                for (int y = 0; y < h; ++y) ASSERT_EQ(a.Row(y), b.Row(y)) << "in place, row " << y;
              }
            }
          }
        }
      }
    }
  }
  EXPECT_OK(vp_free_ffil_sym(&seven));
}

TEST(SymmetricFilter, RampGoldenValues) {
  // A border of 2 is what five taps need at spread 1.
  FloatImage ramp({{0, 1, 2, 3, 4, 5, 6, 7}}, 2), out(8, 1, 0);
  EXPECT_OK(vp_fil_symh_f(ramp.get(), Binomial(), out.get()));
  // Inside, a symmetric filter keeps a ramp; at the ends the odd reflection
  // folds it: (2 + 4 + 0 + 4 + 2) / 16 at x = 0.
  EXPECT_EQ(out.Row(0), (std::vector<float>{0.75f, 1.125f, 2, 3, 4, 5, 5.875f, 6.25f}));
  // Decimation by 2 keeps the full-size results at x = 0, 2, 4 and 6, so these are four of the
  // eight values above, the folded end values included.
  FloatImage halves(4, 1, 0);
  EXPECT_OK(vp_reduce_symh_f(ramp.get(), Binomial(), halves.get(), 2, 1));
  EXPECT_EQ(halves.Row(0), (std::vector<float>{0.75f, 2, 4, 5.875f}));
}

TEST(SymmetricFilter, ConstantImagesStayConstant) {
  for (const VP_FFILTER_SYM* filter : {Binomial(), StretchedBinomial()}) {
    FloatImage img(13, 9, 4);
    img.Fill(0);
    vp_set_f(img.get(), 3.5f);
    // Input and output are one image here. The result is exact because 3.5 times the sum of the
    // weights, divided by 16, gives 3.5 again without rounding.
    EXPECT_OK(vp_fil_sym_f(img.get(), filter, img.get()));
    for (int y = 0; y < 9; ++y) EXPECT_EQ(img.Row(y), std::vector<float>(13, 3.5f));
  }
}

// Nine taps at spread 1 and five taps at spread 2 both reach four pixels, hence the border of 4.
// The equality is exact, since the zero weights in between add nothing.
TEST(SymmetricFilter, StretchedFilterEqualsTheSpreadBinomial) {
  FloatImage a(17, 11, 4), b(17, 11, 4), outA(17, 11, 4), outB(17, 11, 4);
  a.FillRandom(5, 0, 255);
  b.FillRandom(5, 0, 255);
  EXPECT_OK(vp_reduce_sym_f(a.get(), StretchedBinomial(), outA.get(), 1, 1));
  EXPECT_OK(vp_reduce_sym_f(b.get(), Binomial(), outB.get(), 1, 2));
  for (int y = 0; y < 11; ++y) EXPECT_EQ(outA.Row(y), outB.Row(y));
}

TEST(SymmetricFilter, DecimationKeepsEveryOtherSample) {
  FloatImage five({{1, 2, 3, 4, 5}}, 2), four({{1, 2, 3, 4}}, 2);
  VP_FFILTER_SYM identity{};
  EXPECT_OK(vp_alloc_ffil_sym(&identity, 1));
  // With tap and scale both 2 the filter returns its input unchanged, so the results show purely
  // which samples the decimation keeps.
  identity.taps[0] = 2;
  identity.scale = 2;
  FloatImage out3(3, 1, 0), out2(2, 1, 0);
  EXPECT_OK(vp_reduce_symh_f(five.get(), &identity, out3.get(), 2, 1));
  EXPECT_EQ(out3.Row(0), (std::vector<float>{1, 3, 5}));
  EXPECT_OK(vp_reduce_symh_f(four.get(), &identity, out2.get(), 2, 1));
  EXPECT_EQ(out2.Row(0), (std::vector<float>{1, 3}));

  // A one-tap filter scales by taps[0] / scale and needs no border.
  FloatImage bare({{1, 2, 3}}, 0), scaled(3, 1, 0);
  // The factor becomes 3 / 2, so 1, 2, 3 turn into 1.5, 3, 4.5.
  identity.taps[0] = 3;
  EXPECT_OK(vp_fil_symv_f(bare.get(), &identity, scaled.get()));
  EXPECT_EQ(scaled.Row(0), (std::vector<float>{1.5f, 3, 4.5f}));
  EXPECT_OK(vp_free_ffil_sym(&identity));
}

TEST(SymmetricFilter, OutputBorderFieldsAreCleared) {
  FloatImage in(6, 4, 2), out(6, 4, 2);
  in.FillRandom(1, 0, 1);
  // Stale values are put in first, so that the zero found afterwards must come from the filter
  // call.
  out.SetBorderFields(7);
  EXPECT_OK(vp_fil_symh_f(in.get(), Binomial(), out.get()));
  EXPECT_EQ(out.BorderFields(), 0);
  // The call records in the input which border it filled and how wide, here two columns for five
  // taps. Inputs are therefore modified outside their pixels.
  EXPECT_EQ(in->border_type_hor, VP_BORDER_REFLECTODD);
  EXPECT_EQ(in->border_init_hor, 2);

  // A kind recorded in the input is used instead of the odd reflection.
  FloatImage repeat({{1, 2, 3}}, 2), out2(3, 1, 0);
  // The border is filled before the filter runs, and the filter has to accept it as it is.
  // Repeating gives (1 + 4 + 6 + 8 + 3) / 16 = 1.375 at x = 0, where the odd reflection would give
  // 28 / 16 = 1.75.
  EXPECT_OK(vp_border_hor_f(repeat.get(), 2, VP_BORDER_REPEAT));
  EXPECT_OK(vp_fil_symh_f(repeat.get(), Binomial(), out2.get()));
  EXPECT_EQ(out2.at(0, 0), (1 * 1 + 4 * 1 + 6 * 1 + 4 * 2 + 1 * 3) / 16.0f);
}

TEST(SymmetricFilter, Refusals) {
  const VP_FFILTER_SYM* f = Binomial();
  // tiny has one border pixel where the five taps need two, and wrong is one column too narrow.
  FloatImage in(6, 4, 2), wrong(5, 4, 0), tiny(6, 4, 1), out(6, 4, 0);
  in.Fill(1);
  test::Failure e = Take(vp_reduce_symh_f(in.get(), f, wrong.get(), 1, 1));
  EXPECT_EQ(e.code(), VP_ERR_SIZES_NOT_IDENTICAL);
  EXPECT_EQ(e.text(), "Image sizes do not match.");
  FloatImage wrongTall(6, 3, 0);
  e = Take(vp_reduce_symv_f(in.get(), f, wrongTall.get(), 1, 1));
  // The vertical pass reports the same text as the horizontal one but under a different code, so
  // callers cannot rely on the code alone to recognise a size mismatch.
  EXPECT_EQ(e.code(), VP_ERR_OTHER);
  EXPECT_EQ(e.text(), "Image sizes do not match.");
  // A single pass cannot work in place. The two-pass forms can, because a scratch lies between
  // input and output.
  EXPECT_EQ(Take(vp_reduce_symh_f(in.get(), f, in.get(), 1, 1)).text(),
            "Input and output images cannot be the same.");
  // A decimation of 0 is reported as a size mismatch and has no text of its own.
  EXPECT_EQ(Take(vp_reduce_symh_f(in.get(), f, out.get(), 0, 1)).text(), "Image sizes do not match.");

  // A marker value that the filter would overwrite. The check of the whole block further down
  // shows that neither refused pass wrote any output.
  out.Fill(-3);
  e = Take(vp_reduce_symh_f(tiny.get(), f, out.get(), 1, 1));
  EXPECT_EQ(e.code(), VP_ERR_INSUFFICIENT_BORDER);
  EXPECT_EQ(e.text(), "Border is too small to filter image.");
  EXPECT_EQ(Take(vp_reduce_symv_f(tiny.get(), f, out.get(), 1, 1)).code(), VP_ERR_OTHER);
  EXPECT_EQ(out.Block(), std::vector<float>(6 * 4, -3.0f));

  // Spread 2 needs a border of 4: the fill refuses it.
  e = Take(vp_reduce_symh_f(in.get(), f, out.get(), 1, 2));
  // The oldest text comes from the border fill, and the newest is the note that the filter adds
  // while passing the error on.
  EXPECT_EQ(e.firstText(), "Allocated image border too small.");
  ASSERT_EQ(e.texts.size(), 2u);
  EXPECT_EQ(e.text().rfind("Called from line ", 0), 0u);
  EXPECT_NE(e.text().find(" file filter.cpp."), std::string::npos);

  // An even filter is refused after the input's border has been filled.
  VP_FFILTER_SYM even{4, f->taps, 16};
  FloatImage ramp({{1, 2, 3}}, 2), out3(3, 1, 0);
  e = Take(vp_reduce_symh_f(ramp.get(), &even, out3.get(), 1, 1));
  EXPECT_EQ(e.text(), "Symmetric filters must an odd number of filter taps.");
  // The two columns left of 1, 2, 3 now hold the odd reflection, 3 and 2, so a refused call may
  // already have changed the input's border.
  EXPECT_EQ(ramp.Row(0, -2, -1), (std::vector<float>{3, 2}));
  EXPECT_EQ(ramp->border_init_hor, 2);
}

TEST(SymmetricFilter, TwoPassFormsAndTheirScratch) {
  // The scratch needs a border of its own, because the vertical pass reads two rows above and
  // below it. The outputs need none.
  FloatImage in(9, 7, 2), scratch(9, 7, 2), viaScratch(9, 7, 0), allocated(9, 7, 0);
  in.FillRandom(3, 0, 10);
  EXPECT_OK(vp_fili_sym_f(in.get(), Binomial(), scratch.get(), viaScratch.get()));
  EXPECT_EQ(scratch->border_type_vert, VP_BORDER_REFLECTODD);
  // This form takes no scratch from the caller and allocates what it needs, as the failing
  // allocation at the end shows.
  EXPECT_OK(vp_fil_sym_f(in.get(), Binomial(), allocated.get()));
  for (int y = 0; y < 7; ++y) EXPECT_EQ(viaScratch.Row(y), allocated.Row(y));
  // In place, through the scratch.
  EXPECT_OK(vp_fili_sym_f(in.get(), Binomial(), scratch.get(), in.get()));
  for (int y = 0; y < 7; ++y) EXPECT_EQ(in.Row(y), allocated.Row(y));

  // Nine by seven at decimation 2 rounds up to five by four.
  FloatImage reduced(5, 4, 0);
  EXPECT_OK(vp_reduce_sym_f(in.get(), Binomial(), reduced.get(), 2, 1));
  {
    FailingAllocation failing(0);
    const test::Failure e = Take(vp_reduce_sym_f(in.get(), Binomial(), reduced.get(), 2, 1));
    EXPECT_EQ(e.firstText(), "Out of memory.");
    // The failure itself and one note from the caller that passed it on.
    EXPECT_EQ(e.texts.size(), 2u);
  }
  {
    FailingAllocation failing(0);
    // One entry more than for vp_reduce_sym_f, so the error passes through one more level on its
    // way out.
    EXPECT_EQ(Take(vp_fil_sym_f(in.get(), Binomial(), allocated.get())).texts.size(), 3u);
  }
}

} // namespace
} // namespace superresolution
} // namespace tessal
