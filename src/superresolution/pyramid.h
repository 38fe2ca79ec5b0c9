// Gaussian and Laplacian pyramids: arrays of image records indexed by level,
// level 0 the finest, level l + 1 of size ((w + 1) / 2) x ((h + 1) / 2).
// The operations take the first record of the array and a level range; the
// caller keeps the range inside its array.
#pragma once

#include "superresolution/filter.h"
#include "superresolution/records.h"

namespace tessal {
namespace superresolution {

enum : int { kPyramidLevels = 12 };
typedef VP_STRUCT_FIMG VP_FPYR[kPyramidLevels];
typedef VP_STRUCT_BIMG VP_BPYR[kPyramidLevels];

// A side of the next coarser level: half of n, rounded up.
inline int NextLevelSize(int n) { return n - n / 2; }

// Levels startlev..stoplev, level startlev of startlev_w x startlev_h; all or
// nothing (a failed level releases the ones this call allocated).
VP_ERROR* vp_alloc_fpyr(VP_STRUCT_FIMG* pyr, int startlev, int stoplev, int startlev_w, int startlev_h,
                        int border);
VP_ERROR* vp_alloc_bpyr(VP_STRUCT_BIMG* pyr, int startlev, int stoplev, int startlev_w, int startlev_h,
                        int border);
// Levels startlev..stoplev in increasing order, stopping at the first
// failure. Levels never allocated are skipped.
VP_ERROR* vp_free_fpyr(VP_STRUCT_FIMG* pyr, int startlev, int stoplev);
VP_ERROR* vp_free_bpyr(VP_STRUCT_BIMG* pyr, int startlev, int stoplev);

// Level l + 1 = reduction of level l (dec 2, spread 1), l = startlev..stoplev-1.
VP_ERROR* vp_reduce_fpyr_sym(VP_STRUCT_FIMG* pyr, const VP_FFILTER_SYM* filter, int startlev, int stoplev);
// Adds (mode 1) or subtracts (mode -1) the pyramid EXPAND of src to dst
// (dst at most twice src's size); dst's border is not written.
VP_ERROR* vp_expand_sym_f(VP_STRUCT_FIMG* src, VP_STRUCT_FIMG* dst, const VP_FFILTER_SYM* efilter, int mode);
// Level l = expansion of level l + 1, for l = toplev - 1 down to botlev.
VP_ERROR* vp_expand_fpyr_sym(VP_STRUCT_FIMG* pyr, const VP_FFILTER_SYM* efilter, int botlev, int toplev);
// Level l - 1 += expansion of level l, l = toplev down to botlev + 1 (collapses a
// Laplacian pyramid).
VP_ERROR* vp_expand_add_fpyr_sym(VP_STRUCT_FIMG* pyr, const VP_FFILTER_SYM* efilter, int botlev, int toplev);
// Level l - 1 -= expansion of level l, l = botlev + 1 up to toplev (Gaussian to
// Laplacian; level toplev stays Gaussian).
VP_ERROR* vp_expand_sub_fpyr_sym(VP_STRUCT_FIMG* pyr, const VP_FFILTER_SYM* efilter, int botlev, int toplev);
// The reduction, then the subtraction: a Laplacian pyramid.
VP_ERROR* vp_redexp_fpyr_sym(VP_STRUCT_FIMG* pyr, const VP_FFILTER_SYM* rfilter,
                             const VP_FFILTER_SYM* efilter, int botlev, int toplev);

} // namespace superresolution
} // namespace tessal
