// Pyramid allocation and release, written once for float and byte levels
// (instantiated by fpyr.cpp and bpyr.cpp).
#pragma once

#include "superresolution/vp_error.h"

namespace tessal {
namespace superresolution {

// Half the size, odd sizes taken upwards, without overflow.
inline int NextLevelSize(int n) { return n - n / 2; }

template <class Record, VP_ERROR* (*alloc)(Record*, int, int, int), VP_ERROR* (*release)(Record*)>
VP_ERROR* g_pyr_alloc(Record* pyr, int startlev, int stoplev, int w, int h, int border) {
  if (startlev > stoplev)
    return vp_make_error(VP_ERR_OTHER, "Start pyramid level greater than stop pyramid level.");
  for (int l = startlev; l <= stoplev; ++l) {
    if (VP_ERROR* err = alloc(&pyr[l], w, h, border)) {
      while (l-- > startlev) vp_free_errstack(release(&pyr[l]));
      return err;
    }
    w = NextLevelSize(w);
    h = NextLevelSize(h);
  }
  return nullptr;
}

template <class Record, VP_ERROR* (*release)(Record*)>
VP_ERROR* g_pyr_free(Record* pyr, int startlev, int stoplev) {
  if (startlev > stoplev)
    return vp_make_error(VP_ERR_OTHER, "Start pyramid level greater than stop pyramid level.");
  for (int l = startlev; l <= stoplev; ++l) {
    if (VP_ERROR* err = release(&pyr[l])) return VP_CALLED_FROM(err);
  }
  return nullptr;
}

} // namespace superresolution
} // namespace tessal
