// Gaussian pyramid reduction.
#include "superresolution/vp_error.h"
#include "superresolution/vp_pyramid.h"

namespace tessal {
namespace superresolution {

// Each pass reads the level that the previous pass wrote, so l must increase. Levels 0 to 2 take
// two reductions, 0 into 1 and 1 into 2; equal levels take none.
VP_ERROR* vp_reduce_fpyr_sym(VP_STRUCT_FIMG* pyr, const VP_FFILTER_SYM* filter, int startlev, int stoplev) {
  if (startlev > stoplev)
    return vp_make_error(VP_ERR_OTHER, "Start level cannot be greater than stop level.");
  for (int l = startlev; l < stoplev; ++l) {
    if (VP_ERROR* err = vp_reduce_sym_f(&pyr[l], filter, &pyr[l + 1], 2, 1)) return VP_CALLED_FROM(err);
  }
  return nullptr;
}

} // namespace superresolution
} // namespace tessal
