// Separable symmetric filters over float images, with decimation (keep
// every dec-th output) and spread (taps `spread` pixels apart), and the
// built-in filter tables.
#pragma once

#include <cstdint>

#include "superresolution/records.h"

namespace tessal {
namespace superresolution {

// Symmetric filter: num_taps weights about taps[num_taps / 2]; every
// weighted sum is divided by scale.
struct VP_FFILTER_SYM {
  int32_t num_taps;
  float* taps;
  float scale;
};

struct VP_IFILTER_SYM {
  int32_t num_taps;
  int* taps;
  int scale;
};

// One-dimensional filter over offsets l..r (l <= 0 <= r).
struct VP_FFILTER_1D {
  int32_t l;
  int32_t r;
  float* taps;
  float scale;
};

struct VP_IFILTER_1D {
  int32_t l;
  int32_t r;
  int* taps;
  int scale;
};

// A symmetric filter has a centre tap and taps[0..num_taps/2] above it only
// when num_taps is odd.
inline bool IsOddTapCount(int numTaps) { return numTaps >= 1 && numTaps % 2 == 1; }

// Entries 0..2 of the built-in tables: 0 the binomial 1 4 6 4 1 over 16,
// 1 the centred difference (one-dimensional tables only), 2 the binomial
// with zeros between its taps. The filter returned is the shared entry.
VP_ERROR* vp_fil_fsym_def(int deffilter, const VP_FFILTER_SYM** filter);
VP_ERROR* vp_fil_isym_def(int deffilter, const VP_IFILTER_SYM** filter);
VP_ERROR* vp_fil_f1d_def(int deffilter, const VP_FFILTER_1D** filter);
VP_ERROR* vp_fil_i1d_def(int deffilter, const VP_IFILTER_1D** filter);

// num_taps zeroed weights (odd, >= 1); the caller sets weights and scale.
VP_ERROR* vp_alloc_ffil_sym(VP_FFILTER_SYM* filter, int num_taps);
// Releases the weights; taps becomes null, so a second release is harmless.
VP_ERROR* vp_free_ffil_sym(VP_FFILTER_SYM* filter);

// One pass into a different image: outimg is (w + dec - 1) / dec wide (or
// high) and otherwise of inimg's size. The input's border in the direction
// of the pass is filled first (its recorded kind, or VP_BORDER_REFLECTODD);
// the output's six border fields become 0.
VP_ERROR* vp_reduce_symh_f(VP_STRUCT_FIMG* inimg, const VP_FFILTER_SYM* filter, VP_STRUCT_FIMG* outimg,
                           int dec, int spread);
VP_ERROR* vp_reduce_symv_f(VP_STRUCT_FIMG* inimg, const VP_FFILTER_SYM* filter, VP_STRUCT_FIMG* outimg,
                           int dec, int spread);
// Horizontal pass into the caller's scratch, vertical pass into outimg;
// inimg and outimg may be the same image when dec is 1.
VP_ERROR* vp_reducei_sym_f(VP_STRUCT_FIMG* inimg, const VP_FFILTER_SYM* filter, VP_STRUCT_FIMG* scratch,
                           VP_STRUCT_FIMG* outimg, int dec, int spread);
// The same with a scratch image allocated for the call.
VP_ERROR* vp_reduce_sym_f(VP_STRUCT_FIMG* inimg, const VP_FFILTER_SYM* filter, VP_STRUCT_FIMG* outimg,
                          int dec, int spread);
// The forms without decimation or spread.
VP_ERROR* vp_fil_symh_f(VP_STRUCT_FIMG* inimg, const VP_FFILTER_SYM* filter, VP_STRUCT_FIMG* outimg);
VP_ERROR* vp_fil_symv_f(VP_STRUCT_FIMG* inimg, const VP_FFILTER_SYM* filter, VP_STRUCT_FIMG* outimg);
VP_ERROR* vp_fil_sym_f(VP_STRUCT_FIMG* inimg, const VP_FFILTER_SYM* filter, VP_STRUCT_FIMG* outimg);
VP_ERROR* vp_fili_sym_f(VP_STRUCT_FIMG* inimg, const VP_FFILTER_SYM* filter, VP_STRUCT_FIMG* tempimg,
                        VP_STRUCT_FIMG* outimg);

} // namespace superresolution
} // namespace tessal
